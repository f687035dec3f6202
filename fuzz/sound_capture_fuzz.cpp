// libFuzzer target: any bytes as a sound file through libsndfile, from
// memory. A file that reads must give channels of one length, finite values
// and a period above 0.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sound_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ImportResult r = importSoundFile(bytes, 2.5, {});
    if (!r.error.empty()) return 0;
    const Capture& c = r.capture;
    if (c.channels.empty() || c.samples() == 0 || !(c.samplePeriod > 0)) std::abort();
    for (const CaptureChannel& ch : c.channels) {
        if (ch.values.size() != c.samples()) std::abort();
        for (double v : ch.values) {
            if (!std::isfinite(v)) std::abort();
        }
    }
    return 0;
}
