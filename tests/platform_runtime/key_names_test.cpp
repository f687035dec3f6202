#include "platform/key_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char* name;
    pc::KeyCode code;
    bool shift;
};

class KeyNameGood : public testing::TestWithParam<NameCase> {};

TEST_P(KeyNameGood, YieldsTheBiosCode) {
    const NameCase& c = GetParam();
    const pc::KeyNameResult r = pc::keyFromName(c.name);
    ASSERT_TRUE(r.stroke.has_value()) << c.name << ": " << r.error;
    EXPECT_EQ(r.stroke->code, c.code) << c.name << std::hex << " gave 0x" << r.stroke->code;
    EXPECT_EQ(r.stroke->shift, c.shift) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyNameGood,
    testing::Values(NameCase{"a", 0x1E61, false}, NameCase{"A", 0x1E41, true}, NameCase{"shift+a", 0x1E41, true},
                    NameCase{"z", 0x2C7A, false}, NameCase{"alt+x", 0x2D00, false},
                    NameCase{"ALT+x", 0x2D00, false}, NameCase{"alt+f", 0x2100, false},
                    NameCase{"ctrl+c", 0x2E03, false}, NameCase{"ctrl+a", 0x1E01, false},
                    NameCase{"Enter", 0x1C0D, false}, NameCase{"enter", 0x1C0D, false},
                    NameCase{"ctrl+Enter", 0x1C0A, false}, NameCase{"Esc", 0x011B, false},
                    NameCase{"Backspace", 0x0E08, false}, NameCase{"Tab", 0x0F09, false},
                    NameCase{"shift+Tab", 0x0F00, true}, NameCase{"Space", 0x3920, false},
                    NameCase{"F1", 0x3B00, false}, NameCase{"F2", 0x3C00, false}, NameCase{"F9", 0x4300, false},
                    NameCase{"F10", 0x4400, false}, NameCase{"shift+F1", 0x5400, true},
                    NameCase{"shift+F10", 0x5D00, true}, NameCase{"ctrl+F1", 0x5E00, false},
                    NameCase{"alt+F1", 0x6800, false}, NameCase{"Up", 0x4800, false},
                    NameCase{"Down", 0x5000, false}, NameCase{"shift+Down", 0x5000, true},
                    NameCase{"Left", 0x4B00, false}, NameCase{"Right", 0x4D00, false},
                    NameCase{"ctrl+Left", 0x7300, false}, NameCase{"PgUp", 0x4900, false},
                    NameCase{"PgDn", 0x5100, false}, NameCase{"Home", 0x4700, false},
                    NameCase{"End", 0x4F00, false}, NameCase{"Ins", 0x5200, false},
                    NameCase{"Del", 0x5300, false}, NameCase{"0", 0x0B30, false}, NameCase{"1", 0x0231, false},
                    NameCase{"9", 0x0A39, false}, NameCase{"!", 0x0221, true}, NameCase{"+", 0x0D2B, true},
                    NameCase{"shift++", 0x0D2B, true}, NameCase{"-", 0x0C2D, false},
                    NameCase{"alt+1", 0x7800, false}, NameCase{"alt+0", 0x8100, false},
                    NameCase{"/", 0x352F, false}, NameCase{"?", 0x353F, true}, NameCase{"~", 0x297E, true},
                    NameCase{"ctrl+[", 0x1A1B, false}, NameCase{"\\", 0x2B5C, false},
                    NameCase{"ctrl+alt+Del", 0xA300, false},
                    NameCase{"\xC3\xA9", 0x0082, false}));  // e acute: code page 437 0x82, no key position

struct BadCase {
    const char* name;
    const char* error;
};

class KeyNameBad : public testing::TestWithParam<BadCase> {};

TEST_P(KeyNameBad, IsRefusedWithAReason) {
    const BadCase& c = GetParam();
    const pc::KeyNameResult r = pc::keyFromName(c.name);
    EXPECT_FALSE(r.stroke.has_value()) << c.name;
    EXPECT_EQ(r.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyNameBad,
                         testing::Values(BadCase{"F13", "unknown key 'F13'"}, BadCase{"F0", "unknown key 'F0'"},
                                         BadCase{"F11", "unknown key 'F11'"},
                                         BadCase{"Enterr", "unknown key 'Enterr'"},
                                         BadCase{"ctrl+1", "no PC key code for 'ctrl+1'"},
                                         BadCase{"meta+a", "unknown modifier 'meta' in 'meta+a'"},
                                         BadCase{"shift+", "unknown key 'shift+'"},
                                         BadCase{"ctrl+\xC3\xA9", "no PC key code for 'ctrl+\xC3\xA9'"},
                                         BadCase{"\xE2\x82\xAC", "'\xE2\x82\xAC' is not in code page 437"},
                                         BadCase{"", "missing key name"}));

TEST(Cp437, MapsTheLayoutsLettersAndRefusesTheRest) {
    struct Case {
        char32_t ch;
        int cp;  // -1: none
    };
    const Case cases[] = {{U'A', 'A'},   {U'\u00E0', 0x85}, {U'\u00E8', 0x8A}, {U'\u00E9', 0x82}, {U'\u00F2', 0x95},
                          {U'\u00F9', 0x97}, {U'\u00EC', 0x8D}, {U'\u00E7', 0x87}, {U'\u00F6', 0x94}, {U'\u00DF', 0xE1},
                          {U'\u00C4', 0x8E}, {U'\u00B0', 0xF8}, {U'\u00A3', 0x9C}, {U'\u2261', 0xF0}, {U'\u00A7', 0x15},
                          {U'\u00A0', 0xFF}, {U'\u20AC', -1}, {U'\u00E3', -1},   {U'\x7F', -1},     {U'\x01', -1}};
    for (const Case& c : cases) {
        const auto got = pc::unicodeToCp437(c.ch);
        if (c.cp < 0) {
            EXPECT_FALSE(got.has_value()) << std::hex << static_cast<unsigned>(c.ch);
        } else {
            ASSERT_TRUE(got.has_value()) << std::hex << static_cast<unsigned>(c.ch);
            EXPECT_EQ(*got, c.cp) << std::hex << static_cast<unsigned>(c.ch);
        }
    }
}

TEST(Utf8, DecodesAndRejectsMalformedSequences) {
    struct Case {
        std::string text;
        bool ok;
        char32_t ch;
        std::size_t next;
    };
    const Case cases[] = {
        {"a", true, U'a', 1},           {"\xC3\xA8x", true, U'\u00E8', 2}, {"\xE2\x89\xA1", true, U'\u2261', 3},
        {"\xF0\x9F\x98\x80", true, U'\U0001F600', 4}, {"\xC3", false, 0, 1}, {"\xC0\xAF", false, 0, 1},
        {"\xE0\x80\xAF", false, 0, 1},  {"\xED\xA0\x80", false, 0, 1},     {"\x80", false, 0, 1},
        {"\xC3x", false, 0, 1},
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        char32_t ch = 0;
        EXPECT_EQ(pc::decodeUtf8(c.text, pos, ch), c.ok) << testing::PrintToString(c.text);
        EXPECT_EQ(pos, c.next) << testing::PrintToString(c.text);
        if (c.ok) {
            EXPECT_EQ(ch, c.ch);
        }
    }
}

TEST(KeypadCodes, DigitsWithNumLockCursorKeysWithout) {
    struct Case {
        std::uint8_t scan;
        bool digits;
        pc::KeyCode code;
    };
    const Case cases[] = {{0x47, true, 0x4737}, {0x48, true, 0x4838}, {0x4B, true, 0x4B34}, {0x52, true, 0x5230},
                          {0x51, true, 0x5133}, {0x53, true, 0x532E}, {0x4C, true, 0x4C35}, {0x47, false, 0x4700},
                          {0x50, false, 0x5000}, {0x53, false, 0x5300}, {0x4A, false, 0x4A2D}, {0x4E, true, 0x4E2B},
                          {0x37, false, 0x372A}};
    for (const Case& c : cases) {
        const auto got = pc::keypadKeyCode(c.scan, c.digits);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.code) << std::hex << int(c.scan) << " digits " << c.digits;
    }
    EXPECT_FALSE(pc::keypadKeyCode(0x1E, true).has_value());
}

}  // namespace
