#include "platform/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pc::KeyStroke;
using pc::ScriptOp;

TEST(KeyScript, ParsesEveryCommandWithItsLine) {
    const std::string text =
        "# a demo\n"
        "\n"
        "key F10 Right Enter\n"
        "   # indented comment\n"
        "text Ab 1\n"
        "press Esc\n"
        "sleep 250\n"
        "screenshot out dir/shot 1.png  \n"
        "key shift+Down alt+x";  // no final line end
    const pc::ScriptParse p = pc::parseScript(text);
    ASSERT_TRUE(p.ok) << p.errorLine << ": " << p.error;
    ASSERT_EQ(p.commands.size(), 6u);

    EXPECT_EQ(p.commands[0].op, ScriptOp::Key);
    EXPECT_EQ(p.commands[0].line, 3);
    EXPECT_EQ(p.commands[0].keys,
              (std::vector<KeyStroke>{{0x4400, false}, {0x4D00, false}, {0x1C0D, false}}));

    EXPECT_EQ(p.commands[1].op, ScriptOp::Key);
    EXPECT_EQ(p.commands[1].line, 5);
    EXPECT_EQ(p.commands[1].keys,
              (std::vector<KeyStroke>{{0x1E41, true}, {0x3062, false}, {0x3920, false}, {0x0231, false}}));

    EXPECT_EQ(p.commands[2].op, ScriptOp::Press);
    EXPECT_EQ(p.commands[2].keys, (std::vector<KeyStroke>{{0x011B, false}}));

    EXPECT_EQ(p.commands[3].op, ScriptOp::Sleep);
    EXPECT_EQ(p.commands[3].sleepMs, 250u);

    EXPECT_EQ(p.commands[4].op, ScriptOp::Screenshot);
    EXPECT_EQ(p.commands[4].path, "out dir/shot 1.png");
    EXPECT_EQ(p.commands[4].line, 8);

    EXPECT_EQ(p.commands[5].line, 9);
    EXPECT_EQ(p.commands[5].keys, (std::vector<KeyStroke>{{0x5000, true}, {0x2D00, false}}));
}

TEST(KeyScript, TextKeepsInnerAndTrailingBlanksAndTypesCp437) {
    // The one blank after "text" separates; the rest is typed as it is.
    const pc::ScriptParse p = pc::parseScript("  text  x \r\ntext \xC3\xA8");
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.commands.size(), 2u);
    EXPECT_EQ(p.commands[0].keys, (std::vector<KeyStroke>{{0x3920, false}, {0x2D78, false}, {0x3920, false}}));
    EXPECT_EQ(p.commands[1].keys, (std::vector<KeyStroke>{{0x008A, false}}));
}

TEST(KeyScript, CrLfLinesAndAnEmptyScript) {
    const pc::ScriptParse p = pc::parseScript("key a\r\n\r\nsleep 0\r\n");
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.commands.size(), 2u);
    EXPECT_EQ(p.commands[1].line, 3);
    EXPECT_EQ(p.commands[1].sleepMs, 0u);

    const pc::ScriptParse empty = pc::parseScript("");
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.commands.empty());
}

TEST(KeyScript, AByteOrderMarkInFrontIsSkipped) {
    const pc::ScriptParse p = pc::parseScript("\xEF\xBB\xBFkey a\r\ntext b\r\n");
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.commands.size(), 2u);
    EXPECT_EQ(p.commands[0].keys, (std::vector<KeyStroke>{{0x1E61, false}}));
    EXPECT_EQ(p.commands[1].keys, (std::vector<KeyStroke>{{0x3062, false}}));
}

TEST(KeyScript, ALineLongerThanTheLimitIsRefused) {
    const std::string longest = "text " + std::string(pc::MAX_SCRIPT_LINE - 5, 'a');
    EXPECT_TRUE(pc::parseScript(longest + "\n").ok);
    const pc::ScriptParse p = pc::parseScript("key a\n" + longest + "a\r\n");
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.errorLine, 2);
    EXPECT_EQ(p.error, "longer than 4096 bytes");
}

TEST(KeyScript, MessagesShowControlAndMalformedBytesEscaped) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {{"plain 'x' + y", "plain 'x' + y"},
                          {"\r\n\t", "\\r\\n\\t"},
                          {std::string("a\0b", 3), "a\\x00b"},
                          {"\x7f\x1b", "\\x7f\\x1b"},
                          {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 kept
                          {"\xC2\x85", "\\xc2\\x85"},                              // a C1 control
                          {"\xC3", "\\xc3"},                                        // cut sequence
                          {"\xC3(", "\\xc3("}};
    for (const Case& c : cases) EXPECT_EQ(pc::escapedForMessage(c.in), c.out) << c.out;
}

struct BadScript {
    const char* text;
    int line;
    const char* error;
};

class KeyScriptBad : public testing::TestWithParam<BadScript> {};

TEST_P(KeyScriptBad, NamesTheLineAndTheFault) {
    const BadScript& c = GetParam();
    const pc::ScriptParse p = pc::parseScript(c.text);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.errorLine, c.line);
    EXPECT_EQ(p.error, c.error);
    EXPECT_TRUE(p.commands.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyScriptBad,
    testing::Values(BadScript{"key a\n\nkey F13\n", 3, "unknown key 'F13'"},
                    BadScript{"key a\r\nkey b Bad\r\n", 2, "unknown key 'Bad'"},
                    BadScript{"# c\nfoo bar\n", 2, "unknown command 'foo'"},
                    BadScript{"Key a\n", 1, "unknown command 'Key'"},
                    BadScript{"key\n", 1, "no key given"}, BadScript{"press   \n", 1, "no key given"},
                    BadScript{"press ctrl+1\n", 1, "no PC key code for 'ctrl+1'"},
                    BadScript{"text\n", 1, "text without characters"},
                    BadScript{"text a\x01\n", 1, "cannot type the character '\\x01'"},
                    // A lone CR is no line end: it shows escaped, as do other control bytes.
                    BadScript{"key F3\rkey Enter\r", 1, "unknown key 'F3\\rkey'"},
                    BadScript{"key a\nfo\x07o\x1b[2J\n", 2, "unknown command 'fo\\x07o\\x1b[2J'"},
                    BadScript{"key \xC3\xA8\xFF\n", 1, "unknown key '\xC3\xA8\\xff'"},
                    // The byte-order mark counts only at the very start.
                    BadScript{"key a\n\xEF\xBB\xBFkey b\n", 2, "unknown command '\xEF\xBB\xBFkey'"},
                    BadScript{"text \xC3\n", 1, "text is not valid UTF-8"},
                    BadScript{"sleep\n", 1, "sleep needs a number of milliseconds, not ''"},
                    BadScript{"sleep -5\n", 1, "sleep needs a number of milliseconds, not '-5'"},
                    BadScript{"sleep 10ms\n", 1, "sleep needs a number of milliseconds, not '10ms'"},
                    BadScript{"sleep 99999999999\n", 1, "sleep needs a number of milliseconds, not '99999999999'"},
                    BadScript{"key a\nscreenshot\n", 2, "screenshot needs a file name"}));

}  // namespace
