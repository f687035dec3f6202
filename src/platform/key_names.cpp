#include "platform/key_names.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace pc {

namespace {

// Characters of the US keyboard by scan code: without Shift, with Shift.
struct UsKey {
    std::uint8_t scanCode;
    char normal;
    char shifted;
};

constexpr std::array<UsKey, 48> US_KEYS = {{
    {0x02, '1', '!'},  {0x03, '2', '@'},  {0x04, '3', '#'},  {0x05, '4', '$'},  {0x06, '5', '%'},
    {0x07, '6', '^'},  {0x08, '7', '&'},  {0x09, '8', '*'},  {0x0A, '9', '('},  {0x0B, '0', ')'},
    {0x0C, '-', '_'},  {0x0D, '=', '+'},  {0x10, 'q', 'Q'},  {0x11, 'w', 'W'},  {0x12, 'e', 'E'},
    {0x13, 'r', 'R'},  {0x14, 't', 'T'},  {0x15, 'y', 'Y'},  {0x16, 'u', 'U'},  {0x17, 'i', 'I'},
    {0x18, 'o', 'O'},  {0x19, 'p', 'P'},  {0x1A, '[', '{'},  {0x1B, ']', '}'},  {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'},  {0x20, 'd', 'D'},  {0x21, 'f', 'F'},  {0x22, 'g', 'G'},  {0x23, 'h', 'H'},
    {0x24, 'j', 'J'},  {0x25, 'k', 'K'},  {0x26, 'l', 'L'},  {0x27, ';', ':'},  {0x28, '\'', '"'},
    {0x29, '`', '~'},  {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'},  {0x2D, 'x', 'X'},  {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},  {0x31, 'n', 'N'},  {0x32, 'm', 'M'},  {0x33, ',', '<'},
    {0x34, '.', '>'},  {0x35, '/', '?'},  {0x39, ' ', ' '},
}};

const UsKey* findUsKey(std::uint8_t scanCode) {
    for (const UsKey& k : US_KEYS)
        if (k.scanCode == scanCode) return &k;
    return nullptr;
}

constexpr KeyCode code(std::uint8_t scanCode, std::uint8_t ch) {
    return static_cast<KeyCode>((scanCode << 8) | ch);
}

// Ctrl with a character key: the control characters the BIOS gives.
std::optional<KeyCode> ctrlCharKey(const UsKey& k) {
    if (k.normal >= 'a' && k.normal <= 'z') return code(k.scanCode, static_cast<std::uint8_t>(k.normal - 'a' + 1));
    switch (k.normal) {
        case '2': return code(k.scanCode, 0x00);
        case '6': return code(k.scanCode, 0x1E);
        case '-': return code(k.scanCode, 0x1F);
        case '[': return code(k.scanCode, 0x1B);
        case ']': return code(k.scanCode, 0x1D);
        case '\\': return code(k.scanCode, 0x1C);
        case ' ': return code(k.scanCode, 0x20);
        default: return std::nullopt;
    }
}

// Alt with a character key: character 0; the digit row moves to 0x78..0x83.
KeyCode altCharKey(const UsKey& k) {
    if (k.scanCode >= 0x02 && k.scanCode <= 0x0D) return code(static_cast<std::uint8_t>(k.scanCode + 0x76), 0);
    if (k.normal == ' ') return code(k.scanCode, 0x20);
    return code(k.scanCode, 0);
}

// Grey cursor keys: plain (and Shift), Ctrl, Alt.
struct CursorKey {
    std::uint8_t scanCode;
    std::uint8_t ctrl;
    std::uint8_t alt;
};
constexpr std::array<CursorKey, 10> CURSOR_KEYS = {{
    {scan::HOME, 0x77, 0x97}, {scan::UP, 0x8D, 0x98},   {scan::PGUP, 0x84, 0x99}, {scan::LEFT, 0x73, 0x9B},
    {scan::RIGHT, 0x74, 0x9D}, {scan::END, 0x75, 0x9F}, {scan::DOWN, 0x91, 0xA0}, {scan::PGDN, 0x76, 0xA1},
    {scan::INS, 0x92, 0xA2},  {scan::DEL, 0x93, 0xA3},
}};

struct NamedKey {
    std::string_view name;
    std::uint8_t scanCode;
};
constexpr std::array<NamedKey, 25> NAMED_KEYS = {{
    {"F1", 0x3B},       {"F2", 0x3C},     {"F3", 0x3D},     {"F4", 0x3E},      {"F5", 0x3F},
    {"F6", 0x40},       {"F7", 0x41},     {"F8", 0x42},     {"F9", 0x43},      {"F10", 0x44},
    {"Enter", 0x1C},    {"Esc", 0x01},    {"Up", 0x48},     {"Down", 0x50},    {"Left", 0x4B},
    {"Right", 0x4D},    {"PgUp", 0x49},   {"PgDn", 0x51},   {"Home", 0x47},    {"End", 0x4F},
    {"Ins", 0x52},      {"Del", 0x53},    {"Tab", 0x0F},    {"Backspace", 0x0E}, {"Space", 0x39},
}};

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Unicode of the code page 437 characters 0x80..0xFF.
constexpr std::array<char16_t, 128> CP437_HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

std::optional<KeyCode> biosKeyCode(std::uint8_t scanCode, Modifiers mods) {
    if (const UsKey* k = findUsKey(scanCode)) {
        if (mods.alt) return altCharKey(*k);
        if (mods.ctrl) return ctrlCharKey(*k);
        return code(scanCode, static_cast<std::uint8_t>(mods.shift ? k->shifted : k->normal));
    }
    if (scanCode >= scan::F1 && scanCode <= scan::F10) {
        if (mods.alt) return code(static_cast<std::uint8_t>(scanCode + 0x2D), 0);
        if (mods.ctrl) return code(static_cast<std::uint8_t>(scanCode + 0x23), 0);
        if (mods.shift) return code(static_cast<std::uint8_t>(scanCode + 0x19), 0);
        return code(scanCode, 0);
    }
    for (const CursorKey& c : CURSOR_KEYS) {
        if (c.scanCode != scanCode) continue;
        if (mods.alt) return code(c.alt, 0);
        if (mods.ctrl) return code(c.ctrl, 0);
        return code(scanCode, 0);
    }
    switch (scanCode) {
        case scan::ESC: return mods.alt ? code(scan::ESC, 0) : code(scan::ESC, 0x1B);
        case scan::BACKSPACE:
            if (mods.alt) return code(scanCode, 0);
            return code(scanCode, mods.ctrl ? 0x7F : 0x08);
        case scan::TAB:
            if (mods.alt) return code(0xA5, 0);
            if (mods.ctrl) return code(0x94, 0);
            return code(scanCode, mods.shift ? 0x00 : 0x09);
        case scan::ENTER:
            if (mods.alt) return code(scanCode, 0);
            return code(scanCode, mods.ctrl ? 0x0A : 0x0D);
        default: return std::nullopt;
    }
}

std::optional<KeyCode> keypadKeyCode(std::uint8_t scanCode, bool digits) {
    switch (scanCode) {
        case scan::KEYPAD_MINUS: return code(scanCode, '-');
        case scan::KEYPAD_PLUS: return code(scanCode, '+');
        case scan::KEYPAD_STAR: return code(scanCode, '*');
        default: break;
    }
    constexpr std::array<std::pair<std::uint8_t, char>, 11> PAD = {{
        {0x47, '7'}, {0x48, '8'}, {0x49, '9'}, {0x4B, '4'}, {0x4C, '5'}, {0x4D, '6'},
        {0x4F, '1'}, {0x50, '2'}, {0x51, '3'}, {0x52, '0'}, {0x53, '.'},
    }};
    for (const auto& [sc, ch] : PAD)
        if (sc == scanCode) return code(sc, digits ? static_cast<std::uint8_t>(ch) : 0);
    return std::nullopt;
}

std::optional<CharKey> usKeyForChar(char c) {
    for (const UsKey& k : US_KEYS) {
        if (k.normal == c) return CharKey{k.scanCode, false};
        if (k.shifted == c) return CharKey{k.scanCode, true};
    }
    return std::nullopt;
}

char usChar(std::uint8_t scanCode, bool shift) {
    const UsKey* k = findUsKey(scanCode);
    if (!k) return 0;
    return shift ? k->shifted : k->normal;
}

KeyNameResult keyFromName(std::string_view name) {
    const std::string whole(name);
    Modifiers mods;
    // Modifiers come first, each followed by '+'; what is left is the key
    // (which may itself be '+').
    for (;;) {
        const std::size_t plus = name.find('+');
        if (plus == std::string_view::npos || plus == 0 || plus + 1 == name.size()) break;
        const std::string_view mod = name.substr(0, plus);
        if (equalsNoCase(mod, "shift")) {
            mods.shift = true;
        } else if (equalsNoCase(mod, "alt")) {
            mods.alt = true;
        } else if (equalsNoCase(mod, "ctrl")) {
            mods.ctrl = true;
        } else {
            return {std::nullopt, "unknown modifier '" + std::string(mod) + "' in '" + whole + "'"};
        }
        name.remove_prefix(plus + 1);
    }
    if (name.empty()) return {std::nullopt, "missing key name"};

    std::optional<std::uint8_t> scanCode;
    bool shift = mods.shift;
    if (name.size() == 1) {
        const char c = name[0];
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return {std::nullopt, "unknown key '" + whole + "'"};
        const auto key = usKeyForChar(c);
        if (!key) return {std::nullopt, "unknown key '" + whole + "'"};
        scanCode = key->scanCode;
        shift = shift || key->shift;
    } else {
        for (const NamedKey& k : NAMED_KEYS)
            if (equalsNoCase(k.name, name)) scanCode = k.scanCode;
        if (!scanCode) {
            // One non-ASCII character, entered by its code page 437 code.
            std::size_t pos = 0;
            char32_t ch = 0;
            if (decodeUtf8(name, pos, ch) && pos == name.size() && ch >= 0x80) {
                if (mods.shift || mods.alt || mods.ctrl)
                    return {std::nullopt, "no PC key code for '" + whole + "'"};
                if (const auto stroke = keyForText(ch)) return {stroke, ""};
                return {std::nullopt, "'" + whole + "' is not in code page 437"};
            }
            return {std::nullopt, "unknown key '" + whole + "'"};
        }
    }
    const auto bios = biosKeyCode(*scanCode, Modifiers{shift, mods.ctrl, mods.alt});
    if (!bios) return {std::nullopt, "no PC key code for '" + whole + "'"};
    return {KeyStroke{*bios, shift}, ""};
}

std::optional<KeyStroke> keyForText(char32_t ch) {
    if (ch == U'\t') return KeyStroke{code(scan::TAB, 0x09), false};
    if (ch < 0x80) {
        if (ch < 0x20 || ch > 0x7E) return std::nullopt;
        const auto key = usKeyForChar(static_cast<char>(ch));
        if (!key) return std::nullopt;
        return KeyStroke{code(key->scanCode, static_cast<std::uint8_t>(ch)), key->shift};
    }
    const auto cp = unicodeToCp437(ch);
    if (!cp) return std::nullopt;
    return KeyStroke{code(0, *cp), false};
}

std::optional<std::uint8_t> unicodeToCp437(char32_t ch) {
    if (ch >= 0x20 && ch <= 0x7E) return static_cast<std::uint8_t>(ch);
    if (ch == 0x00A7) return 0x15;  // section sign, a glyph of the control range
    if (ch == 0x00B6) return 0x14;  // pilcrow
    for (std::size_t i = 0; i < CP437_HIGH.size(); ++i)
        if (CP437_HIGH[i] == ch) return static_cast<std::uint8_t>(0x80 + i);
    return std::nullopt;
}

bool decodeUtf8(std::string_view text, std::size_t& pos, char32_t& out) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        out = b0;
        ++pos;
        return true;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++pos;
        return false;
    }
    if (pos + static_cast<std::size_t>(extra) >= text.size()) {
        ++pos;
        return false;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char b = byte(pos + static_cast<std::size_t>(i));
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    const char32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (cp < minimum || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++pos;
        return false;
    }
    out = cp;
    pos += static_cast<std::size_t>(extra) + 1;
    return true;
}

}  // namespace pc
