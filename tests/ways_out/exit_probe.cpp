// zelt as it is, with two stand-in devices for the tests of the ways out:
// one closer registered before the display opens, one after the start (as
// the serial port is). Each writes a line to $ZELT_PROBE_LOG when it runs,
// saying whether the display's closer had run by then (graphics mode left);
// "started" is written once the program is in its main loop.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/dispatch.h"
#include "app/start_program.h"
#include "platform/graphics.h"
#include "platform/exit_path.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace {

void note(const char* who) {
    const char* path = std::getenv("ZELT_PROBE_LOG");
    if (!path || !*path) return;
    const std::string line = std::string(who) + (pc::graphicsActive() ? " display-open\n" : " display-closed\n");
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, line.data(), line.size()) < 0) {
        // The test sees the line missing.
    }
    close(fd);
}

}  // namespace

int main() {
    pc::registerCloser("probe opened first", [] { note("first"); });
    pc::registerWindowBackend(pc::makeSdlBackend);
    startProgram();
    pc::registerCloser("probe opened last", [] { note("last"); });
    note("started");
    runMainLoop();
}
