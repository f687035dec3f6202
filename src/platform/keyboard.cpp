#include "platform/keyboard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/platform.h"

// Idle means idle: the program polls the keyboard in tight loops, as a DOS
// program does. When it asks for a key and has drawn nothing since it last
// asked, the platform presents the screen and blocks for the next event (up
// to IDLE_WAIT_MS). The time spent blocked is kept as credit that the 1 ms
// delays of a waiting loop (the line editor's blinking cursor) use up
// instead of sleeping again, so the cursor still blinks on time while the
// process wakes only a few times per blink. Credit is dropped as soon as
// anything is drawn or a key is read, so work that polls between steps (the
// analysis) or waits on a device (the serial link) is never slowed.

namespace pc {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int IDLE_WAIT_MS = 100;
constexpr std::uint64_t MAX_CREDIT_MS = 1000;
constexpr auto PRESENT_INTERVAL = std::chrono::milliseconds(16);
constexpr auto BUSY_PUMP_INTERVAL = std::chrono::milliseconds(1);

struct KeyEvent {
    KeyCode code;
    bool shift;
};

std::deque<KeyEvent> keyQueue;
bool currentShift = false;
std::unique_ptr<DisplayBackend> currentBackend;
ExitHandler exitHandler = nullptr;
std::atomic<bool> exitPending{false};

bool lastPollEmpty = false;
std::uint64_t generationAtEmptyPoll = 0;
std::uint64_t creditMs = 0;
std::uint64_t creditGeneration = 0;
bool delayedSincePoll = false;
std::uint64_t presentedGeneration = ~std::uint64_t{0};
Clock::time_point lastPresent{};
Clock::time_point lastPump{};
const Clock::time_point startTime = Clock::now();

void checkExitRequest() {
    if (exitPending.exchange(false)) requestExit();
}

void presentIfDue(bool idle) {
    if (!currentBackend || !graphicsActive()) return;
    const std::uint64_t gen = drawGeneration();
    if (gen == presentedGeneration) return;
    const auto now = Clock::now();
    if (!idle && now - lastPresent < PRESENT_INTERVAL) return;
    currentBackend->present();
    presentedGeneration = gen;
    lastPresent = now;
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
}

DisplayBackend* backend() { return currentBackend.get(); }

void setExitHandler(ExitHandler handler) { exitHandler = handler; }

void markExitRequested() { exitPending.store(true); }

void requestExit() {
    if (exitHandler) exitHandler();
    std::exit(0);
}

bool keyWaiting() {
    checkExitRequest();
    if (!keyQueue.empty()) return true;
    const std::uint64_t gen = drawGeneration();
    const bool idle = lastPollEmpty && gen == generationAtEmptyPoll;
    presentIfDue(idle);
    // Credit is for a loop that delays between polls; a loop that polls again
    // at once (the main loop) has nothing to spend it on and must wait again.
    if (idle && creditMs > 0 && !delayedSincePoll) creditMs = 0;
    delayedSincePoll = false;
    if (currentBackend) {
        const auto now = Clock::now();
        if (idle && creditMs == 0) {
            currentBackend->pumpEvents(IDLE_WAIT_MS, true);
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - now);
            creditMs = std::min<std::uint64_t>(MAX_CREDIT_MS, static_cast<std::uint64_t>(waited.count()));
            creditGeneration = drawGeneration();
            lastPump = Clock::now();
        } else if (!idle && now - lastPump >= BUSY_PUMP_INTERVAL) {
            // Busy: collect events at most once a millisecond, never waiting.
            // (Idle with credit left: no real time has passed since the wait
            // that earned it, so there is nothing new to collect.)
            currentBackend->pumpEvents(0, idle);
            lastPump = now;
        }
    }
    checkExitRequest();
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

bool shiftHeld() { return currentShift; }

void delayMs(unsigned ms) {
    checkExitRequest();
    if (drawGeneration() != creditGeneration) creditMs = 0;
    if (creditMs >= ms) {
        creditMs -= ms;
        delayedSincePoll = true;
        return;
    }
    const unsigned rest = ms - static_cast<unsigned>(creditMs);
    creditMs = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(rest));
}

std::uint64_t ticksMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startTime).count());
}

}  // namespace pc
