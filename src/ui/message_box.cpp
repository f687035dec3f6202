#include "ui/message_box.h"

#include "ui/windows.h"

StatusKey* messageStatusLine = nullptr;

namespace {

// The widest message whose window still starts at screen column 1 and ends
// by column 80 in both boxes.
constexpr std::size_t MAX_MESSAGE_LENGTH = 77;

constexpr int COM_ERROR_FILL = 15;
constexpr int COM_ERROR_TITLE = 4;
constexpr CellAttr COM_ERROR_TEXT = 0xF4;

void buildMessageStatusLine() {
    if (messageStatusLine != nullptr) return;
    StatusKey* retry = newStatusKey("~\x11\xC4\xD9~ Retry", KEY_ENTER, MSG_RETRY, nullptr);
    StatusKey* exitKey = newStatusKey("~Esc~ Exit", KEY_ESC, MSG_EXIT, retry);
    messageStatusLine = newStatusKey("~F1~ Help", KEY_F1, MSG_HELP, exitKey);
}

}  // namespace

void startToolkit() {
    menuIndex = 0;
    menuColumn = 1;
    buildMessageStatusLine();
}

void messageBox(std::string_view message) {
    // Without its status line the box could never be answered.
    buildMessageStatusLine();
    message = message.substr(0, MAX_MESSAGE_LENGTH);
    const int half = static_cast<int>(message.size()) / 2;

    StatusKey* previous = currentStatusLine;
    currentStatusLine = messageStatusLine;
    openWindow(39 - half, 18, half + 41, 20, "Error", backgroundOf(MESSAGE_WINDOW_COLOURS),
               foregroundOf(MESSAGE_WINDOW_COLOURS));
    writeAt(1, 1, message, MESSAGE_TEXT_COLOURS);
    do {
        drawStatusLine(currentStatusLine);
        waitKey();
        currentCommand = static_cast<CommandId>(findStatusCommand(currentStatusLine));
    } while (currentCommand != MSG_RETRY && currentCommand != MSG_EXIT);
    closeWindow();
    currentStatusLine = previous;
    drawStatusLine(currentStatusLine);
}

void comErrorBox(std::string_view message) {
    message = message.substr(0, MAX_MESSAGE_LENGTH);
    const int half = static_cast<int>(message.size()) / 2;
    openWindow(39 - half, 10, half + 42, 13, "Com Error", COM_ERROR_FILL, COM_ERROR_TITLE);
    writeAt(2, 2, message, COM_ERROR_TEXT);
    waitKey();
    closeWindow();
}
