#pragma once
// The platform's clock and its sleep. The keyboard's waits and the script
// runner's `sleep` go through here, so a test can put a clock of its own in
// place and check the waiting by counting instead of by wall time.
#include <chrono>

namespace pc {

using SteadyClock = std::chrono::steady_clock;

class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual SteadyClock::time_point now() = 0;
    // Returns at t or later (a test clock simply moves there).
    virtual void sleepUntil(SteadyClock::time_point t) = 0;
};

SteadyClock::time_point timeNow();
void sleepUntil(SteadyClock::time_point t);

// nullptr puts the real clock back.
void setTimeSource(TimeSource* source);

}  // namespace pc
