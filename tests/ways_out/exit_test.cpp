// Every way out of the built program, headless: each runs every closer
// exactly once, in the reverse order of opening (the display between the
// two stand-in devices of the probe build), and ends with its exit code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "temp_dir.h"
#include "zelt_run.h"

namespace {

const std::string EVERY_CLOSER = "started display-open\nlast display-open\nfirst display-closed\n";

struct Ended {
    int code = -1;  // -1: killed by a signal or stopped because it hung
    std::string log;
    std::string err;
};

class WaysOut : public ::testing::Test {
protected:
    std::string read(const std::string& name) {
        return testing_support::fileText(dir / name);
    }

    // Starts the probe in the test directory with the script (and the
    // environment changes in env: "NAME=value" sets, "-NAME" unsets).
    pid_t launch(const std::string& script, std::initializer_list<const char*> env = {}) {
        std::ofstream(dir / "script.txt", std::ios::binary) << script;
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(120);
            setenv("ZELT_SCRIPT", "script.txt", 1);
            setenv("ZELT_PROBE_LOG", "probe.log", 1);
            // A serial port that opens (a fresh pseudo-terminal): its closer
            // runs on every way out, and the start says nothing on stderr.
            setenv("ZELT_COM2", "/dev/ptmx", 1);
            for (const char* e : env) {
                const std::string s = e;
                if (s[0] == '-') unsetenv(s.c_str() + 1);
                else putenv(const_cast<char*>(e));
            }
            if (!freopen("stderr.txt", "w", stderr)) _exit(121);
            execl(ZELT_PROBE, ZELT_PROBE, static_cast<char*>(nullptr));
            _exit(122);
        }
        return pid;
    }
    // Waits (bounded) for the probe to be in its main loop.
    bool started() {
        for (int i = 0; i < 1000; ++i) {
            if (read("probe.log").find("started") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    Ended finish(pid_t pid) {
        Ended e;
        int status = 0;
        for (int i = 0; i < 3000; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                e.log = read("probe.log");
                e.err = read("stderr.txt");
                return e;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        e.err = "did not end within 30 s";
        return e;
    }
    Ended run(const std::string& script, std::initializer_list<const char*> env = {}) {
        return finish(launch(script, env));
    }

    testing_support::TempDir dir{"ways-out"};
};

TEST_F(WaysOut, KeysAndScripts) {
    struct Case {
        const char* what;
        std::string script;
        int code;
        std::string log;
    };
    const Case cases[] = {
        {"Alt-X", "key alt+x\nscreenshot never.png\n", 0, EVERY_CLOSER},
        {"File > Esci", "key alt+f e\nscreenshot never.png\n", 0, EVERY_CLOSER},
        {"the script used up", "key F10 Esc\n", 0, EVERY_CLOSER},
        {"a screenshot that cannot be written", "screenshot no/such/dir.png\nkey alt+x\n", 2, EVERY_CLOSER},
        // Before anything runs: only the closer opened before the display.
        {"a script line that cannot be parsed", "key alt+x\nkey NoSuchKey\n", 2, "first display-closed\n"},
    };
    for (const Case& c : cases) {
        std::remove((dir / "probe.log").c_str());
        const Ended e = run(c.script);
        EXPECT_EQ(e.code, c.code) << c.what << ": " << e.err;
        EXPECT_EQ(e.log, c.log) << c.what;
        EXPECT_FALSE(std::ifstream(dir / "never.png").good()) << c.what;
    }
}

TEST_F(WaysOut, NoDisplayAndNoScriptIsAFatalStartWithCodeOne) {
    const Ended e = run("", {"-ZELT_SCRIPT", "-DISPLAY", "-WAYLAND_DISPLAY"});
    EXPECT_EQ(e.code, 1) << e.err;
    EXPECT_EQ(e.log, "first display-closed\n");
    EXPECT_NE(e.err.find("no display"), std::string::npos) << e.err;
}

// The signal's handler only raises the request; the program ends through
// the exit path with code 0, wherever it was waiting.
TEST_F(WaysOut, SignalsEndThroughTheExitPathWithCodeZero) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        std::remove((dir / "probe.log").c_str());
        const pid_t pid = launch("sleep 60000\nkey alt+x\n");
        ASSERT_TRUE(started()) << "signal " << sig;
        kill(pid, sig);
        const Ended e = finish(pid);
        EXPECT_EQ(e.code, 0) << "signal " << sig << ": " << e.err;
        EXPECT_EQ(e.log, EVERY_CLOSER) << "signal " << sig;
        EXPECT_EQ(e.err, "") << "signal " << sig;
    }
}

}  // namespace
