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

ScriptParse parseScript(std::string_view text);

}  // namespace pc
