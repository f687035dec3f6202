#pragma once
// The program's start: the platform (display, signals), then the
// application (every start-up step, ending with the screen drawn).

// Starts the platform and the application. On a failure (no display, a bad
// key script, no memory) it says why in one line on stderr and ends through
// the exit path with its code; it returns only when the program can run.
void startProgram();
