// ZELT: an interactive harmonic analyser for periodic electrical waveforms.
#include <cstdio>
#include <new>

#include "app/dispatch.h"
#include "app/startup.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

int main() {
    pc::registerWindowBackend(pc::makeSdlBackend);
    const pc::StartInfo start = pc::startPlatform();
    if (start.result != pc::StartResult::Ok) {
        std::fprintf(stderr, "%s\n", start.message.c_str());
        return start.result == pc::StartResult::BadScript ? 2 : 1;
    }
    pc::setExitHandler([] { exitProgram(); });
    bool started = false;
    try {
        started = startApplication();
    } catch (const std::bad_alloc&) {
        started = false;
    }
    if (!started) {
        pc::stopPlatform();
        std::fprintf(stderr, "zelt: not enough memory to start\n");
        return 1;
    }
    runMainLoop();
}
