// zelt-convert: an instrument's export (scope CSV, COMTRADE, sound file) into
// a signal file for ZELT.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "capture_file.h"
#include "command_line.h"
#include "core/csv_convert.h"
#include "exact_files.h"
#include "standard_streams.h"

namespace {

constexpr int EXIT_FAILED = 1;

const char* const HELP = R"(Usage: zelt-convert [options] INPUT [OUTPUT.m]
Turns an instrument's export into a signal file that ZELT loads with F3.
The layout is recognised by the content: the CSV exports of Rigol, Tektronix,
Keysight/Agilent, Siglent/Teledyne, PicoScope, Rohde & Schwarz, LeCroy and
sigrok, a plain CSV of a time column and value columns, COMTRADE (.cfg with
its .dat beside it, or .cff), and sound files (WAV, FLAC). Units in a header
scale to seconds, volts and amperes. The sample period comes from the header
where it gives one, else from the time column's mean step; the two must agree
within the tolerance. What was recognised is said on stderr. OUTPUT defaults
to INPUT with the extension .m; it must be new or an ordinary file, not INPUT
(under any name) and not a symbolic link. Names are taken exactly as given.

Options:
  --channel C        the channel to take: a 1-based index among the value
                     columns or its name as the file gives it (CH2, Channel A);
                     given twice, a two-channel signal file. Default: the first,
                     or the first two when the file holds exactly two
  --one-period       one period averaged out of the whole periods of the record
                     (band-limited resampling), instead of the samples as they are
  --fundamental HZ   with --one-period: the fundamental, instead of finding it
  --samples M        with --one-period: the samples of the period, 2 to 2047
                     (default: the most up to 2047 that a period of the record holds)
  --every K          take every K-th sample (the period becomes K steps; no
                     anti-alias filter: harmonics above the new Nyquist fold back)
  --first            above 2047 samples, take the first 2047
  --sample-period S  the sample period in seconds, for a file with neither a time
                     column nor a rate (a values-only .Wfm.csv)
  --scale V          a sound file's full scale in volts (default 1)
  --tolerance R      a step may differ from the period by R of it (default 0.01)
  --help, --version
Exit code: 0 written; 1 the input could not be read or converted, or OUTPUT
not written; 64 a wrong command line (also OUTPUT being INPUT).
)";

constexpr const char* TOOL = "zelt-convert";

enum OptionId { CHANNEL, ONE_PERIOD, FUNDAMENTAL, SAMPLES, EVERY, FIRST, SAMPLE_PERIOD, SCALE, TOLERANCE };

constexpr std::array<tools::OptionEntry, 9> OPTIONS = {{
    {CHANNEL, "channel", 0, true},
    {ONE_PERIOD, "one-period", 0, false},
    {FUNDAMENTAL, "fundamental", 0, true},
    {SAMPLES, "samples", 0, true},
    {EVERY, "every", 0, true},
    {FIRST, "first", 0, false},
    {SAMPLE_PERIOD, "sample-period", 0, true},
    {SCALE, "scale", 0, true},
    {TOLERANCE, "tolerance", 0, true},
}};

[[noreturn]] void usageError(const std::string& what) { std::exit(tools::usageError(TOOL, what)); }

double positive(const std::string& option, const std::string& v, double below) {
    char* end = nullptr;
    const double r = std::strtod(v.c_str(), &end);
    if (v.empty() || *end != '\0' || !(r > 0) || !(r < below))
        usageError(option + " takes a number above 0, not '" + v + "'");
    return r;
}

long whole(const std::string& option, const std::string& v, long from, long to) {
    char* end = nullptr;
    const long k = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0' || k < from || k > to)
        usageError(option + " takes a whole number from " + std::to_string(from) + " to " + std::to_string(to) +
                   ", not '" + v + "'");
    return k;
}

}  // namespace

int main(int argc, char** argv) {
    if (!tools::openClosedStandardStreams()) return EXIT_FAILED;
    const tools::CommandLine line = tools::parseCommandLine(argc, argv, OPTIONS);
    if (const std::optional<int> code = tools::answerRequest(line, {TOOL, HELP, EXIT_FAILED})) return *code;
    ConvertOptions options;
    for (const tools::GivenOption& given : line.options) {
        const std::string& v = given.value;
        const std::string& arg = given.spelled;
        switch (static_cast<OptionId>(given.id)) {
            case EVERY:
                options.every = static_cast<int>(whole(arg, v, 1, 1000000));
                break;
            case FIRST:
                options.first = true;
                break;
            case TOLERANCE: {
                char* end = nullptr;
                const double r = std::strtod(v.c_str(), &end);
                if (v.empty() || *end != '\0' || !(r >= 0) || r >= 1)
                    usageError("--tolerance takes 0 to below 1, not '" + v + "'");
                options.tolerance = r;
                break;
            }
            case CHANNEL:
                options.channels.push_back(v);
                if (options.channels.size() > 2) usageError("--channel at most twice (a signal file holds two channels)");
                break;
            case ONE_PERIOD:
                options.onePeriod = true;
                break;
            case FUNDAMENTAL:
                options.fundamental = positive(arg, v, 1e9);
                break;
            case SAMPLES:
                options.samples = static_cast<int>(whole(arg, v, 2, 2047));
                break;
            case SAMPLE_PERIOD:
                options.samplePeriod = positive(arg, v, 1e6);
                break;
            case SCALE:
                options.scale = positive(arg, v, 1e12);
                break;
        }
    }
    if (line.operands.empty()) usageError("no INPUT given");
    if (line.operands.size() > 2) usageError("one INPUT and at most one OUTPUT");
    const std::string input = line.operands[0];
    std::string output = line.operands.size() > 1 ? line.operands[1] : std::string();
    if (options.onePeriod && (options.every != 1 || options.first))
        usageError("--one-period averages the whole record: it does not go with --every or --first");
    if (!options.onePeriod && (options.fundamental || options.samples != 0))
        usageError("--fundamental and --samples go with --one-period");
    if (output.empty()) output = std::filesystem::path(input).replace_extension(".m").string();
    // The same file however it is spelt: ./in.csv, $PWD/in.csv, a link or a
    // hard link to it.
    const std::optional<tools::FileId> inputId = tools::fileIdOf(input);
    if (output == input || (inputId && tools::fileIdOf(output) == inputId))
        usageError("OUTPUT " + output + " is INPUT itself");
    std::string why;
    if (!tools::mayReplace(output, why)) {
        std::fprintf(stderr, "zelt-convert: cannot write %s: %s\n", output.c_str(), why.c_str());
        return EXIT_FAILED;
    }

    std::string bytes;
    if (!tools::readWholeFile(input, bytes, why, CAPTURE_FILE_LIMIT)) {
        std::fprintf(stderr, "zelt-convert: %s: cannot be read: %s\n", input.c_str(), why.c_str());
        return EXIT_FAILED;
    }
    ImportOptions import;
    import.tolerance = options.tolerance;
    import.samplePeriod = options.samplePeriod;
    const ConvertResult r = convertCapture(importCaptureFile(input, bytes, import, options.scale), options);
    for (const std::string& note : r.notes) std::fprintf(stderr, "zelt-convert: %s: %s\n", input.c_str(), note.c_str());
    if (!r.error.empty()) {
        std::fprintf(stderr, "zelt-convert: %s: %s\n", input.c_str(), r.error.c_str());
        return EXIT_FAILED;
    }
    if (!tools::replaceWholeFile(output, r.signalFile, why)) {
        std::fprintf(stderr, "zelt-convert: cannot write %s: %s\n", output.c_str(), why.c_str());
        return EXIT_FAILED;
    }
    if (!why.empty()) std::fprintf(stderr, "zelt-convert: %s: %s\n", output.c_str(), why.c_str());
    std::fprintf(stderr, "zelt-convert: %s: %d samples, %d channel%s, T = %g s\n", output.c_str(), r.samples,
                 r.channels, r.channels == 1 ? "" : "s", r.period);
    return 0;
}
