#pragma once
// The headless display backend: no window; keys come from a parsed key
// script, screenshots are written as PNG files, and a used-up script ends
// the program through its exit path once it is idle.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/key_script.h"

namespace pc {

class HeadlessBackend : public DisplayBackend {
public:
    // scriptName is only used in messages.
    HeadlessBackend(std::vector<ScriptCommand> commands, std::string scriptName);

    void pumpEvents(int timeoutMs, bool idle) override;
    void present() override {}

    // Position in the script, for the tests: the command about to run and
    // the key within it.
    std::size_t nextCommand() const { return next_; }

private:
    using Clock = std::chrono::steady_clock;
    // Runs commands that may run now; returns the time to wait for a
    // pending sleep (zero when nothing waits on time).
    Clock::duration step(bool idle);
    void advance();

    std::vector<ScriptCommand> commands_;
    std::string scriptName_;
    std::size_t next_ = 0;
    std::size_t keyIndex_ = 0;
    bool sleeping_ = false;
    Clock::time_point wakeAt_{};
};

std::unique_ptr<DisplayBackend> makeHeadlessBackend(std::vector<ScriptCommand> commands, std::string scriptName);

}  // namespace pc
