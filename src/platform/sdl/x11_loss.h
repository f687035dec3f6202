#pragma once
// The X server going away under the window (killed, the session ended).

namespace pc {

// From now on a broken connection to the X display ends the program through
// the exit path without touching the dead connection: the other devices are
// closed, one line goes to stderr, exit code 1. Xlib's own reaction (exit()
// and then destructors that talk to the dead server) would hang instead.
void watchX11Connection();

}  // namespace pc
