#include "ui/ui_state.h"

#include <limits>

#include "ui/message_box.h"

UiState ui;

// The toolkit's names for the fields; bound at compile time, so they are
// usable before any dynamic initialisation runs.
constinit KeyCode& lastKey = ui.lastKey;
constinit std::int16_t& cursorColumn = ui.cursorColumn;
constinit std::int16_t& cursorRow = ui.cursorRow;
constinit bool& insertMode = ui.insertMode;
constinit bool& editing = ui.editing;
constinit bool& cursorOff = ui.cursorOff;
constinit std::vector<std::uint8_t>& cursorSave = ui.cursorSave;
constinit CommandId& currentCommand = ui.currentCommand;
constinit std::uint8_t& menuIndex = ui.menuIndex;
constinit std::uint8_t& menuColumn = ui.menuColumn;
constinit StatusKey*& currentStatusLine = ui.currentStatusLine;
constinit WindowRecord*& windowTop = ui.windowTop;
constinit int& titleHeight = ui.titleHeight;

void resetUi() {
    while (ui.windowTop != nullptr) popWindow();
    setWindowMemoryLimit(std::numeric_limits<std::size_t>::max());
    ui = UiState{};
}
