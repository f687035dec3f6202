#pragma once
// The dispatcher, the main loop and the exit path.

// Runs currentCommand, then sets it to 0 and redraws the main status line.
void dispatch();
// One pass of the main loop for a key just read into lastKey.
void handleMainKey();
// The main loop; never returns.
[[noreturn]] void runMainLoop();
// The exit path: graphics mode left, devices closed, exit code 0.
[[noreturn]] void exitProgram();
