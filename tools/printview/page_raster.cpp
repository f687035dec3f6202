#include "page_raster.h"

#include <algorithm>
#include <cstring>

#include "platform/graphics.h"

namespace printview {

namespace {

// Rounded down, also above the page (a line begun on the page before).
int unitsToPixels(long units, int dpi) {
    const long long scaled = static_cast<long long>(units) * dpi;
    return static_cast<int>(scaled >= 0 ? scaled / UNITS_PER_INCH : -((-scaled + UNITS_PER_INCH - 1) / UNITS_PER_INCH));
}

}  // namespace

PageRaster::PageRaster(int xDpi, int yDpi, std::function<void(const PackedPage&)> onPage,
                       std::function<void(const std::string&)> onWarning)
    : fixedX_(xDpi), fixedY_(yDpi), onPage_(std::move(onPage)), onWarning_(std::move(onWarning)) {}

int PageRaster::toPixelsX(long units) const { return unitsToPixels(units, xDpi_); }
int PageRaster::toPixelsY(long units) const { return unitsToPixels(units, yDpi_); }

void PageRaster::beginPage(const PageFormat& format) {
    format_ = format;
    xDpi_ = fixedX_ > 0 ? fixedX_ : format.xDpi;
    yDpi_ = fixedY_ > 0 ? fixedY_ : format.yDpi;
    format_.xDpi = xDpi_;
    format_.yDpi = yDpi_;
    width_ = toPixelsX(format.width);
    height_ = toPixelsY(format.height);
    rows_ = height_ + toPixelsY(CARRY_HEIGHT) + 1;
    // Rows padded to whole 32-bit words, as cairo's 1-bit images have them,
    // so a PDF page can take the bits as they are.
    stride_ = static_cast<std::size_t>(width_ + 31) / 32 * 4;
    bits_.assign(stride_ * static_cast<std::size_t>(rows_), 0);
    // The strip the page before left goes on top, as far as both are wide.
    const std::size_t common = std::min(stride_, carryStride_);
    for (int y = 0; y < std::min(carryRows_, rows_); ++y)
        std::memcpy(&bits_[static_cast<std::size_t>(y) * stride_], &carry_[static_cast<std::size_t>(y) * carryStride_], common);
    // Bits past this page's width stay clear.
    for (int y = 0; y < std::min(carryRows_, rows_); ++y) clipRight(&bits_[static_cast<std::size_t>(y) * stride_]);
    carryRows_ = 0;
}

void PageRaster::clipRight(std::uint8_t* line) const {
    if (width_ <= 0) return;
    const auto last = static_cast<std::size_t>(width_ - 1) / 8;
    line[last] &= static_cast<std::uint8_t>(0xFF00u >> ((width_ - 1) % 8 + 1));
    std::memset(line + last + 1, 0, stride_ - last - 1);
}

void PageRaster::setBits(std::uint8_t* line, int x0, int x1) {
    if (x0 >= x1) return;
    int first = x0 >> 3;
    const int last = (x1 - 1) >> 3;
    const auto head = static_cast<std::uint8_t>(0xFFu >> (x0 & 7));
    const auto tail = static_cast<std::uint8_t>(0xFF00u >> (((x1 - 1) & 7) + 1));
    if (first == last) {
        line[first] |= static_cast<std::uint8_t>(head & tail);
        return;
    }
    line[first++] |= head;
    if (last > first) std::memset(line + first, 0xFF, static_cast<std::size_t>(last - first));
    line[last] |= tail;
}

// Each mark covers the pixels its area starts in, at least one.
void PageRaster::fill(long x, long y, long w, long h) {
    const int x0 = toPixelsX(x);
    const int y0 = toPixelsY(y);
    const int x1 = std::min(width_, std::max(x0 + 1, toPixelsX(x + w)));
    const int y1 = std::min(rows_, std::max(y0 + 1, toPixelsY(y + h)));
    for (int py = std::max(0, y0); py < y1; ++py)
        setBits(&bits_[static_cast<std::size_t>(py) * stride_], std::max(0, x0), x1);
}

void PageRaster::dot(const Dot& d) { fill(d.x, d.y, d.w, d.h); }

// Each pixel of the 8 x 8 glyph is a mark of its own, as on the screen.
void PageRaster::glyph(const Glyph& g) {
    const auto& rows = pc::glyph(g.c);
    for (int gy = 0; gy < 8; ++gy) {
        const unsigned bitsOfRow = rows[static_cast<std::size_t>(gy)];
        for (int gx = 0; gx < 8; ++gx) {
            if (bitsOfRow & (0x80u >> gx))
                fill(g.x + static_cast<long>(gx) * GLYPH_PIXEL_WIDTH, g.y + static_cast<long>(gy) * GLYPH_PIXEL_HEIGHT,
                     GLYPH_PIXEL_WIDTH, GLYPH_PIXEL_HEIGHT);
        }
    }
}

void PageRaster::row(int x, int y, int bitWidth, int height, const std::uint8_t* bits, std::size_t bytes) {
    const long long px = static_cast<long long>(x) * xDpi_;
    const long long py = static_cast<long long>(y) * yDpi_;
    const long long ph = static_cast<long long>(height) * yDpi_;
    if (static_cast<long long>(bitWidth) * xDpi_ != UNITS_PER_INCH || px % UNITS_PER_INCH != 0 || py % UNITS_PER_INCH != 0 ||
        ph % UNITS_PER_INCH != 0 || x < 0 || y < 0) {
        Canvas::row(x, y, bitWidth, height, bits, bytes);
        return;
    }
    // The row's grid is the page's: its bytes go in shifted, whole.
    const int x0 = static_cast<int>(px / UNITS_PER_INCH);
    const int y0 = static_cast<int>(py / UNITS_PER_INCH);
    const int y1 = std::min(rows_, y0 + static_cast<int>(ph / UNITS_PER_INCH));
    if (x0 >= width_ || y0 >= y1) return;
    const std::size_t fit = std::min(bytes, static_cast<std::size_t>(width_ - x0 + 7) / 8);
    const int shift = x0 & 7;
    const auto start = static_cast<std::size_t>(x0 >> 3);
    for (int r = y0; r < y1; ++r) {
        std::uint8_t* line = &bits_[static_cast<std::size_t>(r) * stride_];
        if (shift == 0) {
            for (std::size_t i = 0; i < fit && start + i < stride_; ++i) line[start + i] |= bits[i];
        } else {
            for (std::size_t i = 0; i < fit; ++i) {
                const unsigned b = bits[i];
                if (start + i < stride_) line[start + i] |= static_cast<std::uint8_t>(b >> shift);
                if (start + i + 1 < stride_) line[start + i + 1] |= static_cast<std::uint8_t>(b << (8 - shift));
            }
        }
        clipRight(line);
    }
}

// Each pin's dot as fill() would draw it, with the column's pixels worked
// out once.
void PageRaster::pins(int x, int y, int bitWidth, std::uint32_t bits, int pins, int pinPitch, int dotHeight) {
    const int x0 = toPixelsX(x);
    const int x1 = std::min(width_, std::max(x0 + 1, toPixelsX(static_cast<long>(x) + bitWidth)));
    if (x0 < 0 || x0 >= x1) return Canvas::pins(x, y, bitWidth, bits, pins, pinPitch, dotHeight);
    const bool oneBit = x1 == x0 + 1;
    const auto mask = static_cast<std::uint8_t>(0x80u >> (x0 & 7));
    for (int j = 0; j < pins; ++j) {
        if (!(bits & (1u << (pins - 1 - j)))) continue;
        const long top = static_cast<long>(y) + static_cast<long>(j) * pinPitch;
        const int y0 = toPixelsY(top);
        const int y1 = std::min(rows_, std::max(y0 + 1, toPixelsY(top + dotHeight)));
        for (int py = std::max(0, y0); py < y1; ++py) {
            std::uint8_t* line = &bits_[static_cast<std::size_t>(py) * stride_];
            if (oneBit) {
                line[x0 >> 3] |= mask;
            } else {
                setBits(line, x0, x1);
            }
        }
    }
}

void PageRaster::endPage() {
    // What reached below the page waits for the next one; the page's bits
    // are then the writer's to use up.
    carryRows_ = rows_ - height_;
    carryStride_ = stride_;
    carry_.assign(bits_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(height_) * stride_), bits_.end());
    bool any = false;
    for (std::uint8_t b : carry_) any = any || b;
    if (!any) carryRows_ = 0;
    onPage_(PackedPage{format_, width_, height_, stride_, bits_.data()});
}

void PageRaster::warning(const std::string& text) {
    if (onWarning_) onWarning_(text);
}

Bitmap renderPage(const Page& page, int dpi) {
    Bitmap bm;
    PageFormat format = page.format;
    PageRaster raster(dpi, dpi, [&bm](const PackedPage& p) {
        bm.width = p.width;
        bm.height = p.height;
        bm.pixels.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height), 1);
        for (int y = 0; y < p.height; ++y) {
            const std::uint8_t* line = p.bits + static_cast<std::size_t>(y) * p.stride;
            std::uint8_t* out = &bm.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width)];
            for (int x = 0; x < p.width; ++x)
                if (line[x >> 3] & (0x80u >> (x & 7))) out[x] = 0;
        }
    }, nullptr);
    raster.beginPage(format);
    for (const Dot& d : page.dots) raster.fill(d.x, d.y, d.w, d.h);
    for (const Glyph& g : page.glyphs) raster.glyph(g);
    raster.endPage();
    return bm;
}

}  // namespace printview
