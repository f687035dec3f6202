// The three settings forms, bound to the application state, driven by keys.
#include "app/settings_forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "form_keys.h"
#include "platform/graphics.h"
#include "screen_text.h"
#include "test_backend.h"
#include "ui/line_editor.h"

using namespace forms_test;
using testing_support::cellColours;
using testing_support::cellText;
using testing_support::OutOfKeys;

namespace {

// Pixel origin of a form's viewport: field cells are counted from it.
int originX(const Form& f) { return 8 * (f.left - 1); }
int originY(const Form& f) { return 12 * (f.top - 1); }

std::string fieldText(const Form& f, int column, int row, int count) {
    return cellText(originX(f), originY(f), column, row, count);
}

class SettingsForms : public ::testing::Test {
protected:
    void SetUp() override {
        freshScreen();
        resetAppState();
        formClosed = true;
    }
    // Runs the command with the queued keys; true when it ended (Esc), false
    // when it was still waiting for a key when they ran out.
    static bool runCommand(Form& form) {
        try {
            runSettingsForm(form);
            return true;
        } catch (const OutOfKeys&) {
            return false;
        }
    }
};

struct ScreenCase {
    const char* form;
    int column, row;
    const char* text;
};

class DefaultScreens : public SettingsForms, public ::testing::WithParamInterface<ScreenCase> {};

Form& formNamed(const std::string& name) {
    if (name == "Armoniche") return harmonicsForm();
    if (name == "Opzioni") return optionsForm();
    return channelsForm();
}

TEST_P(DefaultScreens, FieldsReadWithTheirDefaults) {
    const ScreenCase& c = GetParam();
    Form& form = formNamed(c.form);
    EXPECT_FALSE(runCommand(form));  // open, waiting for the first key
    EXPECT_EQ(fieldText(form, c.column, c.row, static_cast<int>(std::strlen(c.text))), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, DefaultScreens,
    ::testing::Values(ScreenCase{"Armoniche", 2, 2, "    4 N.Arm"},
                      ScreenCase{"Opzioni", 2, 2, "[ ]Confronto"},
                      ScreenCase{"Opzioni", 2, 3, "[X]Grafico"},
                      ScreenCase{"Opzioni", 2, 4, "Stampante: Epson 9 pin"},
                      ScreenCase{"Canali", 2, 2, "    1  Canale da analizzare"},
                      ScreenCase{"Canali", 2, 3, "[X] Canale 1          "},
                      ScreenCase{"Canali", 2, 4, "[ ] Canale 2"},
                      ScreenCase{"Canali", 2, 5, "[ ] Canale 3"},
                      ScreenCase{"Canali", 2, 6, "[ ] Canale 4"}));

TEST_F(SettingsForms, FirstFieldIsHighlightedAndTheFormSitsOnCyan) {
    Form& form = optionsForm();
    EXPECT_FALSE(runCommand(form));
    // Field 1 white on cyan, field 2 blue on cyan.
    EXPECT_EQ(cellColours(originX(form), originY(form), 5, 2).foreground, 15);
    EXPECT_EQ(cellColours(originX(form), originY(form), 5, 3).foreground, 1);
    EXPECT_EQ(cellColours(originX(form), originY(form), 5, 3).background, 3);
    // The bottom line is cleared (no status keys).
    EXPECT_EQ(pc::screenPixel(100, 475), 7);
    EXPECT_FALSE(formClosed);
}

TEST_F(SettingsForms, EscClosesTheFormAndRestoresTheScreen) {
    // A screen that is not plain black, so a missing restore shows.
    pc::setFillPattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, 6);
    pc::bar(0, 0, 639, 479);
    const std::vector<std::uint8_t> before = testing_support::screenSnapshot();
    press(KEY_DOWN);
    press(KEY_ESC);
    ASSERT_TRUE(runCommand(channelsForm()));
    const std::vector<std::uint8_t> after = testing_support::screenSnapshot();
    // The bottom line was cleared by the form's empty status line; the rest
    // is as it was.
    int differing = 0;
    for (int y = 0; y < 467; ++y)
        for (int x = 0; x < 640; ++x) differing += before[y * 640 + x] != after[y * 640 + x];
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(formClosed);
    EXPECT_EQ(lastKey, 0);
}

struct IntegerCase {
    const char* form;
    const char* typed;
    bool accepted;
    int expected;
};

class IntegerFields : public SettingsForms, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(IntegerFields, LimitsDecideWhetherTheEditorComesBack) {
    const IntegerCase& c = GetParam();
    Form& form = formNamed(c.form);
    std::int16_t& setting = std::string(c.form) == "Armoniche" ? app.harmonicCount : app.analysisChannel;
    const std::int16_t before = setting;
    press(KEY_ENTER);
    typeText(c.typed);
    press(KEY_ENTER);
    if (c.accepted) {
        press(KEY_ESC);
        EXPECT_TRUE(runCommand(form));
        EXPECT_EQ(setting, c.expected);
    } else {
        // Refused: the editor is back with the stored value, fresh (green).
        EXPECT_FALSE(runCommand(form));
        EXPECT_EQ(setting, before);
        EXPECT_EQ(fieldText(form, 2, 2, 5), "    " + std::to_string(before));
        EXPECT_EQ(cellColours(originX(form), originY(form), 6, 2).background, EDIT_FRESH_COLOURS >> 4);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Typed, IntegerFields,
    ::testing::Values(IntegerCase{"Armoniche", "513", false, 0}, IntegerCase{"Armoniche", "0", false, 0},
                      IntegerCase{"Armoniche", "-4", false, 0}, IntegerCase{"Armoniche", "abc", false, 0},
                      IntegerCase{"Armoniche", "512", true, 512}, IntegerCase{"Armoniche", "1", true, 1},
                      IntegerCase{"Armoniche", "65537", true, 1}, IntegerCase{"Armoniche", "  37", true, 37},
                      IntegerCase{"Canali", "5", false, 0}, IntegerCase{"Canali", "65537", true, 1},
                      IntegerCase{"Canali", "4", true, 4}));

TEST_F(SettingsForms, EscInTheHarmonicsEditorKeepsTheValue) {
    press(KEY_ENTER);
    typeText("77");
    press(KEY_ESC);  // editor
    press(KEY_ESC);  // form
    ASSERT_TRUE(runCommand(harmonicsForm()));
    EXPECT_EQ(app.harmonicCount, 4);
}

TEST_F(SettingsForms, AcceptedNumberIsShownInTheFieldAfterTheEdit) {
    press(KEY_ENTER);
    typeText("512");
    press(KEY_ENTER);
    EXPECT_FALSE(runCommand(harmonicsForm()));
    EXPECT_EQ(fieldText(harmonicsForm(), 2, 2, 11), "  512 N.Arm");
    EXPECT_EQ(cellColours(72, 24, 6, 2).foreground, 15);
    EXPECT_EQ(cellColours(72, 24, 6, 2).background, 3);
}

struct MoveCase {
    std::vector<KeyCode> keys;
    int field;
};

class ChannelsMoves : public SettingsForms, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ChannelsMoves, LeftRightWrapUpDownStop) {
    for (KeyCode k : GetParam().keys) press(k);
    EXPECT_FALSE(runCommand(channelsForm()));
    EXPECT_EQ(currentField, GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChannelsMoves,
    ::testing::Values(MoveCase{{KEY_LEFT}, 9}, MoveCase{{KEY_LEFT, KEY_RIGHT}, 1},
                      MoveCase{{KEY_RIGHT}, 2}, MoveCase{{KEY_UP}, 1},
                      MoveCase{std::vector<KeyCode>(8, KEY_DOWN), 9},
                      MoveCase{std::vector<KeyCode>(12, KEY_DOWN), 9},
                      MoveCase{std::vector<KeyCode>(9, KEY_RIGHT), 1},
                      MoveCase{std::vector<KeyCode>(10, KEY_LEFT), 9},
                      MoveCase{{KEY_DOWN, KEY_DOWN, KEY_UP}, 2},
                      MoveCase{{KEY_LEFT, KEY_UP}, 8}, MoveCase{{KEY_F2, KEY_HOME}, 1}));

TEST_F(SettingsForms, EnterOnACheckBoxTogglesWithoutAnotherKey) {
    Form& form = channelsForm();
    press(KEY_DOWN);
    press(KEY_DOWN);
    press(KEY_ENTER);
    runForm(form);  // opens, reads Down
    runForm(form);  // field 2, reads Down
    runForm(form);  // field 3, reads Enter
    EXPECT_NO_THROW(runForm(form));  // toggles and returns: no key read
    EXPECT_TRUE(app.channelEnabled[2]);
    EXPECT_EQ(currentField, 3);
    EXPECT_EQ(lastKey, 0);
    EXPECT_EQ(fieldText(form, 2, 4, 12), "[X] Canale 2");
    EXPECT_EQ(cellColours(originX(form), originY(form), 3, 4).foreground, 15);

    press(KEY_ENTER);
    runForm(form);  // reads Enter
    runForm(form);  // toggles back
    EXPECT_FALSE(app.channelEnabled[2]);
    EXPECT_EQ(fieldText(form, 2, 4, 3), "[ ]");
}

TEST_F(SettingsForms, OptionsCheckBoxesBindToTheirSettings) {
    press(KEY_ENTER);              // Confronto on
    press(KEY_DOWN);
    press(KEY_ENTER);              // Grafico off
    press(KEY_ESC);
    ASSERT_TRUE(runCommand(optionsForm()));
    EXPECT_TRUE(app.compareChannels);
    EXPECT_FALSE(app.lineGraph);
}

struct ListCase {
    std::vector<KeyCode> keys;
    int printer;
};

class PrinterList : public SettingsForms, public ::testing::WithParamInterface<ListCase> {};

TEST_P(PrinterList, ChoosesWithEnterKeepsWithEscNoWrap) {
    press(KEY_DOWN);
    press(KEY_DOWN);
    press(KEY_ENTER);
    for (KeyCode k : GetParam().keys) press(k);
    press(KEY_ESC);
    ASSERT_TRUE(runCommand(optionsForm()));
    EXPECT_EQ(app.printerModel, GetParam().printer);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PrinterList,
    ::testing::Values(ListCase{{KEY_DOWN, KEY_ENTER}, 2}, ListCase{{KEY_DOWN, KEY_DOWN, KEY_ENTER}, 2},
                      ListCase{{KEY_DOWN, KEY_ESC}, 1}, ListCase{{KEY_UP, KEY_ENTER}, 1},
                      ListCase{{KEY_DOWN, KEY_DOWN, KEY_UP, KEY_ENTER}, 1},
                      ListCase{{KEY_RIGHT, KEY_ENTER}, 1}, ListCase{{KEY_ENTER}, 1}));

TEST_F(SettingsForms, PrinterListOpensBelowTheFieldWithTheCurrentEntryLit) {
    press(KEY_DOWN);
    press(KEY_DOWN);
    press(KEY_ENTER);
    press(KEY_DOWN);
    press(KEY_DOWN);
    EXPECT_FALSE(runCommand(optionsForm()));
    // The list window over cells 52,7 to 70,10: its inside starts one pixel
    // into cell 52,7.
    const int x = 8 * 51 + 1, y = 12 * 6 + 1;
    EXPECT_EQ(cellText(x, y, 2, 1, 11), "Epson 9 pin");
    EXPECT_EQ(cellText(x, y, 2, 2, 15), "Hp DeskJet Plus");
    EXPECT_EQ(cellColours(x, y, 2, 2).foreground, 15);
    EXPECT_EQ(cellColours(x, y, 2, 1).foreground, 1);
    // Frame: left outline on the first pixel column of cell 52, shadow of the
    // window ends before column 70.
    EXPECT_EQ(pc::screenPixel(8 * 51, y + 5), 5);
    EXPECT_EQ(pc::screenPixel(8 * 69, y + 5), 3);  // form fill, not the list
}

TEST_F(SettingsForms, PrinterChoiceIsShownAfterTheList) {
    press(KEY_DOWN);
    press(KEY_DOWN);
    press(KEY_ENTER);
    press(KEY_DOWN);
    press(KEY_ENTER);
    EXPECT_FALSE(runCommand(optionsForm()));
    EXPECT_EQ(app.printerModel, 2);
    EXPECT_EQ(fieldText(optionsForm(), 2, 4, 26), "Stampante: Hp DeskJet Plus");
}

struct NoteCase {
    const char* typed;
    const char* stored;
};

class ChannelNotes : public SettingsForms, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(ChannelNotes, TextFieldKeepsAtMostNineCharactersAsTyped) {
    press(KEY_LEFT);  // field 9, the note of channel 4
    press(KEY_ENTER);
    typeText(GetParam().typed);
    press(KEY_ENTER);
    press(KEY_ESC);
    ASSERT_TRUE(runCommand(channelsForm()));
    EXPECT_EQ(app.channelNote[4], GetParam().stored);
    EXPECT_EQ(app.channelNote[1], "");
}

INSTANTIATE_TEST_SUITE_P(Typed, ChannelNotes,
                         ::testing::Values(NoteCase{"abc", "abc"}, NoteCase{"sonda x10", "sonda x10"},
                                           NoteCase{"abcdefghijkl", "abcdefghi"},
                                           NoteCase{"ab  ", "ab"}));

// A text field is drawn as its text and one space, not padded to its length,
// so after shortening a note the cells behind it keep the editor's colours.
TEST_F(SettingsForms, ShortenedNoteIsDrawnAsItsTextAndOneSpace) {
    app.channelNote[1] = "abcdefghi";
    press(KEY_RIGHT, 5);  // field 6, the note of channel 1
    press(KEY_ENTER);
    typeText("x");
    press(KEY_ENTER);
    EXPECT_FALSE(runCommand(channelsForm()));
    EXPECT_EQ(app.channelNote[1], "x");
    EXPECT_EQ(cellText(328, 24, 15, 3, 2), "x ");
    for (int col = 15; col <= 16; ++col)
        EXPECT_EQ(cellColours(328, 24, col, 3).background, 3) << "column " << col;
    for (int col = 17; col <= 23; ++col)
        EXPECT_EQ(cellColours(328, 24, col, 3).background, 1) << "column " << col;
}

}  // namespace
