#pragma once
// Every global of the text toolkit in one record: the key last read, the
// text cursor, the menu and status line in use, the window stack. The names
// the toolkit's users know (lastKey, currentCommand, windowTop, ...) are
// declared in their modules' headers and refer to the fields of `ui`, so one
// reset brings all of them back to their start values.
#include <cstdint>
#include <vector>

#include "ui/menus.h"
#include "ui/text_cells.h"
#include "ui/windows.h"

struct UiState {
    // Keyboard and text cursor (text_cells.h).
    KeyCode lastKey = 0;
    std::int16_t cursorColumn = 1;
    std::int16_t cursorRow = 1;
    bool insertMode = false;
    bool editing = true;
    bool cursorOff = true;
    std::vector<std::uint8_t> cursorSave;
    // Menus and status line (menus.h).
    CommandId currentCommand = 0;
    std::uint8_t menuIndex = 0;
    std::uint8_t menuColumn = 1;
    StatusKey* currentStatusLine = nullptr;
    // Window stack (windows.h).
    WindowRecord* windowTop = nullptr;
    int titleHeight = 0;
};

extern UiState ui;

// Closes every window still open (restoring what it covered), lifts the
// window memory limit and puts every field back to its start value. For a
// fresh start of the toolkit: the tests call it before each test. The
// message box's status line, built once and kept, is not state and stays.
void resetUi();
