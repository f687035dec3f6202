#pragma once
// The program's standard streams.

namespace pc {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so no
// file opened later (a printer file, a save's temporary) takes one of them
// and receives what is written to stderr. First thing in main; false when
// /dev/null cannot be opened.
bool openClosedStandardStreams();

}  // namespace pc
