// The application shell on the headless framebuffer: the start-up screen, the
// main loop's key handling and the title editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/app_state.h"
#include "ui/commands.h"
#include "app/dispatch.h"
#include "app/startup.h"
#include "platform/exit_path.h"
#include "platform/graphics.h"
#include "program_end.h"
#include "screen_text.h"
#include "test_backend.h"
#include "test_keys.h"
#include "ui/menus.h"
#include "ui/text_cells.h"
#include "views/harmonics_table.h"
#include "views/spectrum_chart.h"

using testing_support::cellText;
using testing_support::graphicsText;

namespace {

constexpr KeyCode KEY_ALT_O = 0x1800;
constexpr KeyCode KEY_T = 0x1474;

using testing_support::charKey;

class AppShell : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startTestScreen();
        ASSERT_TRUE(startApplication());
    }

    // Feeds keys through the main loop until none is left.
    void run(std::initializer_list<KeyCode> keys) {
        testing_support::pressKeys(keys);
        while (pollKey()) handleMainKey();
    }

    static std::vector<std::uint8_t> screen() { return testing_support::screenSnapshot(); }
};

TEST_F(AppShell, PaneViewportsAreTheNormalLayout) {
    struct Case {
        const Viewport* view;
        int x1, y1, x2, y2;
    } cases[] = {{&app.dataView, 352, 24, 632, 204},
                 {&app.spectrumView, 8, 228, 632, 456},
                 {&app.signalView, 8, 24, 336, 204}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.view->x1, c.x1);
        EXPECT_EQ(c.view->y1, c.y1);
        EXPECT_EQ(c.view->x2, c.x2);
        EXPECT_EQ(c.view->y2, c.y2);
    }
    // The signal pane's inside is left as the current viewport.
    const pc::ViewportSettings vp = pc::getViewport();
    EXPECT_EQ(vp.x1, 8);
    EXPECT_EQ(vp.y1, 24);
    EXPECT_EQ(vp.x2, 336);
    EXPECT_EQ(vp.y2, 204);
}

TEST_F(AppShell, PaneFramesAndTitles) {
    // Signal pane: outline one pixel outside the inside (8,24)-(336,204) at
    // the left, right and bottom, and 11 pixels above it at the top.
    EXPECT_EQ(pc::screenPixel(7, 100), 5);
    EXPECT_EQ(pc::screenPixel(337, 100), 5);
    EXPECT_EQ(pc::screenPixel(100, 13), 5);
    EXPECT_EQ(pc::screenPixel(100, 205), 5);
    EXPECT_EQ(pc::screenPixel(100, 23), 5);  // separator below the title bar
    EXPECT_EQ(pc::screenPixel(338, 100), 0);  // shadow
    EXPECT_EQ(pc::screenPixel(100, 100), 7);  // empty pane
    // Titles centred in the title bars (centre x = frame left + W div 2).
    EXPECT_EQ(graphicsText(7 + 165 - 32, 15, 8), "Segnale:");
    EXPECT_EQ(graphicsText(351 + 141 - 16, 15, 4), "Dati");
    EXPECT_EQ(graphicsText(7 + 313 - 28, 219, 7), "Spettro");
}

TEST_F(AppShell, MenuBarAndStatusLine) {
    EXPECT_EQ(cellText(0, 0, 1, 1, 77),
              " \xF0  File  Armoniche  Elabora  Ricostr  Opzioni  Stampe  Zoom  Ripr.  Cursore ");
    // The F7 label is cut to the 15 characters a status key holds, which is
    // what lets the seven keys fill the 80 columns exactly.
    EXPECT_EQ(cellText(0, 468, 1, 1, 80),
              " F3 Load  F4 Elabora  F5 Ricostr  F6 Cursore  F7 Load PM 33  F8 Ripr.  F10 Menu ");
    // Hot parts in red on the status line.
    EXPECT_EQ(testing_support::cellColours(0, 468, 2, 1).foreground, 4);
    EXPECT_EQ(testing_support::cellColours(0, 468, 5, 1).foreground, 0);
}

TEST_F(AppShell, DesktopPatternBetweenPanes) {
    // Checkerboard in light grey and black, aligned to the screen.
    EXPECT_EQ(pc::screenPixel(4, 300), 7);
    EXPECT_EQ(pc::screenPixel(5, 300), 0);
    EXPECT_EQ(pc::screenPixel(4, 301), 0);
    EXPECT_EQ(pc::screenPixel(5, 301), 7);
}

TEST_F(AppShell, MenuLeftWithEscTwiceChangesNothing) {
    const auto before = screen();
    run({KEY_F10, KEY_ESC, KEY_ESC});
    EXPECT_EQ(currentCommand, CMD_NONE);
    EXPECT_EQ(screen(), before);
}

TEST_F(AppShell, SystemMenuDoesNothingVisible) {
    const auto before = screen();
    run({KEY_F10, KEY_ENTER});
    EXPECT_EQ(currentCommand, CMD_NONE);
    EXPECT_EQ(screen(), before);
}

TEST_F(AppShell, TitleEditorSetsTheTitleAndDrawsTheStrip) {
    run({KEY_ALT_O, KEY_T, charKey('P'), charKey('r'), charKey('o'), charKey('v'), charKey('a'),
         KEY_ENTER});
    EXPECT_EQ(app.title, "Prova");
    // Centred on x = 312 of the spectrum pane, top at y = 2.
    EXPECT_EQ(graphicsText(8 + 312 - 20, 228 + 2, 5), "Prova");
}

TEST_F(AppShell, TitleEditorEscKeepsTheTitle) {
    app.title = "Rete";
    run({KEY_ALT_O, KEY_T, charKey('x'), KEY_ESC});
    EXPECT_EQ(app.title, "Rete");
    EXPECT_EQ(graphicsText(8 + 312 - 16, 228 + 2, 4), "Rete");
}

TEST_F(AppShell, TitleIsLimitedTo47Characters) {
    std::vector<KeyCode> keys = {KEY_ALT_O, KEY_T};
    for (int i = 0; i < 60; ++i) keys.push_back(charKey(static_cast<char>('a' + i % 26)));
    keys.push_back(KEY_ENTER);
    for (KeyCode k : keys) pc::queueKey(k, false);
    while (pollKey()) handleMainKey();
    ASSERT_EQ(app.title.size(), 47u);
    // A 47-character title fits in the strip from x = 120 to x = 502.
    EXPECT_EQ(graphicsText(8 + 312 - 188, 230, 47), app.title);
}

TEST_F(AppShell, ClearMarksBeforeTheTableIsDrawn) {
    app.marked[3] = true;
    run({KEY_F8});
    EXPECT_FALSE(app.marked[3]);
    EXPECT_EQ(currentCommand, CMD_NONE);
}

TEST_F(AppShell, ShortcutLeavesTheKeyForTheTable) {
    // F4 chooses the analysis directly; with no signal drawn it does nothing,
    // and the table gets the same key, which it ignores.
    const auto before = screen();
    run({KEY_F4});
    EXPECT_EQ(currentCommand, CMD_NONE);
    EXPECT_EQ(lastKey, KEY_F4);
    EXPECT_EQ(screen(), before);
}

TEST_F(AppShell, F6SwitchesTheSpectrumCursorOnAndOff) {
    app.harmonicCount = 4;
    app.lineGraph = false;
    for (int k = 1; k <= 5; ++k) app.amplitude1[static_cast<std::size_t>(k)] = k;
    drawSpectrumChart();
    drawTablePane();
    const auto before = screen();
    run({KEY_F6});
    ASSERT_TRUE(app.cursorOn);
    EXPECT_EQ(currentCommand, CMD_NONE);
    // The dotted red line starts at the chart's base, on the top row's harmonic.
    EXPECT_EQ(app.cursorX, CHART_LEFT);
    EXPECT_EQ(pc::screenPixel(app.spectrumView.x1 + app.cursorX, app.spectrumView.y1 + app.chartBase), 4);
    EXPECT_NE(screen(), before);
    run({KEY_F6});
    EXPECT_FALSE(app.cursorOn);
    EXPECT_EQ(screen(), before);
}

// Alt-X and File > Esci end at once through the exit path: every closer
// runs once, the code is 0, and no key after them is read.
TEST_F(AppShell, AltXAndEsciEndThroughTheExitPathWithCodeZero) {
    static int closerRuns = 0;
    const std::vector<std::vector<KeyCode>> ways = {{KEY_ALT_X, KEY_F10}, {0x2100 /* Alt-F */, 0x1265 /* e */, KEY_F10}};
    for (const auto& keys : ways) {
        testing_support::startTestScreen();
        ASSERT_TRUE(startApplication());
        closerRuns = 0;
        pc::registerCloser("test device", [] { ++closerRuns; });
        for (KeyCode k : keys) pc::queueKey(k, false);
        try {
            while (pollKey()) handleMainKey();
            ADD_FAILURE() << "the program did not end";
        } catch (const testing_support::ProgramEnded& end) {
            EXPECT_EQ(end.code, 0);
        }
        EXPECT_EQ(closerRuns, 1);
        EXPECT_TRUE(pc::keyWaiting()) << "F10 after the exit was read";
        pc::clearKeyQueue();
    }
}

}  // namespace
