#pragma once
// Key codes for the tests, through the platform's own key table: the code a
// US keyboard gives for a character (scan code high, character low), and
// Alt with a letter.
#include <string_view>

#include "platform/keyboard.h"

namespace testing_support {

// The key that types c (Shift as needed: '?' is Shift with the '/' key).
pc::KeyCode charKey(char c);
// Alt with a letter key: its scan code, character 0.
pc::KeyCode altKey(char letter);
// The key of a name as key scripts write it ("Backspace", "Del", "ctrl+Enter").
pc::KeyCode namedKey(std::string_view name);
// Queues the keys that type s, each with the Shift it needs.
void typeText(std::string_view s);

}  // namespace testing_support
