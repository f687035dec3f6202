#include "platform/printer_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/exit_path.h"
#include "platform/keyboard.h"

extern char** environ;

namespace pc {

namespace {

using Clock = std::chrono::steady_clock;

// A printout is sent in pieces of this size at most; every printout ZELT
// makes (a report, a hard copy) fits in one.
constexpr std::size_t FLUSH_SIZE = 64 * 1024;
constexpr int POLL_SLICE_MS = 10;
constexpr int TERMINATE_GRACE_MS = 200;
// At exit the last printout's command gets this long to take its input and
// end, so the printout is complete (and collected) when ZELT has ended.
constexpr int EXIT_COLLECT_MS = 3000;
constexpr const char* DEFAULT_DEVICES[] = {"/dev/usb/lp0", "/dev/lp0"};

struct Port {
    PrinterTarget target;
    int fd = -1;              // device, file, or the write end of the pipe
    pid_t command = -1;       // the command of the printout being written
    pid_t finished = -1;      // the command of the last printout, not yet collected
    bool error = false;
    bool sending = false;     // inside send(); the closer must not send again
    std::string buffer;
    int stallMs = 10000;
    int exitWaitMs = 10000;
};

Port port;

int elapsedMs(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Keeps the window alive (events and the screen at the frame pace) while
// the port waits on a device or a command, and lets a pending exit request
// (SIGTERM, the window closed) run the exit path at once instead of after
// the port's own time limit; the closer then gives up what is left.
void pumpWhileWaiting() { delayMs(0); }

bool isUnderDev(const std::string& path) { return path.rfind("/dev/", 0) == 0; }

std::string defaultDevice() {
    for (const char* d : DEFAULT_DEVICES) {
        if (::access(d, F_OK) == 0) return d;
    }
    return {};
}

// A device or a FIFO is opened as it is; an ordinary file is appended to
// (/dev/shm holds them too), and created when it is missing outside /dev.
// O_NONBLOCK keeps a FIFO without reader, or a printer that takes no bytes,
// from stopping the program: the writes wait for it in bounded slices instead.
int openPath(const std::string& path) {
    if (path.empty()) return -1;
    int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISREG(st.st_mode)) flags |= O_APPEND;
    if (!exists && !isUnderDev(path)) flags |= O_APPEND | O_CREAT;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Collects the command pid until limitMs after start; false when it is
// still running then (a pid that is not ours to collect counts as done).
bool collectWithin(pid_t pid, Clock::time_point start, int limitMs) {
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return true;
        if (elapsedMs(start) >= limitMs) return false;
        ::poll(nullptr, 0, POLL_SLICE_MS);
    }
}

// Ends a command that stopped taking bytes or would not exit: the whole
// process group (the shell and what it started), politely first.
void endCommand(pid_t pid) {
    ::kill(-pid, SIGTERM);
    if (collectWithin(pid, Clock::now(), TERMINATE_GRACE_MS)) return;
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool failedStatus(int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }

// Collects the last printout's command: an exit code other than 0, a signal,
// or still running after the bounded wait are errors.
void settleFinished(bool wait) {
    if (port.finished < 0) return;
    const auto start = Clock::now();
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(port.finished, &status, WNOHANG);
        if (r == port.finished) {
            if (failedStatus(status)) port.error = true;
            port.finished = -1;
            return;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {  // not ours to collect (SIGCHLD ignored elsewhere)
            port.finished = -1;
            return;
        }
        if (!wait) return;
        if (elapsedMs(start) >= port.exitWaitMs) break;
        pumpWhileWaiting();
        ::poll(nullptr, 0, POLL_SLICE_MS);
    }
    port.error = true;
    endCommand(port.finished);
    port.finished = -1;
}

// A fresh /bin/sh -c COMMAND reading the printout from a pipe. It runs in a
// process group of its own (so it can be ended whole) with the default
// SIGPIPE, which this program ignores for itself.
bool startCommand() {
    settleFinished(true);
    if (port.error) return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    char sh[] = "/bin/sh";
    char dashC[] = "-c";
    std::string command = port.target.command;
    char* argv[] = {sh, dashC, command.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, sh, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        return false;
    }
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    port.fd = fds[1];
    port.command = pid;
    return true;
}

bool openChannel() {
    switch (port.target.kind) {
        case PrinterKind::Pipe:
            return startCommand();
        case PrinterKind::Path:
            port.fd = openPath(port.target.path);
            return port.fd >= 0;
        case PrinterKind::Default:
            port.fd = openPath(defaultDevice());
            return port.fd >= 0;
    }
    return false;
}

// The channel is given up after a failure: a device or file is opened again
// by the next print; a pipe's command gets the end of its input, and is
// ended at once when it stopped reading.
void dropChannel(bool stuck) {
    if (port.fd >= 0) ::close(port.fd);
    port.fd = -1;
    if (port.command >= 0) {
        if (stuck) {
            endCommand(port.command);
        } else {
            port.finished = port.command;
        }
        port.command = -1;
    }
}

enum class SendResult { Sent, Failed, Stuck };

SendResult sendAll(const char* data, std::size_t size, int stallMs) {
    std::size_t done = 0;
    auto lastProgress = Clock::now();
    while (done < size) {
        const ssize_t n = ::write(port.fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            lastProgress = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (elapsedMs(lastProgress) >= stallMs) return SendResult::Stuck;
            pumpWhileWaiting();
            struct pollfd p = {port.fd, POLLOUT, 0};
            ::poll(&p, 1, POLL_SLICE_MS);
            continue;
        }
        return SendResult::Failed;  // EIO, ENOSPC, EPIPE, ENXIO, ENODEV, or nothing taken
    }
    return SendResult::Sent;
}

void send(int stallMs) {
    if (port.buffer.empty() || port.sending) return;
    if (port.fd < 0 || port.error) {
        port.buffer.clear();
        return;
    }
    port.sending = true;
    const SendResult r = sendAll(port.buffer.data(), port.buffer.size(), stallMs);
    port.sending = false;
    port.buffer.clear();
    if (r != SendResult::Sent) {
        port.error = true;
        dropChannel(r == SendResult::Stuck);
    }
}

}  // namespace

PrinterTarget parsePrinterTarget(const char* value) {
    PrinterTarget t;
    if (value == nullptr || *value == '\0') return t;
    if (value[0] == '|') {
        t.kind = PrinterKind::Pipe;
        t.command = value + 1;
    } else {
        t.kind = PrinterKind::Path;
        t.path = value;
    }
    return t;
}

void openPrinterPort() { openPrinterPort(parsePrinterTarget(std::getenv("ZELT_LPT1"))); }

void openPrinterPort(const PrinterTarget& target) {
    closePrinterPort();
    // A printer command that ends early must not end this program; the write
    // reports EPIPE instead.
    ::signal(SIGPIPE, SIG_IGN);
    port.target = target;
    port.error = false;
    port.buffer.clear();
    port.buffer.reserve(FLUSH_SIZE);
    // A pipe opens at each printout's first byte; a device or file now.
    if (target.kind != PrinterKind::Pipe && !openChannel()) port.error = true;
    // Registered once, as the newest: the channel closes before anything
    // opened earlier. The closer may run inside this port's own send (its
    // waits are wait points), so it keeps to the closer's rule
    // (platform/exit_path.h): it looks at `sending` instead of sending again,
    // and each of its waits is bounded.
    dropCloser(closePrinterPort);
    registerCloser("printer", closePrinterPort);
}

void printerPortWrite(std::string_view bytes) {
    if (port.error) return;
    if (port.fd < 0 && !openChannel()) {
        port.error = true;
        return;
    }
    port.buffer.append(bytes);
    if (port.buffer.size() >= FLUSH_SIZE) send(port.stallMs);
}

bool takePrinterPortError() {
    send(port.stallMs);
    if (port.target.kind == PrinterKind::Pipe) {
        if (port.command < 0) settleFinished(true);
    } else if (!port.error && port.fd < 0 && !openChannel()) {
        port.error = true;
    }
    const bool was = port.error;
    port.error = false;
    return was;
}

void endPrinterPortPrintout() {
    send(port.stallMs);
    if (port.target.kind != PrinterKind::Pipe) return;
    if (port.fd >= 0) ::close(port.fd);
    port.fd = -1;
    if (port.command >= 0) {
        port.finished = port.command;
        port.command = -1;
        settleFinished(false);  // only when it is already done
    }
}

void closePrinterPort() {
    send(0);
    if (port.sending) {
        // Called from inside a send (the window was closed meanwhile): what
        // is left is given up; the send finds the channel gone.
        port.buffer.clear();
    }
    if (port.fd >= 0) ::close(port.fd);
    port.fd = -1;
    // The pipe is closed, so the command has all of its input: it gets a
    // short while to finish (lp handing the job to CUPS) and is collected.
    // One still running then is ended as a stuck one is (its whole process
    // group, TERM then KILL): nothing of ZELT's outlives it.
    const auto start = Clock::now();
    const int limitMs = std::min(EXIT_COLLECT_MS, port.exitWaitMs);
    for (const pid_t pid : {port.finished, port.command}) {
        if (pid >= 0 && !collectWithin(pid, start, limitMs)) endCommand(pid);
    }
    port.command = -1;
    port.finished = -1;
}

void setPrinterPortTimeouts(int stallMs, int exitWaitMs) {
    port.stallMs = stallMs;
    port.exitWaitMs = exitWaitMs;
}

}  // namespace pc
