// Hard copies: the exact control bytes and counts of both printer models,
// and the raster read back (by a strict decoder here and by the preview
// program's parser) equal to the ink pixels of the screen.
#include <set>
#include <utility>

#include "platform/graphics.h"
#include "core/hard_copy.h"
#include "print/print_pane.h"
#include "print/printer_channel.h"
#include "print_fixture.h"
#include "printer_stream.h"
#include "ui/text_cells.h"

namespace {

using print_test::PrintTest;
using Pixels = std::set<std::pair<int, int>>;  // (x, y), absolute

struct Rect {
    int x1, y1, x2, y2;
};
constexpr Rect SPECTRUM{8, 228, 632, 456};
constexpr Rect SIGNAL{8, 24, 336, 204};

// The per-pixel reader, and the row reader the commands use: both must give
// the same raster.
const PixelReader screenReader = [](int x, int y) { return pc::screenPixel(x, y); };

// A light grey screen with something of every kind in both panes: lines of
// several colours, text, and single pixels on the corners and edges.
void drawTestPicture() {
    pc::setViewport(0, 0, 639, 479, true);
    pc::setFillStyle(pc::FillStyle::Solid, 7);
    pc::bar(0, 0, 639, 479);
    for (const Rect r : {SPECTRUM, SIGNAL}) {
        pc::setColor(0);
        pc::line(r.x1, r.y2, r.x2, r.y1);
        pc::setColor(4);
        pc::line(r.x1, r.y1 + 10, r.x2, r.y1 + 10);
        pc::setColor(1);
        pc::outTextXY(r.x1 + 20, r.y1 + 30, "Ampiezza (V) \xF8");
        pc::putPixel(r.x1, r.y1, 15);  // white is ink too
        pc::putPixel(r.x2, r.y2, 5);
        pc::putPixel(r.x2, r.y1, 0);
        pc::putPixel(r.x1, r.y2, 14);
        // Just outside the rectangle: never printed.
        pc::putPixel(r.x2 + 1, r.y1 + 5, 0);
        pc::putPixel(r.x1 + 3, r.y1 - 1, 0);
        pc::putPixel(r.x1 + 3, r.y2 + 1, 0);
    }
}

Pixels inkOf(const Rect& r, int p1 = 7, int p2 = 7) {
    Pixels ink;
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) {
            const int c = pc::screenPixel(x, y);
            if (c != p1 && c != p2) ink.insert({x, y});
        }
    return ink;
}

// Strict reading of an Epson stream: ESC 3 25, then per group ESC K with
// the row count, the rows from the bottom, CR LF; nothing else.
Pixels decodeEpson(const std::string& s, const Rect& r, int groups, int rows) {
    Pixels ink;
    std::size_t i = 0;
    EXPECT_EQ(s.substr(0, 3), "\x1B" "3" "\x19");
    i = 3;
    for (int g = 0; g < groups; ++g) {
        const std::string announce = {'\x1B', 'K', static_cast<char>(rows % 256), static_cast<char>(rows / 256)};
        EXPECT_EQ(s.substr(i, 4), announce) << "band " << g;
        i += 4;
        for (int k = 0; k < rows; ++k) {
            const auto b = static_cast<unsigned char>(s[i++]);
            for (int j = 0; j < 8; ++j)
                if (b & (0x80 >> j)) ink.insert({r.x1 + 8 * g + j, r.y2 - k});
        }
        EXPECT_EQ(s.substr(i, 2), "\r\n") << "band " << g;
        i += 2;
    }
    EXPECT_EQ(i, s.size());
    return ink;
}

Pixels decodeDeskJet(const std::string& s, const Rect& r, int groups, int rows) {
    Pixels ink;
    const std::string start = "\x1B*rB\x1B*t100R\x1B*rA";
    EXPECT_EQ(s.substr(0, start.size()), start);
    std::size_t i = start.size();
    const std::string rowHead = "\x1B*b" + std::to_string(groups) + "W";
    for (int k = 0; k < rows; ++k) {
        EXPECT_EQ(s.substr(i, rowHead.size()), rowHead) << "row " << k;
        i += rowHead.size();
        for (int g = 0; g < groups; ++g) {
            const auto b = static_cast<unsigned char>(s[i++]);
            for (int j = 0; j < 8; ++j)
                if (b & (0x80 >> j)) ink.insert({r.x1 + 8 * g + j, r.y1 + k});
        }
    }
    EXPECT_EQ(s.substr(i), "\x1B*rB");
    return ink;
}

// The preview program's reading: the marks on paper, cell by cell. Epson:
// band g is 25/216 inch below band g - 1, pin j 1/72 inch below pin 0,
// column k 1/60 inch right of the margin; so screen row y2 - k runs down
// the paper's left side and the pane comes out turned clockwise.
Pixels previewEpson(const std::string& s, const Rect& r) {
    const printview::Printout p = printview::parsePrinterStream(s);
    EXPECT_TRUE(p.warnings.empty());
    Pixels ink;
    constexpr int column = printview::UNITS_PER_INCH / 60;
    constexpr int pin = printview::UNITS_PER_INCH / 72;
    constexpr int band = printview::UNITS_PER_INCH * 25 / 216;
    for (std::size_t page = 0; page < p.pages.size(); ++page) {
        for (const printview::Dot& d : p.pages[page].dots) {
            const long y = d.y + static_cast<long>(page) * printview::PAGE_HEIGHT;
            for (int cx = d.x; cx < d.x + d.w; cx += column)
                for (long cy = y; cy < y + d.h; cy += pin) {
                    const long g = cy / band;
                    const long j = (cy - g * band) / pin;
                    ink.insert({r.x1 + static_cast<int>(8 * g + j), r.y2 - cx / column});
                }
        }
    }
    return ink;
}

Pixels previewDeskJet(const std::string& s, const Rect& r) {
    const printview::Printout p = printview::parsePrinterStream(s);
    EXPECT_TRUE(p.warnings.empty());
    EXPECT_EQ(p.pages.size(), 1u);
    Pixels ink;
    constexpr int dot = printview::UNITS_PER_INCH / 100;
    for (const printview::Dot& d : p.pages.at(0).dots)
        for (int cx = d.x; cx < d.x + d.w; cx += dot)
            for (int cy = d.y; cy < d.y + d.h; cy += dot) ink.insert({r.x1 + cx / dot, r.y1 + cy / dot});
    return ink;
}

class HardCopy : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        drawTestPicture();
    }
    std::string bytes(std::uint8_t model, const Rect& r, int p1 = 7, int p2 = 7) {
        return hardCopyBytes(model, readInk(screenReader, r.x1, r.y1, r.x2, r.y2, p1, p2));
    }
};

TEST_F(HardCopy, EpsonSpectrumPane) {
    const std::string s = bytes(EPSON_9_PIN, SPECTRUM);
    EXPECT_EQ(s.size(), 3u + 79u * (4u + 229u + 2u));
    EXPECT_EQ(s.substr(3, 4), std::string("\x1B" "K" "\xE5", 3) + '\0');  // 229, 0
    const Pixels ink = inkOf(SPECTRUM);
    ASSERT_GT(ink.size(), 600u);
    EXPECT_EQ(decodeEpson(s, SPECTRUM, 79, 229), ink);
    EXPECT_EQ(previewEpson(s, SPECTRUM), ink);
}

TEST_F(HardCopy, DeskJetSignalPane) {
    const std::string s = bytes(2, SIGNAL);
    EXPECT_EQ(s.size(), 4u + 7u + 4u + 181u * (6u + 42u) + 4u);
    const Pixels ink = inkOf(SIGNAL);
    ASSERT_GT(ink.size(), 300u);
    EXPECT_EQ(decodeDeskJet(s, SIGNAL, 42, 181), ink);
    EXPECT_EQ(previewDeskJet(s, SIGNAL), ink);
}

TEST_F(HardCopy, BothModelsBothPanesReadBackEqual) {
    for (const Rect r : {SPECTRUM, SIGNAL}) {
        const int groups = (r.x2 - r.x1) / 8 + 1, rows = r.y2 - r.y1 + 1;
        EXPECT_EQ(decodeEpson(bytes(EPSON_9_PIN, r), r, groups, rows), inkOf(r));
        EXPECT_EQ(decodeDeskJet(bytes(2, r), r, groups, rows), inkOf(r));
        // Any model number but 1 is the DeskJet.
        EXPECT_EQ(bytes(0, r), bytes(2, r));
        EXPECT_EQ(bytes(9, r), bytes(2, r));
    }
}

TEST_F(HardCopy, LastGroupOfTheSignalPaneHoldsOnePixelAndPaperBits) {
    // The signal pane is 329 pixels wide: its 42nd group is x = 336 alone.
    const InkRaster ink = readInk(screenReader, SIGNAL.x1, SIGNAL.y1, SIGNAL.x2, SIGNAL.y2, 7, 7);
    ASSERT_EQ(ink.groups, 42);
    ASSERT_EQ(ink.rows, 181);
    EXPECT_EQ(ink.at(0, 41), 0x80);        // (336, 24)
    EXPECT_EQ(ink.at(5, 41), 0x00);        // (337, 29) is outside: paper
    EXPECT_EQ(ink.at(180, 41), 0x80);      // (336, 204)
    for (int row = 0; row < ink.rows; ++row) EXPECT_EQ(ink.at(row, 41) & 0x7F, 0) << row;
}

TEST_F(HardCopy, AnAllGreyPaneIsNotShortened) {
    pc::setFillStyle(pc::FillStyle::Solid, 7);
    pc::bar(0, 0, 639, 479);
    const std::string epson = bytes(EPSON_9_PIN, SPECTRUM);
    ASSERT_EQ(epson.size(), 3u + 79u * 235u);
    for (int g = 0; g < 79; ++g)
        for (int k = 0; k < 229; ++k) ASSERT_EQ(epson[3 + 235 * g + 4 + k], '\0');
    const std::string deskjet = bytes(2, SIGNAL);
    ASSERT_EQ(deskjet.size(), 15u + 181u * 48u + 4u);
    for (int row = 0; row < 181; ++row)
        for (int g = 0; g < 42; ++g) ASSERT_EQ(deskjet[15 + 48 * row + 6 + g], '\0');
}

TEST_F(HardCopy, SmallRectangleExactBytes) {
    pc::setFillStyle(pc::FillStyle::Solid, 7);
    pc::bar(0, 0, 639, 479);
    // Nine pixels across, two rows: two groups, the second padded.
    pc::putPixel(100, 100, 0);
    pc::putPixel(108, 101, 4);
    pc::putPixel(103, 101, 1);
    pc::putPixel(109, 100, 0);  // right of the rectangle
    const Rect r{100, 100, 108, 101};
    EXPECT_EQ(bytes(EPSON_9_PIN, r), std::string("\x1B" "3" "\x19"
                                                 "\x1B" "K" "\x02" "\x00" "\x10" "\x80" "\r\n"
                                                 "\x1B" "K" "\x02" "\x00" "\x80" "\x00" "\r\n",
                                                 3 + 2 * 8));
    EXPECT_EQ(bytes(2, r), std::string("\x1B*rB\x1B*t100R\x1B*rA"
                                       "\x1B*b2W" "\x80" "\x00"
                                       "\x1B*b2W" "\x10" "\x80"
                                       "\x1B*rB",
                                       15 + 2 * 7 + 4));
    // One pixel.
    EXPECT_EQ(bytes(EPSON_9_PIN, {100, 100, 100, 100}), std::string("\x1B" "3" "\x19" "\x1B" "K" "\x01" "\x00" "\x80" "\r\n", 10));
    EXPECT_EQ(bytes(2, {108, 100, 108, 100}), std::string("\x1B*rB\x1B*t100R\x1B*rA\x1B*b1W\x00\x1B*rB", 25));
}

TEST_F(HardCopy, ZoomedPaneCountsRowsPast255) {
    const Rect zoomed{8, 24, 632, 456};
    const std::string s = bytes(EPSON_9_PIN, zoomed);
    EXPECT_EQ(s.size(), 3u + 79u * (4u + 433u + 2u));
    EXPECT_EQ(s.substr(3, 4), "\x1B" "K" "\xB1" "\x01");  // 433 = 177 + 256
    EXPECT_EQ(decodeEpson(s, zoomed, 79, 433), inkOf(zoomed));
    EXPECT_EQ(previewEpson(s, zoomed), inkOf(zoomed));
}

TEST_F(HardCopy, BothPaperColoursArePaper) {
    const Pixels ink = inkOf(SPECTRUM, 7, 1);
    EXPECT_EQ(decodeEpson(bytes(EPSON_9_PIN, SPECTRUM, 7, 1), SPECTRUM, 79, 229), ink);
    EXPECT_LT(ink.size(), inkOf(SPECTRUM).size());  // the blue text dropped out
}

TEST_F(HardCopy, RowReaderAndPixelReaderAgree) {
    for (const Rect r : {SPECTRUM, SIGNAL, Rect{630, 470, 645, 485}}) {  // the last one runs off the screen
        const InkRaster byPixel = readInk(screenReader, r.x1, r.y1, r.x2, r.y2, 7, 7);
        const InkRaster byRow = readInk(RowReader(readScreenRow), r.x1, r.y1, r.x2, r.y2, 7, 7);
        EXPECT_EQ(byRow.bytes, byPixel.bytes);
    }
}

TEST_F(HardCopy, EmptyRectangleHasNoRows) {
    const InkRaster ink = readInk(screenReader, 20, 20, 10, 30, 7, 7);
    EXPECT_EQ(ink.rows * ink.groups, 0);
    EXPECT_EQ(epsonBytes(ink), "\x1B" "3" "\x19");
}

// The commands on a real port.

TEST_F(HardCopy, PrintSpectrumPaneSendsWhatTheScreenShows) {
    wire((dir / "out.prn").string());
    pc::setViewport(352, 24, 632, 204, false);
    currentCommand = 12;
    printSpectrumPane();
    EXPECT_EQ(currentCommand, 12);
    EXPECT_EQ(printed(), bytes(EPSON_9_PIN, SPECTRUM));
    // The viewport is put back, with clipping on.
    const pc::ViewportSettings v = pc::getViewport();
    EXPECT_EQ(v.x1, 352);
    EXPECT_EQ(v.y2, 204);
    EXPECT_TRUE(v.clip);
}

TEST_F(HardCopy, PrintSignalPaneOnTheDeskJetAppends) {
    wire((dir / "out.prn").string());
    app.printerModel = 2;
    printSignalPane();
    printSignalPane();
    const std::string one = bytes(2, SIGNAL);
    EXPECT_EQ(printed(), one + one);
}

TEST_F(HardCopy, PendingErrorExitSendsNothing) {
    wire((dir / "later" / "out.prn").string());  // cannot be opened yet
    std::filesystem::create_directory(dir / "later");
    testing_support::pressKeys({KEY_ESC});
    printSpectrumPane();
    EXPECT_EQ(currentCommand, MSG_EXIT);
    EXPECT_FALSE(std::filesystem::exists(dir / "later" / "out.prn"));
}

TEST_F(HardCopy, PendingErrorRetryPrintsWithoutTheBox) {
    wire((dir / "later" / "out.prn").string());
    std::filesystem::create_directory(dir / "later");
    const std::string before = bytes(EPSON_9_PIN, SPECTRUM);
    testing_support::pressKeys({KEY_ENTER});
    printSpectrumPane();  // the box opens over the top of the pane and is closed first
    EXPECT_EQ(currentCommand, MSG_RETRY);
    EXPECT_EQ(printed("later/out.prn"), before);
}

}  // namespace
