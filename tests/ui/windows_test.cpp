#include "ui/windows.h"

#include <string>

#include "ui_fixture.h"

namespace {

using testing_support::graphicsText;

constexpr int BACK = 9;

void fillScreen(int colour) {
    pc::setViewport(0, 0, pc::maxX(), pc::maxY(), true);
    pc::setFillStyle(pc::FillStyle::Solid, colour);
    pc::bar(0, 0, pc::maxX(), pc::maxY());
}

struct Px {
    int x, y, colour;
};

void expectPixels(std::initializer_list<Px> pixels) {
    for (const Px& p : pixels)
        EXPECT_EQ(pc::screenPixel(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
}

TEST_F(UiTest, OpenWindowWithTitleLaysOutFrameShadowAndTitle) {
    fillScreen(BACK);
    openWindow(10, 10, 70, 12, "Hi", 7, 0);
    EXPECT_TRUE(sameViewport(pc::getViewport(), 73, 109, 553, 133));
    ASSERT_NE(windowTop, nullptr);
    EXPECT_EQ(windowTop->imageSize, pc::imageSize(72, 98, 556, 136));
    expectPixels({
        // outline corners and sides
        {72, 98, 5}, {554, 98, 5}, {72, 134, 5}, {554, 134, 5}, {300, 98, 5}, {72, 120, 5},
        {554, 120, 5}, {300, 134, 5},
        // separator just above the inside, from the left to the right line
        {73, 108, 5}, {553, 108, 5}, {200, 108, 5},
        // inside and title band filled
        {73, 109, 7}, {553, 133, 7}, {300, 120, 7}, {80, 99, 7}, {80, 107, 7},
        // shadow: right from y 100, bottom from x 74
        {555, 100, 0}, {556, 136, 0}, {555, 99, BACK}, {556, 99, BACK}, {555, 136, 0},
        {74, 135, 0}, {74, 136, 0}, {73, 135, BACK}, {73, 136, BACK},
        // nothing beyond the saved block
        {71, 98, BACK}, {72, 97, BACK}, {557, 120, BACK}, {300, 137, BACK}});
    // The two letters centred on (313, 104): box from x 305, y 100.
    EXPECT_EQ(graphicsText(305, 100, 2), "Hi");
}

TEST_F(UiTest, OpenPlainWindowHasNoTitleBar) {
    fillScreen(BACK);
    openPlainWindow(10, 5, 65, 15, 7, 0);
    EXPECT_TRUE(sameViewport(pc::getViewport(), 73, 49, 505, 157));
    expectPixels({{72, 48, 5}, {506, 48, 5}, {72, 158, 5}, {506, 158, 5}, {300, 48, 5},
                  {73, 49, 7}, {300, 50, 7}, {505, 157, 7},
                  {507, 50, 0}, {508, 160, 0}, {507, 49, BACK}, {74, 159, 0}, {73, 159, BACK},
                  {300, 47, BACK}, {71, 100, BACK}, {509, 100, BACK}});
    EXPECT_EQ(windowTop->imageSize, pc::imageSize(72, 48, 508, 160));
}

TEST_F(UiTest, DrawPanelDrawsTheFrameWithoutSaving) {
    fillScreen(BACK);
    drawPanel(2, 3, 43, 18, "Dati", 7, 1);
    EXPECT_EQ(windowTop, nullptr);
    EXPECT_TRUE(sameViewport(pc::getViewport(), 8, 24, 336, 204));
    expectPixels({{7, 13, 5}, {100, 13, 5}, {337, 13, 5}, {100, 23, 5}, {8, 23, 5},
                  {100, 14, 7}, {20, 22, 7}, {8, 24, 7}, {336, 204, 7}, {7, 205, 5},
                  {100, 12, BACK}, {6, 100, BACK}, {338, 15, 0}, {339, 207, 0}});
    // W = 330: the title's box starts at 7 + 165 - 16 = 156, y 13 + 6 - 4 = 15.
    EXPECT_EQ(graphicsText(156, 15, 4), "Dati");
}

TEST_F(UiTest, LongTitlesAreCutTo63Characters) {
    // Letters whose glyphs set fewer than half their pixels read back reliably.
    const std::string letters = "ACDEFGHIJKLOPSTUVXYZ";
    std::string title;
    for (std::size_t i = 0; i < 70; ++i) title += letters[i % letters.size()];
    fillScreen(BACK);
    openWindow(1, 10, 80, 12, title, 7, 0);
    // W = 634: 63 characters centred on x 317 start at 317 - 252 = 65.
    EXPECT_EQ(graphicsText(65, 100, 63), title.substr(0, 63));
    for (int x = 569; x < 577; ++x)
        for (int y = 100; y < 108; ++y) EXPECT_EQ(pc::screenPixel(x, y), 7) << x << "," << y;
}

TEST_F(UiTest, ThreeWindowsClosedRestoreScreenAndViewport) {
    paintBackdrop();
    pc::setViewport(10, 20, 300, 400, true);
    const auto before = screenCopy();
    openWindow(5, 5, 40, 20, "One", 7, 0);
    writeAt(2, 2, "inside one", 0x1F);
    openPlainWindow(20, 10, 60, 30, 3, 0);
    writeAt(1, 1, "two", 0x70);
    openWindow(30, 15, 75, 38, "Three", 15, 4);
    writeAt(1, 1, "three", 0x4E);
    closeWindow();
    // Back in the second window's inside.
    EXPECT_TRUE(sameViewport(pc::getViewport(), 153, 109, 465, 337));
    closeWindow();
    EXPECT_TRUE(sameViewport(pc::getViewport(), 33, 49, 313, 229));
    closeWindow();
    EXPECT_EQ(windowTop, nullptr);
    EXPECT_TRUE(sameViewport(pc::getViewport(), 10, 20, 300, 400));
    EXPECT_EQ(countDifferences(before, screenCopy()), 0);
}

TEST_F(UiTest, CloseWindowWithNoWindowOpenDoesNothing) {
    paintBackdrop();
    pc::setViewport(1, 2, 3, 4, true);
    const auto before = screenCopy();
    closeWindow();
    EXPECT_TRUE(sameViewport(pc::getViewport(), 1, 2, 3, 4));
    EXPECT_EQ(countDifferences(before, screenCopy()), 0);
}

TEST_F(UiTest, ShortOfMemoryOpensNothingAndTheNextCloseClosesTheWindowBelow) {
    paintBackdrop();
    pc::setViewport(10, 20, 300, 400, true);
    const auto atStart = screenCopy();
    openWindow(5, 5, 40, 20, "Below", 7, 0);
    WindowRecord* below = windowTop;
    const auto withBelow = screenCopy();

    // 10,10-70,12 with a title needs exactly this block; a free block of the
    // same size is not enough.
    const std::size_t block = pc::imageSize(72, 98, 556, 136);
    setWindowMemoryLimit(block);
    openWindow(10, 10, 70, 12, "Top", 15, 4);
    EXPECT_EQ(windowTop, below);
    EXPECT_EQ(countDifferences(withBelow, screenCopy()), 0);
    EXPECT_TRUE(sameViewport(pc::getViewport(), 33, 49, 313, 229));

    closeWindow();  // the caller's close for the window it thinks it opened
    EXPECT_EQ(windowTop, nullptr);
    EXPECT_EQ(countDifferences(atStart, screenCopy()), 0);
    EXPECT_TRUE(sameViewport(pc::getViewport(), 10, 20, 300, 400));
}

TEST_F(UiTest, OneByteMoreThanTheBlockIsEnoughToOpen) {
    setWindowMemoryLimit(pc::imageSize(72, 98, 556, 136) + 1);
    openWindow(10, 10, 70, 12, "Top", 15, 4);
    ASSERT_NE(windowTop, nullptr);
    EXPECT_EQ(pc::screenPixel(72, 98), 5);
}

}  // namespace
