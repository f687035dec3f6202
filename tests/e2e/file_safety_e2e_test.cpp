// The built zelt, headless, given files that a careless save or load would
// destroy or mistake: links planted in shared directories, devices under a
// screenshot's name, an old analysis under the name offered, ".." after a
// link, analysis files cut short, a disk that fails to read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "png_read.h"
#include "screen_text.h"
#include "temp_dir.h"
#include "zelt_run.h"

namespace fs = std::filesystem;
using testing_support::IndexedImage;
using testing_support::ZeltRun;

namespace {

constexpr uid_t NOBODY = 65534;
constexpr int EXIT_SCRIPT = 2;  // a key script that cannot be carried out

class FileSafety : public ::testing::Test {
protected:
    void TearDown() override {
        // What a failed run left stays to be looked at.
        if (HasFailure()) tempDir.keep();
    }
    void write(const fs::path& name, const std::string& text) {
        const fs::path p = dir / name;
        if (p.has_parent_path()) fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string read(const fs::path& name) { return testing_support::fileText(dir / name); }
    ZeltRun run(const std::string& script) {
        write("script.txt", script);
        return testing_support::runScripted(dir, ZELT_BINARY, "script.txt", "", "timeout -s KILL 60");
    }
    IndexedImage shot(const std::string& name) {
        IndexedImage img;
        EXPECT_TRUE(testing_support::readIndexedPng((dir / name).string(), img)) << name;
        return img;
    }
    // The text of the one-line message box while it waits ("" without the picture).
    std::string boxText(const std::string& picture, const std::string& message) {
        const IndexedImage img = shot(picture);
        if (img.pixels.size() != 640u * 480u) return "";
        const int half = static_cast<int>(message.size()) / 2;
        return testing_support::cellTextIn(img.pixels.data(), 8 * (38 - half) + 1, 12 * 17 + 1, 1, 1,
                                           static_cast<int>(message.size()));
    }
    // The " Warning " window's question ("" without the picture).
    std::string warningText(const std::string& picture) {
        const IndexedImage img = shot(picture);
        if (img.pixels.size() != 640u * 480u) return "";
        return testing_support::cellTextIn(img.pixels.data(), 8 * 29 + 1, 12 * 9 + 1, 1, 1, 22);
    }

    testing_support::TempDir tempDir{"e2e-files"};
    fs::path dir = tempDir.path();
};

const std::string QUESTION = "Overwrite file ? (Y/N)";

// A fresh start with an old Noname.SPE beside it: F2 + Enter on the name
// offered asks first, and N keeps the old file. Once this session has saved
// it, re-saving it asks no more.
TEST_F(FileSafety, TheNameOfferedAsksAboutAFileThisSessionDidNotWrite) {
    write("Noname.SPE", "an analysis of yesterday\r\n");
    ZeltRun r = run("key F2 Enter\nscreenshot asked.png\nkey n Esc Esc\nscreenshot after.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(warningText("asked.png"), QUESTION);
    EXPECT_NE(warningText("after.png"), QUESTION);
    EXPECT_EQ(read("Noname.SPE"), "an analysis of yesterday\r\n");

    r = run("key F2 Enter y\nkey F2 Enter\nscreenshot again.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(warningText("again.png"), QUESTION);
    EXPECT_EQ(read("Noname.SPE").substr(0, 3), "0\r\n");  // this session's analysis
}

// A sticky world-writable directory holds a Noname.SPE that another user
// planted: a link to a file of ours. Saving there replaces the link; our file
// stays as it was.
TEST_F(FileSafety, ASaveInASharedDirectoryNeverWritesThroughAPlantedLink) {
    write("shared/.keep", "");
    ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
    write("mine.conf", "precious\n");
    fs::create_symlink(dir / "mine.conf", dir / "shared" / "Noname.SPE");
    if (geteuid() == 0) {
        ASSERT_EQ(lchown((dir / "shared" / "Noname.SPE").c_str(), NOBODY, NOBODY), 0);
    }
    const ZeltRun r = run("key F2\ntext shared/noname\nkey Enter y\nscreenshot saved.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("mine.conf"), "precious\n");
    EXPECT_FALSE(fs::is_symlink(dir / "shared" / "Noname.SPE"));
    EXPECT_EQ(read("shared/Noname.SPE").substr(0, 3), "0\r\n");
}

// `screenshot` in a script onto a device: the script fails with its own exit
// code and the device stays (as root a node of our own like /dev/full; a link
// to /dev/full for anyone). An old picture is replaced whole.
TEST_F(FileSafety, AScreenshotOntoADeviceFailsAndLeavesIt) {
    std::vector<std::string> names = {"full.png"};
    fs::create_symlink("/dev/full", dir / "full.png");
    if (geteuid() == 0) {
        ASSERT_EQ(mknod((dir / "node.png").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
        names.push_back("node.png");
    }
    for (const std::string& name : names) {
        const ZeltRun r = run("screenshot " + name + "\n");
        EXPECT_EQ(r.exitCode, EXIT_SCRIPT) << name << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write screenshot " + name), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "full.png"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    if (geteuid() == 0) {
        EXPECT_TRUE(fs::is_character_file(dir / "node.png"));
    }
    write("old.png", "not a picture");
    const ZeltRun r = run("screenshot old.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(shot("old.png").pixels.size(), 640u * 480u);
}

// With link -> other/sub, "link/.." is other: F2 link/../victim asks about
// other/VICTIM.SPE and replaces that one; F3 link/../wave loads other/wave.m.
TEST_F(FileSafety, DotDotAfterALinkSavesAndLoadsWhatTheSystemMeans) {
    write("other/sub/.keep", "");
    write("other/VICTIM.SPE", "other's\r\n");
    write("VICTIM.SPE", "ours\r\n");
    write("other/wave.m", "T = 1e-3\n[\n1\n2\n3\n];\n");
    write("wave.m", "T = 1e-3\n[\n1\n2\n3\n4\n5\n];\n");
    fs::create_symlink("other/sub", dir / "link");
    const ZeltRun r = run(
        "key F2\ntext link/../victim\nkey Enter\nscreenshot asked.png\nkey y\n"
        "key F3\ntext link/../wave\nkey Enter\nkey F2\ntext loaded\nkey Enter\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(warningText("asked.png"), QUESTION);
    EXPECT_EQ(read("VICTIM.SPE"), "ours\r\n");
    EXPECT_EQ(read("other/VICTIM.SPE").substr(0, 3), "0\r\n");
    EXPECT_EQ(read("LOADED.SPE").substr(0, 3), "3\r\n");  // other/wave.m's three samples
}

// An analysis file cut inside its last number loads with the message that
// it is damaged; the whole file loads without one.
TEST_F(FileSafety, AnAnalysisFileCutInsideItsLastNumberSaysItIsDamaged) {
    const std::string whole = "1\r\n 1.00000000000000E-0003\r\n1\r\nFALSE\r\nTRUE\r\nT\r\n 1.0E+0000\r\n"
                              " 4.0E+0000\r\n 5.0E+0000\r\n 6.0E+0000\r\n 9.82900000000000E-0001\r\n";
    write("WHOLE.SPE", whole);
    write("CUT.SPE", whole.substr(0, whole.size() - 12));
    const std::string damaged = " File di analisi danneggiato ";
    const ZeltRun r = run("key alt+f o\ntext whole\nkey Enter\nscreenshot whole.png\n"
                          "key alt+f o\ntext cut\nkey Enter\nscreenshot cut.png\nkey Enter\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(boxText("whole.png", damaged), damaged);
    EXPECT_EQ(boxText("cut.png", damaged), damaged);
}

// A disk that fails to read (EIO: /proc/self/mem read at offset 0 fails so)
// is the system's error, as a file that cannot be opened: " DosError ".
TEST_F(FileSafety, ASignalFileThatCannotBeReadIsADosError) {
    fs::create_symlink("/proc/self/mem", dir / "disk.m");
    const ZeltRun r = run("key F3\ntext disk\nkey Enter\nscreenshot box.png\nkey Enter\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(boxText("box.png", " DosError "), " DosError ");
}

}  // namespace
