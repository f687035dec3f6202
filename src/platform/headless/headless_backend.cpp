#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <cstdio>

#include "platform/exit_path.h"
#include "platform/png_image.h"
#include "platform/time_source.h"

namespace pc {

HeadlessBackend::HeadlessBackend(std::vector<ScriptCommand> commands, std::string scriptName)
    : commands_(std::move(commands)), scriptName_(std::move(scriptName)) {}

void HeadlessBackend::advance() {
    ++next_;
    keyIndex_ = 0;
    sleeping_ = false;
}

HeadlessBackend::Clock::duration HeadlessBackend::step(bool idle) {
    // Once the program is on its way out, nothing more of the script runs.
    if (exitRequested()) return Clock::duration::zero();
    while (next_ < commands_.size()) {
        ScriptCommand& cmd = commands_[next_];
        switch (cmd.op) {
            case ScriptOp::Press:
                for (const KeyStroke& k : cmd.keys) queueKey(k.code, k.shift);
                // The program now has keys to handle: it is not idle again
                // before it has asked for them.
                idle = false;
                advance();
                break;
            case ScriptOp::Key:
                // One key per idle poll: the program must ask again (and so
                // have handled this one) before the next is pressed.
                if (!idle) return Clock::duration::zero();
                if (keyIndex_ < cmd.keys.size()) {
                    const KeyStroke k = cmd.keys[keyIndex_++];
                    queueKey(k.code, k.shift);
                }
                if (keyIndex_ >= cmd.keys.size()) advance();
                // A `press` right after this key is meant for the work the key
                // starts (an abort of the analysis), so it goes in now: a busy
                // program may finish before the platform looks at the script again.
                idle = false;
                break;
            case ScriptOp::Sleep: {
                const auto now = timeNow();
                if (!sleeping_) {
                    sleeping_ = true;
                    wakeAt_ = now + std::chrono::milliseconds(cmd.sleepMs);
                }
                if (now < wakeAt_) return wakeAt_ - now;
                advance();
                break;
            }
            case ScriptOp::Screenshot: {
                if (!idle) return Clock::duration::zero();
                std::string error;
                if (!writeScreenPng(cmd.path, error)) {
                    // A test that goes on without its screenshot would
                    // pass on a picture nobody took.
                    std::fprintf(stderr, "zelt: script %s line %d: cannot write screenshot %s: %s\n",
                                 scriptName_.c_str(), cmd.line, cmd.path.c_str(), error.c_str());
                    requestExit(EXIT_CODE_SCRIPT);
                    return Clock::duration::zero();
                }
                advance();
                break;
            }
        }
    }
    if (idle) requestExit(EXIT_CODE_OK);
    return Clock::duration::zero();
}

void HeadlessBackend::pumpEvents(int timeoutMs, bool idle) {
    const auto deadline = timeNow() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        const auto wait = step(idle);
        // Only an idle program waits for a sleep to pass, and never longer
        // than its poll allows; a busy one just polls again later.
        if (!idle || wait == Clock::duration::zero()) return;
        const auto now = timeNow();
        if (now >= deadline) return;
        sleepUntil(now + std::min<Clock::duration>(wait, deadline - now));
    }
}

std::unique_ptr<DisplayBackend> makeHeadlessBackend(std::vector<ScriptCommand> commands, std::string scriptName) {
    return std::make_unique<HeadlessBackend>(std::move(commands), std::move(scriptName));
}

}  // namespace pc
