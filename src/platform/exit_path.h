#pragma once
// The one way out of the program. Every way out (Alt-X, Esci, the window
// closed, SIGINT, SIGTERM, SIGHUP and every other signal that would end the
// program, the end of a key script, a script error,
// a fatal start-up failure) raises one exit request with its code. The
// platform's wait points (a poll for a key, a delay) take the request and
// run the exit path: every registered closer once, newest first (serial
// port, printer, graphics: the reverse order of opening), then the process
// ends with the request's code. Nothing ends the process from inside a
// backend's event pump or a signal handler, and no closer runs while the
// backend that raised the request is still inside its own frame.
namespace pc {

// Exit codes of the ways out.
constexpr int EXIT_CODE_OK = 0;       // Alt-X, Esci, window closed, a signal, the script used up
constexpr int EXIT_CODE_FAILURE = 1;  // a fatal start-up failure, the display lost
constexpr int EXIT_CODE_SCRIPT = 2;   // a key script that cannot be read, parsed or carried out

using Closer = void (*)();

// Registers a closer; name is for diagnostics only.
//
// The rule every closer keeps. A closer runs inside whatever wait found the
// request: the main loop's poll, but just as well a delay deep inside a
// device's own work (the printer's send waits through delayMs(0), the serial
// driver's 1 ms steps, a message box waiting for a key). So a closer
//   - takes its device as that work left it, half-way through: it reads the
//     state it needs (a flag such as "sending") instead of assuming the work
//     finished, and never starts that work over;
//   - waits only for a bounded time, and never for the user: no key, no box,
//     no drawing (the display may already be closed, or dead);
//   - may reach a wait point (it will not start the exit path over) but must
//     not end the process, throw, or call back into the code it interrupted;
//   - touches only what it owns, so the closers of devices opened earlier
//     still find theirs whole.
void registerCloser(const char* name, Closer closer);

// Runs the registered closers that have not run yet, newest first. Each runs
// at most once, even when this is called again.
void runClosers();

// Takes a closer off the list unrun (its device was closed by its owner
// before the end, or died).
void dropCloser(Closer closer);

// Raises the exit request; the first request's code holds. Returns at once;
// safe from an event pump, another thread or a signal handler.
void requestExit(int code);
bool exitRequested();

// The wait points call this: a raised request runs the exit path (and does
// not return); without one it returns at once.
void runExitPathIfRequested();

// Raises the request and runs the exit path now. Only for code that runs
// outside every backend's frame: the exit command, main's start-up failure.
[[noreturn]] void exitNow(int code);

// A device that died under the program (the display's connection broke):
// its closer must not touch it, so it is dropped unrun; the other closers
// run, message goes to stderr as one line, and the process ends at once
// with code, without the destructors that would touch the dead device.
[[noreturn]] void exitAfterLosing(Closer dead, const char* message, int code);

// For the tests: what ends the process once the closers ran (std::exit by
// default). It must not return; a test's ending throws. nullptr restores
// the default.
using ProcessEnd = void (*)(int code);
void setProcessEnd(ProcessEnd end);
// For the tests: no closer registered and no request raised.
void forgetExitPath();

}  // namespace pc
