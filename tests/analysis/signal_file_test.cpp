#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/number_syntax.h"
#include "analysis/load_signal_file.h"
#include "core/signal_file.h"
#include "analysis_fixture.h"
#include "platform/dos_files.h"
#include "screen_text.h"
#include "ui/message_box.h"

namespace {

using analysis_test::AnalysisTest;
using analysis_test::typeText;
namespace fs = std::filesystem;

std::string lines(const std::vector<std::string>& all, const char* end = "\n") {
    std::string out;
    for (const std::string& l : all) out += l + end;
    return out;
}

std::string numbered(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += std::to_string(i) + "\n";
    return out;
}

struct ReadCase {
    const char* name;
    std::string content;
    bool compare;
    SignalReadResult result;
    int count;
    double period;
    std::vector<double> channel1;  // the first values of samples1
    std::vector<double> channel2;  // the first values of samples2 (compare only)
    bool channel2Valid;
};

std::vector<ReadCase> readCases() {
    const std::string head = "T = 1e-4\n[\n";
    std::vector<ReadCase> c;
    c.push_back({"HundredSamples", head + numbered(1, 100) + "];\n", false, SignalReadResult::Loaded, 100,
                 1e-4, {1, 2, 3}, {}, false});
    c.push_back({"CrLfAndCrLineEnds", lines({"T = 2e-3", "[", "1.5", "-2.5E-3", "];"}, "\r\n"), false,
                 SignalReadResult::Loaded, 2, 2e-3, {1.5, -0.0025}, {}, false});
    c.push_back({"CrOnly", lines({"T = 2e-3", "[", "4", "5", "];"}, "\r"), false, SignalReadResult::Loaded, 2,
                 2e-3, {4, 5}, {}, false});
    c.push_back({"NoBlankBeforeEquals", head.substr(0, 0) + "T=1e-4\n[\n1\n];\n", false,
                 SignalReadResult::NoPeriodLine, 0, 0, {}, {}, false});
    c.push_back({"EmptyFile", "", false, SignalReadResult::NoPeriodLine, 0, 0, {}, {}, false});
    c.push_back({"TwoBlanksBeforeT", "  T = 1e-4\n[\n7\n];\n", false, SignalReadResult::Loaded, 1, 0, {7}, {},
                 false});
    c.push_back({"PeriodWithTrailingBlank", "T = 1e-4 \n[\n7\n];\n", false, SignalReadResult::Loaded, 1, 0,
                 {7}, {}, false});
    c.push_back({"BadLinesAreZero", head + "1.5 \n   1.5\nabc\n\n3\n];\n", false, SignalReadResult::Loaded, 5,
                 1e-4, {0, 1.5, 0, 0, 3}, {}, false});
    c.push_back({"NumberBeforeCloseIsNotStored", head + "1\n2\n3 ];\n4\n", false, SignalReadResult::Loaded, 2,
                 1e-4, {1, 2}, {}, false});
    c.push_back({"LastLineIsNotStored", head + "1\n2\n3\n", false, SignalReadResult::Loaded, 2, 1e-4, {1, 2},
                 {}, false});
    c.push_back({"LastLineWithoutEndIsNotStored", head + "1\n2\n3", false, SignalReadResult::Loaded, 2, 1e-4,
                 {1, 2}, {}, false});
    c.push_back({"CtrlZEndsTheFile", head + "1\n2\n\x1a" "3\n4\n];\n", false, SignalReadResult::Loaded, 1,
                 1e-4, {1}, {}, false});
    c.push_back({"LongBlockStopsAt2047", head + numbered(1, 2100) + "];\n", false, SignalReadResult::Loaded,
                 2047, 1e-4, {1, 2}, {}, false});
    // Channel 2 then starts inside channel 1's block: 2048 dropped, 2049
    // taken as the opening line, values from 2050 on.
    c.push_back({"LongBlockWithComparison", head + numbered(1, 2100) + "];\n[\n" + numbered(1, 4000) + "];\n",
                 true, SignalReadResult::Loaded, 2047, 1e-4, {1, 2}, {2050, 2051}, true});
    c.push_back({"TwoChannels", head + "1\n2\n3\n];\n[\n10\n20\n30\n];\n", true, SignalReadResult::Loaded, 3,
                 1e-4, {1, 2, 3}, {10, 20, 30}, true});
    c.push_back({"Channel2LongerIsCut", head + "1\n2\n];\n[\n10\n20\n30\n40\n];\n", true,
                 SignalReadResult::Loaded, 2, 1e-4, {1, 2}, {10, 20}, true});
    c.push_back({"Channel2ShorterReadsOn", head + "1\n2\n3\n4\n];\n[\n10\n];\nx\n5\n6\n", true,
                 SignalReadResult::Loaded, 4, 1e-4, {1, 2, 3, 4}, {10, 0, 0, 5}, true});
    c.push_back({"Channel2EndsInside", head + "1\n2\n3\n];\n[\n10\n20\n", true, SignalReadResult::UnexpectedEnd,
                 3, 1e-4, {1, 2, 3}, {10}, false});
    c.push_back({"Channel2WithoutClosingLine", head + "1\n2\n];\n[\n10\n20\n", true,
                 SignalReadResult::UnexpectedEnd, 2, 1e-4, {1, 2}, {10}, false});
    c.push_back({"Channel2Missing", head + "1\n2\n];\n", true, SignalReadResult::MissingChannel2, 2, 1e-4,
                 {1, 2}, {}, false});
    c.push_back({"Channel2OnlyOpening", head + "1\n2\n];\n[\n", true, SignalReadResult::UnexpectedEnd, 2, 1e-4,
                 {1, 2}, {}, false});
    return c;
}

class SignalRead : public AnalysisTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SignalRead, FileFillsTheStateAndReportsTheEnd) {
    const ReadCase& c = GetParam();
    writeFile("s.m", c.content);
    app.compareChannels = c.compare;
    app.sampleCount = 55;
    app.samplePeriod = 9;
    app.samples1.fill(-7);
    app.samples2.fill(-8);
    app.channel2Valid = !c.channel2Valid;
    pc::TextReader file;
    ASSERT_TRUE(file.open("s.m"));
    EXPECT_EQ(readSignalFile(file, app.compareChannels, app), c.result);
    EXPECT_EQ(app.sampleCount, c.count);
    if (c.result == SignalReadResult::NoPeriodLine) {
        EXPECT_EQ(app.samplePeriod, 9);  // nothing else changes
        EXPECT_EQ(app.samples1[1], -7);
        return;
    }
    EXPECT_EQ(app.samplePeriod, c.period);
    for (std::size_t i = 0; i < c.channel1.size(); ++i) EXPECT_EQ(app.samples1[i + 1], c.channel1[i]) << i + 1;
    if (c.count < MAX_SAMPLES) {
        EXPECT_EQ(app.samples1[static_cast<std::size_t>(c.count) + 1], -7);
    }
    if (c.compare) {
        for (std::size_t i = 0; i < c.channel2.size(); ++i)
            EXPECT_EQ(app.samples2[i + 1], c.channel2[i]) << i + 1;
        // A block cut short stores what it read and leaves the rest as it was.
        if (!c.channel2Valid) {
            EXPECT_EQ(app.samples2[c.channel2.size() + 1], -8);
        }
        EXPECT_EQ(app.channel2Valid, c.channel2Valid);
    } else {
        EXPECT_EQ(app.samples2[1], -8);  // comparison off leaves channel 2 alone
        EXPECT_EQ(app.channel2Valid, !c.channel2Valid);
    }
}

// The same bytes held in memory (as the tools read them) read exactly as the
// file on disk does (as the screen reads it).
TEST_P(SignalRead, BytesInMemoryReadAsTheFile) {
    const ReadCase& c = GetParam();
    writeFile("s.m", c.content);
    for (bool compare : {false, true}) {
        app.compareChannels = compare;
        app.samples1.fill(-7);
        app.samples2.fill(-8);
        app.channel2Valid = false;
        app.samplePeriod = 99;
        pc::TextReader file;
        ASSERT_TRUE(file.open("s.m"));
        const SignalReadResult fromFile = readSignalFile(file, app.compareChannels, app);
        const AppState expected = app;
        app.samples1.fill(-7);
        app.samples2.fill(-8);
        app.channel2Valid = false;
        app.sampleCount = 99;
        app.samplePeriod = 99;
        EXPECT_EQ(readSignalFile(c.content, compare, app), fromFile);
        EXPECT_EQ(app.sampleCount, expected.sampleCount);
        EXPECT_EQ(app.samplePeriod, expected.samplePeriod);
        EXPECT_EQ(app.channel2Valid, expected.channel2Valid);
        EXPECT_EQ(app.samples1.items, expected.samples1.items);
        EXPECT_EQ(app.samples2.items, expected.samples2.items);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SignalRead, ::testing::ValuesIn(readCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnalysisTest, LongBlockComparisonTakesChannel2FromThe2050thLineOn) {
    writeFile("s.m", "T = 1\n[\n" + numbered(1, 4200));
    app.compareChannels = true;
    pc::TextReader file;
    ASSERT_TRUE(file.open("s.m"));
    EXPECT_EQ(readSignalFile(file, app.compareChannels, app), SignalReadResult::Loaded);
    EXPECT_EQ(app.sampleCount, 2047);
    EXPECT_EQ(app.samples1[2047], 2047);
    EXPECT_EQ(app.samples2[1], 2050);
    EXPECT_EQ(app.samples2[2047], 2050 + 2046);
    EXPECT_TRUE(app.channel2Valid);
}

TEST_F(AnalysisTest, MessagesOfTheResults) {
    EXPECT_STREQ(signalReadMessage(SignalReadResult::MissingChannel2), " Manca Ch2 ");
    EXPECT_STREQ(signalReadMessage(SignalReadResult::UnexpectedEnd), " Fine inaspettata del file ");
    EXPECT_STREQ(signalReadMessage(SignalReadResult::Loaded), "");
    EXPECT_STREQ(signalReadMessage(SignalReadResult::NoPeriodLine), "");
}

// Bad input must never crash the reader nor write outside the buffers.
TEST_F(AnalysisTest, HostileFilesAreReadWithoutHarm) {
    std::string garbage;
    for (int i = 0; i < 200000; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
    std::string million = "T = 1\n[\n";
    for (int i = 0; i < 1000000; ++i) million += "1\n";
    const std::string longLines = "T = " + std::string(100000, '9') + "\n[\n" + std::string(100000, '1') + "\n" +
                                  std::string(100000, ' ') + "2\n];\n[\n" + std::string(100000, 'x') + "\n";
    const std::string noLineEnds = "T = 1 " + std::string(300000, '5');
    for (const std::string& content : {garbage, million, longLines, noLineEnds, std::string("T =")}) {
        for (bool compare : {false, true}) {
            writeFile("bad.m", content);
            app.compareChannels = compare;
            pc::TextReader file;
            ASSERT_TRUE(file.open("bad.m"));
            readSignalFile(file, app.compareChannels, app);
            EXPECT_GE(app.sampleCount, 0);
            EXPECT_LE(app.sampleCount, SIGNAL_FILE_MAX_SAMPLES);
        }
    }
    // Only the first 255 characters of a line count, and the rest of it is
    // dropped, not read as further lines.
    writeFile("long.m", longLines);
    app.compareChannels = false;
    pc::TextReader file;
    ASSERT_TRUE(file.open("long.m"));
    EXPECT_EQ(readSignalFile(file, app.compareChannels, app), SignalReadResult::Loaded);
    EXPECT_EQ(app.sampleCount, 2);
    EXPECT_EQ(app.samplePeriod, *parseNumber(std::string(251, '9')));
    EXPECT_EQ(app.samples1[1], *parseNumber(std::string(255, '1')));
    EXPECT_EQ(app.samples1[2], 0);  // 255 blanks, the 2 is cut off
}

// --- The command, through the dialog, the message box and the signal pane.

class LoadCommand : public AnalysisTest {
protected:
    // Text of the "Error" box while it waits for its answer.
    static std::string boxText(std::string_view message) {
        const int half = static_cast<int>(message.size()) / 2;
        return testing_support::cellText(8 * (38 - half) + 1, 12 * 17 + 1, 1, 1, static_cast<int>(message.size()));
    }
};

TEST_F(LoadCommand, ChosenFileIsReadAndThePaneDrawn) {
    writeFile("wave.m", "T = 1e-4\n[\n1\n-1\n2\n];\n");
    typeText("wave");
    pc::queueKey(KEY_ENTER, false);
    loadSignalFile();
    EXPECT_EQ(app.signalFileName, (fs::canonical(dir) / "wave.m").string());
    EXPECT_EQ(app.sampleCount, 3);
    EXPECT_EQ(app.samplePeriod, 1e-4);
    EXPECT_TRUE(app.signalDrawn);
}

TEST_F(LoadCommand, EscKeepsTheOldNameAndChangesNothing) {
    app.sampleCount = 12;
    typeText("wave");
    pc::queueKey(KEY_ESC, false);
    loadSignalFile();
    EXPECT_EQ(app.signalFileName, "Noname.M");
    EXPECT_EQ(app.sampleCount, 12);
    EXPECT_FALSE(app.signalDrawn);
}

TEST_F(LoadCommand, MissingFileShowsDosErrorAndKeepsTheNewName) {
    app.sampleCount = 12;
    app.samples1[1] = 4;
    typeText("nofile");
    pc::queueKey(KEY_ENTER, false);
    EXPECT_THROW(loadSignalFile(), testing_support::OutOfKeys);  // the box waits for its answer
    EXPECT_EQ(boxText(" DosError "), " DosError ");
    EXPECT_EQ(app.signalFileName, "NOFILE.m");
    EXPECT_EQ(app.sampleCount, 0);
    EXPECT_EQ(app.samples1[1], 4);
    EXPECT_FALSE(app.signalDrawn);
}

TEST_F(LoadCommand, FileWithoutPeriodLineIsIgnoredSilently) {
    writeFile("flat.m", "T=1e-4\n[\n1\n];\n");
    app.sampleCount = 12;
    typeText("flat");
    pc::queueKey(KEY_ENTER, false);
    loadSignalFile();
    EXPECT_EQ(app.sampleCount, 0);
    EXPECT_FALSE(app.signalDrawn);
}

struct MessageCase {
    const char* content;
    const char* message;
};

class LoadMessage : public LoadCommand, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(LoadMessage, ComparisonEndsShowTheirMessageThenThePane) {
    writeFile("two.m", GetParam().content);
    app.compareChannels = true;
    app.channel2Valid = true;
    typeText("two");
    pc::queueKey(KEY_ENTER, false);
    EXPECT_THROW(loadSignalFile(), testing_support::OutOfKeys);
    EXPECT_EQ(boxText(GetParam().message), GetParam().message);
    EXPECT_FALSE(app.channel2Valid);
    EXPECT_EQ(app.sampleCount, 2);
    EXPECT_FALSE(app.signalDrawn);  // the pane comes after the answer
    while (windowTop) closeWindow();
    typeText("two");
    pc::queueKey(KEY_ENTER, false);
    pc::queueKey(KEY_ENTER, false);  // the answer to the box
    loadSignalFile();
    EXPECT_TRUE(app.signalDrawn);
}

INSTANTIATE_TEST_SUITE_P(Ends, LoadMessage,
                         ::testing::Values(MessageCase{"T = 1\n[\n1\n2\n];\n", " Manca Ch2 "},
                                           MessageCase{"T = 1\n[\n1\n2\n];\n[\n5\n", " Fine inaspettata del file "}));

// A line longer than any line of a signal file stops the reading there
// with " Fine inaspettata del file ": the values before it stay and the
// pane is drawn; with nothing before it nothing is drawn.
struct LongLineCase {
    const char* what;
    std::string head;  // the lines before the long one
    bool compare;
    int samples;
    bool drawn;
};

class LoadLongLine : public LoadCommand, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(LoadLongLine, StopsThereWithTheMessage) {
    const LongLineCase& c = GetParam();
    writeFile("long.m", c.head + std::string(pc::TEXT_LINE_LIMIT + 1, '0') + "\n3\n];\n");
    app.compareChannels = c.compare;
    app.channel2Valid = true;
    typeText("long");
    pc::queueKey(KEY_ENTER, false);
    pc::queueKey(KEY_ENTER, false);  // the answer to the box
    loadSignalFile();
    EXPECT_EQ(app.sampleCount, c.samples) << c.what;
    EXPECT_EQ(app.signalDrawn, c.drawn) << c.what;
    if (c.compare) {
        EXPECT_FALSE(app.channel2Valid) << c.what;
    }
    // And the box said so first.
    while (windowTop) closeWindow();
    typeText("long");
    pc::queueKey(KEY_ENTER, false);
    EXPECT_THROW(loadSignalFile(), testing_support::OutOfKeys);
    EXPECT_EQ(boxText(" Fine inaspettata del file "), " Fine inaspettata del file ") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Places, LoadLongLine,
    ::testing::Values(LongLineCase{"as the first line", "", false, 0, false},
                      LongLineCase{"in channel 1", "T = 1\n[\n1\n2\n", false, 2, true},
                      LongLineCase{"in channel 2", "T = 1\n[\n1\n2\n];\n[\n5\n", true, 2, true}));

// A read error (EIO from /proc/self/mem, an ordinary file to stat that no
// read at offset 0 gets through) is the system's error, as when the file
// cannot be opened: " DosError ", no samples, nothing drawn.
TEST_F(LoadCommand, AReadErrorIsADosError) {
    fs::create_symlink("/proc/self/mem", dir / "disk.m");
    app.sampleCount = 12;
    typeText("disk");
    pc::queueKey(KEY_ENTER, false);
    EXPECT_THROW(loadSignalFile(), testing_support::OutOfKeys);
    EXPECT_EQ(boxText(" DosError "), " DosError ");
    EXPECT_EQ(app.sampleCount, 0);
    EXPECT_FALSE(app.signalDrawn);
    pc::TextReader file;
    ASSERT_TRUE(file.open("disk.m"));
    EXPECT_EQ(readSignalFile(file, app.compareChannels, app), SignalReadResult::ReadError);
}

TEST_F(LoadCommand, DirectoryInPlaceOfAFileIsADosError) {
    fs::create_directories(dir / "SUB.M");
    pc::TextReader file;
    EXPECT_FALSE(file.open("SUB.M"));
}

}  // namespace
