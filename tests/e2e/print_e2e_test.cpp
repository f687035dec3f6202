// Printing with the built zelt: the bytes a file, a device and a pipe
// receive, compared with the screen; the printer error box, its Retry and
// Exit; printers that fail part-way, commands that fail or end at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "png_read.h"
#include "scripted_run_test.h"
#include "screen_text.h"
#include "temp_dir.h"
#include "zelt_run.h"

namespace fs = std::filesystem;
using testing_support::IndexedImage;

namespace {

const std::string RESET = "\x1B@\r\n";
const std::string BOX_TEXT = "Errore di comunicazione con la stampante";
const std::string LOAD_AND_ANALYSE = "key F3\ntext mains_current.m\nkey Enter\nkey F4\n";
const std::string CHOOSE_DESKJET = "key alt+o s Down Down Enter Down Enter Esc\n";

struct Rect {
    int x1, y1, x2, y2;
};
constexpr Rect SPECTRUM{8, 228, 632, 456};
constexpr Rect SIGNAL{8, 24, 336, 204};
using Pixels = std::set<std::pair<int, int>>;

class PrintE2E : public testing_support::ScriptedRunTest {
protected:
    PrintE2E() : ScriptedRunTest("print-e2e") {}
    void SetUp() override { copyExample("mains_current.m"); }

    // Runs zelt in the test directory; lpt1 is the ZELT_LPT1 value.
    int run(const std::string& script, const std::string& lpt1) {
        write("lpt1.txt", lpt1);
        return runScript(script, "ZELT_LPT1=\"$(cat lpt1.txt)\"", "timeout 60").exitCode;
    }
    std::string bytes(const std::string& name) const { return read(name); }
    static bool boxShown(const IndexedImage& img) {
        return testing_support::cellTextIn(img.pixels.data(), 145, 205, 1, 1, 40) == BOX_TEXT;
    }
    static Pixels inkOf(const IndexedImage& img, const Rect& r) {
        Pixels ink;
        for (int y = r.y1; y <= r.y2; ++y)
            for (int x = r.x1; x <= r.x2; ++x)
                if (img.pixels[static_cast<std::size_t>(y * 640 + x)] != 7) ink.insert({x, y});
        return ink;
    }
};

// An Epson hard copy read back: ESC 3 25, per group ESC K rows, the rows
// from the bottom, CR LF. Empty when the bytes are not exactly that.
Pixels readEpson(const std::string& s, const Rect& r) {
    const int groups = (r.x2 - r.x1) / 8 + 1, rows = r.y2 - r.y1 + 1;
    Pixels ink;
    if (s.size() != 3u + static_cast<std::size_t>(groups) * (rows + 6u) || s.substr(0, 3) != "\x1B" "3" "\x19")
        return {};
    std::size_t i = 3;
    for (int g = 0; g < groups; ++g) {
        if (s.substr(i, 4) != std::string{'\x1B', 'K', static_cast<char>(rows % 256), static_cast<char>(rows / 256)})
            return {};
        i += 4;
        for (int k = 0; k < rows; ++k, ++i)
            for (int j = 0; j < 8; ++j)
                if (static_cast<unsigned char>(s[i]) & (0x80 >> j)) ink.insert({r.x1 + 8 * g + j, r.y2 - k});
        if (s.substr(i, 2) != "\r\n") return {};
        i += 2;
    }
    return ink;
}

Pixels readDeskJet(const std::string& s, const Rect& r) {
    const int groups = (r.x2 - r.x1) / 8 + 1, rows = r.y2 - r.y1 + 1;
    const std::string start = "\x1B*rB\x1B*t100R\x1B*rA", rowHead = "\x1B*b" + std::to_string(groups) + "W";
    Pixels ink;
    if (s.substr(0, start.size()) != start || s.substr(s.size() - 4) != "\x1B*rB") return {};
    std::size_t i = start.size();
    for (int k = 0; k < rows; ++k) {
        if (s.substr(i, rowHead.size()) != rowHead) return {};
        i += rowHead.size();
        for (int g = 0; g < groups; ++g, ++i)
            for (int j = 0; j < 8; ++j)
                if (static_cast<unsigned char>(s[i]) & (0x80 >> j)) ink.insert({r.x1 + 8 * g + j, r.y1 + k});
    }
    if (i + 4 != s.size()) return {};
    return ink;
}

std::size_t lineEnds(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = s.find("\r\n"); i != std::string::npos; i = s.find("\r\n", i + 2)) ++n;
    return n;
}

TEST_F(PrintE2E, ReportAndHardCopiesToAFileAreWhatTheScreenShows) {
    const int rc = run(LOAD_AND_ANALYSE + "screenshot screen.png\nkey alt+s d\nkey alt+s p\n" + CHOOSE_DESKJET +
                           "key alt+s s\nscreenshot after.png\n",
                       "out.prn");
    ASSERT_EQ(rc, 0) << bytes("stderr.txt");
    const std::string out = bytes("out.prn");
    const IndexedImage screen = shot("screen.png");
    EXPECT_FALSE(boxShown(shot("after.png")));

    const std::size_t epsonSize = 3 + 79 * (4 + 229 + 2), deskjetSize = 15 + 181 * (6 + 42) + 4;
    ASSERT_GT(out.size(), epsonSize + deskjetSize);
    const std::string report = out.substr(0, out.size() - epsonSize - deskjetSize);
    EXPECT_EQ(report.substr(0, 4), RESET);
    EXPECT_EQ(lineEnds(report), 14u);  // 4 harmonics, one channel
    EXPECT_NE(report.find("   1       10.00"), std::string::npos) << report;
    EXPECT_NE(report.find("Argomento (\xF8)"), std::string::npos);

    const Pixels spectrum = readEpson(out.substr(report.size(), epsonSize), SPECTRUM);
    EXPECT_GT(spectrum.size(), 1000u);
    EXPECT_EQ(spectrum, inkOf(screen, SPECTRUM));
    const Pixels signal = readDeskJet(out.substr(report.size() + epsonSize), SIGNAL);
    EXPECT_GT(signal.size(), 1000u);
    EXPECT_EQ(signal, inkOf(screen, SIGNAL));
}

TEST_F(PrintE2E, MissingDeviceGivesTheBoxOnTheFirstPrint) {
    const std::string device = "/dev/zelt-e2e-no-such-printer";
    const int rc = run("key alt+s p\nscreenshot box.png\nkey Enter\nscreenshot again.png\nkey Esc\n"
                       "screenshot after.png\n",
                       device);
    EXPECT_EQ(rc, 0) << bytes("stderr.txt");
    EXPECT_TRUE(boxShown(shot("box.png")));
    EXPECT_TRUE(boxShown(shot("again.png")));  // Retry while it is still missing asks again
    EXPECT_FALSE(boxShown(shot("after.png")));
    EXPECT_FALSE(fs::exists(device));
}

// The command appends what it gets and fails (once) while the file "fail"
// is there: the failure is reported when that printout ends.
const std::string FAIL_ONCE = "|cat >> got.prn; if test -e fail; then rm fail; exit 1; fi";

TEST_F(PrintE2E, CommandExitingOneIsReportedWhenThePrintoutEndsAndExitSendsNothingMore) {
    std::ofstream(dir / "fail") << "";
    const int rc = run("key alt+s d\nscreenshot box.png\nkey Esc\nscreenshot after.png\n", FAIL_ONCE);
    EXPECT_EQ(rc, 0) << bytes("stderr.txt");
    EXPECT_TRUE(boxShown(shot("box.png")));
    EXPECT_FALSE(boxShown(shot("after.png")));
    const std::string got = bytes("got.prn");
    EXPECT_EQ(got.substr(0, 4), RESET);
    EXPECT_EQ(lineEnds(got), 14u);  // the first report only
}

TEST_F(PrintE2E, RetryResendsTheReset) {
    std::ofstream(dir / "fail") << "";
    const int rc = run("key alt+s d\nscreenshot box.png\nkey Enter\nscreenshot after.png\n", FAIL_ONCE);
    EXPECT_EQ(rc, 0) << bytes("stderr.txt");
    EXPECT_TRUE(boxShown(shot("box.png")));
    EXPECT_FALSE(boxShown(shot("after.png")));
    // The failed report, then Retry's whole report again, each with exactly
    // one reset.
    const std::string got = bytes("got.prn");
    ASSERT_EQ(got.size() % 2, 0u);
    const std::string first = got.substr(0, got.size() / 2);
    EXPECT_EQ(got.substr(got.size() / 2), first);
    EXPECT_EQ(first.substr(0, 4), RESET);
    EXPECT_EQ(first.find("\x1B@", 1), std::string::npos);
    EXPECT_EQ(lineEnds(first), 14u);
}

// The exit path gives the last printout's command time to take its input:
// when ZELT has ended, the printout is whole.
TEST_F(PrintE2E, TheLastPrintoutIsWholeWhenZeltHasEnded) {
    const int rc = run("key alt+s d\n", "|sleep 0.5; cat >> got.prn");
    EXPECT_EQ(rc, 0) << bytes("stderr.txt");
    const std::string got = bytes("got.prn");
    EXPECT_EQ(got.substr(0, 4), RESET);
    EXPECT_EQ(lineEnds(got), 14u);
}

TEST_F(PrintE2E, AWriteFailingDuringAHardCopyIsReportedWhenItEnds) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const int rc = run("key alt+s p\nscreenshot box.png\nkey Esc\nscreenshot after.png\n", "/dev/full");
    EXPECT_EQ(rc, 0) << bytes("stderr.txt");
    EXPECT_TRUE(boxShown(shot("box.png")));
    EXPECT_FALSE(boxShown(shot("after.png")));
}

TEST_F(PrintE2E, APrinterThatStopsTakingBytesPartWay) {
    const std::string fifo = (dir / "lp").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // zelt must not hold it too
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETPIPE_SZ, 4096);  // far less than a hard copy
    std::string received;
    std::thread printer([reader, &received] {
        // Takes 100 bytes, then goes away (paper out, cable pulled).
        char buf[100];
        for (int waited = 0; received.size() < sizeof buf && waited < 30000; ++waited) {
            const ssize_t n = ::read(reader, buf, sizeof buf - received.size());
            if (n > 0) received.append(buf, static_cast<std::size_t>(n));
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(reader);
    });
    const int rc = run("key alt+s p\nscreenshot box.png\nkey Esc\nscreenshot after.png\n", fifo);
    printer.join();
    EXPECT_EQ(rc, 0) << bytes("stderr.txt");
    EXPECT_TRUE(boxShown(shot("box.png")));
    EXPECT_FALSE(boxShown(shot("after.png")));
    ASSERT_EQ(received.size(), 100u);
    EXPECT_EQ(received.substr(0, 7), std::string("\x1B" "3" "\x19" "\x1B" "K" "\xE5", 6) + '\0');
}

TEST_F(PrintE2E, CommandExitingAtOnceWithoutReadingDoesNotEndZelt) {
    // Whether a write meets the closed pipe or the exit status reports it,
    // each answer below closes a box or does nothing on the main screen.
    const int rc = run("key alt+s p\nkey Esc\nkey alt+s p\nkey Esc\nkey alt+s d\nkey Esc\nkey alt+s d\nkey Esc\n"
                       "screenshot end.png\n",
                       "|exec 0<&-; exit 0");
    EXPECT_EQ(rc, 0) << bytes("stderr.txt");
    const IndexedImage end = shot("end.png");
    EXPECT_FALSE(boxShown(end));
    EXPECT_EQ(testing_support::cellTextIn(end.pixels.data(), 0, 468, 1, 1, 9), " F3 Load ");
}

TEST_F(PrintE2E, PipedToThePreviewProgram) {
    const int rc = run(LOAD_AND_ANALYSE + "key alt+s p\nkey alt+s d\n" + CHOOSE_DESKJET + "key alt+s s\n",
                       "|" ZELT_PRINTVIEW " -o out/print-%03d.png");
    ASSERT_EQ(rc, 0) << bytes("stderr.txt");
    // One picture per printout: the hard copy, the report, the DeskJet copy.
    // ZELT does not wait for the last command, which may still be writing.
    for (const char* name : {"print-001.png", "print-002.png", "print-003.png"}) {
        IndexedImage img;
        bool read = false;
        for (int i = 0; i < 1000 && !read; ++i) {
            read = testing_support::readIndexedPng((dir / "out" / name).string(), img);
            if (!read) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(img.width, 1200);
        EXPECT_EQ(img.height, 1650);
        std::size_t ink = 0;
        for (std::uint8_t p : img.pixels) ink += p == 0;
        EXPECT_GT(ink, 2000u) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "print-004.png"));
    EXPECT_EQ(bytes("stderr.txt").find("zelt-printview"), std::string::npos) << bytes("stderr.txt");
}

}  // namespace
