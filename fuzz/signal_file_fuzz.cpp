// libFuzzer target: any bytes as a signal file, read with and without
// comparison mode. The reader must never crash, overrun a buffer or leave a
// count outside 0 to 2047.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "analysis/signal_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/zelt_fuzz_" + std::to_string(getpid()) + ".m";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (bool compare : {false, true}) {
        app.compareChannels = compare;
        pc::TextReader reader;
        if (!reader.open(path)) std::abort();
        readSignalFile(reader, app);
        if (app.sampleCount < 0 || app.sampleCount > SIGNAL_FILE_MAX_SAMPLES) std::abort();
    }
    return 0;
}
