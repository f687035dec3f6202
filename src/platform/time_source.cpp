#include "platform/time_source.h"

#include <thread>

namespace pc {

namespace {
TimeSource* source = nullptr;
}  // namespace

SteadyClock::time_point timeNow() { return source ? source->now() : SteadyClock::now(); }

void sleepUntil(SteadyClock::time_point t) {
    if (source) {
        source->sleepUntil(t);
        return;
    }
    std::this_thread::sleep_until(t);
}

void setTimeSource(TimeSource* s) { source = s; }

}  // namespace pc
