// ZELT: an interactive harmonic analyser for periodic electrical waveforms.
#include "app/dispatch.h"
#include "app/start_program.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/standard_streams.h"

int main() {
    if (!pc::openClosedStandardStreams()) return 1;
    pc::registerWindowBackend(pc::makeSdlBackend);
    startProgram();
    // Every way out from here on is the exit path (platform/exit_path.h).
    runMainLoop();
}
