#include "batch_output.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "forms/real_text.h"
#include "harmonic_figures.h"

namespace {

const char* kindName(InputKind kind) { return kind == InputKind::Signal ? "signal" : "analysis"; }

const RowArray& amplitudes(const BatchResult& r, int ch) {
    return ch == 0 ? r.state->amplitude1 : r.state->amplitude2;
}
const RowArray& phases(const BatchResult& r, int ch) { return ch == 0 ? r.state->phase1 : r.state->phase2; }

double frequency(const BatchResult& r, int harmonic) { return cyclesToHertz(*r.state, harmonic); }

std::string optionalNumber(const std::optional<double>& v) { return v ? fullNumber(*v) : ""; }

std::string jsonNumber(double v) {
    const std::string text = fullNumber(v);
    return text.empty() ? "null" : text;
}
std::string jsonNumber(const std::optional<double>& v) { return v ? jsonNumber(*v) : "null"; }

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? text : text.substr(first);
}

bool harmonicPasses(double amplitude, double limit) { return peakToRms(amplitude) <= limit; }

// Appends the full form of a number (nothing when it is not finite), without
// a string of its own: a batch writes millions of them.
void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) return;
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

// A figure of the table: ZELT's number formatting for a finite value; NaN,
// +Inf or -Inf in the same width for one that is not (the formatting would
// show them as the largest double).
std::string tableNumber(double value, int width, int precision) {
    if (std::isfinite(value)) return realText(value, width, precision);
    const std::string word = std::isnan(value) ? "NaN" : value > 0 ? "+Inf" : "-Inf";
    return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(word.size()))), ' ') + word;
}

// The CSV texts of the frequencies of harmonics 1 to H, with the comma after
// each: the same for every input of one sample period and length (a batch of
// one recorder's files), and a fifth of the numbers of a row.
struct FrequencyTexts {
    std::uint64_t period = 0;  // the bits of the sample period
    int n = -1;
    int harmonics = 0;
    std::string text;
    std::vector<std::uint32_t> ends;  // ends[k]: where the text of harmonic k ends (ends[0] = 0)
};

const FrequencyTexts& frequencyTexts(const BatchResult& r, int harmonics) {
    thread_local FrequencyTexts cache;
    const std::uint64_t period = std::bit_cast<std::uint64_t>(samplePeriodOf(r));
    if (cache.period == period && cache.n == sampleCountOf(r) && cache.harmonics >= harmonics) return cache;
    cache.period = period;
    cache.n = sampleCountOf(r);
    cache.harmonics = harmonics;
    cache.text.clear();
    cache.ends.assign(1, 0);
    for (int k = 1; k <= harmonics; ++k) {
        appendNumber(cache.text, frequency(r, k));
        cache.text += ',';
        cache.ends.push_back(static_cast<std::uint32_t>(cache.text.size()));
    }
    return cache;
}

void appendJsonNumber(std::string& out, double value) {
    if (std::isfinite(value)) appendNumber(out, value);
    else out += "null";
}

}  // namespace

std::string fullNumber(double value) {
    if (!std::isfinite(value)) return "";
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (no overlong
// forms, no surrogates, nothing above U+10FFFF); 0 when there is none.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

void appendEscape(std::string& out, unsigned char u) {
    static const char HEX[] = "0123456789abcdef";
    out += "\\u00";
    out += HEX[u >> 4];
    out += HEX[u & 15];
}

}  // namespace

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            appendEscape(out, u);
        } else if (u >= 0x80) {
            // UTF-8 as it is. A byte that is not part of a well-formed
            // sequence (a Latin-1 file name, say) is read as Latin-1: 0xE9
            // becomes U+00E9, so the JSON stays valid and the name readable.
            if (const std::size_t length = utf8Length(text, i)) {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
            appendEscape(out, u);
        } else {
            out += c;
        }
        ++i;
    }
    return out + "\"";
}

std::string csvHeader(bool limits) {
    std::string h = "file,kind,channel,sample_period_s,n,harmonics,mean_v,rms_v,thd_f,harmonic,frequency_hz,"
                    "amplitude_v,phase_deg,phase_rad";
    if (limits) h += ",rms_a,limit_a,harmonic_pass,channel_pass";
    return h + "\r\n";
}

std::string csvRows(std::string_view name, const BatchResult& r, bool limits) {
    std::string out;
    appendCsvRows(out, name, r, limits);
    return out;
}

void appendCsvRows(std::string& out, std::string_view name, const BatchResult& r, bool limits) {
    const int harmonics = harmonicCountOf(r);
    out.reserve(out.size() + static_cast<std::size_t>(r.channels * harmonics) * (160 + name.size()));
    for (int ch = 0; ch < r.channels; ++ch) {
        const ChannelFigures& f = r.figures[ch];
        const std::string common = csvField(name) + "," + kindName(r.kind) + "," + std::to_string(ch + 1) + "," +
                                   fullNumber(samplePeriodOf(r)) + "," + std::to_string(sampleCountOf(r)) + "," +
                                   std::to_string(harmonics) + "," + fullNumber(f.mean) + "," + fullNumber(f.rms) +
                                   "," + optionalNumber(f.thd) + ",";
        const FrequencyTexts& frequencies = frequencyTexts(r, harmonics);
        char whole[16];
        for (int k = 1; k <= harmonics; ++k) {
            const double a = amplitudes(r, ch)[k + 1];
            const double p = phases(r, ch)[k + 1];
            out += common;
            out.append(whole, std::to_chars(whole, whole + sizeof whole, k).ptr);
            out += ',';
            out.append(frequencies.text, frequencies.ends[k - 1], frequencies.ends[k] - frequencies.ends[k - 1]);
            appendNumber(out, a);
            out += ',';
            appendNumber(out, phaseDegrees(p));
            out += ',';
            appendNumber(out, p);
            if (limits) {
                const std::optional<double> limit = classALimit(k);
                out += ',';
                appendNumber(out, peakToRms(a));
                out += ',';
                if (limit) appendNumber(out, *limit);
                out += ',';
                if (limit) out += harmonicPasses(a, *limit) ? "pass" : "fail";
                out += f.passed ? ",pass" : ",fail";
            }
            out += "\r\n";
        }
    }
}

std::string jsonObject(std::string_view name, const BatchResult& r, bool limits) {
    std::string out;
    appendJsonObject(out, name, r, limits);
    return out;
}

void appendJsonObject(std::string& out, std::string_view name, const BatchResult& r, bool limits) {
    if (!r.error.empty()) {
        out += "{\"file\": " + jsonString(name) + ", \"error\": " + jsonString(r.error) + "}";
        return;
    }
    const int harmonics = harmonicCountOf(r);
    out.reserve(out.size() + static_cast<std::size_t>(r.channels * harmonics) * 200);
    out += "{\"file\": " + jsonString(name) + ", \"kind\": \"" + kindName(r.kind) +
           "\", \"sample_period_s\": " + jsonNumber(samplePeriodOf(r)) +
           ", \"n\": " + std::to_string(sampleCountOf(r)) + ", \"harmonics\": " + std::to_string(harmonics);
    if (limits) {
        bool all = true;
        for (int ch = 0; ch < r.channels; ++ch) all = all && r.figures[ch].passed;
        out += std::string(", \"pass\": ") + (all ? "true" : "false");
    }
    out += ", \"channels\": [";
    char whole[16];
    for (int ch = 0; ch < r.channels; ++ch) {
        const ChannelFigures& f = r.figures[ch];
        if (ch > 0) out += ", ";
        out += "{\"channel\": " + std::to_string(ch + 1) + ", \"mean_v\": " + jsonNumber(f.mean) +
               ", \"rms_v\": " + jsonNumber(f.rms) + ", \"thd_f\": " + jsonNumber(f.thd);
        if (limits) out += std::string(", \"pass\": ") + (f.passed ? "true" : "false");
        out += ", \"harmonics\": [";
        for (int k = 1; k <= harmonics; ++k) {
            const double a = amplitudes(r, ch)[k + 1];
            const double p = phases(r, ch)[k + 1];
            out += k > 1 ? ", {\"harmonic\": " : "{\"harmonic\": ";
            out.append(whole, std::to_chars(whole, whole + sizeof whole, k).ptr);
            out += ", \"frequency_hz\": ";
            appendJsonNumber(out, frequency(r, k));
            out += ", \"amplitude_v\": ";
            appendJsonNumber(out, a);
            out += ", \"phase_deg\": ";
            appendJsonNumber(out, phaseDegrees(p));
            out += ", \"phase_rad\": ";
            appendJsonNumber(out, p);
            if (limits) {
                const std::optional<double> limit = classALimit(k);
                out += ", \"rms_a\": ";
                appendJsonNumber(out, peakToRms(a));
                out += ", \"limit_a\": ";
                if (limit) appendNumber(out, *limit);
                else out += "null";
                out += ", \"pass\": ";
                out += limit ? (harmonicPasses(a, *limit) ? "true" : "false") : "null";
            }
            out += '}';
        }
        out += "]}";
    }
    out += "]}";
}

std::string tableText(std::string_view name, const BatchResult& r, bool limits) {
    const int harmonics = harmonicCountOf(r);
    std::string out = std::string(name) + ": " + kindName(r.kind) + " file, T = " +
                      trimmed(tableNumber(samplePeriodOf(r), 10, 3)) + " s, N = " + std::to_string(sampleCountOf(r)) +
                      ", H = " + std::to_string(harmonics) + "\n";
    for (int ch = 0; ch < r.channels; ++ch) {
        const ChannelFigures& f = r.figures[ch];
        out += "  channel " + std::to_string(ch + 1) + ": mean " + trimmed(tableNumber(f.mean, 10, 3)) + " V, RMS " +
               trimmed(tableNumber(f.rms, 10, 3)) + " V, THD-F " +
               (f.thd ? trimmed(tableNumber(*f.thd * 100, 10, 3)) + " %" : std::string("-"));
        if (limits) out += std::string(", limits ") + (f.passed ? "passed" : "FAILED");
        out += "\n";
    }
    // The columns of ZELT's harmonics table, each channel's pair side by side,
    // then the phases in radians (and the limits), headed right-aligned.
    auto head = [](const std::string& label, int width) {
        return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(label.size()))), ' ') + label;
    };
    std::string header = " " + head("Arm.", 4);
    for (int ch = 0; ch < r.channels; ++ch) {
        const std::string c = r.channels == 2 ? std::to_string(ch + 1) : "";
        header += " " + head("Ampl" + c + "(V)", 8) + " " + head("Deg" + c, 8);
    }
    header += " " + head("Freq.(Hz)", 10);
    for (int ch = 0; ch < r.channels; ++ch) header += " " + head(r.channels == 2 ? "Rad" + std::to_string(ch + 1) : "Rad", 8);
    if (limits) {
        for (int ch = 0; ch < r.channels; ++ch) {
            const std::string c = r.channels == 2 ? std::to_string(ch + 1) : "";
            header += "   " + head("Irms" + c + "(A)", 8) + " " + head("Limit(A)", 8) + "     ";
        }
    }
    out += header + "\n";
    for (int k = 1; k <= harmonics; ++k) {
        std::string row = " " + tableNumber(k, 4, 2);
        for (int ch = 0; ch < r.channels; ++ch) {
            row += " " + tableNumber(amplitudes(r, ch)[k + 1], 8, 2) + " " +
                   tableNumber(phaseDegrees(phases(r, ch)[k + 1]), 8, 2);
        }
        row += " " + tableNumber(frequency(r, k), 10, 3);
        for (int ch = 0; ch < r.channels; ++ch) row += " " + tableNumber(phases(r, ch)[k + 1], 8, 3);
        if (limits) {
            const std::optional<double> limit = classALimit(k);
            for (int ch = 0; ch < r.channels; ++ch) {
                const double a = amplitudes(r, ch)[k + 1];
                row += "   " + tableNumber(peakToRms(a), 8, 3);
                row += limit ? " " + tableNumber(*limit, 8, 3) + (harmonicPasses(a, *limit) ? " ok  " : " FAIL")
                             : std::string("        -     ");
            }
        }
        out += row + "\n";
    }
    return out;
}
