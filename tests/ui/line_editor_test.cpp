#include "ui/line_editor.h"

#include <string>
#include <vector>

#include "ui_fixture.h"

namespace {

using testing_support::cellColours;
using testing_support::cellText;
using testing_support::pressKeys;

const KeyCode BACKSPACE = testing_support::namedKey("Backspace");
const KeyCode DEL = testing_support::namedKey("Del");
const KeyCode TAB = testing_support::namedKey("Tab");
// The keypad's keys with NumLock on: the key table types none of them.
constexpr KeyCode KEYPAD_7 = 0x4737;
constexpr KeyCode KEYPAD_5 = 0x4C35;
constexpr KeyCode KEYPAD_MINUS = 0x4A2D;
constexpr KeyCode KEYPAD_PLUS = 0x4E2B;
constexpr KeyCode KEYPAD_0 = 0x5230;
constexpr KeyCode KEYPAD_3 = 0x5133;
constexpr KeyCode KEYPAD_POINT = 0x532E;
const KeyCode MAIN_7 = testing_support::charKey('7');
constexpr KeyCode E_ACUTE = 0x0082;  // character 0x82 of the PC set
const KeyCode BRACE = testing_support::charKey('{');  // just above lower-case z

// Keys of the main keyboard for a text, by character (the editor only looks
// at the character of a printable key).
std::vector<KeyCode> typed(std::string_view s) {
    std::vector<KeyCode> keys;
    for (char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            keys.push_back(letterKey(c));
        else
            keys.push_back(static_cast<KeyCode>(0x3900 | static_cast<unsigned char>(c)));
    }
    return keys;
}

struct EditCase {
    const char* what;
    const char* initial;
    int maxLen;
    bool upperCase;
    std::vector<KeyCode> keys;
    const char* result;
    bool changed;
    KeyCode lastKey;
};

std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<EditCase> EDIT_CASES = {
    {"Enter first keeps the text", "abc", 10, false, {KEY_ENTER}, "abc", false, KEY_ENTER},
    {"Enter first is not upper-cased or trimmed", "ab ", 10, true, {KEY_ENTER}, "ab ", false,
     KEY_ENTER},
    {"letter first types over", "abc", 10, false, typed("x") + std::vector<KeyCode>{KEY_ENTER},
     "x", true, KEY_ENTER},
    {"Right first keeps the text", "abc", 10, false, {KEY_RIGHT, letterKey('x'), KEY_ENTER},
     "axbc", true, KEY_ENTER},
    {"End first keeps the text", "abc", 10, false, {KEY_END, letterKey('x'), KEY_ENTER}, "abcx",
     true, KEY_ENTER},
    {"Home first keeps the text", "abc", 10, false, {KEY_HOME, letterKey('x'), KEY_ENTER}, "xabc",
     true, KEY_ENTER},
    {"Left first keeps the text", "abc", 10, false, {KEY_LEFT, letterKey('x'), KEY_ENTER}, "xabc",
     true, KEY_ENTER},
    {"Down first keeps the text", "abc", 10, false, {KEY_DOWN, KEY_ENTER}, "abc", false,
     KEY_ENTER},
    {"keypad 7 inserts before the text", "abc", 10, false, {KEYPAD_7, KEY_ENTER}, "7abc", true,
     KEY_ENTER},
    {"keypad 5 inserts before the text", "abc", 10, false, {KEYPAD_5, KEY_ENTER}, "5abc", true,
     KEY_ENTER},
    {"grey minus inserts before the text", "abc", 10, false, {KEYPAD_MINUS, KEY_ENTER}, "-abc",
     true, KEY_ENTER},
    {"grey plus inserts before the text", "abc", 10, false, {KEYPAD_PLUS, KEY_ENTER}, "+abc", true,
     KEY_ENTER},
    {"keypad 0 replaces the text", "abc", 10, false, {KEYPAD_0, KEY_ENTER}, "0", true, KEY_ENTER},
    {"keypad 3 replaces the text", "abc", 10, false, {KEYPAD_3, KEY_ENTER}, "3", true, KEY_ENTER},
    {"keypad point replaces the text", "abc", 10, false, {KEYPAD_POINT, KEY_ENTER}, ".", true,
     KEY_ENTER},
    {"main keyboard 7 replaces the text", "abc", 10, false, {MAIN_7, KEY_ENTER}, "7", true,
     KEY_ENTER},
    {"function key first clears", "abc", 10, false, {KEY_F2, KEY_ENTER}, "", false, KEY_ENTER},
    {"Del first clears", "abc", 10, false, {DEL, KEY_ENTER}, "", false, KEY_ENTER},
    {"Esc first keeps, second Esc cancels", "abc", 10, false, {KEY_ESC, KEY_ESC}, "abc", false,
     KEY_ESC},
    {"Esc first then typing inserts", "abc", 10, false, {KEY_ESC, letterKey('x'), KEY_ENTER},
     "xabc", true, KEY_ENTER},
    {"Esc after typing returns the initial text", "abc", 10, false,
     typed("xy") + std::vector<KeyCode>{KEY_ESC}, "abc", true, KEY_ESC},
    {"Esc returns the initial text untrimmed", "ab  ", 10, true,
     {KEY_END, letterKey('q'), KEY_ESC}, "ab  ", true, KEY_ESC},
    {"Backspace at position 1 does nothing", "abc", 10, false, {KEY_HOME, BACKSPACE, KEY_ENTER},
     "abc", false, KEY_ENTER},
    {"Backspace at the end deletes", "abc", 10, false, {KEY_END, BACKSPACE, KEY_ENTER}, "ab", true,
     KEY_ENTER},
    {"Backspace in the middle deletes", "abcd", 10, false,
     {KEY_RIGHT, KEY_RIGHT, BACKSPACE, KEY_ENTER}, "acd", true, KEY_ENTER},
    {"Backspace by character alone", "abc", 10, false, {KEY_END, 0x2308, KEY_ENTER}, "ab", true,
     KEY_ENTER},
    {"full field keeps the first five", "", 5, false,
     typed("abcdefg") + std::vector<KeyCode>{KEY_ENTER}, "abcde", true, KEY_ENTER},
    {"position stops after the field", "", 5, false,
     typed("abcdefg") + std::vector<KeyCode>{BACKSPACE, KEY_ENTER}, "abcd", true, KEY_ENTER},
    {"insert in a full field overwrites", "abc", 3, false, {KEY_HOME, letterKey('x'), KEY_ENTER},
     "xbc", true, KEY_ENTER},
    {"long initial text is kept whole", "abcdef", 3, false, {KEY_END, letterKey('x'), KEY_ENTER},
     "abcdef", true, KEY_ENTER},
    {"long initial text only overwrites", "abcdef", 3, false,
     {KEY_HOME, letterKey('x'), letterKey('y'), letterKey('z'), letterKey('w'), KEY_ENTER},
     "xyzwef", true, KEY_ENTER},
    {"trailing blanks removed, leading kept", "", 10, false,
     typed(" ab  ") + std::vector<KeyCode>{KEY_ENTER}, " ab", true, KEY_ENTER},
    {"upper-cases letters only", "", 20, true,
     typed("c:\\dir\\f_1.m") + std::vector<KeyCode>{KEY_ENTER}, "C:\\DIR\\F_1.M", true,
     KEY_ENTER},
    {"no upper-casing unless asked", "", 20, false,
     typed("c:\\a.m") + std::vector<KeyCode>{KEY_ENTER}, "c:\\a.m", true, KEY_ENTER},
    {"characters above z are ignored", "", 10, false,
     {letterKey('a'), E_ACUTE, BRACE, letterKey('b'), KEY_ENTER}, "ab", true, KEY_ENTER},
    {"Ins switches to overwrite", "abc", 10, false,
     {KEY_HOME, KEY_INS, letterKey('x'), KEY_ENTER}, "xbc", true, KEY_ENTER},
    {"Ins twice inserts again", "abc", 10, false,
     {KEY_HOME, KEY_INS, KEY_INS, letterKey('x'), KEY_ENTER}, "xabc", true, KEY_ENTER},
    {"other keys are ignored", "abc", 10, false,
     {KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_PGUP, KEY_PGDN, DEL, TAB, KEY_F10, letterKey('x'),
      KEY_ENTER},
     "axbc", true, KEY_ENTER},
    {"Right stops after the text", "ab", 10, false,
     {KEY_END, KEY_RIGHT, KEY_RIGHT, letterKey('x'), KEY_ENTER}, "abx", true, KEY_ENTER},
    {"Left stops at the first character", "ab", 10, false,
     {KEY_LEFT, KEY_LEFT, letterKey('x'), KEY_ENTER}, "xab", true, KEY_ENTER},
};

class EditLineTest : public UiTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditLineTest, KeysGiveResultChangedAndLastKey) {
    const EditCase& c = GetParam();
    for (KeyCode k : c.keys) pc::queueKey(k, false);
    insertMode = false;
    bool changed = !c.changed;
    const std::string result = editLine(5, 3, c.initial, c.maxLen, c.upperCase, changed);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(lastKey, c.lastKey);
    EXPECT_FALSE(insertMode) << "the caller's mode is put back";
    EXPECT_FALSE(editing);
    EXPECT_TRUE(cursorOff) << "the blinking cursor is never left on the screen";
    EXPECT_FALSE(pc::keyWaiting()) << "every key is read, none beyond the last";
}

INSTANTIATE_TEST_SUITE_P(Keys, EditLineTest, ::testing::ValuesIn(EDIT_CASES),
                         [](const auto& info) { return caseName(info.param.what); });

TEST_F(UiTest, EnterFirstLeavesTheFieldInFreshColours) {
    pressKeys({KEY_ENTER});
    bool changed = true;
    editLine(5, 3, "abc", 8, false, changed);
    EXPECT_EQ(cellText(0, 0, 5, 3, 3), "abc");
    const auto c = cellColours(0, 0, 6, 3);
    EXPECT_EQ(c.foreground, 15);
    EXPECT_EQ(c.background, 2);
}

TEST_F(UiTest, TypeOverClearsTheWholeFieldInEditColours) {
    pressKeys({letterKey('x'), KEY_ENTER});
    bool changed = false;
    editLine(5, 3, "abcdef", 8, false, changed);
    EXPECT_EQ(cellText(0, 0, 5, 3, 8), "x       ");
    for (int col = 5; col <= 12; ++col) EXPECT_EQ(cellColours(0, 0, col, 3).background, 1) << col;
    EXPECT_EQ(cellColours(0, 0, 5, 3).foreground, 15);
}

TEST_F(UiTest, BackspaceBlanksTheCellTheTextNoLongerCovers) {
    pressKeys({KEY_END, BACKSPACE, KEY_ENTER});
    bool changed = false;
    editLine(5, 3, "abc", 8, false, changed);
    EXPECT_EQ(cellText(0, 0, 5, 3, 3), "ab ");
    EXPECT_EQ(cellColours(0, 0, 7, 3).background, 1);
}

TEST_F(UiTest, InsertRedrawsTheRestOfTheTextShifted) {
    pressKeys({KEY_RIGHT, letterKey('x'), KEY_ENTER});
    bool changed = false;
    editLine(5, 3, "abc", 8, false, changed);
    EXPECT_EQ(cellText(0, 0, 5, 3, 4), "axbc");
}

TEST_F(UiTest, InsModeLastsForOneCallOnly) {
    insertMode = true;
    bool changed = false;
    pressKeys({KEY_HOME, KEY_INS, letterKey('x'), KEY_ENTER});
    EXPECT_EQ(editLine(1, 1, "abc", 8, false, changed), "xbc");
    EXPECT_TRUE(insertMode);
    pressKeys({KEY_HOME, letterKey('x'), KEY_ENTER});
    EXPECT_EQ(editLine(1, 1, "abc", 8, false, changed), "xabc");
}

TEST_F(UiTest, EditLineWaitsForAKeyUntilEnterOrEsc) {
    pressKeys({letterKey('a')});
    bool changed = false;
    EXPECT_THROW(editLine(1, 1, "abc", 8, false, changed), testing_support::OutOfKeys);
}

}  // namespace

namespace {

// Typing goes to the edit position, so the cursor is shown there from the
// first key on, also when the first key keeps the text.
TEST_F(UiTest, CursorStandsAtTheEditPositionAfterAKeepingFirstKey) {
    pressKeys({KEY_ESC, KEY_ESC});
    bool changed = false;
    editLine(5, 3, "abc", 8, false, changed);
    EXPECT_EQ(cursorColumn, 5);
    EXPECT_EQ(cursorRow, 3);
    pressKeys({KEY_END, KEY_ENTER});
    editLine(5, 3, "abc", 8, false, changed);
    EXPECT_EQ(cursorColumn, 8);
}

}  // namespace

namespace {

// A field narrower than the text it may hold (a path in the 40-cell name
// field): typing goes on to the capacity, and the field shows the part of
// the text around the edit position, never a cell beyond itself.
struct ScrollCase {
    const char* what;
    const char* initial;
    int capacity;
    std::vector<KeyCode> keys;
    const char* result;
    const char* field;  // the five cells of the field at the end
    int cursorAt;       // the cursor's cell within the field, from 0
};

const std::vector<ScrollCase> SCROLL_CASES = {
    {"End then typing extends a long text", "abcdefghijkl", 20, {KEY_END, letterKey('x'), KEY_ENTER},
     "abcdefghijklx", "jklx ", 4},
    {"typing goes on past the field to the capacity", "", 8,
     typed("abcdefghij") + std::vector<KeyCode>{KEY_ENTER}, "abcdefgh", "efgh ", 4},
    {"Home shows the start again", "abcdefghijkl", 20, {KEY_END, KEY_HOME, letterKey('x'), KEY_ENTER},
     "xabcdefghijkl", "xabcd", 1},
    {"Left past the view scrolls back", "abcdefghijkl", 20,
     {KEY_END, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_ENTER}, "abcdefghijkl", "ghijk",
     0},
    {"Backspace at the end of a long text", "abcdefghijkl", 20, {KEY_END, BACKSPACE, BACKSPACE, KEY_ENTER},
     "abcdefghij", "ghij ", 4},
    {"Esc after scrolling gives the initial text", "abcdefghijkl", 20, {KEY_END, letterKey('x'), KEY_ESC},
     "abcdefghijkl", "jklx ", 4},
    {"a short text is edited as in any field", "abc", 20, {KEY_END, letterKey('x'), KEY_ENTER}, "abcx",
     "abcx ", 4},
};

class ScrollingField : public UiTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollingField, TheTextGrowsToTheCapacityAndTheFieldFollows) {
    constexpr int COLUMN = 5, ROW = 3, WIDTH = 5;
    const ScrollCase& c = GetParam();
    for (KeyCode k : c.keys) pc::queueKey(k, false);
    bool changed = false;
    EXPECT_EQ(editLine(COLUMN, ROW, c.initial, WIDTH, c.capacity, false, changed), c.result);
    EXPECT_EQ(cellText(0, 0, COLUMN, ROW, WIDTH), c.field);
    EXPECT_EQ(cursorColumn, COLUMN + c.cursorAt);
    // Nothing drawn past the field.
    EXPECT_EQ(cellText(0, 0, COLUMN + WIDTH, ROW, 8), std::string(8, ' '));
    for (int col = COLUMN + WIDTH; col < COLUMN + WIDTH + 8; ++col) {
        EXPECT_NE(cellColours(0, 0, col, ROW).background, 1) << col;
        EXPECT_NE(cellColours(0, 0, col, ROW).background, 2) << col;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, ScrollingField, ::testing::ValuesIn(SCROLL_CASES),
                         [](const auto& info) { return caseName(info.param.what); });

// A long text offered is shown by its start in the fresh colours, cut at
// the field's end.
TEST_F(UiTest, ALongTextIsShownCutToItsField) {
    pressKeys({KEY_ENTER});
    bool changed = true;
    EXPECT_EQ(editLine(5, 3, "abcdefghijkl", 5, 20, false, changed), "abcdefghijkl");
    EXPECT_EQ(cellText(0, 0, 5, 3, 8), "abcde   ");
    EXPECT_EQ(cellColours(0, 0, 9, 3).background, 2);
    EXPECT_NE(cellColours(0, 0, 10, 3).background, 2);
}

}  // namespace
