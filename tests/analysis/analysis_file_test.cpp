// Analysis files: the 23-character real form, the file the writer gives, the
// lenient reader, its refusals and damage, and the two commands through their
// dialogs, message boxes and panes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/analysis_file.h"
#include "analysis/analysis_file_commands.h"
#include "core/number_syntax.h"
#include "analysis_fixture.h"
#include "layout_panes.h"
#include "platform/backend.h"
#include "platform/dos_files.h"
#include "platform/graphics.h"
#include "screen_text.h"
#include "temp_dir.h"
#include "test_backend.h"
#include "toolkit_reset.h"
#include "ui/text_cells.h"
#include "ui/windows.h"

namespace {

namespace fs = std::filesystem;
using analysis_test::typeText;
using testing_support::OutOfKeys;

const std::string ZERO = " 0.00000000000000E+0000";

std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// The value a 15-significant-digit text of v reads back as.
double rounded15(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", v);
    return std::strtod(text, nullptr);
}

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

TEST(AnalysisWriter, FileRightAfterStartUp) {
    resetAppState();
    std::vector<std::string> lines = {"0", ZERO, "4", "FALSE", "TRUE", ""};
    for (int i = 0; i < 10; ++i) lines.push_back(ZERO);  // 5 rows of amplitude and phase
    EXPECT_EQ(writeAnalysisFile(app), crlf(lines));
}

TEST(AnalysisWriter, TwoChannelLinesInterleave) {
    resetAppState();
    app.sampleCount = 2;
    app.samplePeriod = 0.5;
    app.harmonicCount = 1;
    app.compareChannels = true;
    app.lineGraph = false;
    app.title = "Prova";
    app.samples1[1] = 1;
    app.samples2[1] = 2;
    app.samples1[2] = 3;
    app.samples2[2] = 4;
    app.amplitude1[1] = 5;
    app.phase1[1] = 6;
    app.amplitude2[1] = 7;
    app.phase2[1] = 8;
    app.amplitude1[2] = -5;
    app.phase1[2] = -6;
    app.amplitude2[2] = -7;
    app.phase2[2] = -8;
    const std::vector<std::string> lines = {
        "2", analysisRealText(0.5), "1", "TRUE", "FALSE", "Prova",
        analysisRealText(1), analysisRealText(2), analysisRealText(3), analysisRealText(4),
        analysisRealText(5), analysisRealText(6), analysisRealText(7), analysisRealText(8),
        analysisRealText(-5), analysisRealText(-6), analysisRealText(-7), analysisRealText(-8)};
    EXPECT_EQ(writeAnalysisFile(app), crlf(lines));
}

// ---- Round trips ----

void fillRandomAnalysis(AppState& s, int n, int h, bool compare, std::mt19937& rng) {
    std::uniform_real_distribution<double> value(-400, 400);
    std::uniform_int_distribution<int> exponent(-30, 30);
    auto any = [&] { return value(rng) * std::pow(10.0, exponent(rng)); };
    s.sampleCount = static_cast<std::int16_t>(n);
    s.samplePeriod = 1.0 / 3000.0;
    s.harmonicCount = static_cast<std::int16_t>(h);
    s.compareChannels = compare;
    s.lineGraph = false;
    s.title = "Corrente di linea, fase R";
    for (int i = 1; i <= n; ++i) {
        s.samples1[static_cast<std::size_t>(i)] = any();
        s.samples2[static_cast<std::size_t>(i)] = any();
    }
    for (int i = 1; i <= h + 1; ++i) {
        const auto k = static_cast<std::size_t>(i);
        s.amplitude1[k] = any();
        s.phase1[k] = any();
        s.amplitude2[k] = any();
        s.phase2[k] = any();
    }
}

TEST(AnalysisRoundTrip, TwoChannelsRestoreEveryValueToFifteenDigits) {
    std::mt19937 rng(7);
    AppState saved;
    fillRandomAnalysis(saved, 2048, 512, true, rng);
    const std::string file = writeAnalysisFile(saved);
    // One line per value, all lines of the two-channel layout.
    EXPECT_EQ(static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n')), 6u + 2 * 2048 + 4 * 513);

    AnalysisRecord record;
    ASSERT_EQ(readAnalysisFile(file, record), AnalysisReadResult::Loaded);
    AppState loaded;
    loaded.compareChannels = false;
    loaded.lineGraph = true;
    loaded.harmonicCount = 4;
    loaded.analysisValid = true;
    loaded.marked[3] = true;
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
    // What loading leaves alone.
    EXPECT_TRUE(loaded.analysisValid);
    EXPECT_TRUE(loaded.marked[3]);
    // And a loaded file is written again byte for byte.
    EXPECT_EQ(writeAnalysisFile(loaded), file);
}

TEST(AnalysisRoundTrip, OneChannelLeavesChannelTwoAndLaterRowsAlone) {
    std::mt19937 rng(11);
    AppState saved;
    fillRandomAnalysis(saved, 10, 3, false, rng);
    AnalysisRecord record;
    ASSERT_EQ(readAnalysisFile(writeAnalysisFile(saved), record), AnalysisReadResult::Loaded);
    AppState loaded;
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

// ---- The commands ----

class AnalysisCommands : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::resetToolkit();
        resetAppState();
        testing_support::usePaneViewportsOfTheLayout();
        lastKey = 0;
    }
    void writeFile(const std::string& name, std::string_view bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string readFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> listing() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static void press(KeyCode k) { pc::queueKey(k, false); }
    // Text of the "Error" box while it waits for its answer.
    static std::string boxText(std::string_view message) {
        const int half = static_cast<int>(message.size()) / 2;
        return testing_support::cellText(8 * (38 - half) + 1, 12 * 17 + 1, 1, 1,
                                         static_cast<int>(message.size()));
    }
    static std::vector<std::uint8_t> screen() {
        return testing_support::screenSnapshot();
    }
    void fillTwoChannels() {
        std::mt19937 rng(3);
        fillRandomAnalysis(app, 64, 6, true, rng);
    }

    // The current directory while the test runs; permissions a test took away
    // are given back before it goes.
    testing_support::TempWorkDir work{"analysis-file"};
    fs::path dir = work.path();
};

TEST_F(AnalysisCommands, SavedAnalysisLoadsBackWithThePanesRedrawn) {
    fillTwoChannels();
    const AppState saved = app;
    const std::string expected = writeAnalysisFile(app);
    typeText("run");
    press(KEY_ENTER);
    saveAnalysisFile();
    EXPECT_EQ(app.analysisFileName, "RUN.SPE");
    EXPECT_EQ(readFile(dir / "RUN.SPE"), expected);
    EXPECT_EQ(listing(), (std::vector<std::string>{"RUN.SPE"}));

    resetAppState();
    app.signalView = saved.signalView;
    app.dataView = saved.dataView;
    app.spectrumView = saved.spectrumView;
    typeText("run");
    press(KEY_ENTER);
    loadAnalysisFile();
    EXPECT_EQ(app.analysisFileName, (fs::canonical(dir) / "RUN.SPE").string());
    EXPECT_EQ(app.sampleCount, 64);
    EXPECT_EQ(app.harmonicCount, 6);
    EXPECT_TRUE(app.compareChannels);
    EXPECT_FALSE(app.lineGraph);
    EXPECT_EQ(app.title, saved.title);
    EXPECT_EQ(app.samples2[64], rounded15(saved.samples2[64]));
    EXPECT_EQ(app.phase2[7], rounded15(saved.phase2[7]));
    EXPECT_FALSE(app.analysisValid);  // loading is no analysis
    EXPECT_TRUE(app.signalDrawn);
    EXPECT_GT(app.barPitch, 0);   // the spectrum drawn
    EXPECT_EQ(app.tableRow, 1);   // and the table
    EXPECT_EQ(windowTop, nullptr);
}

TEST_F(AnalysisCommands, SaveOverAnExistingFileAsksAndReplacesIt) {
    writeFile("OLD.SPE", "old contents\r\n");
    typeText("old");
    press(KEY_ENTER);
    press(0x1579);  // 'y'
    saveAnalysisFile();
    EXPECT_EQ(readFile(dir / "OLD.SPE"), writeAnalysisFile(app));
    EXPECT_EQ(listing(), (std::vector<std::string>{"OLD.SPE"}));
}

TEST_F(AnalysisCommands, SaveLeftWithEscWritesNothingAndKeepsTheName) {
    typeText("other");
    press(KEY_ESC);
    saveAnalysisFile();
    EXPECT_EQ(app.analysisFileName, "Noname.SPE");
    EXPECT_TRUE(listing().empty());
}

// A write that fails part-way: the process may write no more than 100 bytes
// to a file, so the new file cannot be completed.
TEST_F(AnalysisCommands, FailingSaveLeavesTheOldFileAndNoTemporary) {
    const std::string old = "the old analysis\r\n";
    writeFile("KEEP.SPE", old);
    fillTwoChannels();
    app.analysisFileName = "KEEP.SPE";
    press(KEY_ENTER);  // the offered name, untouched: no question
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 100;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool waited = false;
    try {
        saveAnalysisFile();
    } catch (const OutOfKeys&) {
        waited = true;  // the box waits for its answer
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(waited);
    EXPECT_EQ(boxText(" Errore DOS "), " Errore DOS ");
    EXPECT_EQ(readFile(dir / "KEEP.SPE"), old);
    EXPECT_EQ(listing(), (std::vector<std::string>{"KEEP.SPE"}));
}

TEST_F(AnalysisCommands, SaveIntoAMissingDirectoryIsADosError) {
    app.analysisFileName = "NODIR/X.SPE";
    press(KEY_ENTER);
    EXPECT_THROW(saveAnalysisFile(), OutOfKeys);
    EXPECT_EQ(boxText(" Errore DOS "), " Errore DOS ");
    EXPECT_TRUE(listing().empty());
}

// In a directory the user may not write to. Root may write anywhere, so then
// the save runs in a child process that has become an ordinary user.
TEST_F(AnalysisCommands, SaveIntoAReadOnlyDirectoryIsADosError) {
    fs::create_directories(dir / "ro");
    writeFile("ro/A.SPE", "old\r\n");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    app.analysisFileName = "RO/A.SPE";
    press(KEY_ENTER);
    auto attempt = [&] {
        try {
            saveAnalysisFile();
        } catch (const OutOfKeys&) {
            return boxText(" Errore DOS ") == " Errore DOS ";
        }
        return false;
    };
    bool shown = false;
    if (geteuid() != 0) {
        shown = attempt();
    } else {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
            _exit(attempt() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 3) << "could not become an ordinary user";
        shown = WEXITSTATUS(status) == 0;
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(readFile(dir / "ro" / "A.SPE"), "old\r\n");
    std::vector<std::string> inside;
    for (const auto& e : fs::directory_iterator(dir / "ro")) inside.push_back(e.path().filename().string());
    EXPECT_EQ(inside, (std::vector<std::string>{"A.SPE"}));
}

TEST_F(AnalysisCommands, WildcardNameLeftInTheListIsADosErrorAndCreatesNothing) {
    writeFile("A.SPE", "a");
    writeFile("B.SPE", "b");
    typeText("*");
    press(KEY_ENTER);
    press(KEY_ESC);  // leaves the list: the name stays "*.SPE"
    EXPECT_THROW(saveAnalysisFile(), OutOfKeys);
    EXPECT_EQ(app.analysisFileName, "*.SPE");
    EXPECT_EQ(boxText(" Errore DOS "), " Errore DOS ");
    EXPECT_EQ(listing(), (std::vector<std::string>{"A.SPE", "B.SPE"}));
    EXPECT_EQ(readFile(dir / "A.SPE"), "a");
}

TEST_F(AnalysisCommands, MissingFileIsADosErrorAndKeepsTheNewName) {
    app.sampleCount = 7;
    typeText("nofile");
    press(KEY_ENTER);
    EXPECT_THROW(loadAnalysisFile(), OutOfKeys);
    EXPECT_EQ(boxText(" Errore DOS "), " Errore DOS ");
    EXPECT_EQ(app.analysisFileName, "NOFILE.SPE");
    EXPECT_EQ(app.sampleCount, 7);
    EXPECT_FALSE(app.signalDrawn);
}

TEST_F(AnalysisCommands, LoadLeftWithEscKeepsTheOldName) {
    writeFile("A.SPE", writeAnalysisFile(app));
    typeText("a");
    press(KEY_ESC);
    loadAnalysisFile();
    EXPECT_EQ(app.analysisFileName, "Noname.SPE");
    EXPECT_FALSE(app.signalDrawn);
}

TEST_F(AnalysisCommands, RefusedFilesLeaveStateAndScreenAsTheyWere) {
    for (const char* head : {"-5\r\n1\r\n4\r\n", "2049\r\n1\r\n4\r\n", "4\r\n1\r\n0\r\n", "4\r\n1\r\n513\r\n"}) {
        SCOPED_TRACE(head);
        testing_support::startTestScreen();
        resetAppState();
        testing_support::usePaneViewportsOfTheLayout();
        fillTwoChannels();
        app.compareChannels = false;
        writeFile("BAD.SPE", std::string(head) + "TRUE\r\nFALSE\r\nNuovo\r\n" + std::string(4000, '1') + "\r\n");
        const std::string before = writeAnalysisFile(app);
        typeText("bad");
        press(KEY_ENTER);
        EXPECT_THROW(loadAnalysisFile(), OutOfKeys);
        EXPECT_EQ(boxText(" File di analisi non valido "), " File di analisi non valido ");
        while (windowTop) closeWindow();
        testing_support::startTestScreen();  // and again, the box answered
        app.analysisFileName = "Noname.SPE";
        const auto empty = screen();
        typeText("bad");
        press(KEY_ENTER);
        press(KEY_ENTER);
        loadAnalysisFile();
        EXPECT_EQ(writeAnalysisFile(app), before);
        // Everything but the status strip, which the box leaves cleared here
        // where no status line of the application was shown before it.
        const auto now = screen();
        const std::size_t strip = static_cast<std::size_t>(pc::SCREEN_WIDTH) * (pc::SCREEN_HEIGHT - 12);
        EXPECT_TRUE(std::equal(now.begin(), now.begin() + static_cast<long>(strip), empty.begin()));
        EXPECT_FALSE(app.signalDrawn);
        EXPECT_EQ(app.analysisFileName, (fs::canonical(dir) / "BAD.SPE").string());
        app.analysisFileName = "Noname.SPE";
    }
}

TEST_F(AnalysisCommands, DamagedFileGivesZerosThePanesAndThenTheMessage) {
    app.samples1[3] = 9;
    app.phase1[2] = 9;
    writeFile("HALF.SPE", crlf({"3", "1E-3", "1", "FALSE", "FALSE", "Meta", "1.5", "2.5", "oops", "4", "5"}));
    typeText("half");
    press(KEY_ENTER);
    EXPECT_THROW(loadAnalysisFile(), OutOfKeys);
    EXPECT_EQ(boxText(" File di analisi danneggiato "), " File di analisi danneggiato ");
    EXPECT_TRUE(app.signalDrawn);  // the panes came before the message
    EXPECT_GT(app.barPitch, 0);
    EXPECT_EQ(app.sampleCount, 3);
    EXPECT_EQ(app.samples1[2], 2.5);
    EXPECT_EQ(app.samples1[3], 0);
    EXPECT_EQ(app.amplitude1[1], 0);
    EXPECT_EQ(app.phase1[2], 0);
    EXPECT_EQ(app.title, "Meta");
    EXPECT_FALSE(app.lineGraph);
}

}  // namespace
