// The built zelt, headless: an analysis saved with F2 and loaded back with
// File > Load analisi, the reconstruction, and the enlarged spectrum printed
// from its zoom to a file wired as LPT1.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "png_read.h"
#include "scripted_run_test.h"
#include "screen_text.h"
#include "temp_dir.h"
#include "zelt_run.h"

namespace fs = std::filesystem;
using testing_support::IndexedImage;

namespace {

class AnalysisE2E : public testing_support::ScriptedRunTest {
protected:
    AnalysisE2E() : ScriptedRunTest("e2e-analysis") {}
    void SetUp() override { copyExample("mains_current.m"); }
    int run(const std::string& script, const std::string& env = "") { return runScript(script, env).exitCode; }
    // Pixels of a rectangle (inclusive) that differ between two screenshots.
    static int differences(const IndexedImage& a, const IndexedImage& b, int x1, int y1, int x2, int y2) {
        int count = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) {
                const auto i = static_cast<std::size_t>(y * 640 + x);
                count += a.pixels[i] != b.pixels[i];
            }
        return count;
    }
};

const char* ANALYSE = "key F3\ntext mains_current\nkey Enter\nkey F4\n";

TEST_F(AnalysisE2E, SavedAnalysisLoadsBackIntoTheSamePanes) {
    ASSERT_EQ(run(std::string(ANALYSE) + "key F2\ntext run\nkey Enter\nscreenshot analysed.png\n"), 0)
        << read("stderr.txt");
    const std::string file = read("RUN.SPE");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.substr(0, 6), "2000\r\n");
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 6 + 2000 + 2 * 5);

    // A fresh start: load it, then F5, which does nothing without an analysis.
    ASSERT_EQ(run("key alt+f o\ntext run\nkey Enter\nscreenshot loaded.png\nkey F5\nscreenshot f5.png\n"), 0)
        << read("stderr.txt");
    const IndexedImage analysed = shot("analysed.png");
    const IndexedImage loaded = shot("loaded.png");
    ASSERT_EQ(loaded.pixels.size(), 640u * 480u);
    EXPECT_EQ(differences(analysed, loaded, 352, 24, 632, 204), 0);  // the table
    EXPECT_EQ(differences(analysed, loaded, 8, 228, 632, 456), 0);   // the spectrum
    EXPECT_EQ(differences(analysed, loaded, 8, 36, 336, 204), 0);    // the curve, below the file name line
    EXPECT_EQ(differences(loaded, shot("f5.png"), 0, 0, 639, 479), 0);
}

TEST_F(AnalysisE2E, ReconstructionDrawsRedOverTheSignal) {
    ASSERT_EQ(run(std::string(ANALYSE) + "screenshot before.png\nkey F5\nscreenshot after.png\n"), 0)
        << read("stderr.txt");
    const IndexedImage after = shot("after.png");
    int red = 0;
    for (int y = 24; y <= 204; ++y)
        for (int x = 8; x <= 336; ++x) red += after.pixels[static_cast<std::size_t>(y * 640 + x)] == 4;
    EXPECT_GT(red, 300);  // a curve across the pane
    EXPECT_EQ(differences(shot("before.png"), after, 344, 0, 639, 479), 0);  // nothing else changes
}

TEST_F(AnalysisE2E, EnlargedSpectrumPrintsFromItsZoom) {
    ASSERT_EQ(run(std::string(ANALYSE) + "key alt+z p\nscreenshot zoomed.png\nkey alt+s p\nscreenshot back.png\n",
                  "ZELT_LPT1=lpt1.prn"),
              0)
        << read("stderr.txt");
    const std::string bytes = read("lpt1.prn");
    ASSERT_EQ(bytes.size(), 3u + 79u * (4 + 433 + 2));  // ESC 3 25, 79 groups of 433 rows
    EXPECT_EQ(bytes.substr(0, 3), "\x1B" "3\x19");
    EXPECT_EQ(bytes.substr(3, 4), "\x1BK\xB1\x01");
    const IndexedImage zoomed = shot("zoomed.png");
    EXPECT_EQ(testing_support::graphicsTextIn(zoomed.pixels.data(), 292, 15, 7), "Spettro");
    const IndexedImage back = shot("back.png");
    EXPECT_EQ(testing_support::graphicsTextIn(back.pixels.data(), 476, 15, 4), "Dati");
}

}  // namespace
