// zelt-convert end to end: a converted recording through zelt-analyse (the
// conversion itself is tested with the cores).
#include <gtest/gtest.h>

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

}  // namespace
