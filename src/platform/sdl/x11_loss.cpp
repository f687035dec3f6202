#include "platform/sdl/x11_loss.h"

#include <X11/Xlib.h>

#include "platform/backend.h"
#include "platform/exit_path.h"
#include "platform/platform.h"

namespace pc {

namespace {

// Xlib calls this when the connection broke; it must not return (Xlib
// would then end the process itself) and must not call Xlib again.
int onDisplayLost(Display*) {
    // A closer that waits (the printer flushing) must not pump the window.
    abandonBackend();
    exitAfterLosing(&stopPlatform, "zelt: the connection to the X display was lost", EXIT_CODE_FAILURE);
}

}  // namespace

// SDL loads the same libX11 the process links, so the handler set here is
// the one Xlib calls for SDL's connection.
void watchX11Connection() { XSetIOErrorHandler(&onDisplayLost); }

}  // namespace pc
