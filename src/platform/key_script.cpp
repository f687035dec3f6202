#include "platform/key_script.h"

#include <charconv>

namespace pc {

namespace {

constexpr unsigned MAX_SLEEP_MS = 24u * 60u * 60u * 1000u;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !isBlank(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Parses the key names of a key or press command; false with error set.
bool parseKeyNames(std::string_view args, std::vector<KeyStroke>& keys, std::string& error) {
    const auto names = words(args);
    if (names.empty()) {
        error = "no key given";
        return false;
    }
    for (std::string_view name : names) {
        const KeyNameResult r = keyFromName(name);
        if (!r.stroke) {
            error = r.error;
            return false;
        }
        keys.push_back(*r.stroke);
    }
    return true;
}

bool parseText(std::string_view text, std::vector<KeyStroke>& keys, std::string& error) {
    if (text.empty()) {
        error = "text without characters";
        return false;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        char32_t ch = 0;
        if (!decodeUtf8(text, pos, ch)) {
            error = "text is not valid UTF-8";
            return false;
        }
        const auto stroke = keyForText(ch);
        if (!stroke) {
            error = "cannot type the character '" + std::string(text.substr(at, pos - at)) + "'";
            return false;
        }
        keys.push_back(*stroke);
    }
    return true;
}

bool parseLine(std::string_view line, int number, std::vector<ScriptCommand>& out, std::string& error) {
    const std::string_view body = trimmed(line);
    if (body.empty() || body.front() == '#') return true;
    std::size_t nameEnd = 0;
    while (nameEnd < body.size() && !isBlank(body[nameEnd])) ++nameEnd;
    const std::string_view name = body.substr(0, nameEnd);
    ScriptCommand cmd;
    cmd.line = number;
    if (name == "text") {
        // The rest of the line after the one blank that ends the word; the
        // line's own leading blanks are not part of it, but inner and
        // trailing ones are typed.
        std::string_view rest = line.substr(line.find("text") + 4);
        if (!rest.empty()) rest.remove_prefix(1);
        cmd.op = ScriptOp::Key;
        if (!parseText(rest, cmd.keys, error)) return false;
    } else {
        const std::string_view args = trimmed(body.substr(nameEnd));
        if (name == "key" || name == "press") {
            cmd.op = name == "key" ? ScriptOp::Key : ScriptOp::Press;
            if (!parseKeyNames(args, cmd.keys, error)) return false;
        } else if (name == "sleep") {
            cmd.op = ScriptOp::Sleep;
            unsigned ms = 0;
            const auto [end, ec] = std::from_chars(args.data(), args.data() + args.size(), ms);
            if (args.empty() || ec != std::errc() || end != args.data() + args.size() || ms > MAX_SLEEP_MS) {
                error = "sleep needs a number of milliseconds, not '" + std::string(args) + "'";
                return false;
            }
            cmd.sleepMs = ms;
        } else if (name == "screenshot") {
            cmd.op = ScriptOp::Screenshot;
            if (args.empty()) {
                error = "screenshot needs a file name";
                return false;
            }
            cmd.path = std::string(args);
        } else {
            error = "unknown command '" + std::string(name) + "'";
            return false;
        }
    }
    out.push_back(std::move(cmd));
    return true;
}

}  // namespace

ScriptParse parseScript(std::string_view text) {
    ScriptParse result;
    // Editors on some desktops save UTF-8 with an invisible mark in front.
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    if (text.substr(0, BOM.size()) == BOM) text.remove_prefix(BOM.size());
    int number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++number;
        std::string error;
        if (line.size() > MAX_SCRIPT_LINE) {
            error = "longer than " + std::to_string(MAX_SCRIPT_LINE) + " bytes";
        } else if (!parseLine(line, number, result.commands, error)) {
            if (error.empty()) error = "cannot be parsed";
        }
        if (!error.empty()) {
            result.errorLine = number;
            result.error = escapedForMessage(error);
            result.commands.clear();
            return result;
        }
        pos = end + 1;
    }
    result.ok = true;
    return result;
}

std::string escapedForMessage(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const unsigned char b = static_cast<unsigned char>(text[at]);
        char32_t ch = 0;
        // Printable ASCII, and UTF-8 characters other than the C1 controls.
        const bool good = decodeUtf8(text, pos, ch) && ((ch >= 0x20 && ch < 0x7F) || ch >= 0xA0);
        if (good) {
            out.append(text.substr(at, pos - at));
            continue;
        }
        pos = at + 1;  // escape this byte alone, look at the next one anew
        switch (b) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\x";
                out += HEX[b >> 4];
                out += HEX[b & 15];
        }
    }
    return out;
}

}  // namespace pc
