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

// A count above the record's 8192 places reads every data byte, so the
// checksum comes from the right byte, and keeps the first 8192 samples.
TEST(ScopeReply, CountAbove8192ReadsAllAndStoresTheFirst8192) {
    ReplyPlan plan;
    for (int i = 0; i < 9000; ++i) plan.samples.push_back(static_cast<std::int16_t>(i - 4500));
    const auto bytes = replyBytes(plan);
    auto trace = freshTrace();
    const ParsedReply r = parseScopeReply(bytes, *trace);
    EXPECT_EQ(r.body.count, 9000);
    EXPECT_TRUE(r.body.checksumOk());
    EXPECT_EQ(r.consumed, bytes.size());
    EXPECT_EQ(trace->rawSamples[1], -4500);
    EXPECT_EQ(trace->rawSamples[8192], 8191 - 4500);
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
