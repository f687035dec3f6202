#pragma once
// Keys and screen set-up shared by the forms and file dialog tests.
#include <cctype>
#include <string_view>

#include "platform/backend.h"
#include "test_backend.h"
#include "ui/text_cells.h"
#include "ui/windows.h"

namespace forms_test {

// The key code a US keyboard gives for a character (scan code high).
inline KeyCode charKey(char c) {
    static constexpr unsigned char LETTERS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    unsigned scan = 0;
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) scan = LETTERS[std::toupper(u) - 'A'];
    else if (c >= '1' && c <= '9') scan = 0x02 + static_cast<unsigned>(c - '1');
    else if (c == '0') scan = 0x0B;
    else if (c == '-' || c == '_') scan = 0x0C;
    else if (c == '+' || c == '=') scan = 0x0D;
    else if (c == '*') scan = 0x09;
    else if (c == '?' || c == '/') scan = 0x35;
    else if (c == '.') scan = 0x34;
    else if (c == ' ') scan = 0x39;
    return static_cast<KeyCode>(scan << 8 | u);
}

inline void typeText(std::string_view s) {
    for (char c : s) pc::queueKey(charKey(c), false);
}

inline void press(KeyCode k, int times = 1) {
    for (int i = 0; i < times; ++i) pc::queueKey(k, false);
}

// A fresh screen with no window left open by an earlier test (a test that
// ran out of keys leaves its windows on the stack).
inline void freshScreen() {
    testing_support::startTestScreen();
    while (windowTop) closeWindow();
    testing_support::startTestScreen();
    lastKey = 0;
    editing = false;
    insertMode = false;
}

}  // namespace forms_test
