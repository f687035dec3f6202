#include "png_read.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace testing_support {

bool readIndexedPng(const std::string& path, IndexedImage& out) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f.get());
    // Keep palette indices as they are; only unpack depths below 8 bits.
    png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    int count = 0;
    out.palette.clear();
    if (png_get_PLTE(png, info, &palette, &count) == PNG_INFO_PLTE)
        for (int i = 0; i < count; ++i)
            out.palette.push_back((std::uint32_t{palette[i].red} << 16) |
                                  (std::uint32_t{palette[i].green} << 8) | palette[i].blue);
    png_bytepp rows = png_get_rows(png, info);
    const std::size_t channels = png_get_channels(png, info);
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<std::size_t>(y * out.width + x)] =
                rows[y][static_cast<std::size_t>(x) * channels];
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace testing_support
