// Random keys through the main loop in every state the keys lead to: nothing
// may crash (the sanitizer build runs this too).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <random>
#include <vector>

#include "state/app_state.h"
#include "ui/commands.h"
#include "app/dispatch.h"
#include "app/startup.h"
#include "link/serial_driver.h"
#include "temp_dir.h"
#include "test_backend.h"
#include "ui/menus.h"
#include "ui/text_cells.h"
#include "ui/windows.h"
#include "views/signal_plot.h"

namespace {

// The exit item ends the process; for this test it is made inert so the
// random walk can go on through every other command.
void disarmExit() {
    for (Menu* m = app.menuBar; m; m = m->next)
        for (MenuItem* it = m->items; it; it = it->next)
            if (it->command == CMD_EXIT) {
                it->command = CMD_NONE;
                it->keyCode = 0;
            }
}

std::vector<KeyCode> keyPool() {
    std::vector<KeyCode> pool = {KEY_ESC,  KEY_ENTER, KEY_HOME,  KEY_UP,   KEY_PGUP, KEY_LEFT,
                                 KEY_RIGHT, KEY_END,  KEY_DOWN,  KEY_PGDN, KEY_INS,  KEY_F1,
                                 KEY_F2,   KEY_F3,    KEY_F4,    KEY_F5,   KEY_F6,   KEY_F7,
                                 KEY_F8,   KEY_F10,   0x0E08,    0x0F09,   0x5300,   0x4737,
                                 0x4A2D,   0x4E2B,    0x5230,    0x532E,   0x3920};
    const char* letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
    const std::uint8_t scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                  0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                  0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    for (int i = 0; i < 26; ++i) {
        const KeyCode scan = static_cast<KeyCode>(scans[i] << 8);
        pool.push_back(scan);                                           // Alt+letter
        pool.push_back(static_cast<KeyCode>(scan | letters[i]));        // capital
        pool.push_back(static_cast<KeyCode>(scan | (letters[i] + 32)));  // small
    }
    for (char c : std::string("0123456789.-+*?/\\ "))
        pool.push_back(static_cast<KeyCode>(0x0200 | static_cast<unsigned char>(c)));
    return pool;
}

TEST(RandomKeys, NothingCrashesInAnyState) {
    // F2 saves an analysis under whatever name the keys typed, "..\\" and all:
    // the walk runs a few directories deep inside a directory of its own, so
    // nothing it writes lands among the sources.
    namespace fs = std::filesystem;
    // The way back to the first directory is the work directory's to restore.
    const testing_support::TempWorkDir work("random-keys");
    const fs::path own = work.path();
    fs::create_directories(own / "a" / "b" / "c");
    fs::current_path(own / "a" / "b" / "c");
    const std::vector<KeyCode> pool = keyPool();
    for (unsigned seed = 1; seed <= 12; ++seed) {
        testing_support::startTestScreen();
        while (windowTop) popWindow();
        ASSERT_TRUE(startApplication());
        disarmExit();
        // No instrument answers here: the link's 5 s timeouts pass at once.
        setReceiveWaitStep([] {});
        // A signal on screen, so the analysis and the table have work to do.
        app.sampleCount = 64;
        app.samplePeriod = 1e-4;
        for (int i = 1; i <= 64; ++i) app.samples1[i] = (i % 7) - 3.0;
        drawSignalPlot();

        std::mt19937 rng(seed);
        std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
        std::uniform_int_distribution<int> any(0, 0xFFFF);
        std::bernoulli_distribution shifted(0.3);
        for (int i = 0; i < 1500; ++i) {
            const KeyCode k = (i % 10 == 9) ? static_cast<KeyCode>(any(rng)) : pool[pick(rng)];
            if (k == KEY_ALT_X) continue;
            pc::queueKey(k, shifted(rng));
        }
        try {
            while (pollKey()) handleMainKey();
        } catch (const testing_support::OutOfKeys&) {
            // A modal loop was still waiting when the keys ran out: fine.
        }
        EXPECT_GE(app.harmonicCount, 1);
        EXPECT_LE(app.harmonicCount, 512);
        EXPECT_GE(app.sampleCount, 0);
        EXPECT_LE(app.sampleCount, 2048);
    }
    while (windowTop) popWindow();
    setReceiveWaitStep(nullptr);
}

}  // namespace
