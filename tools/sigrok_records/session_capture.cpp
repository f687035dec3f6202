#include "session_capture.h"

#include "record_capture.h"
#include "session_record.h"

ImportResult importSessionFile(const std::string& path) {
    ImportResult result;
    SessionRead read = readWholeSession(path);
    if (!read.error.empty()) {
        result.error = read.error;
        return result;
    }
    result.capture = captureOf(std::move(read.record), "sigrok session");
    return result;
}
