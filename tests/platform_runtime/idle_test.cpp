// The keyboard's idle behaviour with a backend that records how it is polled,
// on a test clock: what the waits slept is counted, not timed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "fake_clock.h"
#include "test_backend.h"

namespace {

using std::chrono::milliseconds;

struct Poll {
    int timeoutMs;
    bool idle;
};

struct Record {
    std::vector<Poll> polls;
    int presents = 0;
    int blockMs = 0;  // how long a poll with a timeout pretends to wait for an event
};

class RecordingBackend : public pc::DisplayBackend {
public:
    RecordingBackend(Record& r, testing_support::FakeClock& clock) : r_(r), clock_(clock) {}
    void pumpEvents(int timeoutMs, bool idle) override {
        r_.polls.push_back({timeoutMs, idle});
        if (timeoutMs > 0 && r_.blockMs > 0) clock_.advance(milliseconds(std::min(timeoutMs, r_.blockMs)));
    }
    void present() override { ++r_.presents; }

private:
    Record& r_;
    testing_support::FakeClock& clock_;
};

class Idle : public testing::Test {
protected:
    void SetUp() override {
        testing_support::startTestScreen();
        pc::setBackend(std::make_unique<RecordingBackend>(rec, clock));
    }
    void TearDown() override { pc::setBackend(nullptr); }
    // Two empty polls with nothing drawn between: the second finds the program idle.
    void becomeIdle() {
        clock.advance(milliseconds(2));
        EXPECT_FALSE(pc::keyWaiting());
        EXPECT_FALSE(pc::keyWaiting());
        clock.resetCounts();
    }
    testing_support::FakeClock clock;
    Record rec;
};

TEST_F(Idle, AnIdlePollBlocksWithATimeoutAndPresentsFirst) {
    pc::putPixel(3, 3, 12);
    becomeIdle();
    ASSERT_FALSE(rec.polls.empty());
    EXPECT_GT(rec.polls.back().timeoutMs, 0);
    EXPECT_TRUE(rec.polls.back().idle);
    // What was drawn is on show before the program waits.
    EXPECT_GE(rec.presents, 1);
}

TEST_F(Idle, ABusyPollAfterDrawingNeverBlocks) {
    for (int i = 0; i < 30; ++i) {
        pc::putPixel(i, 0, i % 16);
        clock.advance(milliseconds(2));
        EXPECT_FALSE(pc::keyWaiting());
    }
    // Events are still collected while busy, but never waited for.
    ASSERT_FALSE(rec.polls.empty());
    for (const Poll& p : rec.polls) {
        EXPECT_EQ(p.timeoutMs, 0);
        EXPECT_FALSE(p.idle);
    }
}

TEST_F(Idle, DelayUsesTheCreditOfAnIdleWait) {
    rec.blockMs = 80;
    becomeIdle();
    for (int i = 0; i < 60; ++i) pc::delayMs(1);
    // 60 ms of delays were covered by the 80 ms the poll already waited.
    EXPECT_EQ(clock.slept(), milliseconds(0));
}

TEST_F(Idle, CreditIsDroppedAfterDrawing) {
    rec.blockMs = 80;
    becomeIdle();
    pc::putPixel(1, 1, 4);
    pc::delayMs(40);
    EXPECT_EQ(clock.slept(), milliseconds(40));
}

TEST_F(Idle, CreditIsDroppedWhenAKeyIsRead) {
    rec.blockMs = 80;
    becomeIdle();
    pc::queueKey(0x1C0D, false);
    EXPECT_EQ(pc::readKey(), 0x1C0D);
    pc::delayMs(40);
    EXPECT_EQ(clock.slept(), milliseconds(40));
}

TEST_F(Idle, CreditBeyondWhatWasWaitedSleeps) {
    rec.blockMs = 30;
    becomeIdle();
    pc::delayMs(70);
    EXPECT_EQ(clock.slept(), milliseconds(70 - 30));
}

TEST_F(Idle, APlainPollingLoopKeepsWaitingForEvents) {
    // The main loop polls again at once, with no delays to spend credit on:
    // every idle poll must still wait for (and so collect) events.
    rec.blockMs = 5;
    becomeIdle();
    const std::size_t before = rec.polls.size();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(pc::keyWaiting());
    ASSERT_EQ(rec.polls.size(), before + 5);
    for (std::size_t i = before; i < rec.polls.size(); ++i) {
        EXPECT_GT(rec.polls[i].timeoutMs, 0);
        EXPECT_TRUE(rec.polls[i].idle);
    }
}

TEST_F(Idle, ADelayLoopSpendsCreditWithoutPollingTheBackend) {
    // The blinking cursor's loop: poll, 1 ms delay, poll... The polls while
    // credit is left cost nothing.
    rec.blockMs = 50;
    becomeIdle();
    const std::size_t before = rec.polls.size();
    for (int i = 0; i < 20; ++i) {
        pc::delayMs(1);
        EXPECT_FALSE(pc::keyWaiting());
    }
    EXPECT_EQ(rec.polls.size(), before);
}

TEST_F(Idle, AKeyFromTheBackendCarriesItsShiftState) {
    pc::queueKey(0x5000, true);
    pc::queueKey(0x4800, false);
    EXPECT_EQ(pc::readKey(), 0x5000);
    EXPECT_TRUE(pc::shiftHeld());
    EXPECT_EQ(pc::readKey(), 0x4800);
    EXPECT_FALSE(pc::shiftHeld());
}

// Waiting keeps the window alive: a delay collects events (never blocking
// for them) and presents what was drawn, at the frame pace of 16 ms.
TEST_F(Idle, ADelayPumpsAndPresentsAtTheFramePace) {
    pc::putPixel(5, 5, 9);
    const std::size_t before = rec.polls.size();
    const int presented = rec.presents;
    pc::delayMs(100);
    EXPECT_EQ(clock.slept(), milliseconds(100));
    // At 0, 16, ..., 96 ms.
    ASSERT_EQ(rec.polls.size(), before + 7);
    for (std::size_t i = before; i < rec.polls.size(); ++i) {
        EXPECT_EQ(rec.polls[i].timeoutMs, 0);
        EXPECT_FALSE(rec.polls[i].idle);
    }
    EXPECT_EQ(rec.presents, presented + 1) << "what was drawn is shown once, not at every pump";
}

TEST_F(Idle, ARunOfOneMillisecondStepsPumpsAtTheFramePace) {
    const std::size_t before = rec.polls.size();
    for (int i = 0; i < 1000; ++i) pc::delayMs(1);
    EXPECT_EQ(clock.slept(), milliseconds(1000));
    EXPECT_EQ(rec.polls.size(), before + 63);  // every 16th step: 1000 / 16, rounded up
}

// Each sleep wakes 80 us late, as on a loaded machine: the lateness is taken
// off the next step, so 5000 steps still take 5 s (plus the last lateness).
TEST_F(Idle, OneMillisecondStepsStayOneMillisecondOnAverage) {
    clock.setOversleep(std::chrono::microseconds(80));
    const auto start = clock.now();
    for (int i = 0; i < 5000; ++i) pc::delayMs(1);
    const auto took = clock.now() - start;
    EXPECT_GE(took, milliseconds(5000));
    EXPECT_LE(took, milliseconds(5000) + std::chrono::microseconds(80));
}

// Lateness is not paid back across a pause: a delay long after the last one
// is whole.
TEST_F(Idle, ADelayAfterAPauseIsWhole) {
    clock.setOversleep(std::chrono::microseconds(500));
    pc::delayMs(1);
    clock.advance(milliseconds(100));
    clock.setOversleep(std::chrono::microseconds(0));
    clock.resetCounts();
    pc::delayMs(10);
    EXPECT_EQ(clock.slept(), milliseconds(10));
}

}  // namespace
