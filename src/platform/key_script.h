#pragma once
// The headless key script (ZELT_SCRIPT): one command a line, parsed whole
// before anything runs so that a mistake is reported with its line number.
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_names.h"

namespace pc {

enum class ScriptOp {
    Key,         // keys pressed one at a time, each when the program is idle (key, text)
    Press,       // keys queued the moment the command is reached
    Sleep,       // real time passes before the next command
    Screenshot,  // the screen written as a PNG when the program is next idle
};

struct ScriptCommand {
    ScriptOp op = ScriptOp::Key;
    int line = 0;  // 1-based line of the script
    std::vector<KeyStroke> keys;
    unsigned sleepMs = 0;
    std::string path;
};

struct ScriptParse {
    bool ok = false;
    std::vector<ScriptCommand> commands;
    int errorLine = 0;   // when not ok
    std::string error;   // when not ok: what is wrong with that line
};

// Limits of a key script: past them the file is not a script (a device, a
// binary, a runaway generator), and it is refused before anything runs.
constexpr std::size_t MAX_SCRIPT_BYTES = 16 * 1024 * 1024;
constexpr std::size_t MAX_SCRIPT_LINE = 4096;

// A leading UTF-8 byte-order mark is skipped; lines end at LF or CR LF. A
// lone CR is no line end: it stays in the line, and shows escaped in the
// error message like every other control byte.
ScriptParse parseScript(std::string_view text);

// Text from a script as a terminal message may show it: printable ASCII and
// well-formed UTF-8 as they are, control bytes and malformed bytes escaped
// (\r, \n, \t, \x00).
std::string escapedForMessage(std::string_view text);

}  // namespace pc
