// zelt-convert: an instrument's export (scope CSV, COMTRADE, sound file) into
// a signal file for ZELT.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "capture_file.h"
#include "core/csv_convert.h"
#include "exact_files.h"
#include "standard_streams.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 64;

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

// --help and --version: exit 0 only when the text arrived.
int printAndExit(const char* text) {
    if (tools::writeStandardOutput(text)) return 0;
    std::fprintf(stderr, "zelt-convert: cannot write to standard output: %s\n", std::strerror(errno));
    return EXIT_FAILED;
}

[[noreturn]] void usageError(const std::string& what) {
    std::fprintf(stderr, "zelt-convert: %s\nTry 'zelt-convert --help'.\n", what.c_str());
    std::exit(EXIT_USAGE);
}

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
    ConvertOptions options;
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            return printAndExit(HELP);
        } else if (arg == "--version") {
            return printAndExit("zelt-convert 1.0\n");
        } else if (arg == "--every") {
            options.every = static_cast<int>(whole(arg, value(), 1, 1000000));
        } else if (arg == "--first") {
            options.first = true;
        } else if (arg == "--tolerance") {
            const std::string v = value();
            char* end = nullptr;
            const double r = std::strtod(v.c_str(), &end);
            if (v.empty() || *end != '\0' || !(r >= 0) || r >= 1) usageError("--tolerance takes 0 to below 1, not '" + v + "'");
            options.tolerance = r;
        } else if (arg == "--channel") {
            options.channels.push_back(value());
            if (options.channels.size() > 2) usageError("--channel at most twice (a signal file holds two channels)");
        } else if (arg == "--one-period") {
            options.onePeriod = true;
        } else if (arg == "--fundamental") {
            options.fundamental = positive(arg, value(), 1e9);
        } else if (arg == "--samples") {
            options.samples = static_cast<int>(whole(arg, value(), 2, 2047));
        } else if (arg == "--sample-period") {
            options.samplePeriod = positive(arg, value(), 1e6);
        } else if (arg == "--scale") {
            options.scale = positive(arg, value(), 1e12);
        } else if (arg.size() > 1 && arg[0] == '-') {
            usageError("unknown option " + arg);
        } else if (input.empty()) {
            input = arg;
        } else if (output.empty()) {
            output = arg;
        } else {
            usageError("one INPUT and at most one OUTPUT");
        }
    }
    if (input.empty()) usageError("no INPUT given");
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
