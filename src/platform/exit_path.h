#pragma once
// The one way out of the program. Each device registers a closer when it
// opens; the exit path runs every closer once, newest first (serial port,
// printer, graphics), and then ends the process with the given code.
namespace pc {

using Closer = void (*)();

// Registers a closer; name is for diagnostics only.
void registerCloser(const char* name, Closer closer);

// Runs the registered closers that have not run yet, newest first. Each runs
// at most once, even when this is called again.
void runClosers();

}  // namespace pc
