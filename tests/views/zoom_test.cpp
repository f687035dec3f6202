// The three zooms: the panel and the viewport they set, the key that ends
// each, printing from them to a file wired as LPT1, the commands they drop
// and the desktop they leave.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "platform/printer_port.h"
#include "core/hard_copy.h"
#include "print/print_pane.h"
#include "core/report.h"
#include "print/print_report.h"
#include "temp_dir.h"
#include "ui/commands.h"
#include "ui/menus.h"
#include "ui/text_cells.h"
#include "ui/windows.h"
#include "view_fixture.h"
#include "views/harmonics_table.h"
#include "views/signal_plot.h"
#include "views/spectrum_chart.h"
#include "views/spectrum_cursor.h"
#include "views/zoom.h"

namespace {

namespace fs = std::filesystem;
using namespace views_test;
using testing_support::OutOfKeys;

constexpr CommandId ANALYSE = 7;
constexpr Viewport ZOOMED_DATA{352, 24, 632, 456, true};

// Stampe (Dati 11, Spettro 12, Segnale 17) and a one-item Elabora with the
// F4 shortcut, as the application's bar has them.
Menu* printBar() {
    static Menu* bar = newMenu(
        "~S~tampe",
        newMenuItem("~D~ati", "", 0, CMD_PRINT_REPORT,
                    newMenuItem("S~p~ettro", "", 0, CMD_PRINT_SPECTRUM,
                                newMenuItem("~S~egnale", "", 0, CMD_PRINT_SIGNAL, nullptr))),
        newMenu("~E~labora", newMenuItem("", " F4", KEY_F4, ANALYSE, nullptr), nullptr));
    return bar;
}

KeyCode letter(char c) {
    static constexpr unsigned char SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                               0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                               0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return static_cast<KeyCode>(SCAN[c - 'a'] << 8 | c);
}

// The printout of a rectangle as the Epson model receives it, from a picture.
std::string epsonCopy(const std::vector<std::uint8_t>& picture, const Viewport& v) {
    const InkRaster ink = readInk([&](int x, int y) { return pixelIn(picture, x, y); }, v.x1, v.y1, v.x2, v.y2,
                                  PANE_PAPER, PANE_PAPER);
    return hardCopyBytes(EPSON_9_PIN, ink);
}

class Zoom : public ViewTest {
protected:
    void SetUp() override {
        printout = dir / "lpt1.prn";
        pc::PrinterTarget target;
        target.kind = pc::PrinterKind::Path;
        target.path = printout.string();
        pc::openPrinterPort(target);
        fresh();
    }
    void TearDown() override {
        pc::closePrinterPort();
    }
    // A fresh screen and an analysed signal of harmonics 1 and 3, 100 rows.
    void fresh() {
        ViewTest::SetUp();
        while (windowTop) closeWindow();
        app.menuBar = printBar();
        menuIndex = 0;
        app.sampleCount = 200;
        app.samplePeriod = 1e-4;
        app.harmonicCount = 100;
        for (int i = 1; i <= 200; ++i)
            app.samples1[static_cast<std::size_t>(i)] =
                std::sin(2 * std::numbers::pi * i / 200) + 0.3 * std::sin(6 * std::numbers::pi * i / 200);
        app.amplitude1[2] = 1;
        app.amplitude1[4] = 0.3;
        app.analysisValid = true;
    }
    std::string printed() {
        std::ifstream in(printout, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void press(std::initializer_list<KeyCode> keys, bool shift = false) {
        testing_support::pressKeys(keys, shift);
    }
    static bool sameView(const Viewport& a, const Viewport& b) {
        return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.clip == b.clip;
    }
    // The panel's title, centred in its title strip above the inside.
    static bool titleShown(const Viewport& inside, const std::string& title) {
        const int centre = inside.x1 - 1 + (inside.x2 - inside.x1 + 2) / 2;
        for (int y = inside.y1 - TITLE_HEIGHT - 1; y < inside.y1; ++y)
            for (int x = centre - 4 * static_cast<int>(title.size()) - 2; x <= centre - 4 * static_cast<int>(title.size()) + 2; ++x)
                if (textOn(x, y, static_cast<int>(title.size()), 7) == title) return true;
        return false;
    }
    // The desktop the zooms leave: the normal viewports and panels, no marks,
    // table at row 1, cursor off, the key used up, no command left.
    void expectDesktop() {
        EXPECT_TRUE(sameView(app.signalView, NORMAL_SIGNAL));
        EXPECT_TRUE(sameView(app.dataView, NORMAL_DATA));
        EXPECT_TRUE(sameView(app.spectrumView, NORMAL_SPECTRUM));
        EXPECT_TRUE(titleShown(NORMAL_DATA, "Dati"));
        EXPECT_TRUE(titleShown(NORMAL_SIGNAL, "Segnale:"));
        EXPECT_TRUE(app.signalDrawn);
        EXPECT_GT(app.barPitch, 0);
        for (std::size_t i = 1; i <= MAX_ROWS; ++i) ASSERT_FALSE(app.marked[i]) << i;
        EXPECT_EQ(app.tableRow, 1);
        EXPECT_FALSE(app.cursorOn);
        EXPECT_EQ(currentCommand, 0);
        EXPECT_EQ(lastKey, 0);
        EXPECT_EQ(windowTop, nullptr);
    }
    // The screen while a zoom waits for its first key.
    std::vector<std::uint8_t> zoomedPicture(void (*zoom)()) {
        EXPECT_THROW(zoom(), OutOfKeys);
        const std::vector<std::uint8_t> picture = snapshot();
        fresh();
        return picture;
    }

    testing_support::TempDir tempDir{"zoom"};
    fs::path dir = tempDir.path();
    fs::path printout;
};

TEST_F(Zoom, SpectrumFillsTheLargePanelUntilOneKeyThenTheDesktopReturns) {
    drawSpectrumChart();
    const int normalHeight = app.chartHeight;
    EXPECT_THROW(zoomSpectrum(), OutOfKeys);
    EXPECT_TRUE(sameView(app.spectrumView, ZOOMED_WIDE));
    EXPECT_TRUE(titleShown(ZOOMED_WIDE, "Spettro"));
    EXPECT_GT(app.chartHeight, normalHeight);
    EXPECT_TRUE(sameView(app.signalView, NORMAL_SIGNAL));

    fresh();
    app.marked[3] = true;
    press({letter('x')});
    zoomSpectrum();
    expectDesktop();
    EXPECT_EQ(printed(), "");
}

TEST_F(Zoom, SignalFillsTheLargePanelUntilOneKey) {
    drawSignalPlot();
    const double normalScale = app.xScale;
    EXPECT_THROW(zoomSignal(), OutOfKeys);
    EXPECT_TRUE(sameView(app.signalView, ZOOMED_WIDE));
    EXPECT_TRUE(titleShown(ZOOMED_WIDE, "Segnale"));
    EXPECT_GT(app.xScale, normalScale);

    fresh();
    press({KEY_DOWN});
    zoomSignal();
    expectDesktop();  // Down did not move the table after the rebuild
}

TEST_F(Zoom, EnlargedSpectrumPrintsFromTheMenuBar) {
    const std::vector<std::uint8_t> picture = zoomedPicture(zoomSpectrum);
    press({KEY_F10, KEY_ENTER, letter('p')});  // Stampe > Spettro
    zoomSpectrum();
    const std::string bytes = printed();
    EXPECT_EQ(bytes, epsonCopy(picture, ZOOMED_WIDE));
    // 79 groups of 8 columns, each an ESC K line of 433 rows.
    std::size_t groups = 0;
    for (std::size_t at = bytes.find("\x1BK"); at != std::string::npos; at = bytes.find("\x1BK", at + 1)) {
        ++groups;
        EXPECT_EQ(static_cast<unsigned char>(bytes[at + 2]) | static_cast<unsigned char>(bytes[at + 3]) << 8, 433);
    }
    EXPECT_EQ(groups, 79u);
    EXPECT_EQ(bytes.size(), 3u + 79u * (4 + 433 + 2));
    expectDesktop();
}

TEST_F(Zoom, EnlargedSignalPrintsFromTheMenuBar) {
    const std::vector<std::uint8_t> picture = zoomedPicture(zoomSignal);
    press({KEY_F10, KEY_ENTER, letter('s')});  // Stampe > Segnale
    zoomSignal();
    EXPECT_EQ(printed(), epsonCopy(picture, ZOOMED_WIDE));
    expectDesktop();
}

TEST_F(Zoom, OtherCommandsAreDropped) {
    struct Case {
        void (*zoom)();
        std::initializer_list<KeyCode> keys;
    };
    const Case cases[] = {
        {zoomSpectrum, {KEY_F10, KEY_ENTER, letter('d')}},  // Stampe > Dati
        {zoomSpectrum, {KEY_F10, KEY_ENTER, letter('s')}},  // Stampe > Segnale
        {zoomSignal, {KEY_F10, KEY_ENTER, letter('p')}},    // Stampe > Spettro
        {zoomSpectrum, {KEY_F4}},                           // a shortcut
        {zoomSignal, {KEY_F10, KEY_RIGHT, KEY_ENTER}},      // Elabora through the bar
        {zoomData, {KEY_F10, KEY_ENTER, letter('p'), KEY_ESC}},
        {zoomData, {KEY_F4, KEY_ESC}},
    };
    for (const Case& c : cases) {
        fresh();
        testing_support::pressKeys(c.keys);
        c.zoom();
        EXPECT_EQ(printed(), "");
        expectDesktop();
    }
}

TEST_F(Zoom, DataZoomScrollsTheTallTableUntilEsc) {
    press({KEY_PGDN});
    EXPECT_THROW(zoomData(), OutOfKeys);  // PgDn does not end it
    EXPECT_TRUE(sameView(app.dataView, ZOOMED_DATA));
    EXPECT_TRUE(titleShown(ZOOMED_DATA, "Dati"));
    EXPECT_EQ(app.tableRow, 36);  // a page of 35 rows
    // 36 lines below the heading; the 35th fully visible holds row 70, harmonic 69.
    EXPECT_EQ(testing_support::cellText(352, 24, 1, 36, 5), "   69");

    fresh();
    press({KEY_DOWN, KEY_DOWN, letter('x')});
    press({KEY_DOWN, KEY_DOWN}, true);  // marks rows 3 and 4
    EXPECT_THROW(zoomData(), OutOfKeys);
    EXPECT_EQ(app.tableRow, 5);
    EXPECT_TRUE(app.marked[3]);
    EXPECT_TRUE(app.marked[4]);

    fresh();
    press({KEY_DOWN, KEY_DOWN, KEY_ESC});
    zoomData();
    expectDesktop();
}

TEST_F(Zoom, DataZoomSwitchesTheCursorOffFirst) {
    drawSpectrumChart();
    drawTablePane();
    toggleSpectrumCursor();
    ASSERT_TRUE(app.cursorOn);
    press({KEY_RIGHT, KEY_RIGHT});
    EXPECT_THROW(zoomData(), OutOfKeys);
    EXPECT_FALSE(app.cursorOn);
    EXPECT_EQ(app.tableRow, 1);  // Left and Right do nothing here
}

TEST_F(Zoom, ReportPrintsFromTheDataZoomAndEscEndsIt) {
    const std::string expected = std::string(REPORT_START) + reportBody(app, app.analysisFileName);
    press({KEY_F10, KEY_ENTER, letter('d'), KEY_ESC});  // Stampe > Dati, then Esc
    zoomData();
    EXPECT_EQ(printed(), expected);
    expectDesktop();
}

TEST_F(Zoom, SpectrumCursorIsOffAfterEveryZoom) {
    for (void (*zoom)() : {zoomSpectrum, zoomSignal, zoomData}) {
        fresh();
        drawSpectrumChart();
        drawTablePane();
        toggleSpectrumCursor();
        ASSERT_TRUE(app.cursorOn);
        press({KEY_ESC});
        zoom();
        expectDesktop();
    }
}

}  // namespace
