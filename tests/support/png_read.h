#pragma once
// Reads an indexed PNG screenshot back into colour numbers, for the
// end-to-end tests.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct IndexedImage {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = -1;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB
    std::vector<std::uint8_t> pixels;    // one colour number per pixel
};

// False when the file cannot be read as a PNG.
bool readIndexedPng(const std::string& path, IndexedImage& out);

}  // namespace testing_support
