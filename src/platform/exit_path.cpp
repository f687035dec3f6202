#include "platform/exit_path.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pc {

namespace {

struct Registered {
    const char* name;
    Closer closer;
};

std::vector<Registered>& closers() {
    static std::vector<Registered> list;
    return list;
}

// The request and its code are one value, so whoever sees a request sees
// its code with it (a flag and a code apart could be taken between the two
// stores, with the code not yet written). Lock-free, so a signal handler may
// raise it. Exit codes are 0 to 255; NO_REQUEST is none of them.
constexpr int NO_REQUEST = -1;
std::atomic<int> request{NO_REQUEST};
static_assert(std::atomic<int>::is_always_lock_free);

ProcessEnd processEnd = nullptr;
// The closers are running: a closer that waits (and so reaches a wait point)
// while a second request comes in must not start the path over inside itself.
bool closing = false;

void runClosersOnce() {
    closing = true;
    runClosers();
    closing = false;
}

[[noreturn]] void endProcess(int code, bool withDestructors) {
    if (withDestructors) std::fflush(nullptr);
    if (processEnd) {
        processEnd(code);
        std::_Exit(code);  // a test's end that returned: still end here
    }
    if (withDestructors) std::exit(code);
    _exit(code);
}

// Takes the raised request: its code, and no request left behind (a test
// that catches its end starts the next one clean).
int takeRequest() {
    const int code = request.exchange(NO_REQUEST);
    return code == NO_REQUEST ? EXIT_CODE_OK : code;
}

}  // namespace

void registerCloser(const char* name, Closer closer) { closers().push_back({name, closer}); }

void runClosers() {
    auto& list = closers();
    while (!list.empty()) {
        const Registered last = list.back();
        list.pop_back();  // popped first, so a closer that exits cannot run twice
        last.closer();
    }
}

void dropCloser(Closer closer) {
    auto& list = closers();
    for (auto it = list.begin(); it != list.end();) it = it->closer == closer ? list.erase(it) : it + 1;
}

void requestExit(int code) {
    int expected = NO_REQUEST;
    request.compare_exchange_strong(expected, code & 0xFF);
}

bool exitRequested() { return request.load() != NO_REQUEST; }

void runExitPathIfRequested() {
    if (closing || request.load() == NO_REQUEST) return;
    const int code = takeRequest();
    runClosersOnce();
    endProcess(code, true);
}

void exitNow(int code) {
    requestExit(code);
    runExitPathIfRequested();
    endProcess(code, true);  // not reached
}

void exitAfterLosing(Closer dead, const char* message, int code) {
    dropCloser(dead);
    // write(2) rather than stdio: the message must get out even when the
    // loss struck inside a call that holds stderr's lock.
    const std::size_t n = std::strlen(message);
    if (write(STDERR_FILENO, message, n) < 0 || write(STDERR_FILENO, "\n", 1) < 0) {
        // Nobody to tell.
    }
    takeRequest();
    runClosersOnce();
    endProcess(code, false);
}

void setProcessEnd(ProcessEnd end) { processEnd = end; }

void forgetExitPath() {
    closers().clear();
    takeRequest();
}

}  // namespace pc
