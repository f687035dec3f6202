// zelt-convert: an oscilloscope's CSV export into a signal file for ZELT.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "core/csv_convert.h"
#include "exact_files.h"
#include "standard_streams.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 64;

const char* const HELP = R"(Usage: zelt-convert [options] INPUT.csv [OUTPUT.m]
Turns a CSV export (a time column and one or two value columns, comma or
semicolon separated, header rows allowed) into a signal file that ZELT loads
with F3. The sample period is the time column's step; every step must match
it within the tolerance. OUTPUT defaults to INPUT with the extension .m;
it must be new or an ordinary file, not INPUT (under any name) and not a
symbolic link. Names are taken exactly as given.

Options:
  --every K        take every K-th sample (the period becomes K steps)
  --first          above 2047 samples, take the first 2047
  --tolerance R    a step may differ from the period by R of it (default 0.01)
  --help, --version
With semicolons as separators a decimal comma is read as a point.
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
            const std::string v = value();
            char* end = nullptr;
            const long k = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || k < 1 || k > 1000000) usageError("--every takes a whole number from 1, not '" + v + "'");
            options.every = static_cast<int>(k);
        } else if (arg == "--first") {
            options.first = true;
        } else if (arg == "--tolerance") {
            const std::string v = value();
            char* end = nullptr;
            const double r = std::strtod(v.c_str(), &end);
            if (v.empty() || *end != '\0' || !(r >= 0) || r >= 1) usageError("--tolerance takes 0 to below 1, not '" + v + "'");
            options.tolerance = r;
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

    std::string csv;
    if (!tools::readWholeFile(input, csv, why)) {
        std::fprintf(stderr, "zelt-convert: %s: cannot be read: %s\n", input.c_str(), why.c_str());
        return EXIT_FAILED;
    }
    const ConvertResult r = convertCsv(csv, options);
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
