#include "platform/sdl/sdl_keys.h"

namespace pc::sdl {

namespace {

constexpr std::uint8_t SCAN_ISO_EXTRA = 0x56;  // the key left of Z on ISO keyboards
constexpr std::uint8_t SCAN_F12 = 0x58;

bool isCharacterKey(std::uint8_t scanCode) {
    return scanCode == SCAN_ISO_EXTRA || usChar(scanCode, false) != 0;
}

// Keypad positions: the PC scan code they share with the grey keys, or
// their own for the operators.
std::uint8_t keypadScanCode(SDL_Scancode sc) {
    switch (sc) {
        case SDL_SCANCODE_KP_7: return scan::HOME;
        case SDL_SCANCODE_KP_8: return scan::UP;
        case SDL_SCANCODE_KP_9: return scan::PGUP;
        case SDL_SCANCODE_KP_4: return scan::LEFT;
        case SDL_SCANCODE_KP_5: return scan::KEYPAD_5;
        case SDL_SCANCODE_KP_6: return scan::RIGHT;
        case SDL_SCANCODE_KP_1: return scan::END;
        case SDL_SCANCODE_KP_2: return scan::DOWN;
        case SDL_SCANCODE_KP_3: return scan::PGDN;
        case SDL_SCANCODE_KP_0: return scan::INS;
        case SDL_SCANCODE_KP_PERIOD: return scan::DEL;
        case SDL_SCANCODE_KP_MINUS: return scan::KEYPAD_MINUS;
        case SDL_SCANCODE_KP_PLUS: return scan::KEYPAD_PLUS;
        case SDL_SCANCODE_KP_MULTIPLY: return scan::KEYPAD_STAR;
        default: return 0;
    }
}

// The scan code of the layout's letter on a US keyboard, so that Alt and
// Ctrl with a letter mean that letter whatever the layout (Alt-X is the
// key marked X); the key's own position otherwise.
std::uint8_t letterScanCode(SDL_Keycode sym, std::uint8_t position) {
    if (sym >= SDLK_a && sym <= SDLK_z) {
        if (const auto k = usKeyForChar(static_cast<char>(sym))) return k->scanCode;
    }
    return position;
}

std::vector<KeyStroke> one(std::optional<KeyCode> code, bool shift) {
    if (!code) return {};
    return {KeyStroke{*code, shift}};
}

}  // namespace

std::uint8_t pcScanCode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        const auto k = usKeyForChar(static_cast<char>('a' + (sc - SDL_SCANCODE_A)));
        return k ? k->scanCode : 0;
    }
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return static_cast<std::uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return static_cast<std::uint8_t>(scan::F1 + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_RETURN: return scan::ENTER;
        case SDL_SCANCODE_ESCAPE: return scan::ESC;
        case SDL_SCANCODE_BACKSPACE: return scan::BACKSPACE;
        case SDL_SCANCODE_TAB: return scan::TAB;
        case SDL_SCANCODE_SPACE: return scan::SPACE;
        case SDL_SCANCODE_MINUS: return 0x0C;
        case SDL_SCANCODE_EQUALS: return 0x0D;
        case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
        case SDL_SCANCODE_BACKSLASH: return 0x2B;
        case SDL_SCANCODE_NONUSHASH: return 0x2B;
        case SDL_SCANCODE_SEMICOLON: return 0x27;
        case SDL_SCANCODE_APOSTROPHE: return 0x28;
        case SDL_SCANCODE_GRAVE: return 0x29;
        case SDL_SCANCODE_COMMA: return 0x33;
        case SDL_SCANCODE_PERIOD: return 0x34;
        case SDL_SCANCODE_SLASH: return scan::SLASH;
        case SDL_SCANCODE_NONUSBACKSLASH: return SCAN_ISO_EXTRA;
        case SDL_SCANCODE_F12: return SCAN_F12;
        case SDL_SCANCODE_INSERT: return scan::INS;
        case SDL_SCANCODE_HOME: return scan::HOME;
        case SDL_SCANCODE_PAGEUP: return scan::PGUP;
        case SDL_SCANCODE_DELETE: return scan::DEL;
        case SDL_SCANCODE_END: return scan::END;
        case SDL_SCANCODE_PAGEDOWN: return scan::PGDN;
        case SDL_SCANCODE_RIGHT: return scan::RIGHT;
        case SDL_SCANCODE_LEFT: return scan::LEFT;
        case SDL_SCANCODE_DOWN: return scan::DOWN;
        case SDL_SCANCODE_UP: return scan::UP;
        case SDL_SCANCODE_KP_DIVIDE: return scan::SLASH;
        case SDL_SCANCODE_KP_ENTER: return scan::ENTER;
        default: return keypadScanCode(sc);
    }
}

std::vector<KeyStroke> KeyTranslator::altCombination(const Pending& p) const {
    const std::uint8_t sc = letterScanCode(p.sym, p.scanCode);
    return one(biosKeyCode(sc, Modifiers{p.shift, p.ctrl, true}), p.shift);
}

std::vector<KeyStroke> KeyTranslator::keyDown(SDL_Scancode sc, SDL_Keycode sym, std::uint16_t mod) {
    pending_ = {};
    swallowText_ = false;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool leftAlt = (mod & KMOD_LALT) != 0;
    const bool rightAlt = (mod & (KMOD_RALT | KMOD_MODE)) != 0;
    const Modifiers mods{shift, ctrl, leftAlt};

    // Keypad: its own scan code, the digit with Num Lock (Shift inverts it,
    // as on a PC), the cursor key without. Its text is not typed again.
    if (const std::uint8_t pad = keypadScanCode(sc)) {
        swallowText_ = true;
        const bool digits = ((mod & KMOD_NUM) != 0) != shift;
        const bool operatorKey = pad == scan::KEYPAD_MINUS || pad == scan::KEYPAD_PLUS || pad == scan::KEYPAD_STAR;
        if (!operatorKey && !digits && (ctrl || leftAlt)) return one(biosKeyCode(pad, mods), shift);
        return one(keypadKeyCode(pad, digits), shift);
    }
    if (sc == SDL_SCANCODE_KP_DIVIDE) {
        swallowText_ = true;
        return {KeyStroke{static_cast<KeyCode>((scan::SLASH << 8) | '/'), shift}};
    }
    if (sc == SDL_SCANCODE_KP_ENTER) return one(biosKeyCode(scan::ENTER, mods), shift);

    const std::uint8_t scanCode = pcScanCode(sc);
    if (scanCode == 0) return {};
    if (scanCode == SCAN_F12) {
        const std::uint8_t hi = leftAlt ? 0x8C : ctrl ? 0x8A : shift ? 0x88 : 0x86;
        return {KeyStroke{static_cast<KeyCode>(hi << 8), shift}};
    }
    if (!isCharacterKey(scanCode)) return one(biosKeyCode(scanCode, mods), shift);

    if (ctrl || leftAlt) {
        // Combinations: no character from the layout; any text SDL still
        // reports for them is not typed.
        swallowText_ = true;
        return one(biosKeyCode(letterScanCode(sym, scanCode), mods), shift);
    }
    pending_ = {true, sc, sym, scanCode, shift, ctrl, rightAlt};
    return {};
}

std::vector<KeyStroke> KeyTranslator::textInput(std::string_view utf8) {
    if (swallowText_) {
        swallowText_ = false;
        return {};
    }
    const Pending p = pending_;
    pending_ = {};
    std::vector<KeyStroke> out;
    std::size_t pos = 0;
    bool first = true;
    while (pos < utf8.size()) {
        char32_t ch = 0;
        if (!decodeUtf8(utf8, pos, ch)) continue;
        if (first && p.active && p.rightAlt && ch < 0x80 && p.sym >= SDLK_a && p.sym <= SDLK_z &&
            (ch | 0x20) == static_cast<char32_t>(p.sym)) {
            // Right Alt that changed nothing: the layout has no AltGr there,
            // so it is an Alt combination.
            return altCombination(p);
        }
        const auto cp = unicodeToCp437(ch);
        if (cp) {
            // The first character belongs to the key that was pressed; more
            // (a dead key that did not combine) come without a key position.
            const std::uint8_t sc = (first && p.active) ? p.scanCode : 0;
            out.push_back(KeyStroke{static_cast<KeyCode>((sc << 8) | *cp), p.active && p.shift});
        }
        first = false;
    }
    return out;
}

std::vector<KeyStroke> KeyTranslator::keyUp(SDL_Scancode sc) {
    if (!pending_.active || pending_.sc != sc) return {};
    const Pending p = pending_;
    if (!p.rightAlt) return {};  // a dead key: its text comes with the next key
    pending_ = {};
    return altCombination(p);
}

}  // namespace pc::sdl
