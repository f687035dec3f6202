/*
 * Drives the menu bar, its pull-downs and the status line with scripted keys, then compares the
 * toolkit's global state and the pixels on screen with expected values. A test builds a linked
 * tree of entries, puts the key the main loop would have read into lastKey, queues the keys that
 * follow and calls menuKey. The outcome is read from the return value, currentCommand, lastKey,
 * menuIndex and windowTop. Keys have to be queued before the call, because the menu loop reads
 * them inside it. When they run out, OutOfKeys is thrown, and some tests use that to inspect a
 * menu that is still open.
 */
#include "ui/menus.h"

#include <string>
#include <vector>

#include "ui_fixture.h"

namespace {

using testing_support::cellColours;
using testing_support::cellText;

// The numbers differ from each other, so currentCommand alone tells which item was taken. None is
// 0, since 0 is the expected value when no command was given.
constexpr CommandId OPEN = 10, SAVE = 11, QUIT = 12;
constexpr CommandId CUT = 20, COPY = 21, PASTE = 22, CLEAR = 23;
constexpr CommandId RUN = 30;
constexpr CommandId ABOUT = 40, KEYS = 41;

// File | Edit | Run (a direct command) | Help, built from the end like the
// application's own tree.
Menu* buildBar() {
    // The last argument is the next item in the list, so the innermost call is the last line of
    // the pull-down.
    MenuItem* help = newMenuItem("~A~bout", "", 0, ABOUT, newMenuItem("~K~eys", "", 0, KEYS, nullptr));
    // An entry whose single item has an empty name opens no pull-down: Alt+R gives RUN at once,
    // with no further key read.
    MenuItem* run = newMenuItem("", "", 0, RUN, nullptr);
    // Cut and Clear share the hot letter c, so the list order decides and c gives CUT. Copy is
    // marked on its second letter and answers to o.
    MenuItem* edit = newMenuItem(
        "~C~ut", "", 0, CUT,
        newMenuItem("C~o~py", "", 0, COPY,
                    newMenuItem("~P~aste", " F7", KEY_F7, PASTE,
                                newMenuItem("~C~lear", "", 0, CLEAR, nullptr))));
    // Quit with Alt-X is the widest line of this list and sets the width of the pull-down, which
    // the layout test below relies on.
    MenuItem* file = newMenuItem(
        "~O~pen", " F3", KEY_F3, OPEN,
        newMenuItem("~S~ave", " F2", KEY_F2, SAVE, newMenuItem("~Q~uit", "Alt-X", KEY_ALT_X, QUIT, nullptr)));
    return newMenu("~F~ile", file,
                   newMenu("~E~dit", edit, newMenu("~R~un", run, newMenu("~H~elp", help, nullptr))));
}

// Rows of the table are aggregates filled by position, so a new field or a changed order must be
// carried into each row.
struct MenuCase {
    const char* what;
    KeyCode first;              // the key the main loop hands to menuKey
    std::vector<KeyCode> keys;  // the keys read afterwards
    // Applied to all the queued keys of the row. The first key bypasses the queue and has no shift
    // state.
    bool shift;
    // The expected return value of menuKey. It is false for a shortcut pressed on the main screen
    // even though a command results: F3 gives OPEN with activated false.
    bool activated;
    CommandId command;
    // What menuKey leaves behind for its caller. A hot letter that picks an item ends as 0, Enter
    // on a pull-down item ends as KEY_ESC, and a shortcut stays as it was.
    KeyCode lastKey;
    // Counted from 0 along the bar: File 0, Edit 1, Run 2, Help 3. A shortcut does not move it, so
    // F7 pressed in File gives PASTE and leaves 0.
    int menuIndex;
};

// Movement stops at both ends and does not wrap: five Rights from File reach Help at index 3, then
// one Enter opens it and the next takes About. Likewise four Downs in File stop on Quit. Left or
// Right in a pull-down first closes it and a second press moves along the bar, so Alt+F, Right,
// Right, Esc ends at index 1. An entry closed that way opens again when the bar returns to it,
// while Esc cancels this.
const std::vector<MenuCase> MENU_CASES = {
    {"no key", 0, {}, false, false, 0, 0, 0},
    {"shortcut on the main screen", KEY_F3, {}, false, false, OPEN, KEY_F3, 0},
    {"shortcut Alt-X", KEY_ALT_X, {}, false, false, QUIT, KEY_ALT_X, 0},
    {"plain x is not Alt-X", letterKey('x'), {}, false, false, 0, letterKey('x'), 0},
    {"plain hot letter on the main screen", letterKey('f'), {}, false, false, 0, letterKey('f'), 0},
    {"Alt letter of no entry", altKey('Z'), {}, false, false, 0, altKey('Z'), 0},
    {"F10 then Esc", KEY_F10, {KEY_ESC}, false, true, 0, KEY_ESC, 0},
    {"Esc twice", altKey('F'), {KEY_ESC, KEY_ESC}, false, true, 0, KEY_ESC, 0},
    {"F10 Enter Down Enter", KEY_F10, {KEY_ENTER, KEY_DOWN, KEY_ENTER}, false, true, SAVE, KEY_ESC, 0},
    {"hot letter", altKey('F'), {letterKey('s')}, false, true, SAVE, 0, 0},
    {"hot letter with shift", altKey('F'), {letterKey('S')}, true, true, SAVE, 0, 0},
    {"first of two equal hot letters", altKey('E'), {letterKey('c')}, false, true, CUT, 0, 1},
    {"hot letter after the first tilde", altKey('E'), {letterKey('o')}, false, true, COPY, 0, 1},
    {"Alt letter in a pull-down opens that entry", altKey('F'),
     {altKey('E'), KEY_DOWN, KEY_ENTER}, false, true, COPY, KEY_ESC, 1},
    {"Alt letter of the open pull-down's own item", altKey('F'),
     {altKey('S'), KEY_ESC}, false, true, 0, KEY_ESC, 0},
    {"Alt letter of no entry in a pull-down", altKey('F'), {altKey('Z'), KEY_ESC}, false, true, 0,
     KEY_ESC, 0},
    {"shortcut from another menu", altKey('F'), {KEY_F7}, false, true, PASTE, KEY_F7, 0},
    {"shortcut from another menu, opened with Enter", KEY_F10, {KEY_ENTER, KEY_F7}, false, true,
     PASTE, KEY_F7, 0},
    {"Alt letter in a pull-down opened with Enter", KEY_F10,
     {KEY_ENTER, altKey('E'), letterKey('p')}, false, true, PASTE, 0, 1},
    {"shortcut from the open menu", altKey('E'), {KEY_F7}, false, true, PASTE, KEY_F7, 1},
    {"shortcut on the bar", KEY_F10, {KEY_F2}, false, true, SAVE, KEY_F2, 0},
    {"F1 in a pull-down keeps it open", altKey('F'), {KEY_F1, KEY_DOWN, KEY_ENTER}, false, true,
     SAVE, KEY_ESC, 0},
    {"F1 on the bar keeps it active", KEY_F10, {KEY_F1, KEY_ENTER, KEY_ENTER}, false, true, OPEN,
     KEY_ESC, 0},
    {"single item entry by Alt letter", altKey('R'), {}, false, true, RUN, 0, 2},
    {"single item entry by Enter", KEY_F10, {KEY_RIGHT, KEY_RIGHT, KEY_ENTER}, false, true, RUN, 0,
     2},
    {"Up at the first item", altKey('F'), {KEY_UP, KEY_ENTER}, false, true, OPEN, KEY_ESC, 0},
    {"Down at the last item", altKey('F'), {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER},
     false, true, QUIT, KEY_ESC, 0},
    {"Left at the first entry", KEY_F10, {KEY_LEFT, KEY_ENTER, KEY_ENTER}, false, true, OPEN,
     KEY_ESC, 0},
    {"Right at the last entry", KEY_F10,
     {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_ENTER, KEY_ENTER}, false, true,
     ABOUT, KEY_ESC, 3},
    {"Down on the bar does nothing", KEY_F10, {KEY_DOWN, KEY_ESC}, false, true, 0, KEY_ESC, 0},
    {"Right closes a pull-down, the next Right moves", altKey('F'),
     {KEY_RIGHT, KEY_RIGHT, KEY_ESC}, false, true, 0, KEY_ESC, 1},
    {"a pull-down left open reopens", altKey('F'),
     {KEY_RIGHT, KEY_RIGHT, KEY_LEFT, letterKey('q')}, false, true, QUIT, 0, 0},
    {"a pull-down closed with Esc does not reopen", altKey('F'),
     {KEY_ESC, KEY_RIGHT, KEY_LEFT, KEY_ESC}, false, true, 0, KEY_ESC, 0},
    {"Right after jumping to the last entry", altKey('F'),
     {altKey('H'), KEY_ESC, KEY_RIGHT, KEY_ESC}, false, true, 0, KEY_ESC, 3},
    // Right tests the entry the round began on, the last one here, not the
    // entry jumped to.
    {"Right after an Alt jump from the last entry", KEY_F10,
     {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, altKey('F'), KEY_ESC, KEY_RIGHT, KEY_ESC}, false, true, 0, KEY_ESC, 0},
    {"Right after an Alt jump from the first entry", KEY_F10,
     {altKey('E'), KEY_ESC, KEY_RIGHT, KEY_ESC}, false, true, 0, KEY_ESC, 2},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from UiTest.
class MenuKeyTest : public UiTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuKeyTest, KeysGiveCommandAndLastKey) {
    const MenuCase& c = GetParam();
    Menu* bar = keep(buildBar());
    drawDesktop();
    drawMenuBar(bar, 1);
    for (KeyCode k : c.keys) pc::queueKey(k, c.shift);
    // Set after the drawing calls, and smaller than the screen, so that a menu which fails to put
    // the caller's viewport back is noticed.
    pc::setViewport(8, 24, 336, 204, true);
    // The first key goes into lastKey and not into the queue, because menuKey expects its caller
    // to have read it already.
    lastKey = c.first;
    EXPECT_EQ(menuKey(bar), c.activated);
    EXPECT_EQ(currentCommand, c.command);
    EXPECT_EQ(lastKey, c.lastKey);
    EXPECT_EQ(menuIndex, c.menuIndex);
    EXPECT_EQ(windowTop, nullptr) << "every pull-down is closed";
    EXPECT_TRUE(sameViewport(pc::getViewport(), 8, 24, 336, 204));
    EXPECT_FALSE(pc::keyWaiting()) << "every key is read, none beyond the last";
}

// The test name is made from the row's description. GoogleTest needs names to be unique within the
// suite, so two rows must not have the same text.
INSTANTIATE_TEST_SUITE_P(Sequences, MenuKeyTest, ::testing::ValuesIn(MENU_CASES),
                         [](const auto& info) { return caseName(info.param.what); });

// A remembered entry beyond the end of the bar (or no bar at all): nothing
// opens, and the caller's viewport is back as it was.
TEST_F(UiTest, MenuBarWithoutItsEntryRestoresTheViewport) {
    Menu* bar = keep(buildBar());
    // The cast gives both list elements one type; a bare nullptr beside a Menu* would not compile
    // here.
    for (Menu* b : {bar, static_cast<Menu*>(nullptr)}) {
        // The bar has four entries, so 200 lies far past the end. It is set again for each pass,
        // so both start from the same stale index.
        menuIndex = 200;
        pc::setViewport(8, 24, 336, 204, true);
        runMenuBar(b);
        EXPECT_TRUE(sameViewport(pc::getViewport(), 8, 24, 336, 204));
        EXPECT_EQ(currentCommand, 0);
        EXPECT_EQ(windowTop, nullptr);
    }
}

TEST_F(UiTest, PullDownRemembersItsItemAndTheBarItsEntry) {
    Menu* bar = keep(buildBar());
    // Two Downs go from Open to Quit, Esc closes the pull-down, Right moves the bar to Edit and
    // the last Esc leaves the bar.
    testing_support::pressKeys({KEY_DOWN, KEY_DOWN, KEY_ESC, KEY_RIGHT, KEY_ESC});
    lastKey = altKey('F');
    EXPECT_TRUE(menuKey(bar));
    // Items count from 0, so 2 is Quit. Leaving with Esc does not reset it.
    EXPECT_EQ(bar->selected, 2);
    EXPECT_EQ(menuIndex, 1);
    // F10 comes back on Edit; Left then Enter opens File on Quit.
    testing_support::pressKeys({KEY_LEFT, KEY_ENTER, KEY_ENTER});
    // The earlier call has changed lastKey, so it is set anew. Of the two Enters, the first opens
    // File and the second takes the remembered item.
    lastKey = KEY_F10;
    EXPECT_TRUE(menuKey(bar));
    EXPECT_EQ(currentCommand, QUIT);
}

TEST_F(UiTest, OpenPullDownShowsItemsHighlightAndHotLetters) {
    Menu* bar = keep(buildBar());
    drawDesktop();
    drawMenuBar(bar, 1);
    lastKey = altKey('F');
    // No key follows: the pull-down stays open while it waits.
    EXPECT_THROW(menuKey(bar), testing_support::OutOfKeys);
    // Longest line "~Q~uit" + "Alt-X" = 11, margin 1: inside of 11 columns
    // from x 1, y 13 (openPlainWindow 1, 2, 13, 6).
    EXPECT_TRUE(sameViewport(pc::getViewport(), 1, 13, 89, 49));
    // A line is a margin, the name at the left, the shortcut text at the right and a margin. For
    // Open that is 1 + 4 + 2 blanks + 3 + 1 = 11 columns.
    EXPECT_EQ(cellText(1, 13, 1, 1, 11), " Open   F3 ");
    EXPECT_EQ(cellText(1, 13, 1, 2, 11), " Save   F2 ");
    // The tildes count in the width but are not drawn: 4 letters and 5 shortcut characters fill
    // the 9 columns between the margins, leaving no gap.
    EXPECT_EQ(cellText(1, 13, 1, 3, 11), " QuitAlt-X ");
    // The outline lies one pixel outside the viewport on each side: 1 - 1 and 13 - 1 here, 89 + 1
    // and 49 + 1 at the opposite corner.
    EXPECT_EQ(pc::screenPixel(0, 12), 5) << "outline";
    EXPECT_EQ(pc::screenPixel(90, 12), 5) << "right outline";
    EXPECT_EQ(pc::screenPixel(90, 50), 5) << "bottom right corner";
    // A foreground of -1 is expected for the blank margin cell. Row 1 is the selected item on
    // green (2), with its hot letter in red (4); the other rows have background 7. Column 7 of row
    // 3 is inside the shortcut text, which is black like the name.
    const struct {
        int column, row, fg, bg;
    } cells[] = {{1, 1, -1, 2}, {2, 1, 4, 2}, {3, 1, 0, 2}, {2, 2, 4, 7}, {3, 2, 0, 7}, {7, 3, 0, 7}};
    for (const auto& c : cells) {
        const auto got = cellColours(1, 13, c.column, c.row);
        EXPECT_EQ(got.background, c.bg) << c.column << "," << c.row;
        EXPECT_EQ(got.foreground, c.fg) << c.column << "," << c.row;
    }
    // The bar entry is highlighted: a green space, a red F on green.
    EXPECT_EQ(cellColours(0, 0, 1, 1).background, 2);
    EXPECT_EQ(cellColours(0, 0, 2, 1).foreground, 4);
    EXPECT_EQ(cellColours(0, 0, 2, 1).background, 2);
    // File covers columns 1 to 6, four letters with a space on each side, so column 7 is the space
    // before Edit.
    EXPECT_EQ(cellColours(0, 0, 7, 1).background, 7) << "Edit is not highlighted";
}

TEST_F(UiTest, EscInAPullDownLeavesTheBarActiveOnItsEntry) {
    Menu* bar = keep(buildBar());
    drawDesktop();
    drawMenuBar(bar, 1);
    // One byte per pixel and 640 per row, so the data of row y starts at y * 640. The comparison
    // at the end uses this to skip the rows of the bar.
    const auto desktop = screenCopy();
    testing_support::pressKeys({KEY_DOWN, KEY_ESC});
    lastKey = altKey('E');
    EXPECT_THROW(menuKey(bar), testing_support::OutOfKeys);  // the bar waits for a key
    EXPECT_EQ(windowTop, nullptr);
    EXPECT_EQ(cellColours(0, 0, 8, 1).background, 2) << "Edit still highlighted";
    EXPECT_EQ(cellColours(0, 0, 8, 1).foreground, 4);
    // Esc clears the flag, so moving away and back along the bar will not open Edit again.
    EXPECT_FALSE(bar->next->reopen);
    // The one Down moved from Cut to Copy, and closing with Esc keeps that position.
    EXPECT_EQ(bar->next->selected, 1);
    // Below the bar everything is as before the pull-down opened.
    EXPECT_EQ(countDifferences(std::vector<std::uint8_t>(desktop.begin() + 13 * 640, desktop.end()),
                               std::vector<std::uint8_t>(pc::frameBuffer() + 13 * 640,
                                                         pc::frameBuffer() + 640 * 480)),
              0);
}

TEST_F(UiTest, MenuBarEntriesAtColumnFour) {
    Menu* bar = keep(buildBar());
    drawDesktop();
    drawMenuBar(bar, 4);
    // An entry is as wide as its visible letters plus two spaces: File and Edit take 6 columns
    // each, which puts Edit at 4 + 6 = 10 and Run at 16.
    EXPECT_EQ(cellText(0, 0, 4, 1, 6), " File ");
    EXPECT_EQ(cellText(0, 0, 10, 1, 6), " Edit ");
    EXPECT_EQ(cellText(0, 0, 16, 1, 5), " Run ");
    EXPECT_EQ(cellColours(0, 0, 5, 1).foreground, 4);
    // The bar is only drawn here and not active, so no entry has the green highlight.
    EXPECT_EQ(cellColours(0, 0, 5, 1).background, 7);
    EXPECT_EQ(cellColours(0, 0, 6, 1).foreground, 0);
    EXPECT_EQ(cellColours(0, 0, 11, 1).foreground, 4);
}

TEST_F(UiTest, EntryWithoutHotMarkTakesTwoMoreColumns) {
    // A marked title is as wide as its raw text, tildes included: "~F~ile" has 6 characters and
    // takes 6 columns. "Plain" has 5 characters but needs 7 columns for its two spaces.
    Menu* bar = keep(newMenu("Plain", newMenuItem("", "", 0, 1, nullptr),
                             newMenu("~N~ext", newMenuItem("", "", 0, 2, nullptr), nullptr)));
    drawMenuBar(bar, 1);
    EXPECT_EQ(cellText(0, 0, 1, 1, 13), " Plain  Next ");
    lastKey = altKey('N');
    EXPECT_TRUE(menuKey(bar));
    EXPECT_EQ(currentCommand, 2);
    // The first entry starts at column 1 and takes 7 columns, so the second begins at 8.
    EXPECT_EQ(menuColumn, 8);
}

TEST_F(UiTest, StatusLineColumnsAndColours) {
    StatusKey* keys =
        keep(newStatusKey("~F3~ Load", KEY_F3, 4, newStatusKey("~F4~ Elabora", KEY_F4, 7, nullptr)));
    // The backdrop gives the strip old contents, so the colour checks below can tell that it was
    // really cleared.
    paintBackdrop();
    pc::setViewport(8, 24, 336, 204, true);
    drawStatusLine(keys);
    EXPECT_TRUE(sameViewport(pc::getViewport(), 8, 24, 336, 204));
    EXPECT_EQ(cellText(0, 468, 1, 1, 23), " F3 Load  F4 Elabora   ");
    // The key names inside the tildes are red (4), the descriptions black (0). In the text above,
    // F3 is at columns 2 and 3 and Load starts at 5.
    const struct {
        int column, fg;
    } cells[] = {{2, 4}, {3, 4}, {5, 0}, {11, 4}, {12, 4}, {14, 0}};
    for (const auto& c : cells) {
        EXPECT_EQ(cellColours(0, 468, c.column, 1).foreground, c.fg) << c.column;
        EXPECT_EQ(cellColours(0, 468, c.column, 1).background, 7) << c.column;
    }
    // The strip is cleared across all 80 columns, from y 467 to the bottom.
    for (int x = 0; x < 640; x += 7) {
        // Steps of 7 pixels put at least one sample in each 8-pixel cell.
        EXPECT_EQ(pc::screenPixel(x, 468), 7) << x;
        EXPECT_EQ(pc::screenPixel(x, 479), 7) << x;
    }
}

TEST_F(UiTest, FindStatusCommandAndFindShortcutIgnoreAConsumedKey) {
    // The first key has code 0, and both menu items below have shortcut 0. A plain comparison with
    // a consumed lastKey of 0 would match them and give 9 or 5 instead of 0.
    StatusKey* keys = keep(newStatusKey("~X~", 0, 9, newStatusKey("~F4~", KEY_F4, 7, nullptr)));
    Menu* bar = keep(
        newMenu("~A~", newMenuItem("~B~", "", 0, 5, newMenuItem("~C~", "", 0, 6, nullptr)), nullptr));
    lastKey = 0;
    EXPECT_EQ(findStatusCommand(keys), 0);
    EXPECT_EQ(findShortcut(bar), 0);
    // The matching entry comes second, so the search has to walk past the one with code 0.
    lastKey = KEY_F4;
    EXPECT_EQ(findStatusCommand(keys), 7);
}

// The first three parts are the label cut at its tildes; scan is the expected keyboard scan code
// of the hot letter, or 0 where there is none.
struct SplitCase {
    const char* label;
    const char* before;
    const char* hot;
    const char* after;
    std::uint8_t scan;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SplitsAtTheTildes) {
    const SplitCase& c = GetParam();
    const HotLabel h = splitHotLabel(c.label);
    EXPECT_EQ(h.before, c.before);
    EXPECT_EQ(h.hot, c.hot);
    EXPECT_EQ(h.after, c.after);
    EXPECT_EQ(hotScanCode(c.label), c.scan);
}

// Without a closing tilde only one character is hot, so "ab~cd" gives "c" and an empty rest. A
// longer hot part uses its first character, so F10 has the same code as F. Without tildes the
// first character of the label counts, but nothing is marked. A digit, an empty label and a tilde
// at the very end give 0.
INSTANTIATE_TEST_SUITE_P(
    Labels, SplitTest,
    ::testing::Values(SplitCase{"~F~ile", "", "F", "ile", 0x21},
                      SplitCase{"L~o~ad analisi", "L", "o", "ad analisi", 0x18},
                      SplitCase{"~F10~ Menu", "", "F10", " Menu", 0x21},
                      SplitCase{"ab~cd", "ab", "c", "", 0x2E},  // fifth character not shown
                      SplitCase{"plain", "plain", "", "", 0x19},
                      SplitCase{"~1~ digit", "", "1", " digit", 0},
                      SplitCase{"", "", "", "", 0},
                      SplitCase{"zed~", "zed", "", "", 0}));

TEST_F(UiTest, ConstructorsCutTexts) {
    // The texts are longer than what is kept: 18 characters are cut to 15 for names, titles and
    // labels, and 9 to 7 for the shortcut text.
    MenuItem* item = newMenuItem("0123456789abcdefgh", "123456789", KEY_F2, 3, nullptr);
    Menu* menu = keep(newMenu("0123456789abcdefgh", item, nullptr));
    EXPECT_EQ(item->name, "0123456789abcde");
    EXPECT_EQ(item->shortcutText, "1234567");
    EXPECT_EQ(menu->title, "0123456789abcde");
    EXPECT_EQ(menu->selected, 0);
    EXPECT_FALSE(menu->reopen);
    StatusKey* key = keep(newStatusKey("0123456789abcdefgh", KEY_F2, 3, nullptr));
    EXPECT_EQ(key->label, "0123456789abcde");
}

TEST_F(UiTest, DesktopStripsAndPattern) {
    drawDesktop();
    EXPECT_TRUE(sameViewport(pc::getViewport(), 0, 0, 639, 479));
    for (int x : {0, 100, 639}) {
        // Both strips are probed on their first and last rows, 0 and 11 at the top, 468 and 479 at
        // the bottom. The pattern lies between them.
        EXPECT_EQ(pc::screenPixel(x, 0), 7);
        EXPECT_EQ(pc::screenPixel(x, 11), 7);
        EXPECT_EQ(pc::screenPixel(x, 479), 7);
        EXPECT_EQ(pc::screenPixel(x, 468), 7);
    }
    // Checkerboard aligned to the screen: row 0xAA on even rows.
    for (int y = 12; y <= 467; y += 37)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(pc::screenPixel(x, y), ((x + y) % 2 == 0) ? 7 : 0) << x << "," << y;
}

}  // namespace
