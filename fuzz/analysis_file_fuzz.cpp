// libFuzzer target: any bytes as an analysis file, read from memory. The
// reader must never crash or overrun a buffer, must refuse counts the buffers
// cannot hold, and what it reads must write and read back to the same file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/analysis_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    AnalysisRecord record;
    const AnalysisReadResult result = readAnalysisFile(bytes, record);
    if (result == AnalysisReadResult::Refused) return 0;
    if (record.sampleCount < 0 || record.sampleCount > MAX_SAMPLES) std::abort();
    if (record.harmonicCount < 1 || record.harmonicCount > MAX_HARMONICS) std::abort();
    if (record.title.size() > TITLE_LENGTH) std::abort();

    static Analysis state;
    applyAnalysisRecord(record, state);
    const std::string written = writeAnalysisFile(state);
    AnalysisRecord again;
    if (readAnalysisFile(written, again) != AnalysisReadResult::Loaded) std::abort();
    Analysis second = state;
    applyAnalysisRecord(again, second);
    if (writeAnalysisFile(second) != written) std::abort();
    return 0;
}
