// The signal-file reader over bytes, as the tools and the fuzzers use it.
#include <gtest/gtest.h>

#include <string>

#include "core/signal_file.h"

namespace {

// What the reader notes besides its result, for the batch tool's messages.
TEST(SignalReadNotes, FirstNonNumberCutChannelAndLinesRead) {
    struct Case {
        const char* name;
        std::string content;
        bool compare;
        int firstNonNumberLine;
        bool cut;
        int linesRead;
        bool unclosed = false;
    };
    std::string exact = "T = 1\n[\n";
    for (int i = 0; i < 2047; ++i) exact += "1\n";
    const std::string longer = exact + "1\n1\n];\n";
    exact += "];\n";
    const Case cases[] = {
        {"Clean", "T = 1e-4\n[\n1\n2\n];\n", false, 0, false, 5},
        {"BadSample", "T = 1e-4\n[\n1\n2\nx\n4\n];\n", false, 5, false, 7},
        {"BadPeriod", "T = fast\n[\n1\n];\n", false, 1, false, 4},
        {"BadInChannel2", "T = 1\n[\n1\n2\n];\n[\n3\n?\n];\n", true, 8, false, 8},
        {"Exactly2047", exact, false, 0, false, 2050},
        {"LongerThan2047", longer, false, 0, true, 2050},
        {"Unclosed", "T = 1\n[\n1\n2\n3\n", false, 0, false, 5, true},
        {"UnclosedWithoutLineEnd", "T = 1\n[\n1\n2\n3", false, 0, false, 5, true},
    };
    for (const Case& c : cases) {
        Signal state;
        SignalReadNotes notes;
        readSignalFile(c.content, c.compare, state, &notes);
        EXPECT_EQ(notes.firstNonNumberLine, c.firstNonNumberLine) << c.name;
        EXPECT_EQ(notes.channel1Cut, c.cut) << c.name;
        EXPECT_EQ(notes.linesRead, c.linesRead) << c.name;
        EXPECT_EQ(notes.channel1Unclosed, c.unclosed) << c.name;
    }
}

}  // namespace
