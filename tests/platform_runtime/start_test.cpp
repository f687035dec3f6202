// Choosing the backend at start-up, and the ways out of the program.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/graphics.h"
#include "platform/headless/headless_backend.h"
#include "platform/keyboard.h"

namespace {

struct ExitRan {};
[[noreturn]] void exitByThrowing() { throw ExitRan{}; }

class QuietBackend : public pc::DisplayBackend {
public:
    void pumpEvents(int, bool) override {}
    void present() override {}
};

std::unique_ptr<pc::DisplayBackend> noDisplay(std::string& error) {
    error = "DISPLAY is not set";
    return nullptr;
}
std::unique_ptr<pc::DisplayBackend> quietWindow(std::string&) { return std::make_unique<QuietBackend>(); }

class Start : public testing::Test {
protected:
    void SetUp() override {
        pc::initGraphics();
        pc::clearKeyQueue();
        unsetenv("ZELT_SCRIPT");
        pc::registerWindowBackend(nullptr);
    }
    void TearDown() override {
        unsetenv("ZELT_SCRIPT");
        pc::stopPlatform();
        pc::setExitHandler(nullptr);
        std::filesystem::remove(script);
    }
    void writeScript(const std::string& text) {
        std::ofstream(script, std::ios::binary) << text;
        setenv("ZELT_SCRIPT", script.c_str(), 1);
    }
    // One file per test: ctest runs the tests side by side.
    std::string script = (std::filesystem::temp_directory_path() /
                          (std::string("zelt_start_") + testing::UnitTest::GetInstance()->current_test_info()->name() +
                           ".txt"))
                             .string();
};

TEST_F(Start, ABadScriptLineIsReportedWithFileAndLineBeforeAnythingRuns) {
    writeScript("key F10\n# two\nkey F13\n");
    const pc::StartInfo info = pc::startPlatform();
    EXPECT_EQ(info.result, pc::StartResult::BadScript);
    EXPECT_EQ(info.message, "zelt: script " + script + " line 3: unknown key 'F13'");
    EXPECT_EQ(pc::backend(), nullptr);
}

TEST_F(Start, AnUnreadableScriptIsABadScript) {
    struct Case {
        std::string path;
    };
    const Case cases[] = {{(std::filesystem::temp_directory_path() / "zelt_no_such_script.txt").string()},
                          {std::filesystem::temp_directory_path().string()}};
    for (const Case& c : cases) {
        setenv("ZELT_SCRIPT", c.path.c_str(), 1);
        const pc::StartInfo info = pc::startPlatform();
        EXPECT_EQ(info.result, pc::StartResult::BadScript) << c.path;
        EXPECT_EQ(info.message.rfind("zelt: script " + c.path + ": cannot read it (", 0), 0u) << info.message;
    }
}

TEST_F(Start, AGoodScriptRunsHeadlessEvenWithAWindowAvailable) {
    pc::registerWindowBackend(&quietWindow);
    writeScript("key Esc\n");
    const pc::StartInfo info = pc::startPlatform();
    ASSERT_EQ(info.result, pc::StartResult::Ok) << info.message;
    EXPECT_NE(dynamic_cast<pc::HeadlessBackend*>(pc::backend()), nullptr);
}

TEST_F(Start, NoDisplayAndNoScriptIsReportedInOneLine) {
    pc::registerWindowBackend(&noDisplay);
    const pc::StartInfo info = pc::startPlatform();
    EXPECT_EQ(info.result, pc::StartResult::NoDisplay);
    EXPECT_EQ(info.message,
              "zelt: no display (DISPLAY is not set) and no ZELT_SCRIPT: nothing to show the screen on");
}

TEST_F(Start, TheWindowIsUsedWithoutAScriptAndStopReleasesIt) {
    pc::registerWindowBackend(&quietWindow);
    const pc::StartInfo info = pc::startPlatform();
    ASSERT_EQ(info.result, pc::StartResult::Ok);
    EXPECT_NE(dynamic_cast<QuietBackend*>(pc::backend()), nullptr);
    pc::stopPlatform();
    EXPECT_EQ(pc::backend(), nullptr);
}

TEST_F(Start, TerminationSignalsRunTheExitPathAtTheNextPoll) {
    for (int sig : {SIGTERM, SIGINT}) {
        pc::registerWindowBackend(&quietWindow);
        ASSERT_EQ(pc::startPlatform().result, pc::StartResult::Ok);
        pc::setExitHandler(&exitByThrowing);
        std::raise(sig);  // the process survives: the handler only marks the request
        EXPECT_THROW(pc::keyWaiting(), ExitRan) << "signal " << sig;
        EXPECT_NO_THROW(pc::keyWaiting()) << "the request is taken once";
    }
}

}  // namespace
