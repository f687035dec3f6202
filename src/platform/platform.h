#pragma once
// Start-up and shutdown of the platform: picks the display backend (an SDL2
// window, or headless when ZELT_SCRIPT names a key script) and routes every
// way out of the program (window closed, SIGINT, SIGTERM, script used up)
// through the program's own exit path.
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
// anything runs, opens the window or the headless screen.
StartInfo startPlatform();

// The program's exit path. The platform calls it when the user closes the
// window, on SIGINT/SIGTERM, and when the headless script is used up while
// the program is idle. It must not return (it ends the process).
using ExitHandler = void (*)();
void setExitHandler(ExitHandler handler);

// Stop presenting and release the display; called by the exit path.
void stopPlatform();

}  // namespace pc
