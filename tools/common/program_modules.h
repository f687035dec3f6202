#pragma once
// Modules beside the program, loaded only when a run needs what they hold:
// each brings a library (cairo, libsigrok, libsndfile) and the libraries it
// depends on, whose loading every run would pay otherwise.
#include <string>

namespace tools {

// The table of functions the module `file` (beside the program) hands out
// through its extern "C" function `entry`; loaded once and kept to the end
// of the process (the libraries keep caches in it that they never free).
// nullptr with the reason in error.
const void* moduleApi(const char* file, const char* entry, std::string& error);

}  // namespace tools
