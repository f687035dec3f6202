#pragma once
// A clock the test moves: the platform's waits sleep on it without real time
// passing, and the test counts what was slept instead of timing it.
#include <chrono>

#include "platform/time_source.h"

namespace testing_support {

class FakeClock : public pc::TimeSource {
public:
    FakeClock() { pc::setTimeSource(this); }
    ~FakeClock() override { pc::setTimeSource(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    pc::SteadyClock::time_point now() override { return now_; }
    void sleepUntil(pc::SteadyClock::time_point t) override {
        ++sleeps_;
        const auto to = t + oversleep_;  // a real sleep wakes a little late
        if (to > now_) {
            slept_ += to - now_;
            now_ = to;
        }
    }

    // Every sleep from now on wakes this much late, as a loaded machine's do.
    void setOversleep(std::chrono::microseconds late) { oversleep_ = late; }
    // Time passing outside a sleep (work, a backend blocking for an event).
    void advance(std::chrono::milliseconds d) { now_ += d; }
    // Sleeps so far and the time they took.
    int sleeps() const { return sleeps_; }
    std::chrono::milliseconds slept() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(slept_);
    }
    pc::SteadyClock::duration sleptExactly() const { return slept_; }
    void resetCounts() {
        sleeps_ = 0;
        slept_ = {};
    }

private:
    pc::SteadyClock::time_point now_ = pc::SteadyClock::time_point{} + std::chrono::hours(1);
    int sleeps_ = 0;
    pc::SteadyClock::duration slept_{};
    pc::SteadyClock::duration oversleep_{};
};

}  // namespace testing_support
