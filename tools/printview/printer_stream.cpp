#include "printer_stream.h"

#include <algorithm>
#include <bitset>
#include <cstdio>

#include "platform/graphics.h"

namespace printview {

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr int DEFAULT_LINE = UNITS_PER_INCH / 6;
constexpr int PIN_PITCH = UNITS_PER_INCH / 72;
constexpr int EPSON_FEED_UNIT = UNITS_PER_INCH / 216;
constexpr int PCL_DEFAULT_DPI = 75;
constexpr long MAX_PCL_VALUE = 1000000000;

std::string hexByte(unsigned char b) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", b);
    return text;
}

std::string shown(unsigned char b) {
    if (b > 0x20 && b < 0x7F) return std::string(1, static_cast<char>(b));
    return hexByte(b);
}

struct Reader {
    std::string_view bytes;
    std::size_t pos = 0;

    bool atEnd() const { return pos >= bytes.size(); }
    bool has(std::size_t n) const { return bytes.size() - pos >= n; }
    unsigned char peek() const { return static_cast<unsigned char>(bytes[pos]); }
    unsigned char next() { return static_cast<unsigned char>(bytes[pos++]); }
};

class Printer {
public:
    explicit Printer(std::string_view bytes) : in_{bytes} {}

    Printout run() {
        while (!in_.atEnd() && !stopped_) step();
        // Every page up to the last one that holds ink, or that a form feed
        // ejected, comes out.
        pages_.resize(std::max(pages_.size(), static_cast<std::size_t>(ejected_)));
        out_.pages = std::move(pages_);
        return std::move(out_);
    }

private:
    void warn(const std::string& text) {
        if (std::find(out_.warnings.begin(), out_.warnings.end(), text) == out_.warnings.end())
            out_.warnings.push_back(text);
    }

    void truncated() {
        out_.truncated = true;
        warn("the stream ends inside a sequence; drawn up to there");
        stopped_ = true;
    }

    // The page a paper position falls on, or nullptr past the last page.
    Page* pageAt(long y, int& top) {
        const long index = y / PAGE_HEIGHT;
        if (index >= MAX_PAGES) {
            warn("more than " + std::to_string(MAX_PAGES) + " pages; the rest is not drawn");
            stopped_ = true;
            return nullptr;
        }
        top = static_cast<int>(index) * PAGE_HEIGHT;
        const auto i = static_cast<std::size_t>(index);
        if (pages_.size() <= i) pages_.resize(i + 1);
        return &pages_[i];
    }

    void dot(long x, long y, long w, int h) {
        if (x + w > PAGE_WIDTH) {
            if (!cutWarned_) warn("graphics wider than the paper; cut at its edge");
            cutWarned_ = true;
            if (x >= PAGE_WIDTH) return;
            w = PAGE_WIDTH - x;
        }
        // Fanfold paper runs on past a page's end: the part of a mark below
        // it goes on at the top of the next page.
        long left = h;
        while (left > 0) {
            int top = 0;
            Page* p = pageAt(y, top);
            if (!p) return;
            const long part = std::min<long>(left, top + static_cast<long>(PAGE_HEIGHT) - y);
            p->dots.push_back({static_cast<int>(x), static_cast<int>(y - top), static_cast<int>(w), static_cast<int>(part)});
            y += part;
            left -= part;
        }
    }

    void feed(long units) {
        y_ += units;
        if (y_ / PAGE_HEIGHT >= MAX_PAGES) {
            warn("more than " + std::to_string(MAX_PAGES) + " pages; the rest is not drawn");
            stopped_ = true;
        }
    }

    void formFeed() {
        const long page = y_ / PAGE_HEIGHT;
        ejected_ = std::max<int>(ejected_, static_cast<int>(std::min<long>(page + 1, MAX_PAGES)));
        x_ = 0;
        feed((page + 1) * PAGE_HEIGHT - y_);
    }

    void text(unsigned char c) {
        if (x_ + TEXT_PITCH > PAGE_WIDTH) {
            // The line is full: the printer prints it and goes on below.
            x_ = 0;
            feed(lineSpacing_);
            if (stopped_) return;
        }
        if (c != ' ') {
            int top = 0;
            if (Page* p = pageAt(y_, top)) p->glyphs.push_back({static_cast<int>(x_), static_cast<int>(y_ - top), c});
            // A line across a page's end is drawn on the next page too, from
            // above its top, so its lower part is not lost.
            const long next = static_cast<long>(top) + PAGE_HEIGHT;
            if (!stopped_ && y_ + 8 * GLYPH_PIXEL_HEIGHT > next && next / PAGE_HEIGHT < MAX_PAGES) {
                if (Page* p = pageAt(next, top))
                    p->glyphs.push_back({static_cast<int>(x_), static_cast<int>(y_ - top), c});
            }
        }
        x_ += TEXT_PITCH;
    }

    // n columns of 8 pins, top pin bit 80h, at dpi columns per inch. The
    // pins of one column that fire together make one mark.
    void epsonImage(int dpi, int n) {
        // A cut stream still prints the columns that arrived.
        const bool cut = !in_.has(static_cast<std::size_t>(n));
        if (cut) n = static_cast<int>(in_.bytes.size() - in_.pos);
        const int w = UNITS_PER_INCH / dpi;
        for (int i = 0; i < n; ++i) {
            const unsigned b = in_.next();
            if (b == 0) continue;
            for (int j = 0; j < 8;) {
                if (!(b & (0x80u >> j))) {
                    ++j;
                    continue;
                }
                int end = j + 1;
                while (end < 8 && (b & (0x80u >> end))) ++end;
                dot(x_ + static_cast<long>(i) * w, y_ + j * PIN_PITCH, w, (end - j) * PIN_PITCH);
                j = end;
            }
        }
        x_ += static_cast<long>(n) * w;
        if (cut) truncated();
    }

    bool count(int& n) {
        if (!in_.has(2)) {
            truncated();
            return false;
        }
        n = in_.next();
        n += 256 * in_.next();
        return true;
    }

    void epsonBitImage(unsigned char command) {
        int dpi = 60;
        if (command == 'L' || command == 'Y') dpi = 120;
        if (command == 'Z') dpi = 240;
        int n = 0;
        if (count(n)) epsonImage(dpi, n);
    }

    // ESC * m nL nH: the 8-pin densities; 24-pin modes are skipped.
    void epsonSelectImage() {
        if (!in_.has(1)) return truncated();
        const unsigned char m = in_.next();
        int n = 0;
        if (!count(n)) return;
        static constexpr int densities[] = {60, 120, 120, 240, 80, 72, 90};
        if (m < 7) return epsonImage(densities[m], n);
        const int perColumn = m >= 32 ? 3 : 1;
        warn("ESC * " + std::to_string(m) + ": bit image mode not drawn");
        const std::size_t skip = static_cast<std::size_t>(n) * perColumn;
        if (!in_.has(skip)) return truncated();
        in_.pos += skip;
    }

    // ESC p g [value letter]... : a parameterized PCL sequence. Lower-case
    // letters combine several commands of the same group; an upper-case one
    // ends the sequence.
    void pcl(unsigned char parameterized) {
        if (in_.atEnd()) return truncated();
        unsigned char group = 0;
        if (in_.peek() >= 0x60 && in_.peek() <= 0x7E) group = in_.next();
        for (;;) {
            long value = 0;
            bool negative = false;
            if (!in_.atEnd() && (in_.peek() == '+' || in_.peek() == '-')) negative = in_.next() == '-';
            while (!in_.atEnd() && in_.peek() >= '0' && in_.peek() <= '9') {
                value = std::min(MAX_PCL_VALUE, value * 10 + (in_.next() - '0'));
            }
            if (!in_.atEnd() && in_.peek() == '.') {
                in_.next();
                while (!in_.atEnd() && in_.peek() >= '0' && in_.peek() <= '9') in_.next();
            }
            if (negative) value = -value;
            if (in_.atEnd()) return truncated();
            const unsigned char letter = in_.next();
            const bool last = letter >= 0x40 && letter <= 0x5E;
            if (!last && !(letter >= 0x60 && letter <= 0x7E)) {
                warn("ESC " + shown(parameterized) + shown(group) + ": malformed sequence skipped");
                --in_.pos;  // the byte is not part of it
                return;
            }
            pclCommand(parameterized, group, static_cast<unsigned char>(last ? letter : letter - 0x20), value);
            if (last || stopped_) return;
        }
    }

    void pclCommand(unsigned char p, unsigned char g, unsigned char letter, long value) {
        if (p == '*' && g == 'r' && letter == 'A') {
            raster_ = true;
            rasterLeft_ = value == 1 ? x_ : 0;
        } else if (p == '*' && g == 'r' && (letter == 'B' || letter == 'C')) {
            raster_ = false;
        } else if (p == '*' && g == 't' && letter == 'R') {
            if (value > 0 && value <= 600 && UNITS_PER_INCH % value == 0) {
                dpi_ = static_cast<int>(value);
            } else {
                warn("ESC *t" + std::to_string(value) + "R: resolution not supported; kept " + std::to_string(dpi_));
            }
        } else if (p == '*' && g == 'b' && letter == 'W') {
            pclRow(value);
        } else if (p == '*' && g == 'b' && letter == 'Y') {
            if (value > 0) feed(value * (UNITS_PER_INCH / dpi_));
        } else if (p == '*' && g == 'b' && letter == 'M' && value == 0) {
            // uncompressed rows: the only kind drawn
        } else if (p == '&' && g == 'l' && letter == 'H' && value == 0) {
            formFeed();
        } else {
            warn("ESC " + shown(p) + shown(g) + std::to_string(value) + shown(letter) + ": sequence skipped");
            // A 'W' carries value bytes of data, skipped with it.
            if (letter == 'W' && value > 0) {
                if (!in_.has(static_cast<std::size_t>(value))) return truncated();
                in_.pos += static_cast<std::size_t>(value);
            }
        }
    }

    // One raster row; a run of set bits makes one mark.
    void pclRow(long n) {
        if (n < 0) n = 0;
        const bool cut = !in_.has(static_cast<std::size_t>(n));
        if (cut) n = static_cast<long>(in_.bytes.size() - in_.pos);
        if (!raster_) {
            raster_ = true;
            rasterLeft_ = x_;
        }
        const int u = UNITS_PER_INCH / dpi_;
        const std::string_view row = in_.bytes.substr(in_.pos, static_cast<std::size_t>(n));
        in_.pos += static_cast<std::size_t>(n);
        auto bit = [&row](long i) { return (static_cast<unsigned char>(row[static_cast<std::size_t>(i / 8)]) & (0x80u >> (i % 8))) != 0; };
        const long bits = n * 8;
        for (long i = 0; i < bits;) {
            if (row[static_cast<std::size_t>(i / 8)] == 0 && i % 8 == 0) {
                i += 8;
                continue;
            }
            if (!bit(i)) {
                ++i;
                continue;
            }
            long end = i + 1;
            while (end < bits && bit(end)) ++end;
            dot(rasterLeft_ + i * u, y_, (end - i) * u, u);
            if (stopped_) return;
            i = end;
        }
        feed(u);
        if (cut) truncated();
    }

    void escape() {
        if (in_.atEnd()) return truncated();
        const unsigned char c = in_.next();
        switch (c) {
            case '@':
                lineSpacing_ = DEFAULT_LINE;
                x_ = 0;
                return;
            case 'E': {  // PCL reset: a page that holds ink is ejected
                const auto page = static_cast<std::size_t>(y_ / PAGE_HEIGHT);
                if (page < pages_.size() && (!pages_[page].dots.empty() || !pages_[page].glyphs.empty()))
                    formFeed();
                raster_ = false;
                dpi_ = PCL_DEFAULT_DPI;
                x_ = 0;
                return;
            }
            case '0': lineSpacing_ = UNITS_PER_INCH / 8; return;
            case '1': lineSpacing_ = 7 * PIN_PITCH; return;
            case '2': lineSpacing_ = DEFAULT_LINE; return;
            case '3':
            case 'A':
            case 'J': {
                if (in_.atEnd()) return truncated();
                const int n = in_.next();
                if (c == '3') lineSpacing_ = n * EPSON_FEED_UNIT;
                if (c == 'A') lineSpacing_ = n * PIN_PITCH;
                if (c == 'J') feed(n * EPSON_FEED_UNIT);
                return;
            }
            case 'K':
            case 'L':
            case 'Y':
            case 'Z':
                return epsonBitImage(c);
            case '*':
                if (!in_.atEnd() && in_.peek() >= 0x60 && in_.peek() <= 0x7E) return pcl(c);
                return epsonSelectImage();
            default:
                if (c >= 0x21 && c <= 0x2F) return pcl(c);
                // Each kind once: a stream full of one unknown byte makes no
                // string per occurrence.
                if (!escapeWarned_[c]) warn("ESC " + shown(c) + ": sequence skipped");
                escapeWarned_[c] = true;
                return;
        }
    }

    void step() {
        const unsigned char c = in_.next();
        switch (c) {
            case ESC: return escape();
            case '\r': x_ = 0; return;
            case '\n': feed(lineSpacing_); return;
            case '\f': formFeed(); return;
            case '\b': x_ = std::max<long>(0, x_ - TEXT_PITCH); return;
            default:
                if (c < 0x20 || c == 0x7F) {
                    if (!controlWarned_[c]) warn("control byte " + hexByte(c) + " ignored");
                    controlWarned_[c] = true;
                    return;
                }
                text(c);
        }
    }

    Reader in_;
    Printout out_;
    std::vector<Page> pages_;  // up to the last page that holds ink
    long x_ = 0;
    long y_ = 0;  // from the top of the first page
    int lineSpacing_ = DEFAULT_LINE;
    int dpi_ = PCL_DEFAULT_DPI;
    bool raster_ = false;
    long rasterLeft_ = 0;
    int ejected_ = 0;
    bool stopped_ = false;
    bool cutWarned_ = false;
    std::bitset<256> escapeWarned_;
    std::bitset<256> controlWarned_;
};

}  // namespace

Printout parsePrinterStream(std::string_view bytes) { return Printer(bytes).run(); }

Bitmap renderPage(const Page& page, int dpi) {
    Bitmap bm;
    // Rounded down, also above the page (a line begun on the page before).
    auto toPixels = [dpi](long units) {
        const long scaled = units * dpi;
        return static_cast<int>(scaled >= 0 ? scaled / UNITS_PER_INCH : -((-scaled + UNITS_PER_INCH - 1) / UNITS_PER_INCH));
    };
    bm.width = toPixels(PAGE_WIDTH);
    bm.height = toPixels(PAGE_HEIGHT);
    bm.pixels.assign(static_cast<std::size_t>(bm.width) * static_cast<std::size_t>(bm.height), 1);
    // Each mark covers the pixels its area starts in, at least one.
    auto fill = [&](long x, long y, long w, long h) {
        const int x0 = toPixels(x);
        const int y0 = toPixels(y);
        const int x1 = std::min(bm.width, std::max(x0 + 1, toPixels(x + w)));
        const int y1 = std::min(bm.height, std::max(y0 + 1, toPixels(y + h)));
        for (int py = std::max(0, y0); py < y1; ++py) {
            std::uint8_t* row = &bm.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(bm.width)];
            for (int px = std::max(0, x0); px < x1; ++px) row[px] = 0;
        }
    };
    for (const Dot& d : page.dots) fill(d.x, d.y, d.w, d.h);
    for (const Glyph& g : page.glyphs) {
        const auto& rows = pc::glyph(g.c);
        for (int gy = 0; gy < 8; ++gy) {
            for (int gx = 0; gx < 8; ++gx) {
                if (rows[static_cast<std::size_t>(gy)] & (0x80 >> gx))
                    fill(g.x + gx * GLYPH_PIXEL_WIDTH, g.y + gy * GLYPH_PIXEL_HEIGHT, GLYPH_PIXEL_WIDTH,
                         GLYPH_PIXEL_HEIGHT);
            }
        }
    }
    return bm;
}

}  // namespace printview
