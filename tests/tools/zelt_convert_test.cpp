// zelt-convert end to end: a converted recording through zelt-analyse, and
// the files it reads and writes (the conversion itself is tested with the
// cores).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "csv_text.h"
#include "temp_dir.h"
#include "zelt_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::csvText;

// The programs together: a converted 50 Hz recording analysed by zelt-analyse.
TEST(ZeltConvert, ConvertedFileAnalysesAsItsWave) {
    const testing_support::TempDir tempDir("convert");
    const fs::path dir = tempDir.path();
    std::ofstream(dir / "scope.csv") << csvText(1000, ',', false, false, "Time,CH1\n");
    const std::string cmd = "cd '" + dir.string() + "' && " ZELT_CONVERT " scope.csv 2>err.txt && " ZELT_ANALYSE
                            " --format csv --harmonics 2 scope.m >out.txt";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(dir / "out.txt");
    std::string header, h1;
    std::getline(in, header);
    std::getline(in, h1);
    // scope.m,signal,1,2e-05,1000,2,<mean>,<rms>,<thd>,1,50,<amplitude ~ 1>,...
    EXPECT_EQ(h1.rfind("scope.m,signal,1,2e-05,1000,2,", 0), 0u) << h1;
    EXPECT_NE(h1.find(",1,50,"), std::string::npos) << h1;
    std::ifstream err(dir / "err.txt");
    std::string note;
    std::getline(err, note);
    EXPECT_EQ(note, "zelt-convert: scope.m: 1000 samples, 1 channel, T = 2e-05 s");
}

// The built program in a directory of its own: the input, its spellings and
// the files it must leave alone.
class ZeltConvertFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dir / "in.csv", std::ios::binary) << input;
        fs::create_directory(dir / "sub");
    }
    // zelt-convert with args in the directory; stderr kept in err.
    int convert(const std::string& args) {
        const std::string cmd = "cd '" + dir.string() + "' && timeout -s KILL 20 " ZELT_CONVERT " " + args + " 2>err.txt";
        const int code = testing_support::exitCodeOf(std::system(cmd.c_str()));
        err = testing_support::fileText(dir / "err.txt");
        return code;
    }
    std::string read(const std::string& name) { return testing_support::fileText(dir / name); }

    const std::string input = csvText(50, ',', false, false, "Time,CH1\n");
    testing_support::TempDir tempDir{"convert"};
    fs::path dir = tempDir.path();
    std::string err;
};

// The input under any other name, a link or a hard link to it: refused as a
// wrong command line, the input as it was.
TEST_F(ZeltConvertFiles, AnOutputThatIsTheInputIsRefusedHoweverItIsSpelt) {
    fs::create_symlink("in.csv", dir / "link.m");
    fs::create_hard_link(dir / "in.csv", dir / "hard.m");
    for (const std::string& output : {std::string("in.csv"), std::string("./in.csv"), (dir / "in.csv").string(),
                                      std::string("sub/../in.csv"), std::string("link.m"), std::string("hard.m")}) {
        EXPECT_EQ(convert("in.csv '" + output + "'"), 64) << output;
        EXPECT_NE(err.find("is INPUT itself"), std::string::npos) << output << ": " << err;
        EXPECT_EQ(read("in.csv"), input) << output;
    }
    // The default output of an input that already ends in .m is the input.
    std::ofstream(dir / "scope.m", std::ios::binary) << input;
    EXPECT_EQ(convert("scope.m"), 64);
    EXPECT_EQ(read("scope.m"), input);
}

// Names are taken as given, case and all: OUT.M is a file of its own beside
// out.m, and IN.CSV is not in.csv.
TEST_F(ZeltConvertFiles, NamesAreExact) {
    std::ofstream(dir / "out.m", std::ios::binary) << "unrelated";
    ASSERT_EQ(convert("in.csv OUT.M"), 0) << err;
    EXPECT_EQ(read("out.m"), "unrelated");
    EXPECT_EQ(read("OUT.M").rfind("T = ", 0), 0u);
    EXPECT_EQ(convert("IN.CSV"), 1);
    EXPECT_EQ(err, "zelt-convert: IN.CSV: cannot be read: No such file or directory\n");
    ASSERT_EQ(convert("in.csv IN.CSV"), 0) << err;
    EXPECT_EQ(read("in.csv"), input);
    EXPECT_EQ(read("IN.CSV").rfind("T = ", 0), 0u);
}

// No save writes through a link (whatever it points at stays), over a
// device or a FIFO (at once: a FIFO with no reader does not hold it), or
// over a directory.
TEST_F(ZeltConvertFiles, AnOutputItMustNotWriteThroughIsRefused) {
    std::ofstream(dir / "victim", std::ios::binary) << "precious";
    fs::create_symlink("victim", dir / "link.m");
    ASSERT_EQ(mkfifo((dir / "fifo.m").c_str(), 0600), 0);
    struct Case {
        std::string output;
        std::string why;
    };
    for (const Case& c : {Case{"link.m", "a symbolic link: name the file it points to"},
                          Case{"fifo.m", "not an ordinary file (a device, a FIFO or a socket)"},
                          Case{"/dev/null", "not an ordinary file (a device, a FIFO or a socket)"},
                          Case{"sub", "a directory"}}) {
        EXPECT_EQ(convert("in.csv " + c.output), 1) << c.output;
        EXPECT_EQ(err, "zelt-convert: cannot write " + c.output + ": " + c.why + "\n");
    }
    EXPECT_EQ(read("victim"), "precious");
    EXPECT_TRUE(fs::is_symlink(dir / "link.m"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.m"));
}

}  // namespace
