#pragma once
// The dispatcher and the main loop.

// Runs currentCommand, then sets it to 0 and redraws the main status line.
void dispatch();
// One pass of the main loop for a key just read into lastKey.
void handleMainKey();
// The main loop; never returns.
[[noreturn]] void runMainLoop();
