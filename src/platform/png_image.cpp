#include "platform/png_image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>

#include "platform/graphics.h"
#include "platform/replace_file.h"

namespace pc {

namespace {

void pngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error) *error = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// The libpng part, kept free of objects with destructors because libpng
// reports errors with longjmp.
bool encode(std::FILE* file, const std::uint8_t* pixels, int width, int height, std::string* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[VGA_PALETTE.size()];
    for (std::size_t i = 0; i < VGA_PALETTE.size(); ++i) {
        palette[i].red = static_cast<png_byte>(VGA_PALETTE[i] >> 16);
        palette[i].green = static_cast<png_byte>(VGA_PALETTE[i] >> 8);
        palette[i].blue = static_cast<png_byte>(VGA_PALETTE[i]);
    }
    png_set_PLTE(png, info, palette, static_cast<int>(VGA_PALETTE.size()));
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The picture goes to a temporary file renamed into place, so a failed
// write leaves whatever was under the name as it was and removes only the
// temporary file this program made; a device or a directory under the name
// is never touched. CreateNew takes only a free name; taken then says
// whether that is why it failed.
bool writePng(const std::string& path, FileReplacement::Mode mode, const std::uint8_t* pixels, int width,
              int height, std::string& error, bool& taken) {
    error.clear();
    taken = false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i) {
        if (pixels[i] >= VGA_PALETTE.size()) {
            error = "pixel value outside the palette";
            return false;
        }
    }
    FileReplacement out;
    if (!out.begin(path, mode)) {
        taken = out.error() == EEXIST;
        error = out.errorText();
        return false;
    }
    if (!encode(out.file(), pixels, width, height, &error)) {
        if (error.empty()) error = "PNG encoding failed";
        out.abandon();
        return false;
    }
    if (!out.commit()) {
        taken = out.error() == EEXIST;
        error = out.errorText();
        return false;
    }
    return true;
}

}  // namespace

bool writeIndexedPng(const std::string& path, const std::uint8_t* pixels, int width, int height,
                     std::string& error) {
    bool taken = false;
    return writePng(path, FileReplacement::Mode::Replace, pixels, width, height, error, taken);
}

bool writeScreenPng(const std::string& path, std::string& error) {
    return writeIndexedPng(path, frameBuffer(), SCREEN_WIDTH, SCREEN_HEIGHT, error);
}

bool saveScreenCapture(const std::string& dir, const std::tm& when, std::string& name, std::string& error) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "zelt-%Y%m%d-%H%M%S", &when);
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    // Bounded, so a directory that refuses every name in some odd way still ends.
    for (int n = 1; n <= 9999; ++n) {
        char counter[16];
        std::snprintf(counter, sizeof counter, "-%02d.png", n);
        name = std::string(stamp) + counter;
        bool taken = false;
        if (writePng(prefix + name, FileReplacement::Mode::CreateNew, frameBuffer(), SCREEN_WIDTH, SCREEN_HEIGHT, error, taken)) return true;
        if (!taken) return false;
    }
    error = "every name of this second is taken";
    return false;
}

}  // namespace pc
