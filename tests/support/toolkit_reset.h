#pragma once
// The one reset of the screen and of every global of the toolkit, for the
// tests of the toolkit and of everything built on it (header only: it needs
// the ui layer, which the tests above the platform link).
#include "test_backend.h"
#include "ui/text_cells.h"
#include "ui/ui_state.h"

namespace testing_support {

// No window left open by an earlier test (one that ran out of keys leaves its
// windows on the stack), the toolkit's globals at their start values, then a
// fresh screen and the test backend.
inline void resetToolkit() {
    resetUi();
    startTestScreen();
    startGraphics();
}

}  // namespace testing_support
