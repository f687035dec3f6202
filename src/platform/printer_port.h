#pragma once
// The parallel printer port LPT1 of our stand-in PC. ZELT_LPT1 wires it:
//   a device path   (/dev/usb/lp0)  opened for writing, never created;
//   a file path                     appended to, created when missing;
//   |COMMAND                        each printout piped to a fresh
//                                   /bin/sh -c COMMAND (|lp -d epson -o raw).
// Unset or empty: the first of /dev/usb/lp0, /dev/lp0 that exists.
//
// Every byte passes unchanged. The port has an error state: a channel that
// cannot be opened, a write that fails or stays stuck, a command that cannot
// be started, exits non-zero or is killed, all set it; while it is set every
// write is dropped; taking it returns it and clears it. Nothing here ever
// blocks for long or lets a printer end the program (SIGPIPE is ignored).
#include <string>
#include <string_view>

namespace pc {

enum class PrinterKind { Default, Path, Pipe };

struct PrinterTarget {
    PrinterKind kind = PrinterKind::Default;
    std::string path;     // Path: a device or a file
    std::string command;  // Pipe: the shell command, without the '|'
};

// The target a ZELT_LPT1 value names (nullptr or "" for the default device).
PrinterTarget parsePrinterTarget(const char* value);

// Start-up: opens LPT1 as ZELT_LPT1 says. A failure is not fatal; it sets
// the error state, which the first print reports. Registers the closer.
void openPrinterPort();
// The same for a given target (the tests wire the port themselves).
void openPrinterPort(const PrinterTarget& target);

// Bytes of the current printout, buffered. A channel that is not open (a
// device missing at start-up or unplugged since, or the next printout of a
// pipe) is opened here first.
void printerPortWrite(std::string_view bytes);

// Sends what is buffered, collects the exit status of the previous printout's
// command and, for a device or file that is not open, tries to open it; then
// returns the error state and clears it.
bool takePrinterPortError();

// One printout is complete: what is buffered is sent; a pipe is closed, so
// its command sees the end of its input. The command's exit status is
// collected later, without waiting here.
void endPrinterPortPrintout();

// The exit path's closer: sends what is left (without waiting for a stuck
// device) and closes the channel. A command gets a short while to finish
// (3 s at most) and is then ended with its process group.
void closePrinterPort();

// How long a device or command may accept no bytes, and how long a finished
// printout's command may take to exit, before that counts as an error and
// the command is ended. Both 10 s by default; the tests shorten them.
void setPrinterPortTimeouts(int stallMs, int exitWaitMs);

}  // namespace pc
