#include "sound_capture.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Memory {
    std::string_view bytes;
    sf_count_t at = 0;
};

sf_count_t length(void* user) { return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes.size()); }

sf_count_t seek(sf_count_t offset, int whence, void* user) {
    Memory& m = *static_cast<Memory*>(user);
    const sf_count_t size = static_cast<sf_count_t>(m.bytes.size());
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m.at + offset : size + offset;
    if (to < 0 || to > size) return -1;
    m.at = to;
    return m.at;
}

sf_count_t readBytes(void* out, sf_count_t count, void* user) {
    Memory& m = *static_cast<Memory*>(user);
    const sf_count_t left = static_cast<sf_count_t>(m.bytes.size()) - m.at;
    const sf_count_t n = count < left ? count : left;
    if (n <= 0) return 0;
    std::memcpy(out, m.bytes.data() + m.at, static_cast<std::size_t>(n));
    m.at += n;
    return n;
}

sf_count_t writeBytes(const void*, sf_count_t, void*) { return 0; }
sf_count_t tell(void* user) { return static_cast<Memory*>(user)->at; }

}  // namespace

ImportResult importSoundFile(std::string_view bytes, double scale, const ImportOptions& options) {
    ImportResult result;
    Memory memory{bytes, 0};
    SF_VIRTUAL_IO io{length, seek, readBytes, writeBytes, tell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (file == nullptr) {
        result.error = std::string("not a sound file libsndfile reads: ") + sf_strerror(nullptr);
        return result;
    }
    if (info.samplerate <= 0 || info.channels <= 0 || info.channels > 64 || info.frames <= 0) {
        sf_close(file);
        result.error = "a sound file with no samples (or no rate)";
        return result;
    }
    // Full scale is 1 whatever the sample format.
    sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    const auto channels = static_cast<std::size_t>(info.channels);
    Capture& cap = result.capture;
    cap.channels.resize(channels);
    for (std::size_t c = 0; c < channels; ++c) {
        // Built in place: GCC 12 sees a false overlap in "channel " + string.
        cap.channels[c].name = std::to_string(c + 1);
        cap.channels[c].name.insert(0, "channel ");
        cap.channels[c].unit.push_back('V');
    }
    std::vector<double> block(4096 * channels);
    for (;;) {
        const sf_count_t frames = sf_readf_double(file, block.data(), 4096);
        if (frames <= 0) break;
        for (sf_count_t f = 0; f < frames; ++f) {
            for (std::size_t c = 0; c < channels; ++c) {
                const double v = block[static_cast<std::size_t>(f) * channels + c];
                // A floating-point file may hold anything; a value that is no number is refused.
                if (!std::isfinite(v)) {
                    sf_close(file);
                    result.error = "sample " + std::to_string(cap.channels[c].values.size() + 1) + " of channel " +
                                   std::to_string(c + 1) + " is not a finite number";
                    result.capture = {};
                    return result;
                }
                cap.channels[c].values.push_back(v * scale);
            }
        }
    }
    const int format = info.format & SF_FORMAT_TYPEMASK;
    sf_close(file);
    if (cap.channels[0].values.empty()) {
        result.error = "a sound file with no samples";
        return result;
    }
    SF_FORMAT_INFO named{};
    named.format = format;
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &named, sizeof named);
    cap.layout = std::string("sound file (") + (named.name != nullptr ? named.name : "libsndfile") + ")";
    cap.samplePeriod = 1.0 / info.samplerate;
    cap.periodFrom = "sample rate " + std::to_string(info.samplerate) + " Hz";
    if (options.samplePeriod &&
        std::fabs(*options.samplePeriod - cap.samplePeriod) > options.tolerance * cap.samplePeriod) {
        result.error = "the sample period given disagrees with the sound file's rate of " +
                       std::to_string(info.samplerate) + " Hz";
        result.capture = {};
    }
    return result;
}
