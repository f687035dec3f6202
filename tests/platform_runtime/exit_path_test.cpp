// The one exit path: every way out the platform sees raises one request;
// the wait point after it runs every closer once, newest first, and ends
// with the way's code.
#include "platform/exit_path.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/headless/headless_backend.h"
#include "platform/key_script.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "program_end.h"
#include "temp_dir.h"

namespace {

using testing_support::ProgramEnded;

std::vector<std::string> closed;

// Stand-ins for the devices that open after the display: each notes whether
// the display was still open when it closed.
void closeStandInPrinter() { closed.push_back(pc::backend() ? "printer" : "printer after the display"); }
void closeStandInSerial() { closed.push_back(pc::backend() ? "serial" : "serial after the display"); }

// A window whose pump raises the request as a close button does, and which
// checks that nothing destroys it while its own pump runs.
struct WindowProbe {
    bool inPump = false;
    bool destroyedInPump = false;
    bool destroyed = false;
    std::function<void()> onPump;
};

class ProbeWindow : public pc::DisplayBackend {
public:
    explicit ProbeWindow(WindowProbe& p) : p_(p) {}
    ~ProbeWindow() override {
        p_.destroyed = true;
        if (p_.inPump) p_.destroyedInPump = true;
    }
    void pumpEvents(int, bool) override {
        p_.inPump = true;
        if (p_.onPump) p_.onPump();
        p_.inPump = false;
    }
    void present() override {}

private:
    WindowProbe& p_;
};

WindowProbe* windowProbe = nullptr;
std::unique_ptr<pc::DisplayBackend> probeWindow(std::string&) { return std::make_unique<ProbeWindow>(*windowProbe); }

class ExitPath : public testing::Test {
protected:
    void SetUp() override {
        testing_support::catchProgramEnd();
        closed.clear();
        pc::initGraphics();
        pc::clearKeyQueue();
        unsetenv("ZELT_SCRIPT");
        windowProbe = &window;
        pc::registerWindowBackend(&probeWindow);
    }
    void TearDown() override {
        unsetenv("ZELT_SCRIPT");
        pc::registerWindowBackend(nullptr);
        pc::stopPlatform();
        pc::forgetExitPath();
    }
    // The platform as the program starts it: the display first, then the
    // printer, then the serial port.
    void start(const char* script = nullptr) {
        if (script) {
            const std::string path = (dir / "script.txt").string();
            const pc::ScriptParse p = pc::parseScript(script);
            ASSERT_TRUE(p.ok);
            FILE* f = std::fopen(path.c_str(), "w");
            std::fputs(script, f);
            std::fclose(f);
            setenv("ZELT_SCRIPT", path.c_str(), 1);
        }
        ASSERT_EQ(pc::startPlatform().result, pc::StartResult::Ok);
        pc::registerCloser("printer", &closeStandInPrinter);
        pc::registerCloser("serial", &closeStandInSerial);
    }
    // Polls as the main loop does until the exit path ends the program;
    // its exit code, or -1 when it never ends.
    static int pollUntilTheEnd() {
        try {
            for (int i = 0; i < 100000; ++i) pc::keyWaiting();
        } catch (const ProgramEnded& end) {
            return end.code;
        }
        return -1;
    }
    void expectEveryCloserRanOnce() {
        EXPECT_EQ(closed, (std::vector<std::string>{"serial", "printer"}));
        EXPECT_EQ(pc::backend(), nullptr) << "the display was not closed";
        EXPECT_FALSE(pc::graphicsActive());
        EXPECT_FALSE(pc::exitRequested());
        // Nothing is left to run a second time.
        pc::runClosers();
        EXPECT_EQ(closed.size(), 2u);
    }

    testing_support::TempDir dir{"exit"};
    WindowProbe window;
};

// Every signal that would end the program by default, short of the
// program's own faults: the terminal's, kill's, the timers', the limits'.
TEST_F(ExitPath, SignalsRaiseTheRequestAndTheNextWaitPointEndsWithCodeZero) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                    SIGPOLL, SIGPWR, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX}) {
        closed.clear();
        start();
        std::raise(sig);  // the process survives: the handler only raises the request
        EXPECT_TRUE(pc::exitRequested()) << "signal " << sig;
        EXPECT_TRUE(closed.empty()) << "a closer ran inside the signal handler";
        EXPECT_EQ(pollUntilTheEnd(), pc::EXIT_CODE_OK) << "signal " << sig;
        expectEveryCloserRanOnce();
    }
}

TEST_F(ExitPath, ASignalDuringADelayEndsTheDelay) {
    start();
    std::raise(SIGTERM);
    try {
        pc::delayMs(5000);
        ADD_FAILURE() << "the delay ran out";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.code, pc::EXIT_CODE_OK);
    }
    expectEveryCloserRanOnce();
}

TEST_F(ExitPath, ClosingTheWindowEndsOutsideTheWindowsOwnPump) {
    window.onPump = [] { pc::requestExit(pc::EXIT_CODE_OK); };
    start();
    EXPECT_EQ(pollUntilTheEnd(), pc::EXIT_CODE_OK);
    expectEveryCloserRanOnce();
    EXPECT_TRUE(window.destroyed);
    EXPECT_FALSE(window.destroyedInPump);
}

TEST_F(ExitPath, ClosingTheWindowDuringADelayEndsIt) {
    window.onPump = [] { pc::requestExit(pc::EXIT_CODE_OK); };
    start();
    try {
        for (int i = 0; i < 5000; ++i) pc::delayMs(1);
        ADD_FAILURE() << "5000 steps of 1 ms without looking at the window";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.code, pc::EXIT_CODE_OK);
    }
    expectEveryCloserRanOnce();
    EXPECT_FALSE(window.destroyedInPump);
}

TEST_F(ExitPath, TheUsedUpScriptEndsWithCodeZero) {
    start("key a\n");
    try {
        for (int i = 0; i < 1000; ++i)
            if (pc::keyWaiting()) pc::readKey();
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.code, pc::EXIT_CODE_OK);
    }
    expectEveryCloserRanOnce();
}

TEST_F(ExitPath, AScriptErrorEndsWithCodeTwo) {
    const std::string script = "screenshot " + (dir / "missing/dir/shot.png").string() + "\n";
    start(script.c_str());
    EXPECT_EQ(pollUntilTheEnd(), pc::EXIT_CODE_SCRIPT);
    expectEveryCloserRanOnce();
}

TEST_F(ExitPath, TheFirstRequestsCodeHolds) {
    start();
    pc::requestExit(pc::EXIT_CODE_SCRIPT);
    pc::requestExit(pc::EXIT_CODE_OK);
    EXPECT_EQ(pollUntilTheEnd(), pc::EXIT_CODE_SCRIPT);
    expectEveryCloserRanOnce();
}

TEST_F(ExitPath, ExitNowRunsTheClosersAtOnce) {
    start();
    try {
        pc::exitNow(pc::EXIT_CODE_FAILURE);
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.code, pc::EXIT_CODE_FAILURE);
    }
    expectEveryCloserRanOnce();
}

// A device that died is left alone: its closer is dropped, the others run.
TEST_F(ExitPath, ALostDisplayIsNotTouchedWhileTheOthersClose) {
    start();
    try {
        pc::exitAfterLosing(&pc::stopPlatform, "zelt: test: display lost", pc::EXIT_CODE_FAILURE);
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.code, pc::EXIT_CODE_FAILURE);
    }
    EXPECT_EQ(closed, (std::vector<std::string>{"serial", "printer"}));
    EXPECT_NE(pc::backend(), nullptr) << "the dead display was closed";
    EXPECT_FALSE(window.destroyed);
}

// A closer that waits (a printer flushing) reaches a wait point; a second
// request then (another signal) must not start the path over inside it.
TEST_F(ExitPath, ACloserThatWaitsFinishesAndEveryCloserStillRunsOnce) {
    start();
    pc::registerCloser("waiting device", [] {
        pc::requestExit(pc::EXIT_CODE_SCRIPT);
        pc::delayMs(0);
        pc::delayMs(2);
        closed.push_back("waiting device");
    });
    pc::requestExit(pc::EXIT_CODE_OK);
    EXPECT_EQ(pollUntilTheEnd(), pc::EXIT_CODE_OK);
    EXPECT_EQ(closed, (std::vector<std::string>{"waiting device", "serial", "printer"}));
}

// After the display died, the waits of the closers still running leave the
// backend alone, and nothing destroys it.
TEST_F(ExitPath, AnAbandonedBackendIsNeitherPumpedNorDestroyed) {
    static int pumps = 0;
    pumps = 0;
    window.onPump = [] { ++pumps; };
    start();
    pc::DisplayBackend* kept = pc::backend();
    pc::abandonBackend();
    pc::putPixel(1, 1, 3);
    pc::delayMs(40);
    EXPECT_FALSE(pc::keyWaiting());
    EXPECT_EQ(pumps, 0);
    EXPECT_EQ(pc::backend(), nullptr);
    pc::stopPlatform();
    EXPECT_FALSE(window.destroyed);
    delete kept;  // the test's own clean-up, for the leak checker
}

// A request raised on another thread (a device's thread, a backend's) is
// taken with its own code whenever the wait point sees it: never with the
// code of no request. Each round races one raise against the taking.
TEST(ExitRequest, ARequestFromAnotherThreadIsTakenWithItsCode) {
    testing_support::catchProgramEnd();
    int wrong = 0;
    for (int round = 0; round < 3000; ++round) {
        pc::forgetExitPath();
        std::thread raiser([] { pc::requestExit(pc::EXIT_CODE_SCRIPT); });
        int code = -1;
        while (code < 0) {
            try {
                pc::runExitPathIfRequested();
            } catch (const ProgramEnded& end) {
                code = end.code;
            }
        }
        raiser.join();
        if (code != pc::EXIT_CODE_SCRIPT) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "rounds that ended with another code";
    pc::forgetExitPath();
}

TEST(Closers, RunNewestFirstAndOnlyOnce) {
    testing_support::catchProgramEnd();
    static std::string order;
    order.clear();
    pc::registerCloser("a", [] { order += 'a'; });
    pc::registerCloser("b", [] { order += 'b'; });
    pc::registerCloser("c", [] { order += 'c'; });
    pc::dropCloser(+[] {});  // not registered: nothing happens
    pc::runClosers();
    pc::runClosers();
    EXPECT_EQ(order, "cba");
}

}  // namespace
