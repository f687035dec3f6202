#pragma once
// The one narrow interface between the portable platform code and a display
// backend (SDL2 window or headless script runner).
#include <cstdint>
#include <memory>

namespace pc {

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    // Collect outside events, waiting at most timeoutMs for the first one
    // (0: do not wait). Keys go to the key queue (queueKey); the backend
    // handles its own keys (full screen, screen capture) and the close request.
    // idle is true when the program asked for a key and has drawn nothing since.
    virtual void pumpEvents(int timeoutMs, bool idle) = 0;
    // Show the framebuffer now.
    virtual void present() = 0;
};

// Key queue shared by the backends and the keyboard BIOS stand-in.
void queueKey(std::uint16_t code, bool shift);
void clearKeyQueue();

// Used by startPlatform and by the tests to plug a backend in.
void setBackend(std::unique_ptr<DisplayBackend> backend);
DisplayBackend* backend();
// The display died under the backend: from now on nothing pumps or presents
// it, and it is never destroyed (its destructor would talk to the dead
// display). The waits of the closers that still run then just wait.
void abandonBackend();

// A backend ends the program by raising the exit request
// (requestExit in platform/exit_path.h) and returning from its pump; the
// exit path then runs at the wait point that called the pump.

}  // namespace pc
