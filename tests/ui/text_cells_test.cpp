#include "ui/text_cells.h"

#include <memory>
#include <vector>

#include "ui_fixture.h"

namespace {

using testing_support::cellColours;
using testing_support::cellText;

constexpr int BACKDROP = 9;

void fillScreen(int colour) {
    pc::setViewport(0, 0, pc::maxX(), pc::maxY(), true);
    pc::setFillStyle(pc::FillStyle::Solid, colour);
    pc::bar(0, 0, pc::maxX(), pc::maxY());
}

// Every pixel of the screen rectangle has the colour, and the ring of pixels
// around it does not.
void expectBox(int x1, int y1, int x2, int y2, int colour, bool withGlyphs) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            // Glyph pixels may differ only inside the glyph rows of a cell.
            if (x < 0 || y < 0) continue;  // clipped at the screen's edge
            const bool glyphArea = withGlyphs && y >= y1 + 3 && y <= y1 + 10 && x > x1;
            if (pc::screenPixel(x, y) != colour && !glyphArea)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << pc::screenPixel(x, y);
        }
    const auto outside = [](int x, int y) {
        if (x < 0 || y < 0 || x > pc::maxX() || y > pc::maxY()) return;
        EXPECT_EQ(pc::screenPixel(x, y), BACKDROP) << "outside the box at " << x << "," << y;
    };
    for (int x = x1 - 1; x <= x2 + 1; ++x) {
        outside(x, y1 - 1);
        outside(x, y2 + 1);
    }
    for (int y = y1; y <= y2; ++y) {
        outside(x1 - 1, y);
        outside(x2 + 1, y);
    }
}

struct BoxCase {
    const char* what;
    bool clear;  // clearCells instead of writeAt
    int column, row;
    const char* text;
    int width;
    CellAttr attribute;
    int x1, y1, x2, y2;  // expected background box, screen pixels
    int cursorColumn, cursorRow;
};

class CellBoxTest : public UiTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(CellBoxTest, PaintsTheBackgroundBoxWithTheExtraColumnAndRow) {
    const BoxCase& c = GetParam();
    fillScreen(BACKDROP);
    setCursor(33, 44);
    if (c.clear)
        clearCells(c.column, c.row, c.width, c.attribute);
    else
        writeAt(c.column, c.row, c.text, c.attribute);
    expectBox(c.x1, c.y1, c.x2, c.y2, c.attribute >> 4, !c.clear);
    EXPECT_EQ(cursorColumn, c.cursorColumn);
    EXPECT_EQ(cursorRow, c.cursorRow);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CellBoxTest,
    ::testing::Values(
        BoxCase{"three letters", false, 5, 3, "abc", 0, 0x1E, 31, 23, 55, 35, 8, 3},
        BoxCase{"empty text", false, 4, 3, "", 0, 0x40, 23, 23, 23, 35, 4, 3},
        BoxCase{"first cell", false, 1, 1, "Q", 0, 0x70, -1, -1, 7, 11, 2, 1},
        BoxCase{"clear three", true, 5, 3, "", 3, 0x1E, 31, 23, 55, 35, 33, 44},
        BoxCase{"clear none", true, 4, 3, "", 0, 0x4F, 23, 23, 23, 35, 33, 44},
        BoxCase{"clear last cells", true, 79, 40, "", 2, 0x20, 623, 467, 639, 479, 33, 44}),
    [](const auto& info) { return caseName(info.param.what); });

TEST_F(UiTest, WriteAtShowsTheTextInItsColours) {
    fillScreen(BACKDROP);
    writeAt(5, 3, "Zelt", 0x4E);
    EXPECT_EQ(cellText(0, 0, 5, 3, 4), "Zelt");
    const auto colours = cellColours(0, 0, 6, 3);
    EXPECT_EQ(colours.foreground, 14);
    EXPECT_EQ(colours.background, 4);
    // Glyphs occupy rows 2 to 9 of the cell: rows 0, 1, 10 and 11 stay background.
    for (int x = 32; x < 64; ++x)
        for (int dy : {0, 1, 10, 11}) EXPECT_EQ(pc::screenPixel(x, 24 + dy), 4) << x << "," << dy;
}

TEST_F(UiTest, ClearCellsPaintsExactlyTheBoxOfAWrittenBlankText) {
    fillScreen(BACKDROP);
    writeAt(7, 4, "     ", 0x3A);
    const auto written = screenCopy();
    fillScreen(BACKDROP);
    clearCells(7, 4, 5, 0x3F);  // only the background is used
    EXPECT_EQ(countDifferences(written, screenCopy()), 0);
}

TEST_F(UiTest, RewritingACellLeavesOnlyTheSecondColours) {
    fillScreen(BACKDROP);
    writeAt(3, 2, "AB", 0x1E);
    writeAt(3, 2, "AB", 0x42);
    for (int y = 11; y <= 23; ++y)
        for (int x = 15; x <= 31; ++x) {
            const int p = pc::screenPixel(x, y);
            EXPECT_TRUE(p == 4 || p == 2) << x << "," << y << " is " << p;
        }
    EXPECT_EQ(cellText(0, 0, 3, 2, 2), "AB");
}

TEST_F(UiTest, CellsAreRelativeToTheViewportAndClipped) {
    fillScreen(BACKDROP);
    pc::setViewport(100, 50, 300, 200, true);
    writeAt(0, 1, "AB", 0x70);  // column 0: the A lies left of the viewport
    EXPECT_EQ(cellText(100, 50, 1, 1, 1), "B");
    for (int y = 49; y <= 61; ++y)
        for (int x = 90; x < 100; ++x) EXPECT_EQ(pc::screenPixel(x, y), BACKDROP) << x << "," << y;
    for (int x = 100; x < 108; ++x) EXPECT_EQ(pc::screenPixel(x, 49), BACKDROP) << "row above the viewport";
    writeAt(3, 0, "X", 0x10);  // row 0: above the viewport, wholly clipped
    for (int x = 115; x < 125; ++x)
        for (int y = 37; y < 50; ++y) EXPECT_EQ(pc::screenPixel(x, y), BACKDROP);
}

struct CursorCase {
    bool insert;
    int firstRow;  // first bar row below the cell's top
};

class CursorBarTest : public UiTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorBarTest, ToggleDrawsTheBarAndToggleAgainRestoresTheCell) {
    paintBackdrop();
    writeAt(3, 2, "xyz", 0x1F);
    const auto before = screenCopy();
    insertMode = GetParam().insert;
    setCursor(4, 2);  // x 24, y 12
    toggleCursor();
    EXPECT_FALSE(cursorOff);
    for (int y = 10; y <= 22; ++y)
        for (int x = 22; x <= 34; ++x) {
            const bool inBar = x >= 24 && x <= 32 && y >= 12 + GetParam().firstRow && y <= 20;
            const auto i = static_cast<std::size_t>(y * pc::SCREEN_WIDTH + x);
            if (inBar)
                EXPECT_EQ(pc::screenPixel(x, y), 15) << x << "," << y;
            else
                EXPECT_EQ(pc::screenPixel(x, y), before[i]) << x << "," << y;
        }
    toggleCursor();
    EXPECT_TRUE(cursorOff);
    EXPECT_EQ(countDifferences(before, screenCopy()), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, CursorBarTest,
                         ::testing::Values(CursorCase{true, 4}, CursorCase{false, 7}));

TEST_F(UiTest, WaitKeyBlinkingWithAKeyWaitingReturnsAtOnceWithoutDrawing) {
    writeAt(1, 1, "abc", 0x1F);
    setCursor(2, 1);
    const auto before = screenCopy();
    testing_support::pressKeys({KEY_F2});
    waitKeyBlinking();
    EXPECT_EQ(lastKey, KEY_F2);
    EXPECT_TRUE(cursorOff);
    EXPECT_EQ(countDifferences(before, screenCopy()), 0);
}

TEST_F(UiTest, WaitKeyBlinkingWaitsWhenNoKeyComes) {
    EXPECT_THROW(waitKeyBlinking(), testing_support::OutOfKeys);
}

TEST_F(UiTest, PollKeyReadsAWaitingKeyAndOtherwiseKeepsLastKey) {
    lastKey = KEY_F7;
    EXPECT_FALSE(pollKey());
    EXPECT_EQ(lastKey, KEY_F7);
    testing_support::pressKeys({KEY_ESC, KEY_ENTER});
    EXPECT_TRUE(pollKey());
    EXPECT_EQ(lastKey, KEY_ESC);
    EXPECT_TRUE(pollKey());
    EXPECT_EQ(lastKey, KEY_ENTER);
}

TEST_F(UiTest, ViewportRecordRoundTrips) {
    pc::setViewport(10, 20, 300, 400, true);
    Viewport vp;
    saveViewport(vp);
    EXPECT_EQ(vp.x1, 10);
    EXPECT_EQ(vp.y1, 20);
    EXPECT_EQ(vp.x2, 300);
    EXPECT_EQ(vp.y2, 400);
    pc::setViewport(0, 0, 5, 5, true);
    restoreViewport(vp);
    EXPECT_TRUE(sameViewport(pc::getViewport(), 10, 20, 300, 400));
}

}  // namespace

namespace {

// A backend whose key arrives only after the program has been idle for a
// number of polls, recording the cursor cell at chosen moments.
class LateKeyBackend : public pc::DisplayBackend {
public:
    LateKeyBackend(int keyAfter, int x, int y) : keyAfter_(keyAfter), x_(x), y_(y) {}
    void pumpEvents(int, bool idle) override {
        if (!idle) return;
        ++idlePolls;
        barShown.push_back(pc::screenPixel(x_, y_ + 8) == 15);
        if (idlePolls == keyAfter_) pc::queueKey(KEY_ENTER, false);
    }
    void present() override {}
    int idlePolls = 0;
    std::vector<bool> barShown;  // one entry per idle poll

private:
    int keyAfter_, x_, y_;
};

TEST_F(UiTest, BlinkingCursorTogglesEveryHundredWaitsAndIsRemovedAtTheKey) {
    writeAt(1, 1, "abc", 0x1E);  // yellow: white is the cursor alone
    setCursor(2, 1);
    insertMode = false;
    const auto before = screenCopy();
    auto owned = std::make_unique<LateKeyBackend>(250, 8, 0);
    LateKeyBackend* backend = owned.get();
    pc::setBackend(std::move(owned));
    waitKeyBlinking();
    EXPECT_EQ(lastKey, KEY_ENTER);
    ASSERT_EQ(backend->barShown.size(), 250u);
    // Off for the first hundred waits, on for the next hundred, off again.
    // (The poll right after each change is not idle, so it is not counted.)
    int changes = 0;
    for (std::size_t i = 1; i < backend->barShown.size(); ++i)
        changes += backend->barShown[i] != backend->barShown[i - 1];
    EXPECT_EQ(changes, 2);
    for (int i : {0, 50, 97}) EXPECT_FALSE(backend->barShown[static_cast<std::size_t>(i)]) << i;
    for (int i : {100, 150, 196}) EXPECT_TRUE(backend->barShown[static_cast<std::size_t>(i)]) << i;
    for (int i : {199, 249}) EXPECT_FALSE(backend->barShown[static_cast<std::size_t>(i)]) << i;
    EXPECT_TRUE(cursorOff);
    EXPECT_EQ(countDifferences(before, screenCopy()), 0);
}

TEST_F(UiTest, CursorIsTakenOffTheScreenWhenTheKeyComesWhileItShows) {
    writeAt(1, 1, "abc", 0x1E);  // yellow: white is the cursor alone
    setCursor(2, 1);
    const auto before = screenCopy();
    auto owned = std::make_unique<LateKeyBackend>(150, 8, 0);
    pc::setBackend(std::move(owned));
    waitKeyBlinking();
    EXPECT_TRUE(cursorOff);
    EXPECT_EQ(countDifferences(before, screenCopy()), 0);
}

}  // namespace
