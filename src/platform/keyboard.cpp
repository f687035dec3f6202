#include "platform/keyboard.h"

#include <algorithm>
#include <chrono>
#include <deque>

#include "platform/backend.h"
#include "platform/exit_path.h"
#include "platform/graphics.h"
#include "platform/time_source.h"

// Idle means idle: the program polls the keyboard in tight loops, as a DOS
// program does. When it asks for a key and has drawn nothing since it last
// asked, the platform presents the screen and blocks for the next event (up
// to IDLE_WAIT_MS). The time spent blocked is kept as credit that the 1 ms
// delays of a waiting loop (the line editor's blinking cursor) use up
// instead of sleeping again, so the cursor still blinks on time while the
// process wakes only a few times per blink. Credit is dropped as soon as
// anything is drawn or a key is read, so work that polls between steps (the
// analysis) or waits on a device (the serial link) is never slowed.
//
// Waiting keeps the window alive: a delay collects the window's events and
// presents what was drawn at the frame pace, so a transfer of seconds in
// 1 ms steps never freezes the window, and a close during it ends the
// program through the exit path. Every poll and every delay is a wait point
// where a raised exit request runs the exit path.

namespace pc {

namespace {

using Clock = SteadyClock;

constexpr int IDLE_WAIT_MS = 100;
constexpr std::uint64_t MAX_CREDIT_MS = 1000;
constexpr auto FRAME_INTERVAL = std::chrono::milliseconds(16);
constexpr auto BUSY_PUMP_INTERVAL = std::chrono::milliseconds(1);
// Oversleeping of one delay is taken off the next one that follows soon
// after, so a run of 1 ms steps lasts 1 ms a step on average; a stall longer
// than this is not paid back.
constexpr auto MAX_DELAY_DEBT = 2 * FRAME_INTERVAL;

struct KeyEvent {
    KeyCode code;
    bool shift;
};

std::deque<KeyEvent> keyQueue;
bool currentShift = false;
std::unique_ptr<DisplayBackend> currentBackend;

bool lastPollEmpty = false;
std::uint64_t generationAtEmptyPoll = 0;
std::uint64_t creditMs = 0;
std::uint64_t creditGeneration = 0;
bool delayedSincePoll = false;
std::uint64_t presentedGeneration = ~std::uint64_t{0};
Clock::time_point lastPresent{};
Clock::time_point lastPump{};
Clock::duration delayDebt{};
Clock::time_point lastDelayEnd{};

void presentIfDue(bool idle) {
    if (!currentBackend || !graphicsActive()) return;
    const std::uint64_t gen = drawGeneration();
    if (gen == presentedGeneration) return;
    const auto now = timeNow();
    if (!idle && now - lastPresent < FRAME_INTERVAL) return;
    currentBackend->present();
    presentedGeneration = gen;
    lastPresent = now;
}

// The window's events and the screen during a delay, at the frame pace.
void keepWindowAlive() {
    presentIfDue(false);
    if (currentBackend) {
        const auto now = timeNow();
        if (now - lastPump >= FRAME_INTERVAL) {
            currentBackend->pumpEvents(0, false);
            lastPump = now;
        }
    }
    runExitPathIfRequested();
}

}  // namespace

void queueKey(std::uint16_t code, bool shift) { keyQueue.push_back({code, shift}); }

void clearKeyQueue() {
    keyQueue.clear();
    lastPollEmpty = false;
    creditMs = 0;
}

void setBackend(std::unique_ptr<DisplayBackend> backend) {
    currentBackend = std::move(backend);
    presentedGeneration = ~std::uint64_t{0};
    lastPollEmpty = false;
    creditMs = 0;
    lastPump = {};
    lastPresent = {};
    delayDebt = {};
}

DisplayBackend* backend() { return currentBackend.get(); }

void abandonBackend() {
    // Deliberately not deleted: see backend.h.
    static_cast<void>(currentBackend.release());
}

bool keyWaiting() {
    runExitPathIfRequested();
    if (!keyQueue.empty()) return true;
    const std::uint64_t gen = drawGeneration();
    const bool idle = lastPollEmpty && gen == generationAtEmptyPoll;
    presentIfDue(idle);
    // Credit is for a loop that delays between polls; a loop that polls again
    // at once (the main loop) has nothing to spend it on and must wait again.
    if (idle && creditMs > 0 && !delayedSincePoll) creditMs = 0;
    delayedSincePoll = false;
    if (currentBackend) {
        const auto now = timeNow();
        if (idle && creditMs == 0) {
            currentBackend->pumpEvents(IDLE_WAIT_MS, true);
            const auto after = timeNow();
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(after - now);
            creditMs = std::min<std::uint64_t>(MAX_CREDIT_MS, static_cast<std::uint64_t>(std::max<long long>(0, waited.count())));
            creditGeneration = drawGeneration();
            lastPump = after;
        } else if (!idle && now - lastPump >= BUSY_PUMP_INTERVAL) {
            // Busy: collect events at most once a millisecond, never waiting.
            // (Idle with credit left: no real time has passed since the wait
            // that earned it, so there is nothing new to collect.)
            currentBackend->pumpEvents(0, idle);
            lastPump = now;
        }
    }
    runExitPathIfRequested();
    lastPollEmpty = keyQueue.empty();
    generationAtEmptyPoll = drawGeneration();
    return !keyQueue.empty();
}

KeyCode readKey() {
    while (!keyWaiting()) {
    }
    const KeyEvent ev = keyQueue.front();
    keyQueue.pop_front();
    currentShift = ev.shift;
    lastPollEmpty = false;
    creditMs = 0;
    return ev.code;
}

KeyCode peekKeyWhileBusy() {
    runExitPathIfRequested();
    if (keyQueue.empty() && currentBackend) {
        const auto now = timeNow();
        if (now - lastPump >= BUSY_PUMP_INTERVAL) {
            currentBackend->pumpEvents(0, false);
            lastPump = now;
        }
        runExitPathIfRequested();
    }
    presentIfDue(false);
    // Busy, not idle: the next ordinary poll does not count as an idle one.
    lastPollEmpty = false;
    return keyQueue.empty() ? KeyCode{0} : keyQueue.front().code;
}

bool shiftHeld() { return currentShift; }

void delayMs(unsigned ms) {
    runExitPathIfRequested();
    if (ms == 0) {
        keepWindowAlive();
        return;
    }
    if (drawGeneration() != creditGeneration) creditMs = 0;
    if (creditMs >= ms) {
        creditMs -= ms;
        delayedSincePoll = true;
        return;
    }
    const auto rest = std::chrono::milliseconds(ms - creditMs);
    creditMs = 0;
    const auto start = timeNow();
    if (start - lastDelayEnd > FRAME_INTERVAL) delayDebt = {};
    const Clock::duration paid = std::min<Clock::duration>(delayDebt, rest);
    delayDebt -= paid;
    const auto deadline = start + rest - paid;
    for (;;) {
        keepWindowAlive();
        const auto now = timeNow();
        if (now >= deadline) break;
        sleepUntil(currentBackend ? std::min(deadline, lastPump + FRAME_INTERVAL) : deadline);
    }
    lastDelayEnd = timeNow();
    delayDebt = std::min<Clock::duration>(MAX_DELAY_DEBT, delayDebt + (lastDelayEnd - deadline));
}

}  // namespace pc
