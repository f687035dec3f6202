// The keyboard's idle behaviour with a backend that records how it is polled.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"

namespace {

using Clock = std::chrono::steady_clock;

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
    explicit RecordingBackend(Record& r) : r_(r) {}
    void pumpEvents(int timeoutMs, bool idle) override {
        r_.polls.push_back({timeoutMs, idle});
        if (timeoutMs > 0 && r_.blockMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, r_.blockMs)));
    }
    void present() override { ++r_.presents; }

private:
    Record& r_;
};

class Idle : public testing::Test {
protected:
    void SetUp() override {
        pc::initGraphics();
        pc::clearKeyQueue();
        pc::setBackend(std::make_unique<RecordingBackend>(rec));
    }
    void TearDown() override { pc::setBackend(nullptr); }
    // Two empty polls with nothing drawn between: the second finds the program idle.
    void becomeIdle() {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(pc::keyWaiting());
        EXPECT_FALSE(pc::keyWaiting());
    }
    static long msSince(Clock::time_point t) {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
    }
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
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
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
    const auto t = Clock::now();
    for (int i = 0; i < 60; ++i) pc::delayMs(1);
    // 60 ms of delays were covered by the 80 ms the poll already waited.
    EXPECT_LT(msSince(t), 30);
}

TEST_F(Idle, CreditIsDroppedAfterDrawing) {
    rec.blockMs = 80;
    becomeIdle();
    pc::putPixel(1, 1, 4);
    const auto t = Clock::now();
    pc::delayMs(40);
    EXPECT_GE(msSince(t), 40);
}

TEST_F(Idle, CreditIsDroppedWhenAKeyIsRead) {
    rec.blockMs = 80;
    becomeIdle();
    pc::queueKey(0x1C0D, false);
    EXPECT_EQ(pc::readKey(), 0x1C0D);
    const auto t = Clock::now();
    pc::delayMs(40);
    EXPECT_GE(msSince(t), 40);
}

TEST_F(Idle, CreditBeyondWhatWasWaitedSleeps) {
    rec.blockMs = 30;
    becomeIdle();
    const auto t = Clock::now();
    pc::delayMs(70);
    EXPECT_GE(msSince(t), 70 - 30 - 2);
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

}  // namespace
