#pragma once
// Key codes of a PC keyboard BIOS on a US keyboard, the key names of the
// headless key scripts, and code page 437 characters. Shared by the script
// runner and the window backend so both give the same code for the same key.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace pc {

// A key as it reaches the key queue: its code and whether Shift was held.
struct KeyStroke {
    KeyCode code = 0;
    bool shift = false;
    bool operator==(const KeyStroke&) const = default;
};

// PC scan codes (set 1, the key's position) of the keys that are not
// characters.
namespace scan {
constexpr std::uint8_t ESC = 0x01;
constexpr std::uint8_t BACKSPACE = 0x0E;
constexpr std::uint8_t TAB = 0x0F;
constexpr std::uint8_t ENTER = 0x1C;
constexpr std::uint8_t KEYPAD_STAR = 0x37;
constexpr std::uint8_t SPACE = 0x39;
constexpr std::uint8_t F1 = 0x3B;   // F1..F10 are 0x3B..0x44
constexpr std::uint8_t F10 = 0x44;
constexpr std::uint8_t HOME = 0x47;
constexpr std::uint8_t UP = 0x48;
constexpr std::uint8_t PGUP = 0x49;
constexpr std::uint8_t KEYPAD_MINUS = 0x4A;
constexpr std::uint8_t LEFT = 0x4B;
constexpr std::uint8_t KEYPAD_5 = 0x4C;
constexpr std::uint8_t RIGHT = 0x4D;
constexpr std::uint8_t KEYPAD_PLUS = 0x4E;
constexpr std::uint8_t END = 0x4F;
constexpr std::uint8_t DOWN = 0x50;
constexpr std::uint8_t PGDN = 0x51;
constexpr std::uint8_t INS = 0x52;
constexpr std::uint8_t DEL = 0x53;
constexpr std::uint8_t SLASH = 0x35;  // also the keypad's '/'
}  // namespace scan

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The code the BIOS's standard read returns for the key at this scan code
// with these modifiers held (Alt before Ctrl before Shift), US layout.
// Nothing for a combination the BIOS swallows (Ctrl+1, say) or an unknown
// scan code. Keypad keys are not covered here: see keypadKeyCode.
std::optional<KeyCode> biosKeyCode(std::uint8_t scanCode, Modifiers mods);

// A keypad key (scan codes 0x47..0x53, 0x37): with digits (Num Lock on, or
// Shift with Num Lock off) its digit or '.', otherwise the cursor key's code.
// The grey '-', '+' and '*' always give their character.
std::optional<KeyCode> keypadKeyCode(std::uint8_t scanCode, bool digits);

// The key of a US keyboard that types this ASCII character: its scan code
// and whether Shift is needed. Nothing for characters no key types.
struct CharKey {
    std::uint8_t scanCode = 0;
    bool shift = false;
};
std::optional<CharKey> usKeyForChar(char c);

// The character of a US key (scan code) without and with Shift; 0 if the key
// types none.
char usChar(std::uint8_t scanCode, bool shift);

// The stroke a script's key name stands for: "F3", "alt+x", "shift+Down",
// "A", "+". Names of keys are case-blind, a single character is taken as is.
struct KeyNameResult {
    std::optional<KeyStroke> stroke;
    std::string error;  // why not, when stroke is empty
};
KeyNameResult keyFromName(std::string_view name);

// The stroke that types one character of a `text` line; a non-ASCII
// character becomes its code page 437 code with scan code 0, as Alt plus
// keypad digits would enter it.
std::optional<KeyStroke> keyForText(char32_t ch);

// Code page 437 code of a Unicode character, if it has one (the printable
// ASCII range maps to itself).
std::optional<std::uint8_t> unicodeToCp437(char32_t ch);

// Decodes one UTF-8 character at pos and moves pos past it; false (and pos
// moved by one byte) for a malformed sequence.
bool decodeUtf8(std::string_view text, std::size_t& pos, char32_t& out);

}  // namespace pc
