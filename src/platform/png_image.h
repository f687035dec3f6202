#pragma once
// Screen captures as indexed PNG files: 8 bits a pixel, the pixel values are
// the colour numbers, the palette is the VGA palette.
#include <cstdint>
#include <ctime>
#include <string>

namespace pc {

// Writes width x height colour numbers (row-major) with the 16-colour VGA
// palette. False, with the reason in error, when the file cannot be written;
// no partial file is left behind.
bool writeIndexedPng(const std::string& path, const std::uint8_t* pixels, int width, int height,
                     std::string& error);

// The whole 640 x 480 framebuffer.
bool writeScreenPng(const std::string& path, std::string& error);

// A screen capture (PrintScreen) in dir: "zelt-YYYYmmdd-HHMMSS-NN.png" from
// the local time, NN counting from 01 past every name that is taken, so two
// captures in one second never overwrite each other (or any file). The name
// written goes to name; false with the reason in error.
bool saveScreenCapture(const std::string& dir, const std::tm& when, std::string& name, std::string& error);

}  // namespace pc
