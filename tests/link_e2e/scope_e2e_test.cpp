// The built zelt fetching waveforms from zelt-scope-sim over a
// pseudo-terminal: the requests, the conversion, long blocks sent at full
// speed, and the instrument's faults.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "png_read.h"
#include "scripted_run_test.h"
#include "screen_text.h"
#include "temp_dir.h"
#include "zelt_run.h"

namespace fs = std::filesystem;
using testing_support::IndexedImage;

namespace {

std::string readText(const fs::path& p) { return testing_support::fileText(p); }

class ScopeE2E : public testing_support::ScriptedRunTest {
protected:
    ScopeE2E() : ScriptedRunTest("scope-e2e") {}
    void TearDown() override {
        stopSim();
        ScriptedRunTest::TearDown();
    }

    // Starts the simulator with its log in the test directory; returns the
    // pseudo-terminal it printed.
    std::string startSim(const std::vector<std::string>& args) {
        int out[2];
        if (::pipe(out) != 0) return {};
        simPid = ::fork();
        if (simPid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<std::string> all = {SCOPE_SIM, "--log", (dir / "requests.log").string()};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(SCOPE_SIM, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string path;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') path += c;
        ::close(out[0]);
        return path;
    }

    void stopSim() {
        if (simPid > 0) {
            ::kill(simPid, SIGTERM);
            ::waitpid(simPid, nullptr, 0);
            simPid = -1;
        }
    }

    // Runs zelt headless on the script with COM2 on the simulator's line.
    int runZelt(const std::string& port, const std::string& script) {
        return runScript(script, "ZELT_COM2='" + port + "'", "timeout 90").exitCode;
    }

    // The signal pane's two lines of readings.
    static std::string topReadings(const IndexedImage& img, int count) {
        return testing_support::cellTextIn(img.pixels.data(), 8, 24, 2, 1, count);
    }
    static std::string bottomReadings(const IndexedImage& img) {
        return testing_support::cellTextIn(img.pixels.data(), 8, 24, 2, 15, 29);
    }
    // The message of an open "Com Error" box of a message this long.
    static std::string comErrorMessage(const IndexedImage& img, int length) {
        const int c1 = 39 - length / 2;
        return testing_support::cellTextIn(img.pixels.data(), (c1 - 1) * 8 + 1, 9 * 12 + 1, 2, 2, length);
    }
    // White pixels in the rows where a "Com Error" box would stand.
    static int whiteInBoxRows(const IndexedImage& img) {
        int n = 0;
        for (int y = 108; y < 156; ++y)
            for (int x = 0; x < 640; ++x)
                if (img.pixels[static_cast<std::size_t>(y * 640 + x)] == 15) ++n;
        return n;
    }

    pid_t simPid = -1;
};

// Channels 2 and 4 ticked, channel 2 analysed: one request each, in order,
// and channel 2's raw 2 and 4 with offset -1 V and 0.5 V a unit become 0 V
// and 1 V.
TEST_F(ScopeE2E, TickedChannelsOnlyAndTheConversion) {
    const std::string port = startSim({"--channel", "2", "--offset", "-1", "--scale", "0.5", "--interval", "0.001",
                                       "--raw", "2,4", "--channel", "4", "--raw", "7"});
    ASSERT_FALSE(port.empty());
    const int rc = runZelt(port,
                           "key alt+o c\n"
                           "key Enter\ntext 2\nkey Enter\n"  // Canale da analizzare: 2
                           "key Down Enter Down Enter Down Down Enter Esc\n"  // untick 1, tick 2 and 4
                           "key F7\n"
                           "screenshot after.png\n");
    ASSERT_EQ(rc, 0) << readText(dir / "stderr.txt");
    EXPECT_EQ(readText(dir / "requests.log"), "QW2\nQW4\n");
    const IndexedImage img = shot("after.png");
    EXPECT_EQ(topReadings(img, 24), "TCp(S)=  0.0010 NCp=   2");
    EXPECT_EQ(bottomReadings(img), "VMax(V)=       1 VMin(V)=   0");
    EXPECT_EQ(whiteInBoxRows(img), 0);
}

// Blocks far longer than the ring, sent as fast as the line takes them,
// arrive without a wrong byte (no checksum message); 4096 samples give the
// first 2048.
class FullSpeedBlocks : public ScopeE2E, public ::testing::WithParamInterface<int> {};

TEST_P(FullSpeedBlocks, ArriveIntact) {
    const int n = GetParam();
    const std::string port = startSim({"--at-once", "--samples", std::to_string(n), "--scale", "0.01",
                                       "--harmonic", "1,1,0", "--harmonic", "3,0.25,30", "--noise", "0.002"});
    ASSERT_FALSE(port.empty());
    const int rc = runZelt(port, "key F7\nscreenshot after.png\n");
    ASSERT_EQ(rc, 0) << readText(dir / "stderr.txt");
    EXPECT_EQ(readText(dir / "requests.log"), "QW1\n");
    const IndexedImage img = shot("after.png");
    EXPECT_EQ(whiteInBoxRows(img), 0) << "a Com Error box is open";
    EXPECT_EQ(topReadings(img, 24).substr(16), "NCp=2048");
}

INSTANTIATE_TEST_SUITE_P(Samples, FullSpeedBlocks, ::testing::Values(2048, 4096));

TEST_F(ScopeE2E, WrongChecksumIsReportedAndTheDataUsed) {
    const std::string port = startSim({"--bad-checksum", "--offset", "-1", "--scale", "0.5", "--raw", "2,4,6"});
    ASSERT_FALSE(port.empty());
    const int rc = runZelt(port, "key F7\nscreenshot box.png\nkey Enter\nscreenshot after.png\n");
    ASSERT_EQ(rc, 0) << readText(dir / "stderr.txt");
    EXPECT_EQ(comErrorMessage(shot("box.png"), 18), "CheckSum sbagliato");
    const IndexedImage img = shot("after.png");
    EXPECT_EQ(whiteInBoxRows(img), 0);
    EXPECT_EQ(bottomReadings(img), "VMax(V)=       2 VMin(V)=   0");
}

// An error status no longer ends the program: the message, then the
// transfer stops (no request for channel 2) and ZELT goes on.
TEST_F(ScopeE2E, ErrorStatusEndsTheTransferNotZelt) {
    const std::string port = startSim({"--status", "1"});
    ASSERT_FALSE(port.empty());
    const int rc = runZelt(port,
                           "key alt+o c\nkey Down Down Enter Esc\n"  // tick channel 2 as well
                           "key F7\nscreenshot box.png\nkey Enter\n"
                           "key alt+o t\ntext Ancora qui\nkey Enter\n"
                           "screenshot after.png\n");
    ASSERT_EQ(rc, 0) << readText(dir / "stderr.txt");
    EXPECT_EQ(comErrorMessage(shot("box.png"), 18), "Errore di Sintassi");
    EXPECT_EQ(readText(dir / "requests.log"), "QW1\n");
    const IndexedImage img = shot("after.png");
    EXPECT_EQ(whiteInBoxRows(img), 0);
    // The title typed after the message: the program went on.
    EXPECT_EQ(testing_support::graphicsTextIn(img.pixels.data(), 320 - 40, 230, 10), "Ancora qui");
}

// A silent instrument: the first read times out after about five seconds
// with "Errore in ricezione"; Esc there ends the transfer.
TEST_F(ScopeE2E, SilentInstrumentTimesOut) {
    const std::string port = startSim({"--silent"});
    ASSERT_FALSE(port.empty());
    const int rc = runZelt(port, "key F7\nscreenshot box.png\nkey Esc\nscreenshot after.png\n");
    ASSERT_EQ(rc, 0) << readText(dir / "stderr.txt");
    EXPECT_EQ(comErrorMessage(shot("box.png"), 19), "Errore in ricezione");
    EXPECT_EQ(whiteInBoxRows(shot("after.png")), 0);
    EXPECT_EQ(readText(dir / "requests.log"), "QW1\n");
}

// The port the environment names does not exist: one line on stderr, and
// F7 then reports the missing cable.
TEST_F(ScopeE2E, MissingPortIsReportedOnceAndActsAsNoCable) {
    const int rc = runZelt((dir / "no-such-tty").string(), "key F7\nscreenshot box.png\nkey Esc\nscreenshot after.png\n");
    ASSERT_EQ(rc, 0);
    const std::string err = readText(dir / "stderr.txt");
    EXPECT_NE(err.find("no-such-tty"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(comErrorMessage(shot("box.png"), 26), "Cavo seriale non collegato");
    EXPECT_EQ(whiteInBoxRows(shot("after.png")), 0);
}

// The line's settings in force before ZELT opened the port are back after
// it ends, whichever way: here the settings are a cooked 9600 bit/s line
// with echo, which ZELT turns raw at 38400 while it runs.
class PortRestored : public ScopeE2E, public ::testing::WithParamInterface<const char*> {};

TEST_P(PortRestored, AfterExit) {
    const std::string port = startSim({"--raw", "1,2"});
    ASSERT_FALSE(port.empty());
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(fd, &before), 0);
    before.c_lflag |= ECHO | ICANON;
    before.c_iflag |= ICRNL;
    before.c_oflag |= OPOST;
    ::cfsetispeed(&before, B9600);
    ::cfsetospeed(&before, B9600);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &before), 0);
    ASSERT_EQ(::tcgetattr(fd, &before), 0);

    const int rc = runZelt(port, GetParam());
    EXPECT_EQ(rc, 0) << readText(dir / "stderr.txt");
    termios after{};
    ASSERT_EQ(::tcgetattr(fd, &after), 0);
    ::close(fd);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B9600));
    EXPECT_EQ(readText(dir / "requests.log"), "QW1\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, PortRestored,
                         ::testing::Values("key F7\nkey alt+x\n", "key F7\n", "key F7\nkey alt+f e\n"));

// SIGTERM in the middle of a block: the exit path stops the receive thread
// and puts the line back, with exit code 0.
TEST_F(ScopeE2E, SignalDuringATransferRestoresThePort) {
    const std::string port = startSim({"--samples", "2048"});  // about 4 s to read
    ASSERT_FALSE(port.empty());
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(fd, &before), 0);
    before.c_lflag |= ECHO | ICANON;
    ::cfsetospeed(&before, B9600);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &before), 0);
    ASSERT_EQ(::tcgetattr(fd, &before), 0);

    std::ofstream(dir / "script.txt") << "key F7\n";
    const pid_t zelt = ::fork();
    if (zelt == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        ::setenv("ZELT_COM2", port.c_str(), 1);
        ::setenv("ZELT_SCRIPT", "script.txt", 1);
        if (!std::freopen("stderr.txt", "w", stderr)) ::_exit(121);
        ::execl(ZELT_BINARY, ZELT_BINARY, static_cast<char*>(nullptr));
        ::_exit(122);
    }
    ASSERT_GT(zelt, 0);
    // Wait until the request has reached the instrument, then a little more.
    for (int i = 0; i < 200 && readText(dir / "requests.log").empty(); ++i) ::usleep(10000);
    ::usleep(300000);
    ::kill(zelt, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(zelt, &status, 0), zelt);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    termios after{};
    ASSERT_EQ(::tcgetattr(fd, &after), 0);
    ::close(fd);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B9600));
    EXPECT_EQ(readText(dir / "requests.log"), "QW1\n");
}

}  // namespace

namespace {

// Seconds a run of zelt took.
template <typename Run>
double secondsOf(Run run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Two channels, the second analysed, with and without the CR the instrument
// sends after each reply: both read whole, no box, channel 2's values.
class Framing : public ScopeE2E, public ::testing::WithParamInterface<bool> {};

TEST_P(Framing, TwoChannelsReadWhole) {
    std::vector<std::string> args = {"--at-once", "--channel", "1", "--raw", "5,6,7", "--channel", "2",
                                     "--offset", "-1", "--scale", "0.5", "--interval", "0.001", "--raw", "2,4"};
    if (GetParam()) args.insert(args.begin(), "--final-cr");
    const std::string port = startSim(args);
    ASSERT_FALSE(port.empty());
    const int rc = runZelt(port,
                           "key alt+o c\n"
                           "key Enter\ntext 2\nkey Enter\n"  // Canale da analizzare: 2
                           "key Down Down Enter Esc\n"          // tick channel 2 as well
                           "key F7\n"
                           "screenshot after.png\n");
    ASSERT_EQ(rc, 0) << readText(dir / "stderr.txt");
    EXPECT_EQ(readText(dir / "requests.log"), "QW1\nQW2\n");
    const IndexedImage img = shot("after.png");
    EXPECT_EQ(whiteInBoxRows(img), 0) << "a Com Error box is open";
    EXPECT_EQ(topReadings(img, 24), "TCp(S)=  0.0010 NCp=   2");
    EXPECT_EQ(bottomReadings(img), "VMax(V)=       1 VMin(V)=   0");
}

INSTANTIATE_TEST_SUITE_P(Replies, Framing, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "WithFinalCr" : "WithoutIt"); });

// Esc while a reply is arriving ends the transfer at once: a sender of one
// byte every 4.5 s, a long block at the line's pace. With channel 2 ticked
// too, nothing more is asked, and ZELT goes on.
class EscWhileAReplyArrives : public ScopeE2E, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(EscWhileAReplyArrives, EndsTheTransfer) {
    const std::string port = startSim(GetParam());
    ASSERT_FALSE(port.empty());
    int rc = -1;
    const double seconds = secondsOf([&] {
        rc = runZelt(port,
                     "key alt+o c\nkey Down Down Enter Esc\n"
                     "key F7\nsleep 600\npress Esc\n"
                     "screenshot after.png\n");
    });
    ASSERT_EQ(rc, 0) << readText(dir / "stderr.txt");
    EXPECT_LT(seconds, 4.0);
    EXPECT_EQ(readText(dir / "requests.log"), "QW1\n");
    EXPECT_EQ(whiteInBoxRows(shot("after.png")), 0);
}

INSTANTIATE_TEST_SUITE_P(Senders, EscWhileAReplyArrives,
                         ::testing::Values(std::vector<std::string>{"--byte-delay-us", "4500000"},
                                           std::vector<std::string>{"--samples", "8000"}));

// A count beyond the record's 8192 samples, the block sent at once: "Errore
// in ricezione" within moments, not after reading 40000 bytes.
TEST_F(ScopeE2E, ACountBeyondTheRecordEndsTheTransferAtOnce) {
    const std::string port = startSim({"--at-once", "--samples", "20000"});
    ASSERT_FALSE(port.empty());
    int rc = -1;
    const double seconds = secondsOf([&] {
        rc = runZelt(port, "key F7\nscreenshot box.png\nkey Enter\nscreenshot after.png\n");
    });
    ASSERT_EQ(rc, 0) << readText(dir / "stderr.txt");
    EXPECT_LT(seconds, 4.0);
    EXPECT_EQ(comErrorMessage(shot("box.png"), 19), "Errore in ricezione");
    EXPECT_EQ(whiteInBoxRows(shot("after.png")), 0);
}

// The rest of a block given up with Esc waits on the line; the next F7
// drops it and reads the instrument's answer to its own request whole.
TEST_F(ScopeE2E, WhatIsLeftOfAnEarlierReplyIsNotReadAsTheNext) {
    const std::string port = startSim({"--at-once", "--samples", "2000"});
    ASSERT_FALSE(port.empty());
    const int rc = runZelt(port, "key F7\nsleep 400\npress Esc\nkey F7\nscreenshot after.png\n");
    ASSERT_EQ(rc, 0) << readText(dir / "stderr.txt");
    EXPECT_EQ(readText(dir / "requests.log"), "QW1\nQW1\n");
    const IndexedImage img = shot("after.png");
    EXPECT_EQ(whiteInBoxRows(img), 0) << "a Com Error box is open";
    EXPECT_EQ(topReadings(img, 24).substr(16), "NCp=2000");
}

}  // namespace

// Options that contradict each other end the simulator with a message
// instead of sending values nobody gave (or crashing on them).
TEST_F(ScopeE2E, SimulatorRefusesSamplesAfterRaw) {
    const std::string cmd = std::string(SCOPE_SIM) + " --raw 1,2 --samples 100000 --dump-reply 1 >'" +
                            (dir / "reply.bin").string() + "' 2>'" + (dir / "err.txt").string() + "'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 64);
    EXPECT_NE(readText(dir / "err.txt").find("--samples 100000 after --raw of 2 values"), std::string::npos);
    // --samples before --raw is the raw block as given.
    const std::string ok = std::string(SCOPE_SIM) + " --samples 7 --raw 1,-2 --dump-reply 1 >'" +
                           (dir / "reply.bin").string() + "'";
    ASSERT_EQ(std::system(ok.c_str()), 0);
    const std::string reply = readText(dir / "reply.bin");
    ASSERT_GE(reply.size(), 5u);
    EXPECT_EQ(reply.substr(reply.size() - 7), std::string("2\r\x00\x01\xFF\xFE\xFE", 7));
}
