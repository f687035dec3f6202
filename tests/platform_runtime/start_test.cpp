// Choosing the backend at start-up, and the ways out of the program.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/exit_path.h"
#include "platform/graphics.h"
#include "platform/headless/headless_backend.h"
#include "platform/key_script.h"
#include "platform/keyboard.h"
#include "program_end.h"
#include "temp_dir.h"

namespace {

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
        testing_support::catchProgramEnd();
        pc::initGraphics();
        pc::clearKeyQueue();
        unsetenv("ZELT_SCRIPT");
        pc::registerWindowBackend(nullptr);
    }
    void TearDown() override {
        unsetenv("ZELT_SCRIPT");
        pc::stopPlatform();
    }
    void writeScript(const std::string& text) {
        std::ofstream(script, std::ios::binary) << text;
        setenv("ZELT_SCRIPT", script.c_str(), 1);
    }
    testing_support::TempDir dir{"start"};
    std::string script = (dir / "script.txt").string();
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
    const Case cases[] = {{(dir / "no_such_script.txt").string()}, {dir.path().string()}};
    for (const Case& c : cases) {
        setenv("ZELT_SCRIPT", c.path.c_str(), 1);
        const pc::StartInfo info = pc::startPlatform();
        EXPECT_EQ(info.result, pc::StartResult::BadScript) << c.path;
        EXPECT_EQ(info.message.rfind("zelt: script " + c.path + ": cannot read it (", 0), 0u) << info.message;
    }
}

// A script is an ordinary file of a sane size: /dev/zero would be read until
// memory runs out, a FIFO would block the start. Each is refused at once.
TEST_F(Start, OnlyAnOrdinaryFileOfSaneSizeIsAScript) {
    const std::string fifo = (dir / "fifo.txt").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = (dir / "big.txt").string();
    std::ofstream(big) << "key a\n";
    std::filesystem::resize_file(big, pc::MAX_SCRIPT_BYTES + 1);
    struct Case {
        std::string path, reason;
    };
    const Case cases[] = {{"/dev/zero", "not an ordinary file"},
                          {fifo, "not an ordinary file"},
                          {dir.path().string(), "a directory"},
                          {big, "larger than 16 MiB"}};
    for (const Case& c : cases) {
        setenv("ZELT_SCRIPT", c.path.c_str(), 1);
        const pc::StartInfo info = pc::startPlatform();
        EXPECT_EQ(info.result, pc::StartResult::BadScript) << c.path;
        EXPECT_EQ(info.message, "zelt: script " + c.path + ": cannot read it (" + c.reason + ")");
    }
}

TEST_F(Start, AControlByteInTheScriptsNameShowsEscaped) {
    setenv("ZELT_SCRIPT", "/nonexistent/a\x1b[2Jb", 1);
    const pc::StartInfo info = pc::startPlatform();
    EXPECT_EQ(info.result, pc::StartResult::BadScript);
    EXPECT_EQ(info.message, "zelt: script /nonexistent/a\\x1b[2Jb: cannot read it (No such file or directory)");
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

TEST_F(Start, TheDisplaysCloserIsRegisteredOnceAtEachStart) {
    std::vector<std::string> order;
    static std::vector<std::string>* log = nullptr;
    log = &order;
    pc::registerCloser("before", [] { log->push_back(pc::backend() ? "before, display open" : "before"); });
    pc::registerWindowBackend(&quietWindow);
    ASSERT_EQ(pc::startPlatform().result, pc::StartResult::Ok);
    ASSERT_EQ(pc::startPlatform().result, pc::StartResult::Ok);  // a second start replaces the first
    pc::registerCloser("after", [] { log->push_back(pc::backend() ? "after, display open" : "after"); });
    pc::runClosers();
    EXPECT_EQ(order, (std::vector<std::string>{"after, display open", "before"}));
    EXPECT_EQ(pc::backend(), nullptr);
    EXPECT_FALSE(pc::graphicsActive());
}

}  // namespace
