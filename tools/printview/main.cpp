// zelt-printview: turns what ZELT sends to the printer into pictures, one PNG
// per page. Reads a file or standard input, so it can be the printer itself:
//   ZELT_LPT1='|zelt-printview -o out/print-%03d.png' zelt
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "printer_stream.h"
#include "standard_streams.h"

namespace {

constexpr const char* USAGE =
    "Usage: zelt-printview [-o PATTERN] [-r DPI] [FILE]\n"
    "Draws a printer byte stream (Epson 9-pin or HP DeskJet, as ZELT prints) as PNG pictures,\n"
    "one per page. FILE is read, or standard input when FILE is missing or '-'.\n"
    "\n"
    "  -o PATTERN  names of the pictures, with one %d-style number (default print-%03d.png);\n"
    "              each page takes the lowest number from 1 whose file does not exist yet,\n"
    "              so successive printouts never overwrite each other; missing folders are made\n"
    "  -r DPI      dots per inch of the pictures, 20 to 600 (default 150); a page is 8 x 11 inches\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 the pages were written (or the stream printed none), 1 the input could not\n"
    "be read or a picture not written, 2 wrong usage. Sequences it does not know are skipped\n"
    "with one warning each on standard error; a cut stream is drawn as far as it goes.\n";

constexpr int DEFAULT_DPI = 150;

struct Pattern {
    std::string before, after;
    int width = 0;      // padded to this many characters, as printf pads
    char pad = ' ';     // '0' for %0Nd
};

// One %d, %Nd or %0Nd; %% stands for a percent sign.
std::optional<Pattern> parsePattern(const std::string& text) {
    Pattern p;
    bool found = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string& part = found ? p.after : p.before;
        if (text[i] != '%') {
            part += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            part += '%';
            ++i;
            continue;
        }
        if (found) return std::nullopt;
        std::size_t j = i + 1;
        if (j < text.size() && text[j] == '0') {
            p.pad = '0';
            ++j;
        }
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            p.width = p.width * 10 + (text[j] - '0');
            if (p.width > 20) return std::nullopt;
            ++j;
        }
        if (j >= text.size() || text[j] != 'd') return std::nullopt;
        found = true;
        i = j;
    }
    if (!found) return std::nullopt;
    return p;
}

std::string nameFor(const Pattern& p, int n) {
    std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < p.width) digits.insert(0, static_cast<std::size_t>(p.width) - digits.size(), p.pad);
    return p.before + digits + p.after;
}

bool readAll(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

// The libpng calls, under its error jump. Nothing with a destructor lives in
// this frame, so the jump abandons nothing (the row buffer is the caller's).
bool writePngRows(png_structp png, png_infop info, std::FILE* f, const printview::Bitmap& bm, png_byte* row,
                  std::size_t rowBytes) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bm.width), static_cast<png_uint_32>(bm.height), 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < bm.height; ++y) {
        std::fill(row, row + rowBytes, 0);
        const std::uint8_t* src = &bm.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bm.width)];
        for (int x = 0; x < bm.width; ++x) {
            if (src[x]) row[static_cast<std::size_t>(x / 8)] |= static_cast<png_byte>(0x80 >> (x % 8));
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

// A 1-bit greyscale PNG: ink black, paper white.
bool writePng(std::FILE* f, const printview::Bitmap& bm) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>((bm.width + 7) / 8));
    const bool ok = writePngRows(png, info, f, bm, row.data(), row.size());
    png_destroy_write_struct(&png, &info);
    return ok;
}

// Claims the next free number: the file is created exclusively, so two
// printouts finishing at once never take the same name.
std::FILE* createNext(const Pattern& p, int& number, std::string& name, std::string& error) {
    for (; number < 1000000; ++number) {
        name = nameFor(p, number);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return ::fdopen(fd, "wb");
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return nullptr;
        }
    }
    error = "no free number left";
    return nullptr;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "zelt-printview: %s\n%s", message.c_str(), USAGE);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (!tools::openClosedStandardStreams()) return 1;
    std::string patternText = "print-%03d.png";
    int dpi = DEFAULT_DPI;
    std::string input;
    bool haveInput = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (arg == "-o" || arg == "-r") {
            if (i + 1 >= argc) return usageError(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "-o") {
                patternText = value;
            } else {
                char* end = nullptr;
                const long v = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || v < 20 || v > 600)
                    return usageError("-r wants a number of dots per inch from 20 to 600");
                dpi = static_cast<int>(v);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else if (haveInput) {
            return usageError("one input at most");
        } else {
            input = arg;
            haveInput = true;
        }
    }
    const std::optional<Pattern> pattern = parsePattern(patternText);
    if (!pattern) return usageError("-o wants a name with one %d-style number, e.g. out/print-%03d.png");

    std::string bytes;
    const bool fromStdin = !haveInput || input == "-";
    const int fd = fromStdin ? STDIN_FILENO : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !readAll(fd, bytes)) {
        std::fprintf(stderr, "zelt-printview: cannot read %s: %s\n", fromStdin ? "standard input" : input.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (!fromStdin) ::close(fd);

    const printview::Printout printout = printview::parsePrinterStream(bytes);
    for (const std::string& w : printout.warnings) std::fprintf(stderr, "zelt-printview: %s\n", w.c_str());

    const std::filesystem::path folder = std::filesystem::path(nameFor(*pattern, 1)).parent_path();
    if (!printout.pages.empty() && !folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
    int number = 1;
    for (const printview::Page& page : printout.pages) {
        std::string name, error;
        std::FILE* f = createNext(*pattern, number, name, error);
        if (!f) {
            std::fprintf(stderr, "zelt-printview: cannot create %s: %s\n", name.c_str(), error.c_str());
            return 1;
        }
        const bool written = writePng(f, printview::renderPage(page, dpi));
        if (std::fclose(f) != 0 || !written) {
            std::fprintf(stderr, "zelt-printview: cannot write %s\n", name.c_str());
            std::remove(name.c_str());
            return 1;
        }
        std::printf("%s\n", name.c_str());
        ++number;
    }
    return 0;
}
