#pragma once
// Turns SDL keyboard events into PC key codes: the scan code from the key's
// position, the character from the user's layout (the text SDL reports for
// the key, in code page 437). Pure state machine over the event fields so it
// can be tested without a display.
#include <SDL_keyboard.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/key_names.h"

namespace pc::sdl {

// PC scan code of the key at this position; 0 for keys the PC has not
// (modifiers included).
std::uint8_t pcScanCode(SDL_Scancode sc);

class KeyTranslator {
public:
    // A key went down (or repeats). Keys without a character come out at
    // once; a character key waits for the text that follows it.
    std::vector<KeyStroke> keyDown(SDL_Scancode sc, SDL_Keycode sym, std::uint16_t mod);
    // The text the layout typed (UTF-8).
    std::vector<KeyStroke> textInput(std::string_view utf8);
    // A key went up: a right Alt combination that typed nothing counts as Alt.
    std::vector<KeyStroke> keyUp(SDL_Scancode sc);

private:
    struct Pending {
        bool active = false;
        SDL_Scancode sc = SDL_SCANCODE_UNKNOWN;
        SDL_Keycode sym = 0;
        std::uint8_t scanCode = 0;
        bool shift = false;
        bool ctrl = false;
        bool rightAlt = false;  // AltGr on most layouts, plain Alt on a US one
    };
    std::vector<KeyStroke> altCombination(const Pending& p) const;

    Pending pending_;
    bool swallowText_ = false;  // the text of a key already turned into a code
};

}  // namespace pc::sdl
