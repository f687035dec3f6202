// The two analysis-file commands through their dialogs, message boxes and
// panes (the reader and writer themselves are tested with the cores).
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
#include "analysis_values.h"
#include "forms/file_dialogs.h"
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
using testing_support::crlf;
using testing_support::fillRandomAnalysis;
using testing_support::OutOfKeys;
using testing_support::rounded15;

// ---- The commands ----

class AnalysisCommands : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::resetToolkit();
        resetAppState();
        forgetSessionFiles();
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
    rememberSessionFile("KEEP.SPE");  // this session's own file
    press(KEY_ENTER);                 // the offered name, untouched: no question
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

namespace {

// An analysis of no samples (saved before any signal) loads with N = 0 and
// saves back as it was: drawing the empty signal counts it as one sample,
// which must not turn into a sample in the file.
TEST_F(AnalysisCommands, AnEmptyAnalysisSavesBackWhole) {
    const std::string empty = crlf({"0", " 1.00000000000000E-0003", "1", "FALSE", "TRUE", "Vuota",
                                    " 2.50000000000000E-0001", " 0.00000000000000E+0000",
                                    " 1.00000000000000E+0000", "-5.00000000000000E-0001"});
    writeFile("EMPTY.SPE", empty);
    app.samples1[1] = 7;  // left from an earlier signal
    typeText("empty");
    press(KEY_ENTER);
    loadAnalysisFile();
    EXPECT_EQ(app.sampleCount, 0);
    EXPECT_TRUE(app.signalDrawn);
    press(KEY_ENTER);  // F2 on the name offered: the file just loaded, no question
    saveAnalysisFile();
    EXPECT_EQ(windowTop, nullptr);
    EXPECT_EQ(readFile(dir / "EMPTY.SPE"), empty);
}

// A file far beyond any analysis file's size is no analysis file: refused
// whole, without reading 64 MiB of it, and nothing changes.
TEST_F(AnalysisCommands, AFileBeyondTheSizeLimitIsNotValid) {
    {
        std::ofstream(dir / "BIG.SPE") << "0\r\n1\r\n1\r\nFALSE\r\nTRUE\r\nx\r\n";
    }
    fs::resize_file(dir / "BIG.SPE", pc::FILE_BYTES_LIMIT + 1);  // sparse
    app.harmonicCount = 7;
    typeText("big");
    press(KEY_ENTER);
    EXPECT_THROW(loadAnalysisFile(), OutOfKeys);
    EXPECT_EQ(boxText(" File di analisi non valido "), " File di analisi non valido ");
    EXPECT_EQ(app.harmonicCount, 7);
    EXPECT_FALSE(app.signalDrawn);
}

// The file is in place but its directory could not be synced (one its user
// may write but not open, mode 0300; as another user in a child, since root
// opens any directory): the box says it is saved, not " Errore DOS ".
TEST_F(AnalysisCommands, ASaveWhoseDirectoryCannotBeSyncedSaysSo) {
    constexpr uid_t NOBODY = 65534;
    fs::create_directories(dir / "wo");
    fillTwoChannels();
    const std::string expected = writeAnalysisFile(app);
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
        ASSERT_EQ(chown((dir / "wo").c_str(), NOBODY, NOBODY), 0);
    }
    ASSERT_EQ(chmod((dir / "wo").c_str(), 0300), 0);
    app.analysisFileName = "wo/run.spe";
    press(KEY_ENTER);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) _exit(10);
        try {
            saveAnalysisFile();
        } catch (const OutOfKeys&) {
            // the box waits for its answer
        }
        _exit(boxText(ANALYSIS_SAVED_NOT_SYNCED) == ANALYSIS_SAVED_NOT_SYNCED ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod((dir / "wo").c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(dir / "wo" / "run.spe"), expected);
}

}  // namespace
