#include "core/csv_fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

bool LineCursor::next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    const char* base = text_.data();
    const std::size_t left = text_.size() - at_;
    const void* lf = std::memchr(base + at_, '\n', left);
    const std::size_t lineFeed =
        lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : text_.size();
    // A CR ends the line too: CR LF, or a lone CR of an old Mac export.
    const void* cr = std::memchr(base + at_, '\r', lineFeed - at_);
    if (cr != nullptr) {
        const std::size_t c = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
        line = text_.substr(at_, c - at_);
        at_ = c + 1 < text_.size() && text_[c + 1] == '\n' ? c + 2 : c + 1;
    } else {
        line = text_.substr(at_, lineFeed - at_);
        at_ = lineFeed < text_.size() ? lineFeed + 1 : lineFeed;
    }
    ++number_;
    return true;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

void splitFields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                 std::vector<std::string>& scratch) {
    fields.clear();
    scratch.clear();
    if (line.find('"') == std::string_view::npos) {
        std::size_t at = 0;
        for (;;) {
            const std::size_t sep = line.find(separator, at);
            if (sep == std::string_view::npos) {
                fields.push_back(trimBlanks(line.substr(at)));
                return;
            }
            fields.push_back(trimBlanks(line.substr(at, sep - at)));
            at = sep + 1;
        }
    }
    // Quotes: a field may hold the separator, and "" stands for one quote.
    scratch.reserve(line.size());  // no reallocation while views point in
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i < line.size() && line[i] == '"') {
            const std::size_t open = ++i;
            bool doubled = false;
            while (i < line.size()) {
                if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                    doubled = true;
                    i += 2;
                } else if (line[i] == '"') {
                    break;
                } else {
                    ++i;
                }
            }
            std::string_view inside = line.substr(open, i - open);
            if (i < line.size()) ++i;  // the closing quote
            if (doubled) {
                std::string undone;
                for (std::size_t k = 0; k < inside.size(); ++k) {
                    undone += inside[k];
                    if (inside[k] == '"' && k + 1 < inside.size() && inside[k + 1] == '"') ++k;
                }
                scratch.push_back(std::move(undone));
                inside = scratch.back();
            }
            fields.push_back(trimBlanks(inside));
            // Anything between the closing quote and the separator is dropped.
            const std::size_t sep = line.find(separator, i);
            if (sep == std::string_view::npos) return;
            i = sep + 1;
        } else {
            const std::size_t sep = line.find(separator, i);
            if (sep == std::string_view::npos) {
                fields.push_back(trimBlanks(line.substr(i)));
                return;
            }
            fields.push_back(trimBlanks(line.substr(i, sep - i)));
            i = sep + 1;
        }
    }
}

std::vector<std::string> headerFields(std::string_view line, char separator) {
    std::vector<std::string_view> views;
    std::vector<std::string> scratch;
    splitFields(line, separator, views, scratch);
    while (!views.empty() && views.back().empty()) views.pop_back();
    return {views.begin(), views.end()};
}

std::optional<double> parseField(std::string_view field, bool decimalComma) {
    field = trimBlanks(field);
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty() || field.size() > 64) return std::nullopt;
    double v = 0;
    std::from_chars_result r{};
    if (decimalComma && field.find(',') != std::string_view::npos) {
        char buf[64];
        for (std::size_t i = 0; i < field.size(); ++i) buf[i] = field[i] == ',' ? '.' : field[i];
        r = std::from_chars(buf, buf + field.size(), v);
        if (r.ptr != buf + field.size()) return std::nullopt;
    } else {
        r = std::from_chars(field.data(), field.data() + field.size(), v);
        if (r.ptr != field.data() + field.size()) return std::nullopt;
    }
    // from_chars takes "inf" and "nan" too: neither is a sample.
    if (r.ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool isNumberRow(const std::vector<std::string_view>& fields, bool decimalComma) {
    bool any = false;
    for (std::string_view f : fields) {
        if (f.empty()) continue;
        if (!parseField(f, decimalComma)) return false;
        any = true;
    }
    return any;
}

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool startsWithWord(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameWord(text.substr(0, prefix.size()), prefix);
}

std::string messageNumber(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}
