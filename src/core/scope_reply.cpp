#include "core/scope_reply.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

void appendFieldByte(std::string& field, std::uint8_t byte) {
    if (field.size() < FIELD_LENGTH) field.push_back(static_cast<char>(byte));
}

int replyStatus(std::string_view field) {
    if (field.empty()) return 0;
    const char c = field.front();
    return c >= '1' && c <= '5' ? c - '0' : 0;
}

std::string_view statusMessage(int status) {
    static constexpr std::array<std::string_view, 6> messages = {
        "", "Errore di Sintassi", "Errore di esecuzione", "Errore di sincronismo",
        "Errore di Comunicazione", "Comando non riconosciuto"};
    return status >= 1 && status <= 5 ? messages[static_cast<std::size_t>(status)] : std::string_view{};
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipSpaces(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
}

// True when s is entirely one real number (spaces already skipped).
bool wholeReal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

}  // namespace

double parseScopeNumber(std::string_view field) {
    std::string_view s = field.substr(skipSpaces(field));
    if (!wholeReal(s)) return 0;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(value)) return 0;
    return negative ? -value : value;
}

std::int32_t parseScopeCount(std::string_view field) {
    std::string_view s = field.substr(skipSpaces(field));
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return 0;
    std::int64_t value = 0;
    for (const char c : s) {
        if (!isDigit(c)) return 0;
        value = value * 10 + (c - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min()) return 0;
    return static_cast<std::int32_t>(value);
}

CountFault countFault(std::string_view field) {
    std::string_view s = field.substr(skipSpaces(field));
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return CountFault::Malformed;
    std::int64_t value = 0;
    for (const char c : s) {
        if (!isDigit(c)) return CountFault::Malformed;
        value = std::min<std::int64_t>(value * 10 + (c - '0'), std::int64_t{1} << 40);  // far past any count
    }
    if ((negative && value > 0) || value > std::numeric_limits<std::int32_t>::max()) return CountFault::Malformed;
    return value > SCOPE_SAMPLES ? CountFault::BeyondCapacity : CountFault::None;
}

void storeHeaderField(ScopeTrace& trace, int n, std::string_view field) {
    switch (n) {
        case 1: trace.text1 = field; break;
        case 2: trace.text2 = field; break;
        case 3: trace.text3 = field; break;
        case 4: trace.verticalOffset = parseScopeNumber(field); break;
        case 5: trace.number2 = parseScopeNumber(field); break;
        case 6: trace.verticalScale = parseScopeNumber(field); break;
        case 7: trace.sampleInterval = parseScopeNumber(field); break;
        case 8: trace.number5 = parseScopeNumber(field); break;
        case 9: trace.text4 = field; break;
        case 10: trace.text5 = field; break;
        case 11: trace.number6 = parseScopeNumber(field); break;
        case 12: trace.number7 = parseScopeNumber(field); break;
        default: break;  // 13 to 16 are read and dropped
    }
}

std::uint8_t MemoryReplySource::receiveByte() {
    if (pos_ >= bytes_.size()) {
        exhausted_ = true;
        return 0;
    }
    return bytes_[pos_++];
}

ParsedReply parseScopeReply(std::span<const std::uint8_t> bytes, ScopeTrace& trace) {
    MemoryReplySource source(bytes);
    ParsedReply reply;
    reply.status = replyStatus(readStatusField(source));
    if (source.abandoned()) {
        reply.body.abandoned = true;
    } else if (reply.status == 0) {
        reply.body = readScopeBody(trace, source);
    }
    reply.consumed = source.consumed();
    return reply;
}
