// zelt-convert's conversion: oscilloscope CSV into signal files that ZELT's
// own reader takes back value for value.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/csv_convert.h"
#include "core/signal_file.h"
#include "csv_text.h"

namespace {

using testing_support::csvText;

// The converted file read by ZELT's reader.
Signal readBack(const std::string& signal, bool two) {
    Signal s;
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
    const Signal s = readBack(r.signalFile, false);
    EXPECT_EQ(s.sampleCount, 400);
    EXPECT_EQ(s.samplePeriod, r.period);
    EXPECT_EQ(s.samples1[101], std::stod("1.000000"));  // sin(pi/2), as the CSV wrote it
    EXPECT_EQ(s.samples1[2], std::stod(csv.substr(csv.find(',', csv.find("e-05")) + 1, 8)));
}

TEST(ConvertCsv, SemicolonsWithDecimalCommasAndTwoChannels) {
    const ConvertResult r = convertCsv(csvText(200, ';', true, true, "\"Time (s)\";\"CH1 (V)\";\"CH2 (V)\"\n"), {});
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.channels, 2);
    const Signal s = readBack(r.signalFile, true);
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
        // Blank lines count as lines: the line named is the one an editor shows.
        FailCase{"UnevenAfterBlankLines", "t,v\n\n0,1\n\n\n1,2\r\n\r\n2,3\n3.5,4\n4,5\n", {},
                 "line 9: the time step 1.5 s is not the period 1 s (times not evenly spaced)"},
        FailCase{"BadRowAfterBlankLines", "0,1\n\n1,2\n\n\nx,3\n", {}, "line 6: not a row of numbers"},
        FailCase{"RaggedAfterAByteOrderMark", "\xEF\xBB\xBF" "0,1,2\n1,2\n", {}, "line 2: 2 columns, the rows above have 3"},
        FailCase{"TooMany", csvText(3000, ',', false, false), {},
                 "3000 samples, a signal file holds at most 2047 (take every k-th with --every K, or the first "
                 "2047 with --first)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A byte-order mark (as spreadsheet programs write) before the first row,
// which is a header or a row of numbers: the numbers are all kept.
TEST(ConvertCsv, AByteOrderMarkIsNoPartOfTheFirstRow) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string csv;
        int samples;
    };
    for (const Case& c : {Case{bom + csvText(100, ',', false, false), 100},
                          Case{bom + csvText(100, ';', true, true), 100},
                          Case{bom + csvText(100, ',', false, false, "Time,CH1\n"), 100},
                          Case{bom + "\"0\",\"5\"\n1,6\n2,7\n", 3}}) {
        const ConvertResult r = convertCsv(c.csv, {});
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_EQ(r.samples, c.samples) << c.csv.substr(0, 40);
    }
    const ConvertResult r = convertCsv(bom + "0,5\n1,6\n2,7\n", {});
    EXPECT_EQ(readBack(r.signalFile, false).samples1[1], 5.0);
}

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

}  // namespace
