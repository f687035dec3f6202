// zelt-convert: oscilloscope CSV into signal files that ZELT's own reader
// takes back value for value.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "core/signal_file.h"
#include "core/csv_convert.h"
#include "platform/dos_files.h"
#include "state/app_state.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Rows "t<sep>v1[<sep>v2]" of a 50 Hz wave sampled n times over one period.
std::string csvText(int n, char sep, bool two, bool decimalComma, const std::string& header = "") {
    std::string out = header;
    for (int i = 0; i < n; ++i) {
        char row[128];
        const double t = i * (0.02 / n);
        const double v = std::sin(2 * std::numbers::pi * i / n);
        if (two) std::snprintf(row, sizeof row, "%.9e%c%.6f%c%.6f\n", t, sep, v, sep, 2 * v);
        else std::snprintf(row, sizeof row, "%.9e%c%.6f\n", t, sep, v);
        std::string r = row;
        if (decimalComma) {
            for (char& c : r) {
                if (c == '.') c = ',';
            }
        }
        out += r;
    }
    return out;
}

// The converted file read by ZELT's reader.
AppState readBack(const std::string& signal, bool two) {
    AppState s;
    s.compareChannels = two;
    EXPECT_EQ(readSignalFile(signal, two, s), SignalReadResult::Loaded);
    return s;
}

TEST(ConvertCsv, CommaFileWithHeaderRows) {
    const std::string csv = csvText(400, ',', false, false, "X,CH1\nSecond,Volt\n");
    const ConvertResult r = convertCsv(csv, {});
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.samples, 400);
    EXPECT_EQ(r.channels, 1);
    EXPECT_NEAR(r.period, 5e-5, 1e-15);
    const AppState s = readBack(r.signalFile, false);
    EXPECT_EQ(s.sampleCount, 400);
    EXPECT_EQ(s.samplePeriod, r.period);
    EXPECT_EQ(s.samples1[101], std::stod("1.000000"));  // sin(pi/2), as the CSV wrote it
    EXPECT_EQ(s.samples1[2], std::stod(csv.substr(csv.find(',', csv.find("e-05")) + 1, 8)));
}

TEST(ConvertCsv, SemicolonsWithDecimalCommasAndTwoChannels) {
    const ConvertResult r = convertCsv(csvText(200, ';', true, true, "\"Time (s)\";\"CH1 (V)\";\"CH2 (V)\"\n"), {});
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.channels, 2);
    const AppState s = readBack(r.signalFile, true);
    EXPECT_TRUE(s.channel2Valid);
    EXPECT_EQ(s.sampleCount, 200);
    for (int i = 1; i <= 200; ++i) EXPECT_NEAR(s.samples2[i], 2 * s.samples1[i], 2e-6) << i;
    EXPECT_EQ(s.samples1[51], 1.0);
}

struct FailCase {
    const char* name;
    std::string csv;
    ConvertOptions options;
    std::string error;
};

class ConvertFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(ConvertFails, WithOneClearLine) { EXPECT_EQ(convertCsv(GetParam().csv, GetParam().options).error, GetParam().error); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertFails,
    ::testing::Values(
        FailCase{"Uneven", "t,v\n0,1\n1,2\n2,3\n3.5,4\n4,5\n", {},
                 "line 5: the time step 1.5 s is not the period 1 s (times not evenly spaced)"},
        FailCase{"NotANumberInside", "0,1\n1,2\nx,3\n", {}, "line 3: not a row of numbers"},
        FailCase{"FourColumns", "0,1,2,3\n", {}, "line 1: 4 columns; expected a time and one or two value columns"},
        FailCase{"RaggedRows", "0,1,2\n1,2\n", {}, "line 2: 2 columns, the rows above have 3"},
        FailCase{"Backwards", "2,1\n1,2\n0,3\n", {}, "the time column does not increase"},
        FailCase{"OneRow", "time,v\n0,1\n", {}, "fewer than two rows of numbers: no sample period"},
        FailCase{"TooMany", csvText(3000, ',', false, false), {},
                 "3000 samples, a signal file holds at most 2047 (take every k-th with --every K, or the first "
                 "2047 with --first)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertCsv, EveryKthOrTheFirst2047) {
    const std::string csv = csvText(3000, ',', false, false);
    ConvertOptions every;
    every.every = 2;
    const ConvertResult halved = convertCsv(csv, every);
    ASSERT_TRUE(halved.error.empty()) << halved.error;
    EXPECT_EQ(halved.samples, 1500);
    EXPECT_NEAR(halved.period, 2 * 0.02 / 3000, 1e-13);
    // Sample 2 of the file is row 3 of the CSV.
    char row3[32];
    std::snprintf(row3, sizeof row3, "%.6f", std::sin(2 * std::numbers::pi * 2 / 3000));
    EXPECT_EQ(readBack(halved.signalFile, false).samples1[2], std::stod(row3));
    ConvertOptions first;
    first.first = true;
    const ConvertResult cut = convertCsv(csv, first);
    ASSERT_TRUE(cut.error.empty());
    EXPECT_EQ(cut.samples, 2047);
    EXPECT_EQ(readBack(cut.signalFile, false).sampleCount, 2047);
}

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
