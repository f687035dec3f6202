// libFuzzer target: any bytes as a key script. The parser must never crash;
// a script it accepts has commands on real lines with keys to press, and a
// refusal names a line and shows no raw control byte to the terminal.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/key_script.h"

namespace {

bool hasRawControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    const pc::ScriptParse p = pc::parseScript(text);
    if (p.ok) {
        int last = 0;
        for (const pc::ScriptCommand& c : p.commands) {
            if (c.line <= last || c.line > lines) std::abort();
            last = c.line;
            const bool keyed = c.op == pc::ScriptOp::Key || c.op == pc::ScriptOp::Press;
            if (keyed && c.keys.empty()) std::abort();
            if (c.op == pc::ScriptOp::Screenshot && c.path.empty()) std::abort();
        }
    } else {
        if (p.errorLine < 1 || p.errorLine > lines || p.error.empty() || !p.commands.empty()) std::abort();
        if (hasRawControl(p.error)) std::abort();
    }
    if (hasRawControl(pc::escapedForMessage(text))) std::abort();
    return 0;
}
