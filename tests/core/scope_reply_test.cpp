// The reply parser over bytes in memory: numbers, counts, fields, samples
// and the checksum.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/scope_reply.h"
#include "reply_bytes.h"

namespace {

struct NumberCase {
    const char* field;
    double value;
};

class ScopeNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ScopeNumber, Parses) { EXPECT_DOUBLE_EQ(parseScopeNumber(GetParam().field), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ScopeNumber,
    ::testing::Values(NumberCase{"1.5", 1.5}, NumberCase{"  -2.5E-3", -2.5e-3}, NumberCase{"+4e2", 400},
                      NumberCase{"7.", 7}, NumberCase{".25", 0.25}, NumberCase{"-1.000000E+00", -1},
                      NumberCase{"", 0}, NumberCase{"   ", 0}, NumberCase{"1.5 ", 0}, NumberCase{"\n1.5", 0},
                      NumberCase{"1.2.3x", 0}, NumberCase{"1e", 0}, NumberCase{"1e+", 0}, NumberCase{"-", 0},
                      NumberCase{".", 0}, NumberCase{"0x10", 0}, NumberCase{"inf", 0}, NumberCase{"nan", 0},
                      NumberCase{"1e999", 0}, NumberCase{"--1", 0}));

struct CountCase {
    const char* field;
    std::int32_t value;
};

class ScopeCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ScopeCount, Parses) { EXPECT_EQ(parseScopeCount(GetParam().field), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Cases, ScopeCount,
                         ::testing::Values(CountCase{"2048", 2048}, CountCase{"  +4", 4}, CountCase{"-3", -3},
                                           CountCase{"2147483647", 2147483647},
                                           CountCase{"-2147483648", -2147483647 - 1},
                                           CountCase{"2147483648", 0}, CountCase{"99999999999999999999", 0},
                                           CountCase{"12a", 0}, CountCase{"1.0", 0}, CountCase{"", 0},
                                           CountCase{"+", 0}, CountCase{"4 ", 0}));

TEST(ReplyStatus, FirstCharacterDecides) {
    EXPECT_EQ(replyStatus("0"), 0);
    EXPECT_EQ(replyStatus(""), 0);
    EXPECT_EQ(replyStatus("9"), 0);
    EXPECT_EQ(replyStatus("1"), 1);
    EXPECT_EQ(replyStatus("5 trailing"), 5);
    EXPECT_EQ(statusMessage(1), "Errore di Sintassi");
    EXPECT_EQ(statusMessage(2), "Errore di esecuzione");
    EXPECT_EQ(statusMessage(3), "Errore di sincronismo");
    EXPECT_EQ(statusMessage(4), "Errore di Comunicazione");
    EXPECT_EQ(statusMessage(5), "Comando non riconosciuto");
}

// Holds a record on the heap (16 KB of samples).
std::unique_ptr<ScopeTrace> freshTrace() { return std::make_unique<ScopeTrace>(); }

TEST(ScopeReply, FourSamplesAndTheirChecksum) {
    ReplyPlan plan;
    plan.samples = {1, 2, -1, -32768};
    const auto bytes = replyBytes(plan);
    ASSERT_EQ(bytes.back(), 0x81);
    auto trace = freshTrace();
    const ParsedReply r = parseScopeReply(bytes, *trace);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.body.count, 4);
    EXPECT_TRUE(r.body.checksumOk());
    EXPECT_FALSE(r.body.abandoned);
    EXPECT_EQ(r.consumed, bytes.size());
    EXPECT_EQ(trace->rawSamples[1], 1);
    EXPECT_EQ(trace->rawSamples[2], 2);
    EXPECT_EQ(trace->rawSamples[3], -1);
    EXPECT_EQ(trace->rawSamples[4], -32768);
    EXPECT_EQ(trace->text1, "CH1");
    EXPECT_EQ(trace->text3, "V");
    EXPECT_EQ(trace->text5, "LIN");
    EXPECT_DOUBLE_EQ(trace->verticalScale, 1);
    EXPECT_DOUBLE_EQ(trace->sampleInterval, 1e-3);
    EXPECT_DOUBLE_EQ(trace->number6, 1);
}

TEST(ScopeReply, WrongChecksumIsReportedAndTheSamplesKept) {
    ReplyPlan plan;
    plan.samples = {100, 200};
    plan.checksumDelta = 1;
    auto trace = freshTrace();
    const ParsedReply r = parseScopeReply(replyBytes(plan), *trace);
    EXPECT_FALSE(r.body.checksumOk());
    EXPECT_EQ(trace->rawSamples[2], 200);
}

// The data bytes are raw: CR and "," inside them mean nothing.
TEST(ScopeReply, SeparatorsInsideTheDataAreSamples) {
    ReplyPlan plan;
    plan.samples = {0x0D2C, 0x2C0D};
    auto trace = freshTrace();
    const ParsedReply r = parseScopeReply(replyBytes(plan), *trace);
    EXPECT_TRUE(r.body.checksumOk());
    EXPECT_EQ(trace->rawSamples[1], 0x0D2C);
    EXPECT_EQ(trace->rawSamples[2], 0x2C0D);
}

TEST(ScopeReply, LineFeedAfterCrStartsTheNextField) {
    std::string text = "0\r\nCH1,x,V,\n-1.0,0,2,3,0,a,b,1,0,0,0,0,0,0\r";
    text += '\0';  // checksum of no data
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto trace = freshTrace();
    const ParsedReply r = parseScopeReply(bytes, *trace);
    EXPECT_EQ(trace->text1, "\nCH1");
    EXPECT_EQ(trace->verticalOffset, 0);  // "\n-1.0" is not a number
    EXPECT_EQ(trace->verticalScale, 2);
    EXPECT_EQ(r.body.count, 0);
    EXPECT_TRUE(r.body.checksumOk());
}

TEST(ScopeReply, OverlongFieldIsCutTo255Characters) {
    std::string text = "0\r" + std::string(300, 'A') + ",x,V,0,0,1,1,0,a,b,1,0,0,0,0,0,0\r";
    text += '\0';
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto trace = freshTrace();
    const ParsedReply r = parseScopeReply(bytes, *trace);
    EXPECT_EQ(trace->text1, std::string(255, 'A'));
    EXPECT_EQ(trace->text2, "x");
    EXPECT_EQ(r.consumed, bytes.size());
}

// A count above the record's 8192 places is refused before any data byte:
// 2 x N bytes of a count of 10^9 would keep the link busy for weeks.
TEST(ScopeReply, CountAbove8192IsRefusedBeforeAnyDataByte) {
    ReplyPlan plan;
    for (int i = 0; i < 8193; ++i) plan.samples.push_back(static_cast<std::int16_t>(i - 4500));
    const auto bytes = replyBytes(plan);
    const std::size_t dataStart = bytes.size() - 2 * 8193 - 1;
    auto trace = freshTrace();
    trace->rawSamples[1] = 77;
    const ParsedReply r = parseScopeReply(bytes, *trace);
    EXPECT_EQ(r.body.countFault, CountFault::BeyondCapacity);
    EXPECT_EQ(r.body.count, 8193);
    EXPECT_EQ(r.consumed, dataStart);
    EXPECT_EQ(trace->rawSamples[1], 77);
    // The record's full capacity still reads whole.
    plan.samples.pop_back();
    const auto full = replyBytes(plan);
    const ParsedReply whole = parseScopeReply(full, *trace);
    EXPECT_EQ(whole.body.countFault, CountFault::None);
    EXPECT_TRUE(whole.body.checksumOk());
    EXPECT_EQ(whole.consumed, full.size());
    EXPECT_EQ(trace->rawSamples[8192], 8191 - 4500);
}

struct FaultCase {
    const char* field;
    CountFault fault;
};

class CountFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CountFaults, Classify) { EXPECT_EQ(countFault(GetParam().field), GetParam().fault); }

INSTANTIATE_TEST_SUITE_P(
    Cases, CountFaults,
    ::testing::Values(FaultCase{"0", CountFault::None}, FaultCase{"-0", CountFault::None},
                      FaultCase{"  +4", CountFault::None}, FaultCase{"8192", CountFault::None},
                      FaultCase{"8193", CountFault::BeyondCapacity},
                      FaultCase{"1000000000", CountFault::BeyondCapacity},
                      FaultCase{"2147483647", CountFault::BeyondCapacity},
                      FaultCase{"2147483648", CountFault::Malformed},
                      FaultCase{"99999999999999999999", CountFault::Malformed},
                      FaultCase{"-1", CountFault::Malformed}, FaultCase{"-2147483648", CountFault::Malformed},
                      FaultCase{"12a", CountFault::Malformed}, FaultCase{"1.0", CountFault::Malformed},
                      FaultCase{"", CountFault::Malformed}, FaultCase{"+", CountFault::Malformed},
                      FaultCase{"4 ", CountFault::Malformed}, FaultCase{"\n4", CountFault::Malformed}));

// A malformed count reads as the conversion gives it (no data, only the
// checksum byte) and is marked; a field cut off is not (its timeout said so).
TEST(ScopeReply, MalformedCountReadsNoDataAndIsMarked) {
    ReplyPlan plan;
    plan.count = "12a";
    const auto bytes = replyBytes(plan);
    auto trace = freshTrace();
    const ParsedReply r = parseScopeReply(bytes, *trace);
    EXPECT_EQ(r.body.count, 0);
    EXPECT_EQ(r.body.countFault, CountFault::Malformed);
    EXPECT_EQ(r.consumed, bytes.size());
    auto cut = bytes;
    cut.resize(cut.size() - 3);  // inside the count field
    EXPECT_EQ(parseScopeReply(cut, *trace).body.countFault, CountFault::None);
}

// The instrument ends each reply with CR (or CR LF); line ends before the
// status field are skipped, so a reply reads the same with or without the
// last one's end in front of it.
class LineEndsBeforeTheStatus : public ::testing::TestWithParam<const char*> {};

TEST_P(LineEndsBeforeTheStatus, AreSkipped) {
    ReplyPlan plan;
    plan.samples = {0x0D0A, -2, 3};
    const std::string prefix = GetParam();
    auto bytes = replyBytes(plan);
    bytes.insert(bytes.begin(), prefix.begin(), prefix.end());
    auto trace = freshTrace();
    const ParsedReply r = parseScopeReply(bytes, *trace);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.body.count, 3);
    EXPECT_TRUE(r.body.checksumOk());
    EXPECT_EQ(r.consumed, bytes.size());
    EXPECT_EQ(trace->text1, "CH1");
    EXPECT_EQ(trace->rawSamples[1], 0x0D0A);
    EXPECT_EQ(trace->rawSamples[3], 3);
    // An error status behind them is still the instrument's error.
    std::vector<std::uint8_t> refused(prefix.begin(), prefix.end());
    refused.insert(refused.end(), {'3', 13});
    EXPECT_EQ(parseScopeReply(refused, *trace).status, 3);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, LineEndsBeforeTheStatus, ::testing::Values("", "\r", "\n", "\r\n", "\r\r\n"));

// Two replies in a row, each with the instrument's final CR: the second
// reads whole from where the first ended.
TEST(ScopeReply, RepliesWithTheirFinalCrReadOneAfterAnother) {
    ReplyPlan one;
    one.samples = {1, 2};
    ReplyPlan two;
    two.samples = {300, -300, 5};
    std::vector<std::uint8_t> line = replyBytes(one);
    line.push_back(13);
    const auto second = replyBytes(two);
    line.insert(line.end(), second.begin(), second.end());
    line.push_back(13);
    auto trace = freshTrace();
    const ParsedReply first = parseScopeReply(line, *trace);
    ASSERT_TRUE(first.body.checksumOk());
    const ParsedReply next = parseScopeReply(std::span(line).subspan(first.consumed), *trace);
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.body.count, 3);
    EXPECT_TRUE(next.body.checksumOk());
    EXPECT_EQ(trace->rawSamples[2], -300);
}

TEST(ScopeReply, NegativeCountReadsNoDataOnlyTheChecksum) {
    ReplyPlan plan;
    plan.count = "-5";
    const auto bytes = replyBytes(plan);  // no samples: checksum 0
    auto trace = freshTrace();
    trace->rawSamples[1] = 77;
    const ParsedReply r = parseScopeReply(bytes, *trace);
    EXPECT_EQ(r.body.count, -5);
    EXPECT_TRUE(r.body.checksumOk());
    EXPECT_EQ(r.consumed, bytes.size());
    EXPECT_EQ(trace->rawSamples[1], 77);  // untouched
}

TEST(ScopeReply, ErrorStatusEndsTheReplyThere) {
    const std::vector<std::uint8_t> bytes = {'3', '\r', 'C', 'H'};
    auto trace = freshTrace();
    const ParsedReply r = parseScopeReply(bytes, *trace);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.consumed, 2u);
    EXPECT_TRUE(trace->text1.empty());
}

TEST(ScopeReply, ReplyCutShortEndsWithoutReadingPastIt) {
    ReplyPlan plan;
    plan.samples = {1, 2, 3};
    auto bytes = replyBytes(plan);
    bytes.resize(bytes.size() - 3);
    auto trace = freshTrace();
    const ParsedReply r = parseScopeReply(bytes, *trace);
    EXPECT_TRUE(r.body.abandoned);
    EXPECT_EQ(trace->rawSamples[1], 1);
}

}  // namespace
