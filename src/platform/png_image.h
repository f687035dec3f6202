#pragma once
// Screen captures as indexed PNG files: 8 bits a pixel, the pixel values are
// the colour numbers, the palette is the VGA palette.
#include <cstdint>
#include <string>

namespace pc {

// Writes width x height colour numbers (row-major) with the 16-colour VGA
// palette. False, with the reason in error, when the file cannot be written;
// no partial file is left behind.
bool writeIndexedPng(const std::string& path, const std::uint8_t* pixels, int width, int height,
                     std::string& error);

// The whole 640 x 480 framebuffer.
bool writeScreenPng(const std::string& path, std::string& error);

}  // namespace pc
