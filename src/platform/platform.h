#pragma once
// Start-up and shutdown of the platform: picks the display backend (an SDL2
// window, or headless when ZELT_SCRIPT names a key script), registers the
// display's closer with the exit path, and turns every signal that would end
// the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, ...) into
// an exit request (platform/exit_path.h).
#include <memory>
#include <string>

#include "platform/backend.h"

namespace pc {

enum class StartResult { Ok, NoDisplay, BadScript };

struct StartInfo {
    StartResult result = StartResult::Ok;
    std::string message;  // one line for stderr when result is not Ok
};

// The window backend lives in its own library (the only one that sees SDL);
// main() hands its factory over before startPlatform. The factory returns
// nothing, with the reason in error, when no display can be opened.
using WindowBackendFactory = std::unique_ptr<DisplayBackend> (*)(std::string& error);
void registerWindowBackend(WindowBackendFactory factory);

// Reads the environment (ZELT_SCRIPT, ZELT_SCALE), parses the script before
// anything runs, opens the window or the headless screen. On Ok the display
// is open and its closer (stopPlatform) registered.
StartInfo startPlatform();

// The display's closer: graphics mode left, the display released. Runs from
// the exit path; calling it earlier also takes it off the exit path.
void stopPlatform();

}  // namespace pc
