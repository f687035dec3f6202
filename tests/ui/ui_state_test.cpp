// The toolkit's one reset: every window left open closed (what it covered
// back on the screen), the memory limit lifted, every global at its start.
#include "ui/ui_state.h"

#include "ui/menus.h"
#include "ui/text_cells.h"
#include "ui/windows.h"
#include "ui_fixture.h"

namespace {

TEST_F(UiTest, ResetClosesTheWindowsLeftOpenAndRestartsEveryGlobal) {
    paintBackdrop();
    const auto before = screenCopy();
    openWindow(5, 5, 40, 20, "One", 7, 0);
    openPlainWindow(20, 10, 60, 30, 3, 0);
    ASSERT_NE(windowTop, nullptr);
    StatusKey key{};
    // Every name the toolkit's users know, away from its start value.
    lastKey = KEY_ESC;
    cursorColumn = 7;
    cursorRow = 9;
    insertMode = true;
    editing = false;
    cursorOff = false;
    cursorSave.assign(3, 1);
    currentCommand = 12;
    menuIndex = 3;
    menuColumn = 40;
    currentStatusLine = &key;
    setWindowMemoryLimit(0);

    resetUi();

    EXPECT_EQ(windowTop, nullptr);
    EXPECT_EQ(titleHeight, 0);
    EXPECT_EQ(countDifferences(before, screenCopy()), 0);
    const UiState start;
    EXPECT_EQ(lastKey, start.lastKey);
    EXPECT_EQ(cursorColumn, start.cursorColumn);
    EXPECT_EQ(cursorRow, start.cursorRow);
    EXPECT_EQ(insertMode, start.insertMode);
    EXPECT_EQ(editing, start.editing);
    EXPECT_EQ(cursorOff, start.cursorOff);
    EXPECT_TRUE(cursorSave.empty());
    EXPECT_EQ(currentCommand, start.currentCommand);
    EXPECT_EQ(menuIndex, start.menuIndex);
    EXPECT_EQ(menuColumn, start.menuColumn);
    EXPECT_EQ(currentStatusLine, nullptr);
    // The names are the record's fields, not copies of them.
    EXPECT_EQ(&lastKey, &ui.lastKey);
    EXPECT_EQ(&windowTop, &ui.windowTop);
    // The limit is lifted: a window opens again.
    openWindow(10, 10, 70, 12, "Again", 15, 4);
    EXPECT_NE(windowTop, nullptr);
}

}  // namespace
