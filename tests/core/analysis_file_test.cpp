// Analysis files: the 23-character real form, the file the writer gives, the
// lenient reader, its refusals and damage, and round trips through both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis_values.h"
#include "core/analysis_file.h"
#include "core/number_syntax.h"

namespace {

using testing_support::crlf;
using testing_support::fillRandomAnalysis;
using testing_support::rounded15;
using testing_support::ZERO;

// ---- The real form ----

TEST(AnalysisRealText, FixedTwentyThreeCharacterForm) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.25, " 2.50000000000000E-0001"},
        {-2.5, "-2.50000000000000E+0000"},
        {0.0, " 0.00000000000000E+0000"},
        {-0.0, " 0.00000000000000E+0000"},
        {1.0 / 3.0, " 3.33333333333333E-0001"},
        {2.0 / 3.0, " 6.66666666666667E-0001"},
        {9.9999999999999995, " 1.00000000000000E+0001"},  // the rounding carries into the exponent
        {123456789012345678.0, " 1.23456789012346E+0017"},
        {-1e-300, "-1.00000000000000E-0300"},
        {1e300, " 1.00000000000000E+0300"},
        // Only numbers that read back: the largest doubles, infinities and NaN.
        {DBL_MAX, " 1.79769313486231E+0308"},
        {HUGE_VAL, " 1.79769313486231E+0308"},
        {-HUGE_VAL, "-1.79769313486231E+0308"},
        {std::nan(""), " 0.00000000000000E+0000"},
        {std::numeric_limits<double>::denorm_min(), " 4.94065645841247E-0324"},
    };
    for (const Case& c : cases) {
        const std::string text = analysisRealText(c.value);
        EXPECT_EQ(text, c.text) << c.value;
        EXPECT_EQ(text.size(), 23u);
        // Every text reads back, finite values as their 15-digit rounding.
        const std::optional<double> back = parseNumber(text);
        ASSERT_TRUE(back.has_value()) << text;
        if (std::isfinite(c.value) && c.value != DBL_MAX) {
            EXPECT_EQ(*back, rounded15(c.value)) << text;
        }
    }
}

// ---- The writer ----

// A fresh record holds what the program holds right after start-up.
TEST(AnalysisWriter, FileRightAfterStartUp) {
    Analysis analysis;
    std::vector<std::string> lines = {"0", ZERO, "4", "FALSE", "TRUE", ""};
    for (int i = 0; i < 10; ++i) lines.push_back(ZERO);  // 5 rows of amplitude and phase
    EXPECT_EQ(writeAnalysisFile(analysis), crlf(lines));
}

TEST(AnalysisWriter, TwoChannelLinesInterleave) {
    Analysis analysis;
    analysis.sampleCount = 2;
    analysis.samplePeriod = 0.5;
    analysis.harmonicCount = 1;
    analysis.compareChannels = true;
    analysis.lineGraph = false;
    analysis.title = "Prova";
    analysis.samples1[1] = 1;
    analysis.samples2[1] = 2;
    analysis.samples1[2] = 3;
    analysis.samples2[2] = 4;
    analysis.amplitude1[1] = 5;
    analysis.phase1[1] = 6;
    analysis.amplitude2[1] = 7;
    analysis.phase2[1] = 8;
    analysis.amplitude1[2] = -5;
    analysis.phase1[2] = -6;
    analysis.amplitude2[2] = -7;
    analysis.phase2[2] = -8;
    const std::vector<std::string> lines = {
        "2", analysisRealText(0.5), "1", "TRUE", "FALSE", "Prova",
        analysisRealText(1), analysisRealText(2), analysisRealText(3), analysisRealText(4),
        analysisRealText(5), analysisRealText(6), analysisRealText(7), analysisRealText(8),
        analysisRealText(-5), analysisRealText(-6), analysisRealText(-7), analysisRealText(-8)};
    EXPECT_EQ(writeAnalysisFile(analysis), crlf(lines));
}

// ---- Round trips ----


TEST(AnalysisRoundTrip, TwoChannelsRestoreEveryValueToFifteenDigits) {
    std::mt19937 rng(7);
    Analysis saved;
    fillRandomAnalysis(saved, 2048, 512, true, rng);
    const std::string file = writeAnalysisFile(saved);
    // One line per value, all lines of the two-channel layout.
    EXPECT_EQ(static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n')), 6u + 2 * 2048 + 4 * 513);

    AnalysisRecord record;
    ASSERT_EQ(readAnalysisFile(file, record), AnalysisReadResult::Loaded);
    Analysis loaded;
    loaded.compareChannels = false;
    loaded.lineGraph = true;
    loaded.harmonicCount = 4;
    loaded.channel2Valid = false;
    applyAnalysisRecord(record, loaded);
    EXPECT_EQ(loaded.sampleCount, 2048);
    EXPECT_EQ(loaded.samplePeriod, rounded15(saved.samplePeriod));
    EXPECT_EQ(loaded.harmonicCount, 512);
    EXPECT_TRUE(loaded.compareChannels);
    EXPECT_FALSE(loaded.lineGraph);
    EXPECT_EQ(loaded.title, saved.title);
    for (std::size_t i = 1; i <= 2048; ++i) {
        ASSERT_EQ(loaded.samples1[i], rounded15(saved.samples1[i])) << i;
        ASSERT_EQ(loaded.samples2[i], rounded15(saved.samples2[i])) << i;
    }
    for (std::size_t i = 1; i <= 513; ++i) {
        ASSERT_EQ(loaded.amplitude1[i], rounded15(saved.amplitude1[i])) << i;
        ASSERT_EQ(loaded.phase1[i], rounded15(saved.phase1[i])) << i;
        ASSERT_EQ(loaded.amplitude2[i], rounded15(saved.amplitude2[i])) << i;
        ASSERT_EQ(loaded.phase2[i], rounded15(saved.phase2[i])) << i;
    }
    // What loading leaves alone (the screen's marks and flags are not in the
    // record at all).
    EXPECT_FALSE(loaded.channel2Valid);
    // And a loaded file is written again byte for byte.
    EXPECT_EQ(writeAnalysisFile(loaded), file);
}

TEST(AnalysisRoundTrip, OneChannelLeavesChannelTwoAndLaterRowsAlone) {
    std::mt19937 rng(11);
    Analysis saved;
    fillRandomAnalysis(saved, 10, 3, false, rng);
    AnalysisRecord record;
    ASSERT_EQ(readAnalysisFile(writeAnalysisFile(saved), record), AnalysisReadResult::Loaded);
    Analysis loaded;
    loaded.samples2[1] = 42;
    loaded.amplitude2[1] = 43;
    loaded.amplitude1[5] = 44;  // row H + 2: not in the file
    loaded.samples1[11] = 45;
    applyAnalysisRecord(record, loaded);
    EXPECT_EQ(loaded.samples1[10], rounded15(saved.samples1[10]));
    EXPECT_EQ(loaded.phase1[4], rounded15(saved.phase1[4]));
    EXPECT_EQ(loaded.samples2[1], 42);
    EXPECT_EQ(loaded.amplitude2[1], 43);
    EXPECT_EQ(loaded.amplitude1[5], 44);
    EXPECT_EQ(loaded.samples1[11], 45);
}

// ---- The reader ----

TEST(AnalysisReader, LowerCaseOrPaddedFlagReadsAsOneChannel) {
    for (const char* flag : {"true", "TRUE ", " TRUE", "True"}) {
        // Written as two channels, N = 2, H = 1: eight row lines.
        const std::string file = crlf({"2", "1", "1", flag, "TRUE", "T", "1", "10", "2", "20", "3", "4", "5",
                                       "6", "7", "8", "9", "10"});
        AnalysisRecord r;
        ASSERT_EQ(readAnalysisFile(file, r), AnalysisReadResult::Loaded) << flag;
        EXPECT_FALSE(r.compareChannels) << flag;
        EXPECT_TRUE(r.lineGraph);
        // The channel-2 lines are taken as the next values, everything shifts.
        EXPECT_EQ(r.samples1, (std::vector<double>{1, 10})) << flag;
        EXPECT_EQ(r.amplitude1, (std::vector<double>{2, 3})) << flag;
        EXPECT_EQ(r.phase1, (std::vector<double>{20, 4})) << flag;
        EXPECT_TRUE(r.samples2.empty());
    }
}

TEST(AnalysisReader, NumbersAreReadLeniently) {
    // Blank lines and blanks before a number, a lower-case e, text after the
    // number, LF, CR and CR LF line ends; the Ctrl-Z ends the file.
    const std::string file = "\n  1\r\n2.5e-1 seconds\r3\nFALSE\nFALSE\n  Titolo  \n\n\n\t-7\n"
                             "+1\n2.\n.5\n1E2\n-0\n0.001  9\n8\n";
    AnalysisRecord r;
    ASSERT_EQ(readAnalysisFile(file + "5\x1a garbage", r), AnalysisReadResult::Loaded);
    EXPECT_EQ(r.sampleCount, 1);
    EXPECT_EQ(r.samplePeriod, 0.25);
    EXPECT_EQ(r.harmonicCount, 3);
    EXPECT_FALSE(r.lineGraph);
    EXPECT_EQ(r.title, "  Titolo  ");
    EXPECT_EQ(r.samples1, (std::vector<double>{-7}));
    EXPECT_EQ(r.amplitude1, (std::vector<double>{1, 0.5, 0, 8}));
    EXPECT_EQ(r.phase1, (std::vector<double>{2, 100, 0.001, 5}));
    AnalysisRecord cut;
    EXPECT_EQ(readAnalysisFile(file + "\x1a" "5\n", cut), AnalysisReadResult::Damaged);
}

TEST(AnalysisReader, CountsOutOfRangeAreRefusedAndTheRecordKept) {
    const std::vector<std::vector<std::string>> heads = {
        {"-1", "1", "4"}, {"2049", "1", "4"}, {"0", "1", "0"}, {"0", "1", "513"}, {"0", "1", "-4"},
        {"abc", "1", "4"}, {"0", "x", "4"}, {"0", "1", "4.5"}, {"1e9", "1", "4"}, {}, {"0", "1"},
    };
    for (const auto& head : heads) {
        std::vector<std::string> lines = head;
        for (const char* l : {"FALSE", "TRUE", "", "0", "0", "0", "0"}) lines.push_back(l);
        AnalysisRecord r;
        r.title = "kept";
        r.sampleCount = 9;
        EXPECT_EQ(readAnalysisFile(crlf(lines), r), AnalysisReadResult::Refused) << crlf(head);
        EXPECT_EQ(r.title, "kept");
        EXPECT_EQ(r.sampleCount, 9);
    }
    // The largest counts the buffers hold are taken.
    AnalysisRecord r;
    std::string edge = crlf({"2048", "1", "512", "FALSE", "TRUE", ""});
    for (int i = 0; i < 2048 + 2 * 513; ++i) edge += "1\r\n";
    EXPECT_EQ(readAnalysisFile(edge, r), AnalysisReadResult::Loaded);
    EXPECT_EQ(r.samples1.size(), 2048u);
    EXPECT_EQ(r.amplitude1.size(), 513u);
}

TEST(AnalysisReader, DamageZeroesThatValueAndEveryLaterOne) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<double> samples;
        std::vector<double> amplitudes;
        std::vector<double> phases;
        std::string title;
        int line;  // where the damage is, or the line after the end
    };
    const std::vector<Case> cases = {
        {"MalformedSample", crlf({"3", "1", "1", "FALSE", "TRUE", "T", "1", "2x", "3", "4", "5", "6", "7"}),
         {1, 0, 0}, {0, 0}, {0, 0}, "T", 8},
        {"MalformedPhase", crlf({"1", "1", "1", "FALSE", "TRUE", "T", "1", "4", "1.2.3", "6", "7"}),
         {1}, {4, 0}, {0, 0}, "T", 9},
        {"EndsInsideTheRows", crlf({"1", "1", "1", "FALSE", "TRUE", "T", "1", "4", "5"}), {1}, {4, 0}, {5, 0},
         "T", 10},
        {"EndsAfterTheCounts", crlf({"1", "1", "1"}), {0}, {0, 0}, {0, 0}, "", 4},
        {"TooLargeANumber", crlf({"1", "1", "1", "FALSE", "TRUE", "T", "1e999", "4", "5", "6", "7"}), {0},
         {0, 0}, {0, 0}, "T", 7},
    };
    for (const Case& c : cases) {
        AnalysisRecord r;
        EXPECT_EQ(readAnalysisFile(c.file, r), AnalysisReadResult::Damaged) << c.name;
        EXPECT_EQ(r.samples1, c.samples) << c.name;
        EXPECT_EQ(r.amplitude1, c.amplitudes) << c.name;
        EXPECT_EQ(r.phase1, c.phases) << c.name;
        EXPECT_EQ(r.title, c.title) << c.name;
        EXPECT_FALSE(r.compareChannels) << c.name;
        EXPECT_EQ(r.damagedLine, c.line) << c.name;
    }
}

// A file cut short inside its last number (a copy broken off, a full disk)
// must not load as whole: every line written ends with CR LF, so a last
// value without its line end may have lost digits. A Ctrl-Z marks an end
// on purpose, and a cut between CR and LF leaves the number whole.
TEST(AnalysisReader, AFileCutInsideItsLastNumberIsDamaged) {
    const std::string whole = crlf({"1", "1", "1", "FALSE", "TRUE", "T", "1", "4", "5", "6", " 9.82900000000000E-0001"});
    const std::size_t last = whole.rfind(" 9.829");
    struct Case {
        const char* name;
        std::string file;
        int damagedLine;  // 0: loaded whole
        double firstPhase, lastPhase;
    };
    const std::vector<Case> cases = {
        {"whole", whole, 0, 5, 0.9829},
        {"cut inside the number", whole.substr(0, last + 4), 11, 5, 0},
        {"cut after the last digit", whole.substr(0, whole.size() - 2), 11, 5, 0},
        {"cut between CR and LF", whole.substr(0, whole.size() - 1), 0, 5, 0.9829},
        {"LF alone", whole.substr(0, whole.size() - 2) + "\n", 0, 5, 0.9829},
        {"Ctrl-Z right after the number", whole.substr(0, whole.size() - 2) + "\x1a", 0, 5, 0.9829},
        {"cut after an earlier number", whole.substr(0, whole.find("\r\n5\r\n") + 3), 9, 0, 0},
    };
    for (const Case& c : cases) {
        AnalysisRecord r;
        EXPECT_EQ(readAnalysisFile(c.file, r),
                  c.damagedLine != 0 ? AnalysisReadResult::Damaged : AnalysisReadResult::Loaded)
            << c.name;
        ASSERT_EQ(r.phase1.size(), 2u) << c.name;
        EXPECT_EQ(r.phase1[0], c.firstPhase) << c.name;
        EXPECT_EQ(r.phase1[1], c.lastPhase) << c.name;
        EXPECT_EQ(r.damagedLine, c.damagedLine) << c.name;
    }
}

TEST(AnalysisReader, LongTitleIsCutTo255) {
    const std::string title(300, 'x');
    AnalysisRecord r;
    ASSERT_EQ(readAnalysisFile(crlf({"0", "1", "1", "FALSE", "TRUE", title, "0", "0", "0", "0"}), r),
              AnalysisReadResult::Loaded);
    EXPECT_EQ(r.title, std::string(255, 'x'));
    const std::string fifty(50, 'y');
    ASSERT_EQ(readAnalysisFile(crlf({"0", "1", "1", "FALSE", "TRUE", fifty, "0", "0", "0", "0"}), r),
              AnalysisReadResult::Loaded);
    EXPECT_EQ(r.title, fifty);  // longer than the editor's 47: loaded whole
}

}  // namespace
