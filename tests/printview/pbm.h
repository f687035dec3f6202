#pragma once
// Bitmaps of the printview tests: Ghostscript's and pdftoppm's raw PBM
// pages read back as ink per pixel.
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace printview_tests {

// Ink per pixel, 1 a dot.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> ink;
    int at(int x, int y) const { return ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

inline std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A raw PBM (P4) as Ghostscript's pbmraw device writes it.
inline bool readPbm(const std::filesystem::path& p, Picture& out) {
    const std::string d = fileBytes(p);
    if (d.rfind("P4", 0) != 0) return false;
    std::size_t i = 2;
    int fields[2] = {};
    for (int& f : fields) {
        while (i < d.size() && (std::isspace(static_cast<unsigned char>(d[i])) || d[i] == '#')) {
            if (d[i] == '#') i = d.find('\n', i);
            ++i;
        }
        while (i < d.size() && std::isdigit(static_cast<unsigned char>(d[i]))) f = f * 10 + (d[i++] - '0');
    }
    ++i;
    out.width = fields[0];
    out.height = fields[1];
    const std::size_t stride = static_cast<std::size_t>(out.width + 7) / 8;
    if (d.size() < i + stride * static_cast<std::size_t>(out.height)) return false;
    out.ink.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(x)] =
                (static_cast<unsigned char>(d[i + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)]) >> (7 - x % 8)) & 1;
    return true;
}

}  // namespace printview_tests
