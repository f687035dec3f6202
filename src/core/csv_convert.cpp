#include "core/csv_convert.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "core/number_syntax.h"
#include "core/signal_file.h"

namespace {

std::string lineError(long line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The fields of one line, quotes taken off.
std::vector<std::string> fields(std::string_view line, char separator) {
    std::vector<std::string> out;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            out.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    out.push_back(field);
    return out;
}

std::optional<double> number(std::string field, bool decimalComma) {
    if (decimalComma) {
        for (char& c : field) {
            if (c == ',') c = '.';
        }
    }
    return parseNumber(trim(field));
}

std::string full(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

ConvertResult convertCsv(std::string_view csv, const ConvertOptions& options) {
    ConvertResult result;
    // A UTF-8 byte-order mark, as spreadsheet programs write, is no part of
    // the first row: left in, it would make a row of numbers a header.
    if (csv.substr(0, 3) == "\xEF\xBB\xBF") csv.remove_prefix(3);
    // One separator for the whole file: semicolons where any line has one.
    const char separator = csv.find(';') != std::string_view::npos ? ';' : ',';
    const bool decimalComma = separator == ';';

    std::vector<double> time, v1, v2;
    std::vector<long> rowLine;  // the line of each row, blank lines counted
    int columns = 0;
    long lineNo = 0;
    for (std::size_t at = 0; at < csv.size();) {
        std::size_t end = csv.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = csv.size();
        const std::string_view line = csv.substr(at, end - at);
        at = end;
        if (at < csv.size() && csv[at] == '\r') ++at;
        if (at < csv.size() && csv[at] == '\n') ++at;
        ++lineNo;
        if (trim(line).empty()) continue;
        const std::vector<std::string> f = fields(line, separator);
        std::vector<double> values;
        bool allNumbers = true;
        for (const std::string& field : f) {
            const std::optional<double> v = number(field, decimalComma);
            if (!v) {
                allNumbers = false;
                break;
            }
            values.push_back(*v);
        }
        if (!allNumbers) {
            if (time.empty()) continue;  // a header row
            return {lineError(lineNo, "not a row of numbers"), {}, 0, 0, 0};
        }
        if (time.empty()) {
            if (values.size() < 2 || values.size() > 3) {
                return {lineError(lineNo, std::to_string(values.size()) +
                                              " columns; expected a time and one or two value columns"),
                        {}, 0, 0, 0};
            }
            columns = static_cast<int>(values.size());
        } else if (static_cast<int>(values.size()) != columns) {
            return {lineError(lineNo, std::to_string(values.size()) + " columns, the rows above have " +
                                          std::to_string(columns)),
                    {}, 0, 0, 0};
        }
        rowLine.push_back(lineNo);
        time.push_back(values[0]);
        v1.push_back(values[1]);
        if (columns == 3) v2.push_back(values[2]);
    }
    if (time.size() < 2) return {"fewer than two rows of numbers: no sample period", {}, 0, 0, 0};

    // The period from the whole span; every step must match it.
    const std::size_t n = time.size();
    const double period = (time[n - 1] - time[0]) / static_cast<double>(n - 1);
    if (!(period > 0) || !std::isfinite(period)) return {"the time column does not increase", {}, 0, 0, 0};
    for (std::size_t i = 1; i < n; ++i) {
        const double step = time[i] - time[i - 1];
        if (std::fabs(step - period) > options.tolerance * period) {
            return {lineError(rowLine[i], "the time step " + full(step) +
                                  " s is not the period " + full(period) + " s (times not evenly spaced)"),
                    {}, 0, 0, 0};
        }
    }

    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < n; i += static_cast<std::size_t>(options.every)) taken.push_back(i);
    if (taken.size() > SIGNAL_FILE_MAX_SAMPLES) {
        if (!options.first) {
            return {std::to_string(taken.size()) + " samples, a signal file holds at most 2047 (take every k-th "
                    "with --every K, or the first 2047 with --first)",
                    {}, 0, 0, 0};
        }
        taken.resize(SIGNAL_FILE_MAX_SAMPLES);
    }

    result.period = period * options.every;
    result.samples = static_cast<int>(taken.size());
    result.channels = columns - 1;
    std::string& out = result.signalFile;
    out = "T = " + full(result.period) + "\r\nx = [\r\n";
    for (std::size_t i : taken) out += full(v1[i]) + "\r\n";
    out += "];\r\n";
    if (columns == 3) {
        out += "y = [\r\n";
        for (std::size_t i : taken) out += full(v2[i]) + "\r\n";
        out += "];\r\n";
    }
    return result;
}
