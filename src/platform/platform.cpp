#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>

#include "platform/exit_path.h"
#include "platform/graphics.h"
#include "platform/headless/headless_backend.h"
#include "platform/key_script.h"
#include "platform/keyboard.h"

namespace pc {

namespace {

WindowBackendFactory windowFactory = nullptr;

// Only the request is raised here; the exit path runs at the next wait
// point, outside the handler.
extern "C" void onTerminationSignal(int) { requestExit(EXIT_CODE_OK); }

// Every signal whose default action ends the process and that comes from
// outside the program's own faults: the terminal (SIGINT, SIGQUIT, SIGHUP
// when it closes), kill and its relatives (SIGTERM, SIGUSR1, SIGUSR2), timers
// (SIGALRM, SIGVTALRM, SIGPROF), the CPU limit (SIGXCPU), asynchronous I/O
// and power (SIGPOLL, SIGPWR), and the real-time signals. Each goes through
// the exit path, so the serial line's settings are put back. SIGPIPE is
// ignored by the printer port, SIGXFSZ below. The faults (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) stop the program where it
// stands: it cannot go on to a wait point from there.
constexpr int TERMINATING_SIGNALS[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                       SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR,
#ifdef SIGSTKFLT
                                       SIGSTKFLT,
#endif
};

void installSignalHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Let blocking waits return early so the exit path runs promptly.
    action.sa_flags = 0;
    for (const int sig : TERMINATING_SIGNALS) sigaction(sig, &action, nullptr);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &action, nullptr);
    // A file size limit (ulimit -f) must fail the write that passes it, which
    // the system reports, not end the program with SIGXFSZ.
    signal(SIGXFSZ, SIG_IGN);
}

// The whole script, or false with the reason. Only an ordinary file of a
// sane size is a script: /dev/zero or a FIFO would be read without end (or
// block the open), so the type is looked at without waiting on the file.
bool readWholeFile(const std::string& path, std::string& text, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = fstat(fd, &st) != 0 ? std::strerror(errno)
                : S_ISDIR(st.st_mode) ? "a directory"
                                      : "not an ordinary file";
        close(fd);
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > MAX_SCRIPT_BYTES) {
            error = "larger than " + std::to_string(MAX_SCRIPT_BYTES / (1024 * 1024)) + " MiB";
            ok = false;
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return ok;
}

StartInfo startHeadless(const std::string& path) {
    std::string text;
    std::string error;
    if (!readWholeFile(path, text, error))
        return {StartResult::BadScript,
                "zelt: script " + escapedForMessage(path) + ": cannot read it (" + error + ")"};
    ScriptParse parsed = parseScript(text);
    if (!parsed.ok) {
        return {StartResult::BadScript,
                "zelt: script " + escapedForMessage(path) + " line " + std::to_string(parsed.errorLine) + ": " + parsed.error};
    }
    setBackend(makeHeadlessBackend(std::move(parsed.commands), path));
    return {};
}

}  // namespace

void registerWindowBackend(WindowBackendFactory factory) { windowFactory = factory; }

StartInfo startPlatform() {
    installSignalHandlers();
    StartInfo info;
    const char* script = std::getenv("ZELT_SCRIPT");
    if (script && *script) {
        info = startHeadless(script);
    } else if (!windowFactory) {
        info = {StartResult::NoDisplay, "zelt: no window backend in this build and no ZELT_SCRIPT: nothing to show the screen on"};
    } else {
        std::string error;
        std::unique_ptr<DisplayBackend> window = windowFactory(error);
        if (!window) {
            info = {StartResult::NoDisplay,
                    "zelt: no display (" + error + ") and no ZELT_SCRIPT: nothing to show the screen on"};
        } else {
            setBackend(std::move(window));
        }
    }
    if (info.result == StartResult::Ok) {
        // The display opens first and so closes last, after the devices.
        dropCloser(&stopPlatform);
        registerCloser("graphics", &stopPlatform);
    }
    return info;
}

void stopPlatform() {
    dropCloser(&stopPlatform);
    closeGraphics();
    setBackend(nullptr);
}

}  // namespace pc
