// The built zelt given the bad input a new user could give it: devices and
// FIFOs named like signal files, files without line ends, scripts that are no
// scripts, signals in the middle of long work.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "png_read.h"
#include "screen_text.h"

namespace fs = std::filesystem;
using testing_support::IndexedImage;

namespace {

struct ZeltRun {
    int exitCode = -1;  // 124 or 137: it hung and was stopped
    std::string err;
};

class Hardening : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zelt-hard-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Runs zelt in the test directory with ZELT_SCRIPT=script, through a
    // shell command prefix (a timeout, a signal sent later).
    ZeltRun runWith(const std::string& script, const std::string& wrapper = "timeout -s KILL 60") {
        const std::string cmd = "cd '" + dir.string() + "' && env ZELT_SCRIPT=" + script + " " + wrapper +
                                " " ZELT_BINARY " 2>stderr.txt";
        const int status = std::system(cmd.c_str());
        ZeltRun r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = read("stderr.txt");
        return r;
    }
    ZeltRun run(const std::string& script) {
        write("script.txt", script);
        return runWith("script.txt");
    }

    IndexedImage shot(const std::string& name) {
        IndexedImage img;
        EXPECT_TRUE(testing_support::readIndexedPng((dir / name).string(), img)) << name;
        return img;
    }
    static std::string messageBoxText(const IndexedImage& img) {
        // The one-line message box: its inside starts at column 34, row 18.
        return testing_support::cellTextIn(img.pixels.data(), 265, 205, 1, 1, 10);
    }

    fs::path dir;
};

// A device, a link to one, a FIFO: each is a file that cannot be opened, and
// ZELT goes on (the FIFO used to block the open, /dev/zero spun for ever).
TEST_F(Hardening, LoadingAnythingButAnOrdinaryFileGivesDosError) {
    fs::create_symlink("/dev/zero", dir / "zero.m");
    ASSERT_EQ(mkfifo((dir / "fifo.m").c_str(), 0600), 0);
    fs::copy_file(fs::path(ZELT_EXAMPLES) / "square_wave.m", dir / "square.m");
    const ZeltRun r = run(
        "key F3\ntext zero.m\nkey Enter\nscreenshot zero.png\nkey Esc\n"
        "key F3\ntext fifo.m\nkey Enter\nscreenshot fifo.png\nkey Esc\n"
        "key F3\ntext /dev/null\nkey Enter\nscreenshot null.png\nkey Esc\n"
        "key F3\ntext square.m\nkey Enter\nscreenshot square.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : {"zero.png", "fifo.png", "null.png"}) EXPECT_EQ(messageBoxText(shot(name)), " DosError ") << name;
    // An ordinary file loads afterwards as ever.
    const IndexedImage square = shot("square.png");
    EXPECT_EQ(testing_support::cellTextIn(square.pixels.data(), 8, 24, 2, 1, 4), "TCp(") ;
}

// A file of a terabyte without a line end (sparse, so it takes no room): the
// reader would take many minutes; SIGTERM ends ZELT through its exit path
// with code 0 in the middle of it.
TEST_F(Hardening, SigtermEndsALongReadThroughTheExitPath) {
    {
        std::ofstream(dir / "huge.m");
    }
    std::error_code ec;
    fs::resize_file(dir / "huge.m", std::uintmax_t{1} << 40, ec);
    if (ec) GTEST_SKIP() << "no sparse file of 1 TiB here: " << ec.message();
    write("script.txt", "key F3\ntext huge.m\nkey Enter\nscreenshot never.png\n");
    for (const char* sig : {"TERM", "INT"}) {
        // timeout sends the signal after 2 s and gives back zelt's own exit
        // code; the outer one stops a zelt deaf to it (137).
        const ZeltRun r =
            runWith("script.txt", std::string("timeout -s KILL 60 timeout --preserve-status -s ") + sig + " 2");
        EXPECT_EQ(r.exitCode, 0) << sig << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "never.png")) << sig;
    }
}

// The script itself: /dev/zero, a FIFO, a directory are no scripts; each stops
// ZELT before anything runs with one clear line and code 2.
TEST_F(Hardening, AScriptThatIsNoOrdinaryFileStopsWithCodeTwo) {
    ASSERT_EQ(mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    fs::create_directory(dir / "sub");
    for (const char* script : {"/dev/zero", "fifo.txt", "sub"}) {
        const ZeltRun r = runWith(script);
        EXPECT_EQ(r.exitCode, 2) << script << ": " << r.err;
        EXPECT_EQ(r.err.rfind(std::string("zelt: script ") + script + ": cannot read it (", 0), 0u) << r.err;
    }
}

// A script saved with a byte-order mark and CR LF line ends runs; a CR-only
// one is refused with its control bytes shown escaped, never raw.
TEST_F(Hardening, ScriptsWithAByteOrderMarkCrLfAndControlBytes) {
    ZeltRun r = run("\xEF\xBB\xBFkey alt+o t\r\ntext Bom\r\nkey Enter\r\nscreenshot bom.png\r\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testing_support::graphicsTextIn(shot("bom.png").pixels.data(), 320 - 12, 230, 3), "Bom");

    r = run("key alt+o\rkey \x1b[31mEnter\x07\r");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "zelt: script script.txt line 1: unknown key 'alt+o\\rkey'\n");
    r = run("key a\nkey \x1b[31mEnter\x07\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "zelt: script script.txt line 2: unknown key '\\x1b[31mEnter\\x07'\n");
}

}  // namespace
