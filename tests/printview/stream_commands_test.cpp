// What the parser makes of the commands of other programs' printouts, each
// with its few bytes: PCL compression, the parameterised grammar, cursor
// moves, paper; the ESC/P parameter lengths, tabs and positioning; pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcl_rows.h"
#include "printer_stream.h"

using namespace std::string_literals;
using printview::Dot;
using printview::parsePrinterStream;

namespace {

constexpr int U = printview::UNITS_PER_INCH;

// The dots a row of marks covers, as [from, to) ranges in units.
std::string marks(const std::vector<Dot>& dots) {
    std::string s;
    for (const Dot& d : dots)
        s += std::to_string(d.x) + "+" + std::to_string(d.w) + "@" + std::to_string(d.y) + "x" + std::to_string(d.h) + " ";
    return s;
}

std::string dotsAt(int dpi, std::initializer_list<std::array<int, 3>> runs) {  // x, width in dots, row
    std::string s;
    const int u = U / dpi;
    for (const auto& r : runs)
        s += std::to_string(r[0] * u) + "+" + std::to_string(r[1] * u) + "@" + std::to_string(r[2] * u) + "x" +
             std::to_string(u) + " ";
    return s;
}

const std::string PCL_START = "\x1B" "E\x1B*t100R\x1B*r0A";

struct RowCase {
    const char* what;
    std::string bytes;  // after PCL_START
    std::string want;
};

class PclRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(PclRows, DecodeAsThePrinterDoes) {
    const RowCase& c = GetParam();
    const auto p = parsePrinterStream(PCL_START + c.bytes + "\x1B*rB");
    EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
    ASSERT_EQ(p.pages.size(), 1u);
    EXPECT_EQ(marks(p.pages[0].dots), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PclRows,
    ::testing::Values(
        // TIFF PackBits: FD repeats the next byte four times.
        RowCase{"packbits run", "\x1B*b2M\x1B*b2W" "\xFD\xFF"s, dotsAt(100, {{0, 32, 0}})},
        RowCase{"packbits literal then run", "\x1B*b2M\x1B*b5W" "\x01\xF0\x0F\xFF\x81"s, dotsAt(100, {{0, 4, 0}, {12, 5, 0}, {23, 2, 0}, {31, 1, 0}})},
        RowCase{"packbits no-op", "\x1B*b2M\x1B*b3W" "\x80\x00\xC0"s, dotsAt(100, {{0, 2, 0}})},
        // Run-length pairs: count + 1 copies.
        RowCase{"run length", "\x1B*b1M\x1B*b4W" "\x01\xF0\x00\x0F"s, dotsAt(100, {{0, 4, 0}, {8, 4, 0}, {20, 4, 0}})},
        // Delta rows: byte 1 set, the next row repeats it with one byte
        // changed past it, an empty row repeats the seed.
        RowCase{"delta row", "\x1B*b3M\x1B*b2W" "\x01\xFF" "\x1B*b2W" "\x00\x80" "\x1B*b0W"s,
                dotsAt(100, {{8, 8, 0}, {0, 1, 1}, {8, 8, 1}, {0, 1, 2}, {8, 8, 2}})},
        // An offset of 31 goes on in the next byte.
        RowCase{"delta row long offset", "\x1B*b3M\x1B*b3W" "\x1F\x02\x80"s, dotsAt(100, {{33 * 8, 1, 0}})},
        // Compressed replacement delta: a literal byte at offset 1, then a
        // run of 3 bytes right after it.
        RowCase{"replacement delta", "\x1B*b9M\x1B*b4W" "\x08\x0F\x81\xF0"s, dotsAt(100, {{12, 8, 0}, {24, 4, 0}, {32, 4, 0}})},
        // A row shorter than the seed in a whole-row mode blanks the rest.
        RowCase{"whole row after delta", "\x1B*b3M\x1B*b3W" "\x20\xFF\xFF" "\x1B*b0M\x1B*b1W" "\x80"s,
                dotsAt(100, {{0, 16, 0}, {0, 1, 1}})},
        // The source raster's width and height cut the rows.
        RowCase{"source width", "\x1B*r12S\x1B*b2W" "\xFF\xFF"s, dotsAt(100, {{0, 12, 0}})},
        RowCase{"source height", "\x1B*r1T\x1B*b1W" "\x80" "\x1B*b1W" "\xC0"s, dotsAt(100, {{0, 1, 0}})},
        // Planes print on top of each other, each from its own seed row.
        RowCase{"planes", "\x1B*b3M\x1B*b2V" "\x00\xF0" "\x1B*b2W" "\x00\x0F" "\x1B*b0V\x1B*b0W"s,
                dotsAt(100, {{0, 8, 0}, {0, 8, 1}})},
        // Blank rows are skipped by *b#Y, which clears the seed row.
        RowCase{"row skip", "\x1B*b3M\x1B*b2W" "\x00\x80" "\x1B*b5Y" "\x1B*b2W" "\x20\x01\x00"s, dotsAt(100, {{0, 1, 0}, {7, 1, 6}})}),
    [](const ::testing::TestParamInfo<RowCase>& i) {
        std::string n = i.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(PclRowDecoder, UnknownModesLeaveTheSeedAndSayNo) {
    std::uint8_t row[4] = {1, 2, 3, 4};
    const std::uint8_t data[2] = {0xFF, 0xFF};
    const printview::DecodedRow d = printview::decodePclRow(7, data, 2, row, 4, 4);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.length, 4u);
    EXPECT_EQ(row[0], 1);
    // Data past the row's room is dropped, not written past it.
    std::uint8_t small[2] = {};
    const std::uint8_t run[2] = {0x81, 0xAA};  // 128 copies
    EXPECT_EQ(printview::decodePclRow(2, run, 2, small, 0, 2).length, 2u);
    EXPECT_EQ(small[1], 0xAA);
}

TEST(PclGrammar, CommandsWithoutDataTakeNoBytes) {
    // &k#W sets a print mode: the bytes after it are text.
    const auto p = parsePrinterStream("\x1B&k1WAB\x1B&k2GC"s);
    ASSERT_EQ(p.pages.size(), 1u);
    ASSERT_EQ(p.pages[0].glyphs.size(), 3u);
    EXPECT_EQ(p.pages[0].glyphs[0].c, 'A');
    EXPECT_TRUE(p.warnings.empty());
}

TEST(PclGrammar, AnUnknownCommandIsSkippedWholeWithItsData) {
    // Chained lower-case parameters, a signed value, data after a W.
    const auto p = parsePrinterStream("\x1B*z+5q12W" + std::string(12, 'x') + "A\x1B*z-3Q" "B"s);
    ASSERT_EQ(p.pages.size(), 1u);
    ASSERT_EQ(p.pages[0].glyphs.size(), 2u);
    EXPECT_EQ(p.pages[0].glyphs[0].c, 'A');
    EXPECT_EQ(p.pages[0].glyphs[1].c, 'B');
    // One warning of the kind, the sign kept.
    ASSERT_EQ(p.warnings.size(), 2u) << p.warnings[0];
    EXPECT_EQ(p.warnings[0], "ESC *z+5Q: sequence skipped");
    EXPECT_EQ(p.warnings[1], "ESC *z12W: sequence skipped");
}

struct MoveCase {
    const char* what;
    std::string move;  // between two one-dot rows at 100 dots per inch
    int dx, dy;        // where the second row's dot is, in units
};

class PclMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(PclMoves, PutTheNextRowWhereTheCursorWent) {
    const MoveCase& c = GetParam();
    const std::string dot = "\x1B*r1A\x1B*b1W" "\x80" "\x1B*rB"s;
    const auto p = parsePrinterStream("\x1B" "E\x1B*t100R" + dot + c.move + dot);
    EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
    ASSERT_EQ(p.pages.size(), 1u);
    ASSERT_EQ(p.pages[0].dots.size(), 2u);
    EXPECT_EQ(p.pages[0].dots[1].x, c.dx);
    EXPECT_EQ(p.pages[0].dots[1].y, c.dy);
}

constexpr int ROW = U / 100;
INSTANTIATE_TEST_SUITE_P(
    Moves, PclMoves,
    ::testing::Values(MoveCase{"none", "", 0, ROW}, MoveCase{"relative down an inch", "\x1B*p+300Y", 0, ROW + U},
                      MoveCase{"relative up", "\x1B*p+300Y\x1B*p-150Y", 0, ROW + U / 2},
                      MoveCase{"absolute", "\x1B*p600Y", 0, 2 * U}, MoveCase{"across", "\x1B*p150X", U / 2, ROW},
                      MoveCase{"chained", "\x1B*p+300y150X", U / 2, ROW + U},
                      MoveCase{"other unit", "\x1B&u600D\x1B*p600X", U, ROW},
                      MoveCase{"decipoints", "\x1B&a720H\x1B&a+360V", U, ROW + U / 2},
                      MoveCase{"skipped rows", "\x1B*b50Y", 0, ROW + 50 * ROW},
                      MoveCase{"pushed and popped", "\x1B&f0S\x1B*p900X\x1B&f1S", 0, ROW}),
    [](const ::testing::TestParamInfo<MoveCase>& i) {
        std::string n = i.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(PclPaper, APaperSizeGivesThePageAndItsLogicalOffsets) {
    // Letter: 8.5 x 11 inches, the picture a quarter inch in; the left
    // registration moves it back.
    auto p = parsePrinterStream("\x1B" "E\x1B&l2A\x1B*t300R\x1B*r0A\x1B*b1W" "\x80"s);
    ASSERT_EQ(p.pages.size(), 1u);
    EXPECT_EQ(p.pages[0].format.width, 17 * U / 2);
    EXPECT_EQ(p.pages[0].format.height, 11 * U);
    EXPECT_EQ(p.pages[0].format.xDpi, 300);
    EXPECT_EQ(p.pages[0].dots.at(0).x, U / 4);
    p = parsePrinterStream("\x1B" "E\x1B&l2a-180U\x1B*t300R\x1B*r0A\x1B*b1W" "\x80"s);
    EXPECT_EQ(p.pages.at(0).dots.at(0).x, 0);
    // A4 is longer: a row 11.5 inches down is still on the first page.
    p = parsePrinterStream("\x1B" "E\x1B&l26A\x1B*t100R\x1B*p3450Y\x1B*r0A\x1B*b1W" "\x80"s);
    EXPECT_EQ(p.pages.size(), 1u);
}

TEST(PclRules, ABlackRuleDrawsAtTheCursor) {
    const auto p = parsePrinterStream("\x1B" "E\x1B*p300x600Y\x1B*c150a30B\x1B*c0P"s);
    ASSERT_EQ(p.pages.size(), 1u);
    EXPECT_EQ(marks(p.pages[0].dots), std::to_string(U) + "+" + std::to_string(U / 2) + "@" + std::to_string(2 * U) + "x" +
                                          std::to_string(U / 10) + " ");
}

TEST(PclPages, ExactlyAPageOfRowsAndAFormFeedIsOnePage) {
    std::string rows;
    for (int i = 0; i < 1100; ++i) rows += "\x1B*b1W" "\x80"s;
    struct Case {
        std::string bytes;
        std::size_t pages;
    };
    for (const Case& c : {Case{rows + "\f", 1}, Case{rows + "\x1B*b1W" "\x80" "\f"s, 2}, Case{"\f", 1},
                          Case{"\x1B*b1W" "\x80" "\f\f"s, 2}, Case{rows + "\x1B" "E", 1}}) {
        const auto p = parsePrinterStream("\x1B" "E\x1B*t100R\x1B*r0A" + c.bytes);
        EXPECT_EQ(p.pages.size(), c.pages) << c.bytes.size();
    }
}

TEST(PclWarnings, EachKindOnceHoweverManyValues) {
    std::string s;
    for (int i = 0; i < 300000; ++i) s += "\x1B*t" + std::to_string(1000000 + i) + "R";
    const auto p = parsePrinterStream(s + "\x1B*b1W" "\x80"s);
    ASSERT_EQ(p.warnings.size(), 1u);
    EXPECT_EQ(p.warnings[0], "ESC *t1000000R: resolution not supported; kept 75");
}

// ESC/P: every command is as long as its parameters, whatever it does.
TEST(EscpCommands, EachIsSkippedWithItsParameters) {
    for (const std::string& cmd :
         {"\x1BQP"s, "\x1BlP"s, "\x1B!P"s, "\x1B-\x01"s, "\x1BqP"s, "\x1BXPPP"s, "\x1B(G\x01\x00\x01"s,
          "\x1B(i\x01\x00P"s, "\x1B\x19P"s, "\x1B" "B\x05\x0A\x00"s, "\x1B" "b\x01\x05\x00"s, "\x1B" "CP"s,
          "\x1B" "C\x00\x0B"s, "\x1B&\x00PP"s + std::string(12, 'P'), "\x1BtP"s, "\x1BkP"s, "\x1BxP"s, "\x1BwP"s,
          "\x1B:\x00PP"s, "\x1B" "ePP"s, "\x1B?PP"s, "\x1B" "E\x1B" "F\x1B" "4"s}) {
        const auto p = parsePrinterStream("\x1B@" + cmd + "A");
        ASSERT_EQ(p.pages.size(), 1u) << cmd;
        ASSERT_EQ(p.pages[0].glyphs.size(), 1u) << cmd;
        EXPECT_EQ(p.pages[0].glyphs[0].c, 'A') << cmd;
        EXPECT_TRUE(p.warnings.empty()) << cmd << ": " << p.warnings.front();
    }
    // After ESC @, ESC E is bold, not a PCL reset that ejects the page.
    const auto p = parsePrinterStream("\x1B@X\x1B" "EA");
    ASSERT_EQ(p.pages.size(), 1u);
    EXPECT_EQ(p.pages[0].glyphs.size(), 2u);
}

struct HeadCase {
    const char* what;
    std::string move;  // before a one-column image, after ESC @
    int x, y;
};

class EscpHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(EscpHead, PutsTheImageWhereTheHeadWent) {
    const HeadCase& c = GetParam();
    const auto p = parsePrinterStream("\x1B@" + c.move + "\x1BK\x01\x00\x80"s);
    EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
    ASSERT_EQ(p.pages.size(), 1u);
    ASSERT_EQ(p.pages[0].dots.size(), 1u);
    EXPECT_EQ(p.pages[0].dots[0].x, c.x);
    EXPECT_EQ(p.pages[0].dots[0].y, c.y);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, EscpHead,
    ::testing::Values(HeadCase{"default tabs", "\t", 8 * U / 10, 0},
                      HeadCase{"tab stops", "\x1B" "D\x05\x0C\x00\t\t"s, 12 * U / 10, 0},
                      HeadCase{"tab stops at 12 cpi", "\x1BM\x1B" "D\x06\x00\t"s, U / 2, 0},
                      HeadCase{"no stop left", "\x1B" "D\x02\x00\t\t"s, 2 * U / 10, 0},
                      HeadCase{"absolute", "\x1B$\x3C\x00"s, U, 0},
                      HeadCase{"relative back", "\x1B$\x3C\x00\x1B\\\xC4\xFF"s, U / 2, 0},
                      HeadCase{"left margin", "\x1Bl\x0A\r"s, U, 0},
                      HeadCase{"absolute from margin", "\x1Bl\x0A\x1B$\x3C\x00"s, 2 * U, 0},
                      HeadCase{"feed", "\x1BJ\xD8"s, 0, U}, HeadCase{"reverse feed", "\x1BJ\xD8\x1Bj\x6C"s, 0, U / 2},
                      HeadCase{"line spacing", "\x1B" "3\x48\n\n"s, 0, 2 * U / 3},
                      HeadCase{"n/72 spacing", "\x1B" "A\x24\n"s, 0, U / 2},
                      HeadCase{"skip lines", "\x1B" "f\x01\x03"s, 0, U / 2}),
    [](const ::testing::TestParamInfo<HeadCase>& i) {
        std::string n = i.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(EscpImages, TwentyFourPinColumnsAndNinePinOnes) {
    // ESC * 39: 180 columns an inch, three bytes a column, pins 1/180 inch;
    // its units hold from there on (ESC J n/180).
    auto p = parsePrinterStream("\x1B@\x1B*\x27\x02\x00" "\x80\x00\x01" "\x00\x00\x00" "\x1BJ\xB4\x1B*\x28\x01\x00" "\xC0\x00\x00"s);
    EXPECT_TRUE(p.warnings.empty());
    EXPECT_EQ(marks(p.pages.at(0).dots),
              "0+60@0x60 0+60@1380x60 " + std::to_string(2 * U / 180) + "+30@" + std::to_string(U) + "x120 ");
    // ESC ^: nine pins, the ninth in bit 80h of the second byte.
    p = parsePrinterStream("\x1B@\x1B^\x00\x01\x00" "\x01\x80"s);
    EXPECT_EQ(marks(p.pages.at(0).dots), "0+180@1050x300 ");
}

TEST(EscpImages, PassesFedLessThanAPinAreDotRowsOfTheirOwn) {
    // Three passes a third of a pin pitch apart make rows 1/216 inch tall;
    // single passes keep dots a pin pitch tall.
    const std::string col = "\x1B*\x03\x01\x00\x80\r"s;
    auto p = parsePrinterStream("\x1B@" + col + "\x1BJ\x01" + col + "\x1BJ\x01" + col + "\x1BJ\x16" + col);
    EXPECT_EQ(marks(p.pages.at(0).dots), "0+45@0x50 0+45@50x50 0+45@100x50 0+45@1200x50 ");
    p = parsePrinterStream("\x1B@" + col + "\x1BJ\x18" + col);
    EXPECT_EQ(marks(p.pages.at(0).dots), "0+45@0x150 0+45@1200x150 ");
}

TEST(Streams, ALongLineOfImagesWithoutFeedsStaysBounded) {
    // Images past the right edge are cut, not kept.
    std::string s = "\x1B@";
    for (int i = 0; i < 200; ++i) s += "\x1BZ\x80\x07" + std::string(1920, '\xFF');
    const auto p = parsePrinterStream(s);
    ASSERT_EQ(p.pages.size(), 1u);
    EXPECT_EQ(p.pages[0].dots.size(), 1920u);
    ASSERT_EQ(p.warnings.size(), 1u);
    EXPECT_EQ(p.warnings[0], "graphics wider than the paper; cut at its edge");
}

TEST(Streams, AFloodOfFormFeedsStopsAtTheLimitAndSaysSo) {
    const auto p = parsePrinterStream(std::string(printview::MAX_PAGES + 500, '\f'));
    EXPECT_EQ(p.pages.size(), static_cast<std::size_t>(printview::MAX_PAGES));
    ASSERT_EQ(p.warnings.size(), 1u);
    EXPECT_EQ(p.warnings[0], "more than 1000 pages; the rest is not drawn");
}

}  // namespace
