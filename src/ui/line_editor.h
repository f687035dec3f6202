#pragma once
// One-line field editor used by the title, the forms and the file dialogs.
#include <string>
#include <string_view>

#include "ui/text_cells.h"

constexpr CellAttr EDIT_FRESH_COLOURS = 0x2F;

// Modal: returns on Enter (the edited text, trailing blanks removed,
// upper-cased when asked) or Esc (the initial text); lastKey holds the key.
std::string editLine(int column, int row, std::string_view initial, int maxLen, bool upperCase,
                     bool& changed);

// The same in a field of `width` cells for a text that may grow to
// `capacity` characters (a path longer than its field): the field then
// shows the part of the text around the edit position, scrolling as it
// moves. With capacity <= width it is the call above.
std::string editLine(int column, int row, std::string_view initial, int width, int capacity, bool upperCase,
                     bool& changed);
