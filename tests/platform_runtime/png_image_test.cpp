#include "platform/png_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/graphics.h"
#include "png_read.h"
#include "temp_dir.h"

namespace {

// A fresh directory for this program's files, gone when it ends.
std::filesystem::path tempFile(const char* name) {
    static const testing_support::TempDir dir("png");
    return dir / (std::string("test") + name);
}

TEST(ScreenPng, RoundTripKeepsColourNumbersAndVgaPalette) {
    pc::initGraphics();
    std::mt19937 rng(7);
    for (int y = 0; y < pc::SCREEN_HEIGHT; ++y)
        for (int x = 0; x < pc::SCREEN_WIDTH; ++x) pc::putPixel(x, y, static_cast<int>(rng() % 16));
    const auto path = tempFile("_round.png");
    std::string error;
    ASSERT_TRUE(pc::writeScreenPng(path.string(), error)) << error;

    testing_support::IndexedImage img;
    ASSERT_TRUE(testing_support::readIndexedPng(path.string(), img));
    EXPECT_EQ(img.width, 640);
    EXPECT_EQ(img.height, 480);
    EXPECT_EQ(img.bitDepth, 8);
    EXPECT_EQ(img.colourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(img.palette.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(img.palette[i], pc::VGA_PALETTE[i]) << "entry " << i;
    ASSERT_EQ(img.pixels.size(), 640u * 480u);
    const std::uint8_t* fb = pc::frameBuffer();
    std::size_t differing = 0;
    for (std::size_t i = 0; i < img.pixels.size(); ++i) differing += img.pixels[i] != fb[i];
    EXPECT_EQ(differing, 0u);
    std::filesystem::remove(path);
}

TEST(ScreenPng, SmallImageRowsAreNotShuffled) {
    // 3 x 2 with distinct values: a row or stride mistake shows at once.
    const std::uint8_t pixels[] = {1, 2, 3, 14, 15, 0};
    const auto path = tempFile("_small.png");
    std::string error;
    ASSERT_TRUE(pc::writeIndexedPng(path.string(), pixels, 3, 2, error)) << error;
    testing_support::IndexedImage img;
    ASSERT_TRUE(testing_support::readIndexedPng(path.string(), img));
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 2);
    EXPECT_EQ(img.pixels, (std::vector<std::uint8_t>{1, 2, 3, 14, 15, 0}));
    std::filesystem::remove(path);
}

TEST(ScreenPng, UnwritablePlaceFailsWithAReason) {
    const auto path = tempFile("_no_such_dir") / "shot.png";
    std::string error;
    EXPECT_FALSE(pc::writeScreenPng(path.string(), error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ScreenPng, ValueOutsideThePaletteIsRefused) {
    const std::uint8_t pixels[] = {1, 16};
    const auto path = tempFile("_bad.png");
    std::string error;
    EXPECT_FALSE(pc::writeIndexedPng(path.string(), pixels, 2, 1, error));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Two PrintScreens in one second, and a file of that name already there:
// nothing is overwritten, each capture takes the next free counter.
TEST(ScreenCapture, NeverOverwritesAndSaysWhenItCannotWrite) {
    const testing_support::TempDir tempDir("capture");
    const std::string dir = tempDir.path().string();
    pc::initGraphics();
    std::tm when{};
    when.tm_year = 126;
    when.tm_mon = 11;
    when.tm_mday = 23;
    when.tm_hour = 19;
    when.tm_min = 5;
    when.tm_sec = 9;
    {
        std::FILE* f = std::fopen((dir + "/zelt-20261223-190509-02.png").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("mine", f);
        std::fclose(f);
    }
    std::string name, error;
    for (const char* expected : {"zelt-20261223-190509-01.png", "zelt-20261223-190509-03.png"}) {
        pc::putPixel(0, 0, (expected[22] - '0'));  // the pictures differ
        ASSERT_TRUE(pc::saveScreenCapture(dir, when, name, error)) << error;
        EXPECT_EQ(name, expected);
        testing_support::IndexedImage img;
        ASSERT_TRUE(testing_support::readIndexedPng(dir + "/" + name, img));
        EXPECT_EQ(int{img.pixels[0]}, (expected[22] - '0'));
    }
    std::FILE* f = std::fopen((dir + "/zelt-20261223-190509-02.png").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 4u);
    std::fclose(f);
    EXPECT_STREQ(buf, "mine");

    // A directory that is not there: false, the name tried and the reason.
    EXPECT_FALSE(pc::saveScreenCapture(dir + "/gone", when, name, error));
    EXPECT_EQ(name, "zelt-20261223-190509-01.png");
    EXPECT_EQ(error, "No such file or directory");
}

// A screenshot under a name that holds no ordinary file touches nothing
// there: a device (as root, a node of our own like /dev/full: every write
// fails), a link to one, a directory. A write that failed never removed
// more than its own temporary file.
TEST(ScreenPng, ADeviceOrADirectoryUnderTheNameIsLeftAsItWas) {
    namespace fs = std::filesystem;
    const testing_support::TempDir tempDir("shots");
    const fs::path d = tempDir.path();
    pc::initGraphics();
    fs::create_symlink("/dev/full", d / "full.png");
    fs::create_directory(d / "dir.png");
    std::vector<fs::path> names = {d / "full.png", d / "dir.png"};
    if (geteuid() == 0) {
        ASSERT_EQ(mknod((d / "node.png").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
        names.push_back(d / "node.png");
    }
    for (const fs::path& p : names) {
        std::string error;
        EXPECT_FALSE(pc::writeScreenPng(p.string(), error)) << p;
        EXPECT_FALSE(error.empty()) << p;
    }
    EXPECT_TRUE(fs::is_symlink(d / "full.png"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_directory(d / "dir.png"));
    if (geteuid() == 0) {
        EXPECT_TRUE(fs::is_character_file(d / "node.png"));
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(d)) ++entries;
    EXPECT_EQ(entries, names.size()) << "a temporary file was left";
}

// An old file or a link under the name is replaced whole by the picture:
// the link itself, never the file it names.
TEST(ScreenPng, AnOldFileOrALinkIsReplacedWhole) {
    namespace fs = std::filesystem;
    const testing_support::TempDir tempDir("shots");
    const fs::path d = tempDir.path();
    pc::initGraphics();
    pc::putPixel(0, 0, 9);
    std::FILE* f = std::fopen((d / "old.png").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("an old picture", f);
    std::fclose(f);
    fs::create_symlink("old.png", d / "link.png");
    for (const char* name : {"link.png", "old.png"}) {
        std::string error;
        ASSERT_TRUE(pc::writeScreenPng((d / name).string(), error)) << error;
        EXPECT_FALSE(fs::is_symlink(d / name)) << name;
        testing_support::IndexedImage img;
        ASSERT_TRUE(testing_support::readIndexedPng((d / name).string(), img)) << name;
        EXPECT_EQ(int{img.pixels[0]}, 9) << name;
        if (std::string(name) == "link.png") {
            std::FILE* old = std::fopen((d / "old.png").c_str(), "r");
            ASSERT_NE(old, nullptr);
            char buf[16] = {};
            EXPECT_EQ(std::fread(buf, 1, sizeof buf, old), 14u);
            std::fclose(old);
            EXPECT_STREQ(buf, "an old picture");
        }
    }
}

}  // namespace
