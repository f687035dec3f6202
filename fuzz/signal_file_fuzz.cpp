// libFuzzer target: any bytes as a signal file, read from memory with and
// without comparison mode. The reader must never crash, overrun a buffer or
// leave a count outside 0 to 2047.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/signal_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool compare : {false, true}) {
        static Signal signal;
        readSignalFile(bytes, compare, signal);
        if (signal.sampleCount < 0 || signal.sampleCount > SIGNAL_FILE_MAX_SAMPLES) std::abort();
    }
    return 0;
}
