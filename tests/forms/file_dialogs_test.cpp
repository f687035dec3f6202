// The Load and Save dialogs on real temporary directories.
#include "forms/file_dialogs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "form_keys.h"
#include "temp_dir.h"
#include "platform/dos_files.h"
#include "platform/graphics.h"
#include "screen_text.h"
#include "test_backend.h"

namespace fs = std::filesystem;
using namespace forms_test;
using testing_support::cellColours;
using testing_support::cellText;
using testing_support::OutOfKeys;

namespace {

// Insides of the dialog windows in screen pixels (one pixel into their first cell).
constexpr int NAME_X = 8 * 9 + 1, NAME_Y = 12 * 9 + 1;    // " Load " / " Save "
constexpr int SMALL_X = 8 * 29 + 1, SMALL_Y = 12 * 9 + 1;  // " Dos Error " / " Warning "
constexpr int LIST_X = 8 * 9 + 1, LIST_Y = 12 * 4 + 1;     // the file list

std::string place(int p, int count = 12) {
    return cellText(LIST_X, LIST_Y, ((p - 1) % 4) * 13 + 2, (p - 1) / 4 + 1, count);
}

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        freshScreen();
        clearNameTable();
        forgetSessionFiles();
        work = std::make_unique<testing_support::TempWorkDir>("forms");
        dir = fs::canonical(work->path());
    }
    void TearDown() override { work.reset(); }
    void touch(const std::string& name) { std::ofstream(dir / name) << "x\n"; }
    std::string inDir(const std::string& name) const { return (dir / name).string(); }

    std::unique_ptr<testing_support::TempWorkDir> work;
    fs::path dir;
};

struct ExtensionCase {
    const char* typed;
    const char* result;
};

class DefaultExtension : public FileDialogs, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(DefaultExtension, NameWithoutDotGetsTheExtensionAndMatchingNothingEndsTheLoad) {
    std::string name = "Noname.SPE";
    typeText(GetParam().typed);
    press(KEY_ENTER);
    EXPECT_FALSE(loadFileDialog(name, "SPE"));
    EXPECT_EQ(name, GetParam().result);
    EXPECT_EQ(lastSearchCode(), pc::DOS_NO_MORE_FILES);
    EXPECT_EQ(lastKey, KEY_ENTER);
}

INSTANTIATE_TEST_SUITE_P(Names, DefaultExtension,
                         ::testing::Values(ExtensionCase{"test", "TEST.SPE"},
                                           ExtensionCase{"TEST.", "TEST."},
                                           ExtensionCase{"a.b", "A.B"},
                                           ExtensionCase{"../x", "../X.SPE"},
                                           ExtensionCase{"my file", "MY FILE.SPE"}));

TEST_F(FileDialogs, OneMatchIsPickedWithoutAListAndBecomesItsFullPath) {
    touch("test.spe");  // lower case on disk, the typed name is upper-cased
    touch("other.spe");
    std::string name = "Noname.SPE";
    typeText("test");
    press(KEY_ENTER);
    EXPECT_TRUE(loadFileDialog(name, "SPE"));  // no list: no key left is needed
    EXPECT_EQ(name, inDir("test.spe"));
    EXPECT_EQ(lastSearchCode(), pc::DOS_NO_MORE_FILES);
}

TEST_F(FileDialogs, NameFieldShowsTheNameAndTheLoadWindowItsText) {
    std::string name = "Noname.M";
    EXPECT_THROW(loadFileDialog(name, "m"), OutOfKeys);
    // (The field's background reaches one pixel into the cell before it.)
    EXPECT_EQ(cellText(NAME_X, NAME_Y, 1, 1, 9), "File name");
    EXPECT_EQ(cellText(NAME_X, NAME_Y, 11, 1, 8), "Noname.M");
    EXPECT_EQ(cellColours(NAME_X, NAME_Y, 12, 1).background, 2);  // fresh editor
    EXPECT_EQ(cellColours(NAME_X, NAME_Y, 2, 1).background, 7);
    EXPECT_EQ(cellColours(NAME_X, NAME_Y, 2, 1).foreground, 0);
}

TEST_F(FileDialogs, StarListsEveryFileOfTheExtension) {
    for (const char* n : {"a.m", "B.M", "c.spe", "d.m", "e.mx"}) touch(n);
    std::string name = "Noname.M";
    typeText("*");
    press(KEY_ENTER);
    EXPECT_THROW(loadFileDialog(name, "m"), OutOfKeys);  // waiting in the list
    std::set<std::string> shown;
    for (int p = 1; p <= 8; ++p) shown.insert(place(p, 3));
    EXPECT_EQ(shown, (std::set<std::string>{"a.m", "B.M", "d.m", "   "}));
    EXPECT_EQ(cellColours(LIST_X, LIST_Y, 2, 1).background, 2);   // highlight
    EXPECT_EQ(cellColours(LIST_X, LIST_Y, 15, 1).background, 7);
}

TEST_F(FileDialogs, EnterInTheListChoosesTheHighlightedName) {
    for (const char* n : {"a.m", "b.m", "d.m"}) touch(n);
    std::string name = "Noname.M";
    typeText("*");
    press(KEY_ENTER);
    press(KEY_RIGHT, 2);
    press(KEY_ENTER);
    ASSERT_TRUE(loadFileDialog(name, "m"));
    // The third place holds the name that was chosen.
    std::vector<std::string> all;
    pc::DirSearch s;
    for (int code = pc::findFirst("*.m", s); code == pc::DOS_OK; code = pc::findNext(s)) all.push_back(s.name);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(name, inDir(all[2]));
}

struct PageCase {
    std::vector<KeyCode> keys;
    int chosen;  // number of the chosen name, F01 to F40
};

class FortyFiles : public FileDialogs, public ::testing::WithParamInterface<PageCase> {};

TEST_P(FortyFiles, KeysMoveAndScrollAsTheListRulesSay) {
    for (int i = 1; i <= 40; ++i) touch((i < 10 ? "F0" : "F") + std::to_string(i) + ".M");
    std::string name = "Noname.M";
    typeText("*");
    press(KEY_ENTER);
    for (KeyCode k : GetParam().keys) press(k);
    press(KEY_ENTER);
    ASSERT_TRUE(loadFileDialog(name, "m"));
    const int n = GetParam().chosen;
    EXPECT_EQ(name, inDir((n < 10 ? "F0" : "F") + std::to_string(n) + ".M"));
}

std::vector<KeyCode> times(KeyCode k, int n) { return std::vector<KeyCode>(static_cast<std::size_t>(n), k); }
std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FortyFiles,
    ::testing::Values(PageCase{{}, 1}, PageCase{{KEY_LEFT}, 1}, PageCase{{KEY_UP}, 1},
                      PageCase{{KEY_PGUP}, 1}, PageCase{{KEY_HOME}, 1},
                      PageCase{{KEY_PGDN}, 37},
                      PageCase{times(KEY_RIGHT, 5) + times(KEY_PGDN, 1), 40},
                      PageCase{times(KEY_PGDN, 2), 37},
                      PageCase{{KEY_PGDN, KEY_PGUP}, 1},
                      PageCase{times(KEY_DOWN, 8), 33},
                      PageCase{times(KEY_DOWN, 9), 37},
                      PageCase{times(KEY_DOWN, 10), 40},
                      PageCase{times(KEY_DOWN, 11), 40},
                      PageCase{times(KEY_RIGHT, 35), 36},
                      PageCase{times(KEY_RIGHT, 36), 37},
                      PageCase{times(KEY_RIGHT, 60), 40},
                      PageCase{times(KEY_RIGHT, 36) + times(KEY_LEFT, 36), 1},
                      PageCase{times(KEY_DOWN, 9) + times(KEY_UP, 9), 1},
                      PageCase{times(KEY_DOWN, 9) + times(KEY_UP, 8), 5},
                      PageCase{{KEY_DOWN, KEY_RIGHT}, 6}));

TEST_F(FileDialogs, PageDownOfFortyShowsTheLastFourAndLightsTheLastName) {
    for (int i = 1; i <= 40; ++i) touch((i < 10 ? "F0" : "F") + std::to_string(i) + ".M");
    std::string name = "Noname.M";
    typeText("*");
    press(KEY_ENTER);
    press(KEY_RIGHT, 5);
    press(KEY_PGDN);
    EXPECT_THROW(loadFileDialog(name, "m"), OutOfKeys);
    EXPECT_EQ(place(1, 5), "F37.M");
    EXPECT_EQ(place(4, 5), "F40.M");
    EXPECT_EQ(place(5, 5), "     ");
    EXPECT_EQ(place(9, 5), "     ");
    EXPECT_EQ(cellColours(LIST_X, LIST_Y, 41, 1).background, 2);
    EXPECT_EQ(cellColours(LIST_X, LIST_Y, 2, 1).background, 7);
}

TEST_F(FileDialogs, StarWithoutMatchesGoesBackToTheNameField) {
    touch("a.spe");
    std::string name = "Noname.M";
    typeText("*");
    press(KEY_ENTER);
    typeText("zz");
    press(KEY_ENTER);
    EXPECT_FALSE(loadFileDialog(name, "m"));
    EXPECT_EQ(name, "ZZ.m");  // the second round's name: the field came back
}

TEST_F(FileDialogs, EscInTheListGoesBackToTheNameFieldWithThePattern) {
    touch("a.m");
    touch("b.m");
    std::string name = "Noname.M";
    typeText("*");
    press(KEY_ENTER);
    press(KEY_ESC);
    EXPECT_THROW(loadFileDialog(name, "m"), OutOfKeys);
    EXPECT_EQ(cellText(NAME_X, NAME_Y, 11, 1, 3), "*.m");
    EXPECT_EQ(cellColours(NAME_X, NAME_Y, 12, 1).background, 2);
}

struct EscCase {
    const char* typed;
    std::vector<KeyCode> keys;
    const char* name;  // the name as the last round left it
};

class EscEverywhere : public FileDialogs, public ::testing::WithParamInterface<EscCase> {};

TEST_P(EscEverywhere, EndsTheLoadWithNoResultAndTheNameAsItWas) {
    touch("a.m");
    touch("b.m");
    std::string name = "Noname.M";
    typeText(GetParam().typed);
    for (KeyCode k : GetParam().keys) press(k);
    EXPECT_FALSE(loadFileDialog(name, "m"));
    EXPECT_EQ(lastKey, KEY_ESC);
    EXPECT_EQ(name, GetParam().name);
    EXPECT_EQ(windowTop, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Keys, EscEverywhere,
                         // Esc as the editor's first key keeps the text for editing; a second Esc leaves.
                         ::testing::Values(EscCase{"", {KEY_ESC, KEY_ESC}, "Noname.M"},
                                           EscCase{"a", {KEY_ESC}, "Noname.M"},
                                           EscCase{"*", {KEY_ENTER, KEY_ESC, KEY_ESC, KEY_ESC}, "*.m"},
                                           EscCase{"nodir/x", {KEY_ENTER, KEY_ESC, KEY_ESC, KEY_ESC}, "NODIR/X.m"},
                                           EscCase{"b", {KEY_LEFT, KEY_ESC}, "Noname.M"}));

// A file found in a round that does not end the dialog (here its directory
// name holds a "*", so the found path sends the user back to the field) does
// not count once the user leaves the field with Esc.
TEST_F(FileDialogs, EscAfterARoundThatFoundAFileStillGivesNoResult) {
    fs::create_directories(dir / "A*B");
    std::ofstream(dir / "A*B" / "F.M") << "x\n";
    std::string name = "Noname.M";
    typeText("a*b/f.m");
    press(KEY_ENTER);
    press(KEY_ESC, 2);
    EXPECT_FALSE(loadFileDialog(name, "m"));
    EXPECT_EQ(lastKey, KEY_ESC);
    EXPECT_EQ(name, inDir("A*B/F.M"));
    EXPECT_EQ(windowTop, nullptr);
}

TEST_F(FileDialogs, SearchInAMissingDirectoryShowsDosError) {
    std::string name = "Noname.M";
    typeText("nodir/x");
    press(KEY_ENTER);
    EXPECT_THROW(loadFileDialog(name, "m"), OutOfKeys);
    EXPECT_EQ(cellText(SMALL_X, SMALL_Y, 1, 1, 24), "<ESC> abandon, <R> retry");
    EXPECT_EQ(lastSearchCode(), pc::DOS_PATH_NOT_FOUND);
}

TEST_F(FileDialogs, RetryKeyRepeatsTheSearch) {
    std::string name = "Noname.M";
    typeText("nodir/x");
    press(KEY_ENTER);
    press(charKey('r'));
    EXPECT_THROW(loadFileDialog(name, "m"), OutOfKeys);
    // The error window is up again after the retry.
    EXPECT_EQ(cellText(SMALL_X, SMALL_Y, 1, 1, 24), "<ESC> abandon, <R> retry");
    // Esc abandons and returns to the name field.
    freshScreen();
    name = "Noname.M";
    typeText("nodir/x");
    press(KEY_ENTER);
    press(KEY_ESC);
    EXPECT_THROW(loadFileDialog(name, "m"), OutOfKeys);
    EXPECT_EQ(cellText(NAME_X, NAME_Y, 11, 1, 11), "NODIR/X.m  ");
}

TEST_F(FileDialogs, ClosingTheDialogRestoresTheScreen) {
    pc::setFillPattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, 6);
    pc::bar(0, 0, 639, 479);
    const std::vector<std::uint8_t> before = testing_support::screenSnapshot();
    touch("a.m");
    touch("b.m");
    std::string name = "Noname.M";
    typeText("*");
    press(KEY_ENTER);
    press(KEY_ENTER);
    ASSERT_TRUE(loadFileDialog(name, "m"));
    const std::vector<std::uint8_t> after = testing_support::screenSnapshot();
    EXPECT_TRUE(before == after);
}

// ---- Save ----

struct OverwriteCase {
    std::vector<KeyCode> answer;
    bool accepted;
};

class OverwriteQuestion : public FileDialogs, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteQuestion, YAcceptsNBringsBackTheOfferedNameOtherKeysWait) {
    touch("old.spe");
    std::string name = "Noname.SPE";
    typeText("old");
    press(KEY_ENTER);
    for (KeyCode k : GetParam().answer) press(k);
    if (GetParam().accepted) {
        EXPECT_TRUE(saveFileDialog(name, "SPE"));
        EXPECT_EQ(name, inDir("old.spe"));
        EXPECT_EQ(lastKey, 0);
    } else {
        EXPECT_THROW(saveFileDialog(name, "SPE"), OutOfKeys);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OverwriteQuestion,
    ::testing::Values(OverwriteCase{{charKey('Y')}, true}, OverwriteCase{{charKey('y')}, true},
                      OverwriteCase{{charKey('x'), KEY_ESC, KEY_ENTER, KEY_F2, charKey('y')}, true},
                      OverwriteCase{{charKey('x'), KEY_ESC, KEY_ENTER}, false},
                      OverwriteCase{{charKey('n')}, false}, OverwriteCase{{charKey('N')}, false}));

TEST_F(FileDialogs, WarningAsksBeforeOverwriting) {
    touch("old.spe");
    std::string name = "Noname.SPE";
    typeText("old");
    press(KEY_ENTER);
    press(KEY_ENTER);  // ignored by the question
    EXPECT_THROW(saveFileDialog(name, "SPE"), OutOfKeys);
    EXPECT_EQ(cellText(SMALL_X, SMALL_Y, 1, 1, 22), "Overwrite file ? (Y/N)");
}

TEST_F(FileDialogs, NoPutsTheOfferedNameBackIntoTheField) {
    touch("old.spe");
    std::string name = "Noname.SPE";
    typeText("old");
    press(KEY_ENTER);
    press(charKey('n'));
    EXPECT_THROW(saveFileDialog(name, "SPE"), OutOfKeys);
    EXPECT_EQ(cellText(NAME_X, NAME_Y, 1, 1, 9), "File name");
    EXPECT_EQ(cellText(NAME_X, NAME_Y, 11, 1, 10), "Noname.SPE");
    EXPECT_EQ(cellColours(NAME_X, NAME_Y, 12, 1).background, 2);
    freshScreen();
    name = "Noname.SPE";
    typeText("old");
    press(KEY_ENTER);
    press(charKey('n'));
    press(KEY_ESC, 2);  // Esc as the editor's first key keeps the text; the second leaves
    EXPECT_FALSE(saveFileDialog(name, "SPE"));
    EXPECT_EQ(name, "Noname.SPE");
}

TEST_F(FileDialogs, UntouchedOfferedNameIsAcceptedWithoutAQuestion) {
    touch("Noname.SPE");
    rememberSessionFile("Noname.SPE");  // this session's own file
    std::string name = "Noname.SPE";
    press(KEY_ENTER);
    EXPECT_TRUE(saveFileDialog(name, "SPE"));
    EXPECT_EQ(name, "Noname.SPE");
}

// The offered name taken untouched asks only when a file is there that this
// session neither loaded nor saved: one left by an earlier run, or one put
// in the place of the session's own file since.
struct UntouchedCase {
    const char* what;
    bool fileThere;
    const char* remembered;  // the name the session loaded or saved it under; "" for none
    bool replacedSince;      // another file put under the name after that
    bool asks;
};

class UntouchedOfferedName : public FileDialogs, public ::testing::WithParamInterface<UntouchedCase> {};

TEST_P(UntouchedOfferedName, AsksOnlyAboutAFileThisSessionDidNotLoadOrSave) {
    const UntouchedCase& c = GetParam();
    if (c.fileThere) touch("Noname.SPE");
    if (*c.remembered != '\0') {
        if (!pc::fileExists(c.remembered)) touch(c.remembered);
        rememberSessionFile(c.remembered);
    }
    if (c.replacedSince) {
        touch("other.spe");
        fs::rename(dir / "other.spe", dir / "Noname.SPE");
    }
    std::string name = "Noname.SPE";
    press(KEY_ENTER);
    if (!c.asks) {
        EXPECT_TRUE(saveFileDialog(name, "SPE")) << c.what;
        EXPECT_EQ(name, "Noname.SPE") << c.what;
        return;
    }
    EXPECT_THROW(saveFileDialog(name, "SPE"), OutOfKeys) << c.what;
    EXPECT_EQ(cellText(SMALL_X, SMALL_Y, 1, 1, 22), "Overwrite file ? (Y/N)") << c.what;
    // Y accepts the name; N puts it back into the field.
    for (const char answer : {'y', 'n'}) {
        freshScreen();
        name = "Noname.SPE";
        press(KEY_ENTER);
        press(charKey(answer));
        if (answer == 'y') {
            EXPECT_TRUE(saveFileDialog(name, "SPE")) << c.what;
            EXPECT_EQ(name, "Noname.SPE") << c.what;
        } else {
            EXPECT_THROW(saveFileDialog(name, "SPE"), OutOfKeys) << c.what;
            EXPECT_EQ(cellText(NAME_X, NAME_Y, 11, 1, 10), "Noname.SPE") << c.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UntouchedOfferedName,
    ::testing::Values(UntouchedCase{"no file: nothing to ask", false, "", false, false},
                      UntouchedCase{"a file of an earlier run", true, "", false, true},
                      UntouchedCase{"saved or loaded in this session", true, "Noname.SPE", false, false},
                      UntouchedCase{"the same file spelt otherwise", true, "NONAME.spe", false, false},
                      UntouchedCase{"another file in its place since", true, "Noname.SPE", true, true},
                      UntouchedCase{"another file of the session", true, "other.spe", false, true}));

TEST_F(FileDialogs, NewNameIsAcceptedAsTyped) {
    std::string name = "Noname.SPE";
    typeText("new");
    press(KEY_ENTER);
    EXPECT_TRUE(saveFileDialog(name, "SPE"));
    EXPECT_EQ(name, "NEW.SPE");
}

TEST_F(FileDialogs, EmptyNameIsNotAccepted) {
    std::string name = "Noname.SPE";
    press(KEY_F2);  // clears the field
    press(KEY_ENTER);
    EXPECT_THROW(saveFileDialog(name, "SPE"), OutOfKeys);
    EXPECT_EQ(cellText(NAME_X, NAME_Y, 11, 1, 10), "Noname.SPE");
    EXPECT_EQ(cellColours(NAME_X, NAME_Y, 12, 1).background, 2);
}

TEST_F(FileDialogs, WildcardNameLeftInTheListIsAcceptedUnchanged) {
    touch("a.spe");
    touch("b.spe");
    std::string name = "Noname.SPE";
    typeText("*");
    press(KEY_ENTER);
    press(KEY_ESC);  // leaves the list
    EXPECT_TRUE(saveFileDialog(name, "SPE"));
    EXPECT_EQ(name, "*.SPE");
    EXPECT_EQ(windowTop, nullptr);
}

TEST_F(FileDialogs, SaveDoesNotEndWhileTheLastSearchFailed) {
    std::string name = "Noname.SPE";
    typeText("nodir/x");
    press(KEY_ENTER);
    press(KEY_ESC);    // abandons the search
    press(KEY_ENTER);  // untouched name: still no successful search
    EXPECT_THROW(saveFileDialog(name, "SPE"), OutOfKeys);
    EXPECT_EQ(lastSearchCode(), pc::DOS_PATH_NOT_FOUND);
    freshScreen();
    name = "Noname.SPE";
    typeText("nodir/x");
    press(KEY_ENTER);
    press(KEY_ESC);     // abandons the search
    press(KEY_ESC, 2);  // leaves the editor
    EXPECT_FALSE(saveFileDialog(name, "SPE"));
}

TEST_F(FileDialogs, SaveEscReturnsNoResult) {
    std::string name = "Noname.SPE";
    typeText("abc");
    press(KEY_ESC);
    EXPECT_FALSE(saveFileDialog(name, "SPE"));
    EXPECT_EQ(name, "Noname.SPE");
    EXPECT_EQ(windowTop, nullptr);
}

// ---- Awkward names and directories ----

TEST_F(FileDialogs, NameWithSpacesIsFoundWhole) {
    touch("my file.m");
    std::string name = "Noname.M";
    typeText("my file");
    press(KEY_ENTER);
    EXPECT_TRUE(loadFileDialog(name, "m"));
    EXPECT_EQ(name, inDir("my file.m"));
}

TEST_F(FileDialogs, LongNamesAreKeptWholeThroughTheListAndTheField) {
    const std::string longName = std::string(150, 'q') + ".m";
    touch(longName);
    touch("short.m");
    std::string name = "Noname.M";
    typeText("*");
    press(KEY_ENTER);
    EXPECT_THROW(loadFileDialog(name, "m"), OutOfKeys);
    std::set<std::string> shown = {place(1, 12), place(2, 12)};
    EXPECT_EQ(shown, (std::set<std::string>{"qqqqqqqqqqqq", "short.m     "}));

    // Both names, chosen from the list, come back whole.
    std::set<std::string> chosen;
    for (int right = 0; right < 2; ++right) {
        freshScreen();
        name = "Noname.M";
        typeText("*");
        press(KEY_ENTER);
        press(KEY_RIGHT, right);
        press(KEY_ENTER);
        ASSERT_TRUE(loadFileDialog(name, "m"));
        chosen.insert(name);
    }
    EXPECT_EQ(chosen, (std::set<std::string>{inDir(longName), inDir("short.m")}));

    // The full path offered in the field and accepted untouched finds it again.
    freshScreen();
    name = inDir(longName);
    press(KEY_ENTER);
    ASSERT_TRUE(loadFileDialog(name, "m"));
    EXPECT_EQ(name, inDir(longName));
}

TEST_F(FileDialogs, DeepPathLongerThanAnyFieldIsKeptWhole) {
    fs::path deep = dir;
    for (int i = 0; i < 8; ++i) deep /= std::string(40, static_cast<char>('a' + i));
    fs::create_directories(deep);
    std::ofstream(deep / "sig.m") << "x\n";
    const std::string full = (deep / "sig.m").string();
    ASSERT_GT(full.size(), 300u);
    std::string name = full;
    press(KEY_ENTER);
    ASSERT_TRUE(loadFileDialog(name, "m"));
    EXPECT_EQ(name, full);
    rememberSessionFile(full);  // as the load command does
    std::string saved = full;
    press(KEY_ENTER);
    ASSERT_TRUE(saveFileDialog(saved, "m"));
    EXPECT_EQ(saved, full);
}

// With link -> other/sub, "link/.." is "other" for the system: the name the
// dialogs give back must name the file that was found and asked about, not
// one of the same name beside the link.
TEST_F(FileDialogs, DotDotAfterALinkNamesWhatTheSystemFinds) {
    fs::create_directories(dir / "other" / "sub");
    std::ofstream(dir / "other" / "VICTIM.SPE") << "other's\n";
    std::ofstream(dir / "other" / "mains.m") << "other's\n";
    touch("VICTIM.SPE");
    touch("mains.m");
    fs::create_symlink("other/sub", dir / "link");
    std::string name = "Noname.SPE";
    typeText("link/../victim");
    press(KEY_ENTER);
    press(charKey('y'));  // asked about other/VICTIM.SPE
    ASSERT_TRUE(saveFileDialog(name, "SPE"));
    EXPECT_TRUE(fs::equivalent(name, dir / "other" / "VICTIM.SPE")) << name;
    freshScreen();
    name = "Noname.M";
    typeText("link/../mains");
    press(KEY_ENTER);
    ASSERT_TRUE(loadFileDialog(name, "m"));
    EXPECT_TRUE(fs::equivalent(name, dir / "other" / "mains.m")) << name;
}

// An offered name longer than the 40-cell field (a path the load made
// whole) can be changed at its end: the typed characters are kept and the
// field shows the end of the name being edited.
TEST_F(FileDialogs, ALongOfferedNameCanBeExtendedAtItsEnd) {
    const std::string offered = inDir(std::string(40, 'd') + "_run.spe");
    ASSERT_GT(offered.size(), static_cast<std::size_t>(FILE_NAME_FIELD));
    const std::string typed = offered.substr(0, offered.size() - 4) + "2.x";
    const auto edit = [] {
        press(KEY_END);
        press(testing_support::namedKey("Backspace"), 4);  // ".spe"
        typeText("2.x");
    };
    // While editing, the field shows the last 39 characters and the place after them.
    std::string name = offered;
    edit();
    EXPECT_THROW(saveFileDialog(name, "SPE"), OutOfKeys);
    EXPECT_EQ(cellText(NAME_X, NAME_Y, 11, 1, FILE_NAME_FIELD), typed.substr(typed.size() - 39) + " ");
    EXPECT_EQ(cursorColumn, 11 + FILE_NAME_FIELD - 1);
    // Accepted, the name is whole (upper-cased, as every typed name).
    freshScreen();
    name = offered;
    edit();
    press(KEY_ENTER);
    ASSERT_TRUE(saveFileDialog(name, "SPE"));
    std::string expected = typed;
    for (char& ch : expected) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(name, expected);
}

TEST_F(FileDialogs, BytesAboveAsciiInNamesAreListedAndChosenExactly) {
    const std::string odd = "\xE9t\xE9\x82.m";
    touch(odd);
    touch("plain.m");
    std::set<std::string> chosen;
    for (int right = 0; right < 2; ++right) {
        freshScreen();
        std::string name = "Noname.M";
        typeText("*");
        press(KEY_ENTER);
        press(KEY_RIGHT, right);
        press(KEY_ENTER);
        ASSERT_TRUE(loadFileDialog(name, "m"));
        EXPECT_TRUE(fs::exists(name)) << name;
        chosen.insert(name);
    }
    EXPECT_EQ(chosen, (std::set<std::string>{inDir(odd), inDir("plain.m")}));
}

TEST_F(FileDialogs, ThousandsOfFilesListTheFirstInNameOrder) {
    char buf[16];
    for (int i = 0; i < 3000; ++i) {
        std::snprintf(buf, sizeof buf, "N%04d.M", i);
        touch(buf);
    }
    struct Case {
        std::vector<KeyCode> keys;
        int index;  // 0-based number in the names N0000..
    };
    const std::vector<Case> cases = {
        {times(KEY_PGDN, 10), 288},
        {times(KEY_PGDN, 10) + times(KEY_RIGHT, 40), FILE_LIST_CAPACITY - 1},
        // Down keeps the column: it stops on name 297, the first of the last row.
        {times(KEY_DOWN, 200), 296},
        {times(KEY_PGDN, 10) + times(KEY_PGUP, 20), 0},
    };
    for (const Case& c : cases) {
        freshScreen();
        std::string name = "Noname.M";
        typeText("*");
        press(KEY_ENTER);
        for (KeyCode k : c.keys) press(k);
        press(KEY_ENTER);
        ASSERT_TRUE(loadFileDialog(name, "m"));
        std::snprintf(buf, sizeof buf, "N%04d.M", c.index);
        EXPECT_EQ(name, inDir(buf));
    }
}

TEST_F(FileDialogs, NameTableIsEmptyAfterEverySearch) {
    touch("a.m");
    touch("b.m");
    std::string pattern = "*.m";
    press(KEY_ESC);
    EXPECT_FALSE(findFiles(pattern));
    for (std::size_t i = 1; i <= FILE_LIST_CAPACITY; ++i) EXPECT_TRUE(nameTable[i].empty()) << i;
    EXPECT_EQ(pattern, "*.m");
}

TEST_F(FileDialogs, DirectoryPartIsTheFullPathUpToTheName) {
    fs::create_directory(dir / "Sub");
    EXPECT_EQ(directoryPart("*.M"), dir.string() + "/");
    EXPECT_EQ(directoryPart("sub\\*.M"), dir.string() + "/Sub/");
    EXPECT_EQ(directoryPart("sub/../x.m"), dir.string() + "/");
}

}  // namespace
