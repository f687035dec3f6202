#pragma once
// A page drawn as packed bits at a chosen resolution: the only page held
// in memory while a stream prints (a 600-dpi letter page is 4 MB). Marks
// that reach below the page are kept in a strip under it and become the top
// of the next page.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "printer_stream.h"

namespace printview {

// Packed rows, first pixel in bit 80h, a set bit is ink; each row padded
// with clear bits to a multiple of 4 bytes. The page is done with when it
// is handed over: its writer may change the bits in place.
struct PackedPage {
    PageFormat format;  // the paper; xDpi and yDpi are the bits' resolution
    int width = 0;      // pixels
    int height = 0;
    std::size_t stride = 0;  // bytes a row
    std::uint8_t* bits = nullptr;
};

class PageRaster : public Canvas {
public:
    // Draws at xDpi by yDpi, or at each page's own resolution when they are 0.
    // Each finished page goes to onPage; warnings to onWarning.
    PageRaster(int xDpi, int yDpi, std::function<void(const PackedPage&)> onPage,
               std::function<void(const std::string&)> onWarning);

    void beginPage(const PageFormat& format) override;
    void dot(const Dot& d) override;
    void glyph(const Glyph& g) override;
    void row(int x, int y, int bitWidth, int height, const std::uint8_t* bits, std::size_t bytes) override;
    void pins(int x, int y, int bitWidth, std::uint32_t bits, int pins, int pinPitch, int dotHeight) override;
    void endPage() override;
    void warning(const std::string& text) override;

    // Marks from outside a stream (a page kept as marks); y may be negative.
    void fill(long x, long y, long w, long h);

private:
    int toPixelsX(long units) const;
    int toPixelsY(long units) const;
    void setBits(std::uint8_t* line, int x0, int x1);
    void clipRight(std::uint8_t* line) const;

    int fixedX_, fixedY_;
    std::function<void(const PackedPage&)> onPage_;
    std::function<void(const std::string&)> onWarning_;
    PageFormat format_;
    int xDpi_ = 0, yDpi_ = 0;
    int width_ = 0, height_ = 0, rows_ = 0;  // rows_ includes the strip
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> bits_;
    std::vector<std::uint8_t> carry_;  // the strip left by the page before
    int carryRows_ = 0;
    std::size_t carryStride_ = 0;
};

// A page drawn at dpi dots per inch: one byte a pixel, 0 ink, 1 paper.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

Bitmap renderPage(const Page& page, int dpi);

}  // namespace printview
