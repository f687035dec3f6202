#include "core/csv_convert.h"

#include "core/capture_import.h"
#include "core/capture_signal.h"

ConvertResult convertCapture(const ImportResult& imported, const SignalRequest& request) {
    ConvertResult result;
    if (!imported.error.empty()) {
        result.error = imported.error;
        return result;
    }
    SignalFromCapture s = signalFromCapture(imported.capture, request);
    result.notes = std::move(s.notes);
    result.error = std::move(s.error);
    if (!result.error.empty()) return result;
    result.signalFile = std::move(s.signalFile);
    result.samples = s.samples;
    result.channels = s.channels;
    result.period = s.period;
    return result;
}

ConvertResult convertCsv(std::string_view bytes, const ConvertOptions& options) {
    ImportOptions import;
    import.tolerance = options.tolerance;
    import.samplePeriod = options.samplePeriod;
    SignalRequest request;
    request.channels = options.channels;
    request.onePeriod = options.onePeriod;
    request.period.fundamental = options.fundamental;
    request.period.samples = options.samples;
    request.every = options.every;
    request.first = options.first;
    return convertCapture(importCapture(bytes, import), request);
}
