#pragma once
// The one reset of the screen and of every global of the toolkit, for the
// tests of the toolkit and of everything built on it (header only: it needs
// the ui layer, which the tests above the platform link).
#include <limits>

#include "test_backend.h"
#include "ui/menus.h"
#include "ui/text_cells.h"
#include "ui/windows.h"

namespace testing_support {

// A fresh screen and the test backend, no window left open by an earlier
// test (one that ran out of keys leaves its windows on the stack), and the
// toolkit's globals at their start values.
inline void resetToolkit() {
    while (windowTop != nullptr) popWindow();
    setWindowMemoryLimit(std::numeric_limits<std::size_t>::max());
    startTestScreen();
    startGraphics();
    lastKey = 0;
    cursorColumn = 1;
    cursorRow = 1;
    insertMode = false;
    editing = false;
    cursorOff = true;
    currentCommand = 0;
    menuIndex = 0;
    menuColumn = 1;
    currentStatusLine = nullptr;
}

}  // namespace testing_support
