#include "platform/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/sdl_backend.h"

namespace {

using pc::KeyStroke;

// One SDL keyboard event as the window would receive it.
struct Ev {
    enum Kind { Down, Text, Up } kind;
    SDL_Scancode sc = SDL_SCANCODE_UNKNOWN;
    SDL_Keycode sym = 0;
    std::uint16_t mod = 0;
    std::string text;
};

Ev down(SDL_Scancode sc, SDL_Keycode sym, std::uint16_t mod = 0) { return {Ev::Down, sc, sym, mod, ""}; }
Ev text(const char* t) { return {Ev::Text, SDL_SCANCODE_UNKNOWN, 0, 0, t}; }
Ev up(SDL_Scancode sc) { return {Ev::Up, sc, 0, 0, ""}; }

struct Case {
    const char* what;
    std::vector<Ev> events;
    std::vector<KeyStroke> keys;
};

std::vector<KeyStroke> run(const std::vector<Ev>& events) {
    pc::sdl::KeyTranslator t;
    std::vector<KeyStroke> out;
    for (const Ev& e : events) {
        std::vector<KeyStroke> got;
        if (e.kind == Ev::Down) got = t.keyDown(e.sc, e.sym, e.mod);
        if (e.kind == Ev::Text) got = t.textInput(e.text);
        if (e.kind == Ev::Up) got = t.keyUp(e.sc);
        out.insert(out.end(), got.begin(), got.end());
    }
    return out;
}

class SdlKeys : public testing::TestWithParam<Case> {};

TEST_P(SdlKeys, TranslateToPcKeyCodes) {
    const Case& c = GetParam();
    const auto got = run(c.events);
    ASSERT_EQ(got.size(), c.keys.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].code, c.keys[i].code) << c.what << " key " << i << std::hex << ": 0x" << got[i].code;
        EXPECT_EQ(got[i].shift, c.keys[i].shift) << c.what << " key " << i;
    }
}

constexpr std::uint16_t NUM = KMOD_NUM;

INSTANTIATE_TEST_SUITE_P(
    Table, SdlKeys,
    testing::Values(
        Case{"US a", {down(SDL_SCANCODE_A, SDLK_a), text("a"), up(SDL_SCANCODE_A)}, {{0x1E61, false}}},
        Case{"US shift a", {down(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), text("A")}, {{0x1E41, true}}},
        Case{"German z on the Y position", {down(SDL_SCANCODE_Y, SDLK_z), text("z")}, {{0x157A, false}}},
        Case{"German o umlaut", {down(SDL_SCANCODE_SEMICOLON, 0xF6), text("\xC3\xB6")}, {{0x2794, false}}},
        Case{"Italian a grave", {down(SDL_SCANCODE_APOSTROPHE, 0xE0), text("\xC3\xA0")}, {{0x2885, false}}},
        Case{"French e acute on 2", {down(SDL_SCANCODE_2, 0xE9), text("\xC3\xA9")}, {{0x0382, false}}},
        Case{"Italian AltGr bracket",
             {down(SDL_SCANCODE_LEFTBRACKET, 0xE8, KMOD_MODE), text("[")},
             {{0x1A5B, false}}},
        Case{"Italian shift section sign",
             {down(SDL_SCANCODE_BACKSLASH, 0xF9, KMOD_LSHIFT), text("\xC2\xA7")},
             {{0x2B15, true}}},
        Case{"Alt-X, its text not typed", {down(SDL_SCANCODE_X, SDLK_x, KMOD_LALT), text("x")}, {{0x2D00, false}}},
        Case{"right Alt on a US layout", {down(SDL_SCANCODE_X, SDLK_x, KMOD_RALT), text("x")}, {{0x2D00, false}}},
        Case{"right Alt that typed nothing", {down(SDL_SCANCODE_F, SDLK_f, KMOD_RALT), up(SDL_SCANCODE_F)},
             {{0x2100, false}}},
        Case{"AZERTY Alt+A is the letter A", {down(SDL_SCANCODE_Q, SDLK_a, KMOD_LALT)}, {{0x1E00, false}}},
        Case{"Ctrl+C", {down(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL)}, {{0x2E03, false}}},
        Case{"Alt+1", {down(SDL_SCANCODE_1, SDLK_1, KMOD_LALT)}, {{0x7800, false}}},
        Case{"F1", {down(SDL_SCANCODE_F1, SDLK_F1)}, {{0x3B00, false}}},
        Case{"F10", {down(SDL_SCANCODE_F10, SDLK_F10, NUM)}, {{0x4400, false}}},
        Case{"shift F3", {down(SDL_SCANCODE_F3, SDLK_F3, KMOD_RSHIFT)}, {{0x5600, true}}},
        Case{"Enter", {down(SDL_SCANCODE_RETURN, SDLK_RETURN)}, {{0x1C0D, false}}},
        Case{"keypad Enter", {down(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, NUM)}, {{0x1C0D, false}}},
        Case{"Esc", {down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}, {{0x011B, false}}},
        Case{"Backspace", {down(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE)}, {{0x0E08, false}}},
        Case{"Tab", {down(SDL_SCANCODE_TAB, SDLK_TAB)}, {{0x0F09, false}}},
        Case{"Space", {down(SDL_SCANCODE_SPACE, SDLK_SPACE), text(" ")}, {{0x3920, false}}},
        Case{"Del", {down(SDL_SCANCODE_DELETE, SDLK_DELETE)}, {{0x5300, false}}},
        Case{"Ins", {down(SDL_SCANCODE_INSERT, SDLK_INSERT)}, {{0x5200, false}}},
        Case{"shift Down", {down(SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_LSHIFT)}, {{0x5000, true}}},
        Case{"grey Up with Num Lock", {down(SDL_SCANCODE_UP, SDLK_UP, NUM)}, {{0x4800, false}}},
        Case{"PgDn", {down(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN)}, {{0x5100, false}}},
        Case{"keypad 7 Num Lock", {down(SDL_SCANCODE_KP_7, SDLK_KP_7, NUM), text("7")}, {{0x4737, false}}},
        Case{"keypad 8 Num Lock", {down(SDL_SCANCODE_KP_8, SDLK_KP_8, NUM), text("8")}, {{0x4838, false}}},
        Case{"keypad 4 Num Lock", {down(SDL_SCANCODE_KP_4, SDLK_KP_4, NUM), text("4")}, {{0x4B34, false}}},
        Case{"keypad 0 Num Lock", {down(SDL_SCANCODE_KP_0, SDLK_KP_0, NUM), text("0")}, {{0x5230, false}}},
        Case{"keypad 3 Num Lock", {down(SDL_SCANCODE_KP_3, SDLK_KP_3, NUM), text("3")}, {{0x5133, false}}},
        Case{"keypad point Num Lock", {down(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, NUM), text(".")}, {{0x532E, false}}},
        Case{"grey minus", {down(SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS), text("-")}, {{0x4A2D, false}}},
        Case{"grey plus", {down(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, NUM), text("+")}, {{0x4E2B, false}}},
        Case{"keypad 7 without Num Lock", {down(SDL_SCANCODE_KP_7, SDLK_KP_7)}, {{0x4700, false}}},
        Case{"keypad 2 without Num Lock", {down(SDL_SCANCODE_KP_2, SDLK_KP_2)}, {{0x5000, false}}},
        Case{"shift keypad 2 without Num Lock", {down(SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_LSHIFT)}, {{0x5032, true}}},
        Case{"shift keypad 2 with Num Lock", {down(SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_LSHIFT | NUM)}, {{0x5000, true}}},
        Case{"dead circumflex then e",
             {down(SDL_SCANCODE_GRAVE, '^'), up(SDL_SCANCODE_GRAVE), down(SDL_SCANCODE_E, SDLK_e), text("\xC3\xAA")},
             {{0x1288, false}}},
        Case{"repeated key-downs repeat",
             {down(SDL_SCANCODE_B, SDLK_b), text("b"), down(SDL_SCANCODE_B, SDLK_b), text("b"),
              down(SDL_SCANCODE_DOWN, SDLK_DOWN), down(SDL_SCANCODE_DOWN, SDLK_DOWN)},
             {{0x3062, false}, {0x3062, false}, {0x5000, false}, {0x5000, false}}},
        Case{"Shift alone gives nothing", {down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT)}, {}},
        Case{"text without a key", {text("\xC3\xBC")}, {{0x0081, false}}},
        Case{"character not in code page 437", {down(SDL_SCANCODE_E, SDLK_e, KMOD_MODE), text("\xE2\x82\xAC")}, {}},
        Case{"ISO key left of Z", {down(SDL_SCANCODE_NONUSBACKSLASH, '<'), text("<")}, {{0x563C, false}}}));

TEST(SdlScale, LargestWholeFactorOrTheRequestedOneWhenItFits) {
    struct ScaleCase {
        int w, h;
        const char* requested;
        int scale;
        const char* note;
    };
    const ScaleCase cases[] = {
        {1920, 1050, nullptr, 2, ""},
        {1024, 768, nullptr, 1, ""},
        {600, 400, nullptr, 1, ""},
        {2560, 1400, nullptr, 2, ""},
        {2560, 1440, nullptr, 3, ""},
        {3840, 2100, nullptr, 4, ""},
        {1920, 1050, "", 2, ""},
        {1920, 1050, "1", 1, ""},
        {1920, 1050, "2", 2, ""},
        {1024, 768, "3", 1, "zelt: ZELT_SCALE=3 does not fit the screen (1024 x 768): scale 1 used"},
        {1280, 1024, "16", 2, "zelt: ZELT_SCALE=16 does not fit the screen (1280 x 1024): scale 2 used"},
        {1280, 1024, "17", 2, "zelt: ZELT_SCALE=17 is not a whole number from 1 to 16: scale 2 used"},
        {1920, 1050, "0", 2, "zelt: ZELT_SCALE=0 is not a whole number from 1 to 16: scale 2 used"},
        {1920, 1050, "abc", 2, "zelt: ZELT_SCALE=abc is not a whole number from 1 to 16: scale 2 used"},
        {1920, 1050, "2x", 2, "zelt: ZELT_SCALE=2x is not a whole number from 1 to 16: scale 2 used"},
        {600, 400, "2", 1, "zelt: ZELT_SCALE=2 does not fit the screen (600 x 400): scale 1 used"},
    };
    for (const ScaleCase& c : cases) {
        const pc::ScaleChoice choice = pc::chooseScale(c.w, c.h, c.requested);
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " " +
                                 (c.requested ? c.requested : "(none)");
        EXPECT_EQ(choice.scale, c.scale) << what;
        EXPECT_EQ(choice.note, c.note) << what;
    }
}

}  // namespace
