#include "ui/line_editor.h"

#include <algorithm>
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
    return editLine(column, row, initial, maxLen, maxLen, upperCase, changed);
}

std::string editLine(int column, int row, std::string_view initial, int width, int capacity, bool upperCase,
                     bool& changed) {
    const int maxLen = capacity > width ? capacity : width;
    const std::string original(initial);
    std::string text(initial);
    changed = false;

    editing = true;
    const bool savedInsertMode = insertMode;
    insertMode = true;
    setHardwareCursor();

    // The view: text[first ..] is shown from the field's first cell. It
    // moves only when the text does not fit the field; a text that fits is
    // drawn exactly as a field of its capacity would draw it.
    int first = 0;
    const auto fits = [&] { return first == 0 && static_cast<int>(text.size()) <= width; };
    const auto shown = [&](std::size_t from) {
        return from < text.size() ? std::string_view(text).substr(from) : std::string_view();
    };
    const auto drawView = [&](CellAttr colours) {
        std::string cells(shown(static_cast<std::size_t>(first)).substr(0, static_cast<std::size_t>(width)));
        cells.resize(static_cast<std::size_t>(width), ' ');
        writeAt(column, row, cells, colours);
    };

    if (static_cast<int>(text.size()) <= width || capacity <= width)
        writeAt(column, row, text, EDIT_FRESH_COLOURS);
    else
        drawView(EDIT_FRESH_COLOURS);
    waitKey();
    if (lastKey == KEY_ENTER) {
        endEditing(savedInsertMode);
        return text;
    }
    if (keepsText(lastKey)) {
        if (static_cast<int>(text.size()) <= width || capacity <= width)
            writeAt(column, row, text, EDIT_COLOURS);
        else
            drawView(EDIT_COLOURS);
    } else {
        clearCells(column, row, width, EDIT_COLOURS);
        text.clear();
    }
    // Typing goes to the first cell, so the cursor is shown there from the
    // start rather than after the text the redraw left it behind.
    setCursor(column, row);

    int pos = 1;
    const bool scrolling = capacity > width;
    // Brings pos into the view, redrawing the field when the view moved.
    const auto placeCursor = [&] {
        if (scrolling) {
            const int before = first;
            // No more of the field left blank than the place after the text.
            first = std::min(first, std::max(0, static_cast<int>(text.size()) + 1 - width));
            if (pos - 1 < first) first = pos - 1;
            if (pos - 1 >= first + width) first = pos - width;
            if (first != before) drawView(EDIT_COLOURS);
        }
        setCursor(column + pos - 1 - first, row);
    };
    // Redraws the text from index `at` on after a change.
    const auto redrawFrom = [&](std::size_t at, bool blankAfter) {
        if (!scrolling || (fits() && static_cast<int>(at) < width)) {
            std::string cells(shown(at));
            if (blankAfter) cells += ' ';
            if (scrolling) cells = cells.substr(0, static_cast<std::size_t>(width) - at);
            writeAt(column + static_cast<int>(at) - first, row, cells, EDIT_COLOURS);
        } else {
            drawView(EDIT_COLOURS);
        }
    };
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
                redrawFrom(static_cast<std::size_t>(pos - 1), true);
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
            redrawFrom(at, false);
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
