// The script runner driven through the keyboard, as the program would.
#include "platform/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "fake_clock.h"
#include "platform/exit_path.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "png_read.h"
#include "program_end.h"
#include "temp_dir.h"

namespace {

using testing_support::ProgramEnded;

class Headless : public testing::Test {
protected:
    void SetUp() override {
        testing_support::catchProgramEnd();
        pc::initGraphics();
        pc::clearKeyQueue();
    }
    void TearDown() override { pc::setBackend(nullptr); }
    pc::HeadlessBackend* start(const char* script) {
        const pc::ScriptParse p = pc::parseScript(script);
        EXPECT_TRUE(p.ok) << p.error;
        auto b = std::make_unique<pc::HeadlessBackend>(p.commands, "test.txt");
        pc::HeadlessBackend* raw = b.get();
        pc::setBackend(std::move(b));
        return raw;
    }
    // Polls as a modal loop does until a key is waiting (bounded).
    static bool pollUntilKey(int maxPolls = 1000) {
        for (int i = 0; i < maxPolls; ++i)
            if (pc::keyWaiting()) return true;
        return false;
    }
};

TEST_F(Headless, KeysComeOneAtATimeWhenIdleThenTheScriptEnds) {
    start("key a shift+Down\ntext B\n");
    ASSERT_TRUE(pollUntilKey());
    EXPECT_EQ(pc::readKey(), 0x1E61);
    // Right after reading, the program has not asked again while idle, so
    // the next key is not pressed yet.
    EXPECT_FALSE(pc::keyWaiting());
    ASSERT_TRUE(pollUntilKey());
    EXPECT_EQ(pc::readKey(), 0x5000);
    EXPECT_TRUE(pc::shiftHeld());
    ASSERT_TRUE(pollUntilKey());
    EXPECT_EQ(pc::readKey(), 0x3042);
    EXPECT_TRUE(pc::shiftHeld());
    EXPECT_THROW(pollUntilKey(), ProgramEnded);
}

TEST_F(Headless, NoKeyIsPressedWhileTheProgramKeepsDrawing) {
    start("key Enter\n");
    for (int i = 0; i < 20; ++i) {
        pc::putPixel(i, i, 9);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(pc::keyWaiting()) << "poll " << i;
    }
    ASSERT_TRUE(pollUntilKey());
    EXPECT_EQ(pc::readKey(), 0x1C0D);
}

TEST_F(Headless, PressIsReadyAtTheNextPollEvenWhenBusy) {
    pc::HeadlessBackend* b = start("press Esc\nkey a\n");
    pc::putPixel(0, 0, 1);
    b->pumpEvents(0, false);
    ASSERT_TRUE(pc::keyWaiting());
    EXPECT_EQ(pc::readKey(), 0x011B);
    // The following key still waits for an idle poll.
    b->pumpEvents(0, false);
    EXPECT_FALSE(pc::keyWaiting());
    ASSERT_TRUE(pollUntilKey());
    EXPECT_EQ(pc::readKey(), 0x1E61);
}

TEST_F(Headless, ScreenshotIsTakenWhenIdleWithTheScreenAsDrawn) {
    const testing_support::TempDir dir("headless");
    const auto path = dir / "shot.png";
    const std::string script = "screenshot " + path.string() + "\n";
    pc::HeadlessBackend* b = start(script.c_str());
    pc::setFillStyle(pc::FillStyle::Solid, 14);
    pc::bar(10, 20, 29, 24);
    b->pumpEvents(0, false);
    EXPECT_FALSE(std::filesystem::exists(path)) << "taken while the program was busy";
    EXPECT_THROW(pollUntilKey(), ProgramEnded);  // taken at the idle poll, then the script is used up
    testing_support::IndexedImage img;
    ASSERT_TRUE(testing_support::readIndexedPng(path.string(), img));
    ASSERT_EQ(img.pixels.size(), 640u * 480u);
    EXPECT_EQ(img.pixels[20 * 640 + 10], 14);
    EXPECT_EQ(img.pixels[24 * 640 + 29], 14);
    EXPECT_EQ(img.pixels[24 * 640 + 30], 0);
    EXPECT_EQ(img.pixels[25 * 640 + 10], 0);
}

// A screenshot that cannot be written is a script error: the request is
// raised with code 2 inside the pump, which returns; the exit path runs at
// the wait point after it, and nothing later in the script runs.
TEST_F(Headless, AScreenshotThatCannotBeWrittenEndsWithCodeTwo) {
    const testing_support::TempDir dir("headless");
    const std::string script = "screenshot " + (dir / "no/such/dir.png").string() + "\nkey a\n";
    pc::HeadlessBackend* b = start(script.c_str());
    EXPECT_NO_THROW(b->pumpEvents(0, true));
    EXPECT_TRUE(pc::exitRequested());
    EXPECT_EQ(b->nextCommand(), 0u);
    try {
        pc::keyWaiting();
        ADD_FAILURE() << "the exit path did not run";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.code, pc::EXIT_CODE_SCRIPT);
    }
    EXPECT_FALSE(pc::exitRequested());
}

TEST_F(Headless, SleepLetsTimePassOnlyWhileIdle) {
    testing_support::FakeClock clock;
    pc::HeadlessBackend* b = start("sleep 150\nkey a\n");
    // A busy poll never waits, however long the sleep.
    b->pumpEvents(100, false);
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(0));
    // An idle poll waits, but no longer than its timeout.
    b->pumpEvents(40, true);
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(40));
    EXPECT_FALSE(pc::keyWaiting());
    // The key comes once the whole sleep has passed, and not a moment later.
    ASSERT_TRUE(pollUntilKey());
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(150));
    EXPECT_EQ(pc::readKey(), 0x1E61);
}

// The used-up script raises the request only when idle, and only raises it:
// the pump returns, and the exit path (with code 0) runs at the wait point.
TEST_F(Headless, AUsedUpScriptEndsOnlyWhenIdleAndOutsideThePump) {
    pc::HeadlessBackend* b = start("# nothing to do\n");
    b->pumpEvents(0, false);
    EXPECT_FALSE(pc::exitRequested());
    EXPECT_NO_THROW(b->pumpEvents(0, true));
    EXPECT_TRUE(pc::exitRequested());
    try {
        pc::delayMs(0);
        ADD_FAILURE() << "the exit path did not run";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.code, pc::EXIT_CODE_OK);
    }
}

}  // namespace
