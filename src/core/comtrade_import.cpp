#include "core/comtrade_import.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/capture_units.h"
#include "core/csv_fields.h"

namespace {

struct Analog {
    std::string name, unit;
    double a = 1, b = 0, scale = 1;
};

struct Rate {
    double hertz = 0;
    long end = 0;  // the last sample number at this rate
};

struct Config {
    int revision = 1991;
    std::vector<Analog> analog;
    int digital = 0;
    double lineFrequency = 0;
    std::vector<Rate> rates;
    std::string format;  // ASCII, BINARY, BINARY32, FLOAT32
    double timeMultiplier = 1;
};

std::string cfgError(long line, const std::string& what) { return ".cfg line " + std::to_string(line) + ": " + what; }

std::optional<long> wholeOf(std::string_view s) {
    s = trimBlanks(s);
    long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// "2A" -> 2 with the letter checked.
std::optional<long> countWith(std::string_view s, char letter) {
    s = trimBlanks(s);
    if (s.empty() || (s.back() != letter && s.back() != letter + ('a' - 'A'))) return std::nullopt;
    return wholeOf(s.substr(0, s.size() - 1));
}

std::string readConfig(std::string_view text, Config& cfg) {
    LineCursor cursor(withoutByteOrderMark(text));
    std::string_view line;
    auto next = [&](std::vector<std::string>& f) {
        if (!cursor.next(line)) return false;
        f = headerFields(line, ',');
        return true;
    };
    std::vector<std::string> f;
    if (!next(f) || f.empty()) return cfgError(1, "no station line");
    if (f.size() >= 3) {
        if (const std::optional<long> y = wholeOf(f[2])) cfg.revision = static_cast<int>(*y);
    }
    if (!next(f) || f.size() < 3) return cfgError(2, "not \"TT,##A,##D\"");
    const std::optional<long> total = wholeOf(f[0]), na = countWith(f[1], 'A'), nd = countWith(f[2], 'D');
    if (!total || !na || !nd || *na < 0 || *nd < 0 || *na + *nd != *total || *total > 100000)
        return cfgError(2, "not \"TT,##A,##D\" with TT = ##A + ##D");
    for (long k = 0; k < *na; ++k) {
        if (!next(f) || f.size() < 7)
            return cfgError(cursor.number(), "an analog channel line has fewer than 7 fields");
        Analog a;
        // Built in place: GCC 12 sees a false overlap in "A" + string.
        if (f[1].empty()) {
            a.name = std::to_string(k + 1);
            a.name.insert(a.name.begin(), 'A');
        } else {
            a.name = f[1];
        }
        const std::optional<double> ma = parseField(f[5], false), mb = parseField(f[6], false);
        if (!ma || !mb) return cfgError(cursor.number(), "the multiplier a or the offset b is not a number");
        a.a = *ma;
        a.b = *mb;
        const std::string_view uu = trimBlanks(f[4]);
        if (const std::optional<ValueUnit> u = valueUnit(uu)) {
            a.unit = u->unit;
            a.scale = u->scale;
        } else {
            a.unit = std::string(uu);
        }
        cfg.analog.push_back(std::move(a));
    }
    cfg.digital = static_cast<int>(*nd);
    for (long k = 0; k < *nd; ++k) {
        if (!cursor.next(line)) return cfgError(cursor.number(), "the file ends among the status channels");
    }
    if (!next(f) || f.empty()) return cfgError(cursor.number() + 1, "no line frequency");
    cfg.lineFrequency = parseField(f[0], false).value_or(0);
    if (!next(f) || f.empty()) return cfgError(cursor.number() + 1, "no number of sampling rates");
    const std::optional<long> nrates = wholeOf(f[0]);
    if (!nrates || *nrates < 0 || *nrates > 10000) return cfgError(cursor.number(), "the number of sampling rates");
    for (long k = 0; k < std::max<long>(1, *nrates); ++k) {
        if (!next(f) || f.size() < 2) return cfgError(cursor.number(), "not \"samp,endsamp\"");
        const std::optional<double> hz = parseField(f[0], false);
        const std::optional<double> end = parseField(f[1], false);
        if (!hz || !end || *hz < 0 || *end < 0 || *end > 1e9) return cfgError(cursor.number(), "not \"samp,endsamp\"");
        cfg.rates.push_back({*nrates == 0 ? 0.0 : *hz, static_cast<long>(*end)});
    }
    for (int k = 0; k < 2; ++k) {
        if (!cursor.next(line)) return cfgError(cursor.number() + 1, "no start and trigger times");
    }
    if (!next(f) || f.empty()) return cfgError(cursor.number() + 1, "no file type (ASCII, BINARY, BINARY32, FLOAT32)");
    cfg.format = trimBlanks(f[0]);
    for (char& c : cfg.format) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (cfg.format != "ASCII" && cfg.format != "BINARY" && cfg.format != "BINARY32" && cfg.format != "FLOAT32")
        return cfgError(cursor.number(), "file type '" + cfg.format + "' (ASCII, BINARY, BINARY32, FLOAT32)");
    if (next(f) && !f.empty()) {
        if (const std::optional<double> m = parseField(f[0], false); m && *m > 0) cfg.timeMultiplier = *m;
    }
    return {};
}

// The rows of the .dat: per sample its timestamp (microseconds before the
// multiplier; NAN where missing) and the raw analog values.
struct Rows {
    std::vector<double> time;
    std::vector<std::vector<double>> raw;
};

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string readBinary(std::string_view dat, const Config& cfg, Rows& rows) {
    const std::size_t width = cfg.format == "BINARY" ? 2 : 4;
    const std::size_t na = cfg.analog.size();
    const std::size_t record = 8 + na * width + 2 * static_cast<std::size_t>((cfg.digital + 15) / 16);
    const std::size_t count = dat.size() / record;
    if (count == 0) return ".dat: no whole sample (" + std::to_string(record) + " bytes each)";
    rows.time.resize(count);
    rows.raw.assign(na, std::vector<double>(count));
    const auto* base = reinterpret_cast<const unsigned char*>(dat.data());
    for (std::size_t s = 0; s < count; ++s) {
        const unsigned char* p = base + s * record;
        const std::uint32_t stamp = le32(p + 4);
        rows.time[s] = stamp == 0xFFFFFFFFu ? NAN : static_cast<double>(stamp);
        for (std::size_t c = 0; c < na; ++c) {
            const unsigned char* v = p + 8 + c * width;
            double x = 0;
            bool missing = false;
            if (cfg.format == "BINARY") {
                const auto u = static_cast<std::uint16_t>(v[0] | v[1] << 8);
                missing = u == 0x8000u;
                x = static_cast<std::int16_t>(u);
            } else if (cfg.format == "BINARY32") {
                const std::uint32_t u = le32(v);
                missing = u == 0x80000000u;
                x = static_cast<std::int32_t>(u);
            } else {
                const std::uint32_t u = le32(v);
                float fv = 0;
                std::memcpy(&fv, &u, sizeof fv);
                x = fv;
                missing = !std::isfinite(fv);
            }
            if (missing)
                return ".dat sample " + std::to_string(s + 1) + ": channel " + cfg.analog[c].name + " has no value";
            rows.raw[c][s] = x;
        }
    }
    return {};
}

std::string readAscii(std::string_view dat, const Config& cfg, Rows& rows) {
    LineCursor cursor(withoutByteOrderMark(dat));
    std::string_view line;
    std::vector<std::string_view> fields;
    std::vector<std::string> scratch;
    const std::size_t na = cfg.analog.size();
    rows.raw.assign(na, {});
    while (cursor.next(line)) {
        if (trimBlanks(line).empty() || trimBlanks(line) == "\x1A") continue;  // blank, or a DOS end-of-file mark
        splitFields(line, ',', fields, scratch);
        if (fields.size() < 2 + na)
            return ".dat line " + std::to_string(cursor.number()) + ": fewer than " + std::to_string(2 + na) +
                   " fields";
        const std::optional<double> stamp = parseField(fields[1], false);
        rows.time.push_back(stamp ? *stamp : NAN);
        for (std::size_t c = 0; c < na; ++c) {
            const std::optional<double> v = parseField(fields[2 + c], false);
            // An empty field (and 99999 in 1991 files) marks a missing value.
            if (!v || (cfg.revision < 1999 && *v == 99999))
                return ".dat line " + std::to_string(cursor.number()) + ": channel " + cfg.analog[c].name +
                       " has no value";
            rows.raw[c].push_back(*v);
        }
    }
    if (rows.time.empty()) return ".dat: no samples";
    return {};
}

ImportResult build(const Config& cfg, Rows& rows, const ImportOptions& options, std::string layout) {
    ImportResult result;
    Capture& cap = result.capture;
    if (cfg.analog.empty()) {
        result.error = "the record holds no analog channel";
        return result;
    }
    const long count = static_cast<long>(rows.time.size());
    // The longest run of one rate: neighbouring sections of one rate count as one.
    long from = 0, to = count;  // sample indices [from, to)
    double hertz = 0;
    if (!cfg.rates.empty() && cfg.rates[0].hertz > 0) {
        long bestLength = -1, start = 0;
        for (std::size_t k = 0; k < cfg.rates.size(); ++k) {
            long runStart = start;
            double hz = cfg.rates[k].hertz;
            std::size_t j = k;
            while (j + 1 < cfg.rates.size() && cfg.rates[j + 1].hertz == hz) ++j;
            const long end = std::min(count, cfg.rates[j].end);
            if (end - runStart > bestLength) {
                bestLength = end - runStart;
                from = runStart;
                to = end;
                hertz = hz;
            }
            start = std::max(start, cfg.rates[j].end);
            k = j;
        }
        if (bestLength < 1) {
            result.error = "the sampling-rate section names no sample the .dat holds";
            return result;
        }
        cap.samplePeriod = 1 / hertz;
        cap.periodFrom = "header (sampling rate " + messageNumber(hertz) + " Hz)";
    } else {
        // No rate: the timestamps, in microseconds times the multiplier.
        if (count < 2 || !std::isfinite(rows.time.front()) || !std::isfinite(rows.time.back())) {
            result.error = "no sampling rate and no timestamps to take the period from";
            return result;
        }
        const double unit = 1e-6 * cfg.timeMultiplier;
        const double mean = (rows.time.back() - rows.time.front()) * unit / static_cast<double>(count - 1);
        if (!(mean > 0)) {
            result.error = "no sampling rate, and the timestamps do not increase";
            return result;
        }
        for (long i = 1; i < count; ++i) {
            const double step =
                (rows.time[static_cast<std::size_t>(i)] - rows.time[static_cast<std::size_t>(i - 1)]) * unit;
            // Timestamps are whole numbers: a step may be off by one count besides the tolerance.
            if (!(std::fabs(step - mean) <= options.tolerance * mean + 2 * unit)) {
                result.error = ".dat sample " + std::to_string(i + 1) + ": the timestamp step " + messageNumber(step) +
                               " s is not the period " + messageNumber(mean) + " s (times not evenly spaced)";
                return result;
            }
        }
        cap.samplePeriod = mean;
        cap.periodFrom = "timestamps";
    }
    if (options.samplePeriod &&
        std::fabs(*options.samplePeriod - cap.samplePeriod) > options.tolerance * cap.samplePeriod) {
        result.error = "the sample period given " + messageNumber(*options.samplePeriod) + " s and the record's " +
                       messageNumber(cap.samplePeriod) + " s disagree by more than the tolerance (" +
                       messageNumber(options.tolerance) + ")";
        return result;
    }
    cap.layout = std::move(layout);
    if (cfg.lineFrequency > 0) cap.nominalFrequency = cfg.lineFrequency;
    for (std::size_t c = 0; c < cfg.analog.size(); ++c) {
        const Analog& a = cfg.analog[c];
        CaptureChannel ch;
        ch.name = a.name;
        ch.unit = a.unit;
        ch.values.reserve(static_cast<std::size_t>(to - from));
        for (long s = from; s < to; ++s)
            ch.values.push_back((a.a * rows.raw[c][static_cast<std::size_t>(s)] + a.b) * a.scale);
        cap.channels.push_back(std::move(ch));
    }
    return result;
}

ImportResult importWith(std::string_view cfgText, std::string_view dat, const ImportOptions& options,
                        const std::string& what) {
    ImportResult result;
    Config cfg;
    if (std::string e = readConfig(cfgText, cfg); !e.empty()) {
        result.error = e;
        return result;
    }
    Rows rows;
    const std::string e = cfg.format == "ASCII" ? readAscii(dat, cfg, rows) : readBinary(dat, cfg, rows);
    if (!e.empty()) {
        result.error = e;
        return result;
    }
    return build(cfg, rows, options, "COMTRADE " + std::to_string(cfg.revision) + " " + what + cfg.format + ")");
}

constexpr std::string_view SECTION = "--- file type:";

}  // namespace

bool isComtradeConfig(std::string_view text) {
    LineCursor cursor(withoutByteOrderMark(text));
    std::string_view line;
    if (!cursor.next(line) || !cursor.next(line)) return false;
    const std::vector<std::string> f = headerFields(line, ',');
    return f.size() == 3 && wholeOf(f[0]) && countWith(f[1], 'A') && countWith(f[2], 'D');
}

bool isComtradeSingleFile(std::string_view text) {
    text = withoutByteOrderMark(text);
    return startsWithWord(text, "--- file type: CFG");
}

ImportResult importComtrade(std::string_view cfg, std::string_view dat, const ImportOptions& options) {
    return importWith(cfg, dat, options, "(.cfg + .dat, ");
}

ImportResult importComtradeSingleFile(std::string_view cff, const ImportOptions& options) {
    cff = withoutByteOrderMark(cff);
    // Sections: "--- file type: CFG ---", INF, HDR, then "--- file type: DAT ASCII ---" or
    // "--- file type: DAT BINARY: <bytes> ---" with the bytes after its line.
    std::string_view cfgText, dat;
    std::size_t at = 0;
    std::size_t cfgStart = std::string_view::npos;
    while (at < cff.size()) {
        std::size_t end = cff.find('\n', at);
        if (end == std::string_view::npos) end = cff.size();
        std::string_view line = cff.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t next = end < cff.size() ? end + 1 : end;
        if (startsWithWord(trimBlanks(line), SECTION)) {
            std::string_view kind = trimBlanks(trimBlanks(line).substr(SECTION.size()));
            if (cfgStart != std::string_view::npos && cfgText.empty()) cfgText = cff.substr(cfgStart, at - cfgStart);
            if (startsWithWord(kind, "CFG")) {
                cfgStart = next;
            } else if (startsWithWord(kind, "DAT")) {
                const std::size_t colon = kind.find(':');
                if (colon != std::string_view::npos) {
                    std::string_view n = trimBlanks(kind.substr(colon + 1));
                    while (!n.empty() && (n.back() == '-' || n.back() == ' ')) n.remove_suffix(1);
                    const std::optional<long> bytes = wholeOf(n);
                    if (!bytes || *bytes < 0) {
                        ImportResult r;
                        r.error = ".cff: the DAT section's byte count is not a number";
                        return r;
                    }
                    dat = cff.substr(next, std::min<std::size_t>(static_cast<std::size_t>(*bytes), cff.size() - next));
                } else {
                    dat = cff.substr(next);
                }
                break;
            }
        }
        at = next;
    }
    if (cfgText.empty() || dat.empty()) {
        ImportResult r;
        r.error = ".cff: no CFG section or no DAT section";
        return r;
    }
    return importWith(cfgText, dat, options, "(.cff, ");
}
