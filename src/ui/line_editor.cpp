#include "ui/line_editor.h"

#include <string>

namespace {

constexpr int BACKSPACE_CHAR = 0x08;
constexpr int FIRST_PRINTABLE = 0x20;
constexpr int LAST_PRINTABLE = 0x7A;  // lower-case z

int keyChar(KeyCode k) { return k & 0xFF; }

// The keypad's cursor block (Home to Down, and the digits and grey keys that
// share its scan codes) keeps the text as the first key; every other first
// key except Esc starts the field afresh.
bool keepsText(KeyCode k) { return k == KEY_ESC || (k >= KEY_HOME && k <= KEY_DOWN); }

void endEditing(bool savedInsertMode) {
    insertMode = savedInsertMode;
    editing = false;
    setHardwareCursor();
}

}  // namespace

std::string editLine(int column, int row, std::string_view initial, int maxLen, bool upperCase,
                     bool& changed) {
    const std::string original(initial);
    std::string text(initial);
    changed = false;

    editing = true;
    const bool savedInsertMode = insertMode;
    insertMode = true;
    setHardwareCursor();

    writeAt(column, row, text, EDIT_FRESH_COLOURS);
    waitKey();
    if (lastKey == KEY_ENTER) {
        endEditing(savedInsertMode);
        return text;
    }
    if (keepsText(lastKey)) {
        writeAt(column, row, text, EDIT_COLOURS);
    } else {
        clearCells(column, row, maxLen, EDIT_COLOURS);
        text.clear();
    }
    // Typing goes to the first cell, so the cursor is shown there from the
    // start rather than after the text the redraw left it behind.
    setCursor(column, row);

    int pos = 1;
    const auto placeCursor = [&] { setCursor(column + pos - 1, row); };
    do {
        const int length = static_cast<int>(text.size());
        const int ch = keyChar(lastKey);
        if (lastKey == KEY_RIGHT) {
            if (pos <= length) ++pos;
            placeCursor();
        } else if (lastKey == KEY_LEFT) {
            if (pos > 1) --pos;
            placeCursor();
        } else if (lastKey == KEY_HOME) {
            pos = 1;
            placeCursor();
        } else if (lastKey == KEY_END) {
            pos = length + 1;
            placeCursor();
        } else if (lastKey == KEY_INS) {
            insertMode = !insertMode;
            setHardwareCursor();
        } else if (ch == BACKSPACE_CHAR) {
            if (pos > 1) {
                --pos;
                text.erase(static_cast<std::size_t>(pos - 1), 1);
                writeAt(column + pos - 1, row, text.substr(static_cast<std::size_t>(pos - 1)) + " ",
                        EDIT_COLOURS);
                placeCursor();
                changed = true;
            }
        } else if (ch >= FIRST_PRINTABLE && ch <= LAST_PRINTABLE) {
            changed = true;
            const char c = static_cast<char>(ch);
            const auto at = static_cast<std::size_t>(pos - 1);
            if (insertMode && pos <= length && length < maxLen)
                text.insert(at, 1, c);
            else if (pos <= length)
                text[at] = c;
            else if (length < maxLen)
                text.push_back(c);
            // A full field drops characters typed past its end.
            writeAt(column + pos - 1, row, at < text.size() ? std::string_view(text).substr(at) : "",
                    EDIT_COLOURS);
            if (pos <= maxLen) ++pos;
            placeCursor();
        }
        waitKeyBlinking();
    } while (lastKey != KEY_ESC && lastKey != KEY_ENTER);

    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (upperCase)
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    endEditing(savedInsertMode);
    return lastKey == KEY_ESC ? original : text;
}
