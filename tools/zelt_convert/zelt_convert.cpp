// zelt-convert: an oscilloscope's CSV export into a signal file for ZELT.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "command_line.h"
#include "csv_convert.h"
#include "exact_files.h"
#include "standard_streams.h"

namespace {

constexpr int EXIT_FAILED = 1;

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

constexpr const char* TOOL = "zelt-convert";

enum OptionId { EVERY, FIRST, TOLERANCE };

constexpr std::array<tools::OptionSpec, 3> OPTIONS = {{
    {EVERY, "every", 0, true},
    {FIRST, "first", 0, false},
    {TOLERANCE, "tolerance", 0, true},
}};

[[noreturn]] void usageError(const std::string& what) { std::exit(tools::usageError(TOOL, what)); }

}  // namespace

int main(int argc, char** argv) {
    if (!tools::openClosedStandardStreams()) return EXIT_FAILED;
    const tools::CommandLine line = tools::parseCommandLine(argc, argv, OPTIONS);
    if (const std::optional<int> code = tools::answerRequest(line, {TOOL, HELP, EXIT_FAILED})) return *code;
    ConvertOptions options;
    for (const tools::GivenOption& given : line.options) {
        const std::string& v = given.value;
        switch (static_cast<OptionId>(given.id)) {
            case EVERY: {
                char* end = nullptr;
                const long k = std::strtol(v.c_str(), &end, 10);
                if (v.empty() || *end != '\0' || k < 1 || k > 1000000)
                    usageError("--every takes a whole number from 1, not '" + v + "'");
                options.every = static_cast<int>(k);
                break;
            }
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
        }
    }
    if (line.operands.empty()) usageError("no INPUT given");
    if (line.operands.size() > 2) usageError("one INPUT and at most one OUTPUT");
    const std::string input = line.operands[0];
    std::string output = line.operands.size() > 1 ? line.operands[1] : std::string();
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
