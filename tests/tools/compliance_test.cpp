// zelt-analyse's limit sets, channel roles, power figures and PDF report end
// to end: the built program on signal files written here, its CSV and JSON
// read back by Python (numpy for the power figures), its PDF by poppler.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "zelt_run.h"

namespace {

namespace fs = std::filesystem;
using Terms = std::vector<std::array<double, 3>>;  // harmonic, peak, phase (rad)

constexpr int N = 1000;
const double SQRT2 = std::numbers::sqrt2;

std::string block(const Terms& terms) {
    std::ostringstream out;
    out.precision(17);
    out << "[\n";
    for (int i = 0; i < N; ++i) {
        double v = 0;
        for (const auto& t : terms) v += t[1] * std::sin(2 * std::numbers::pi * t[0] * i / N + t[2]);
        out << v << "\n";
    }
    out << "];\n";
    return out.str();
}

// One 50 Hz period: N samples of 20 us.
std::string signalFile(const Terms& one) { return "T = 2e-05\n" + block(one); }
std::string signalFile(const Terms& one, const Terms& two) { return "T = 2e-05\n" + block(one) + block(two); }

// An SMPS-like current: odd harmonics 3 to 39 at scale x I1 / n^0.6, in
// phase with the voltage; I1 chosen so that P = watts at 230 V.
Terms smpsCurrent(double watts, double scale) {
    const double i1 = watts / 230 * SQRT2;
    Terms t{{1, i1, 0}};
    for (int n = 3; n <= 39; n += 2) t.push_back({double(n), scale * i1 * std::pow(n, -0.6), 0});
    return t;
}
const Terms MAINS{{1, 230 * SQRT2, 0}};

class Compliance : public ::testing::Test {
protected:
    void write(const std::string& name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; }
    int run(const std::string& command) {
        const std::string line = "cd '" + dir.string() + "' && " + command + " >out.txt 2>err.txt";
        return testing_support::exitCodeOf(std::system(line.c_str()));
    }
    int analyse(const std::string& args) { return run(std::string(ZELT_ANALYSE) + " " + args); }
    // A Python check in the directory; its output must be "ok". Debian's own
    // interpreter, the one python3-numpy installs for.
    void python(const std::string& script) {
        write("check.py", script);
        ASSERT_EQ(run("/usr/bin/python3 check.py"), 0) << err();
        EXPECT_EQ(out(), "ok\n");
    }
    std::string out() { return testing_support::fileText(dir / "out.txt"); }
    std::string err() { return testing_support::fileText(dir / "err.txt"); }
    // harmonic -> harmonic_pass of a channel, from a CSV with a header row.
    std::map<int, std::string> verdicts(const std::string& csv, int channel) {
        std::map<int, std::string> v;
        std::istringstream lines(csv);
        std::string line;
        std::vector<std::string> head;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
            if (head.empty()) {
                head = f;
                continue;
            }
            auto at = [&](const char* name) {
                const auto i = std::find(head.begin(), head.end(), name) - head.begin();
                return static_cast<std::size_t>(i) < f.size() ? f[static_cast<std::size_t>(i)] : std::string();
            };
            if (at("channel") == std::to_string(channel)) v[std::stoi(at("harmonic"))] = at("harmonic_pass");
        }
        return v;
    }

    testing_support::TempDir tempDir{"compliance"};
    fs::path dir = tempDir.path();
};

// A voltage and a current in one file: the current is within Class A, the
// voltage's 3rd (6.9 V RMS) would be far above the 2.30 A of an ampere table.
TEST_F(Compliance, CurrentSetChecksTheCurrentChannelOnly) {
    write("vi.m", signalFile({{1, 230 * SQRT2, 0}, {3, 0.03 * 230 * SQRT2, 0}}, smpsCurrent(300, 0.3)));
    // Nothing tells the channels apart: refused, naming the option.
    EXPECT_EQ(analyse("--two-channels --limits iec61000-3-2-a --harmonics 40 vi.m"), 2);
    EXPECT_NE(err().find("--current-channel"), std::string::npos) << err();
    for (const char* which : {"--current-channel 2", "--voltage-channel 1"}) {
        ASSERT_EQ(analyse(std::string("--two-channels --limits iec61000-3-2-a --harmonics 40 --format csv ") + which +
                          " vi.m"),
                  0)
            << which << ": " << err();
        const auto voltage = verdicts(out(), 1);
        const auto current = verdicts(out(), 2);
        ASSERT_EQ(voltage.size(), 40u);
        for (const auto& [h, v] : voltage) EXPECT_EQ(v, "") << which << ": voltage harmonic " << h << " checked";
        EXPECT_EQ(current.at(3), "pass") << which;
        EXPECT_EQ(current.at(39), "pass") << which;
    }
    // The current set on the voltage, named so, fails: the check is real.
    EXPECT_EQ(analyse("--two-channels --limits iec61000-3-2-a --harmonics 40 --current-channel 1 vi.m"), 1);
}

// The same voltage and current as a PicoScope export, whose unit row says
// which channel is which: no option needed, in either column order.
TEST_F(Compliance, AnExportsUnitsTellTheCurrentFromTheVoltage) {
    const Terms voltage{{1, 230 * SQRT2, 0}, {3, 0.03 * 230 * SQRT2, 0}};
    const Terms current = smpsCurrent(300, 0.3);
    auto at = [](const Terms& terms, int i) {
        double v = 0;
        for (const auto& t : terms) v += t[1] * std::sin(2 * std::numbers::pi * t[0] * i / N + t[2]);
        return v;
    };
    for (const bool currentFirst : {false, true}) {
        std::ostringstream csv;
        csv.precision(17);
        csv << "Time,Channel A,Channel B\r\n" << (currentFirst ? "(ms),(A),(V)" : "(ms),(V),(A)") << "\r\n\r\n";
        for (int i = 0; i < N; ++i) {
            const double v = at(voltage, i), a = at(current, i);
            csv << i * 0.02 << "," << (currentFirst ? a : v) << "," << (currentFirst ? v : a) << "\r\n";
        }
        write("vi.csv", csv.str());
        ASSERT_EQ(analyse("--two-channels --limits iec61000-3-2-a --harmonics 40 --format csv vi.csv"), 0) << err();
        const int currentChannel = currentFirst ? 1 : 2;
        const auto checked = verdicts(out(), currentChannel);
        const auto unchecked = verdicts(out(), 3 - currentChannel);
        ASSERT_EQ(checked.size(), 40u) << err();
        EXPECT_EQ(checked.at(3), "pass") << currentFirst;
        for (const auto& [h, v] : unchecked) EXPECT_EQ(v, "") << currentFirst << ": voltage harmonic " << h;
        // A voltage set takes the other channel: 3 % of the 3rd is within EN 50160's 5 %.
        EXPECT_EQ(analyse("--two-channels --limits en50160 --format csv vi.csv"), 0) << err();
        EXPECT_EQ(verdicts(out(), 3 - currentChannel).at(3), "pass") << currentFirst;
        // The table gives each channel in its own unit, with a limit set and without.
        for (const char* args : {"--two-channels --format table vi.csv",
                                 "--two-channels --limits iec61000-3-2-a --harmonics 40 --format table vi.csv"}) {
            analyse(args);
            const std::string table = out();
            const std::string a = std::to_string(currentChannel), v = std::to_string(3 - currentChannel);
            EXPECT_NE(table.find("Ampl" + a + "(A)"), std::string::npos) << args << "\n" << table;
            EXPECT_NE(table.find("Ampl" + v + "(V)"), std::string::npos) << args << "\n" << table;
            const std::size_t line = table.find("  channel " + a + " (current): mean ");
            ASSERT_NE(line, std::string::npos) << args << "\n" << table;
            const std::string text = table.substr(line, table.find('\n', line) - line);
            EXPECT_NE(text.find(" A, RMS "), std::string::npos) << text;
            EXPECT_EQ(text.find(" V"), std::string::npos) << text;
        }
    }
}

// Class D at 75 W and 230 V: the per-watt limits, from the file's own
// active power (V + I) or from --power (current only).
TEST_F(Compliance, ClassDSmpsCurrentAt75W) {
    struct Case {
        double scale;
        int exitCode;
        std::vector<int> failing;  // by hand: I_n / (mA/W_n x 75 W) above 1 from the 7th up at full scale
    };
    const Case cases[] = {{1.0, 1, {7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39}},
                          {0.2, 0, {}}};
    for (const Case& c : cases) {
        write("vi.m", signalFile(MAINS, smpsCurrent(75, c.scale)));
        write("i.m", signalFile(smpsCurrent(75, c.scale)));
        for (const std::string args : {"--two-channels --voltage-channel 1 vi.m", "--power 75 i.m"}) {
            const int channel = args.find("vi.m") != std::string::npos ? 2 : 1;
            ASSERT_EQ(analyse("--limits iec61000-3-2-d --format csv " + args), c.exitCode) << c.scale << " " << args
                                                                                           << err();
            const auto v = verdicts(out(), channel);
            ASSERT_EQ(v.size(), 39u) << "the set's harmonics by default";
            std::vector<int> failing;
            for (const auto& [h, verdict] : v) {
                if (verdict == "fail") failing.push_back(h);
                if (h % 2 == 0 || h == 1) {
                    EXPECT_EQ(verdict, "") << h << ": Class D names no limit";
                }
            }
            EXPECT_EQ(failing, c.failing) << c.scale << " " << args;
        }
    }
    // Without a voltage channel or --power there is nothing to scale by.
    EXPECT_EQ(analyse("--limits iec61000-3-2-d i.m"), 2);
    EXPECT_NE(err().find("--power W"), std::string::npos) << err();
}

TEST_F(Compliance, ClassCNeedsPowerAndPowerFactor) {
    // 3rd at 25 % of the fundamental: within 30 x 0.9, above 30 x 0.8.
    write("lamp.m", signalFile({{1, 0.3 * SQRT2, 0}, {3, 0.25 * 0.3 * SQRT2, 0}}));
    EXPECT_EQ(analyse("--limits iec61000-3-2-c --power 60 lamp.m"), 2);
    EXPECT_NE(err().find("--power-factor"), std::string::npos) << err();
    EXPECT_EQ(analyse("--limits iec61000-3-2-c --power 60 --power-factor 0.9 lamp.m"), 0) << err();
    EXPECT_EQ(analyse("--limits iec61000-3-2-c --power 60 --power-factor 0.8 lamp.m"), 1) << err();
    EXPECT_EQ(analyse("--limits iec61000-3-2-c --power 20 --power-factor 0.9 lamp.m"), 2);
    EXPECT_NE(err().find("above 25 W"), std::string::npos) << err();
}

// IEEE 519 at Isc/IL 35 (7 % for h < 11, TDD 8 %): a 5th of 0.9 A on a 10 A
// fundamental is 9 % of the fundamental but 4.5 % of an IL of 20 A.
TEST_F(Compliance, Ieee519TddWithAndWithoutIl) {
    write("feeder.m", signalFile({{1, 10 * SQRT2, 0}, {5, 0.9 * SQRT2, 0.4}}));
    ASSERT_EQ(analyse("--limits ieee519-current --isc-il 35 --format json --output res.json feeder.m"), 1) << err();
    EXPECT_NE(err().find("no --il given"), std::string::npos) << err();
    python(R"(import json
f = json.load(open('res.json'))[0]
c = f['channels'][0]
assert f['limit_set']['il_from'] == 'fundamental', f['limit_set']
assert abs(f['limit_set']['il_a'] - 10) < 1e-9
assert c['total']['figure'] == 'TDD' and abs(c['total']['value'] - 0.09) < 1e-9, c['total']
assert c['total']['limit'] == 0.08 and c['total']['pass'] is False
h5 = c['harmonics'][4]
assert abs(h5['limit_a'] - 0.7) < 1e-9 and h5['pass'] is False, h5
print('ok')
)");
    ASSERT_EQ(analyse("--limits ieee519-current --isc-il 35 --il 20 --format json --output res.json feeder.m"), 0) << err();
    EXPECT_EQ(err(), "");
    python(R"(import json
f = json.load(open('res.json'))[0]
c = f['channels'][0]
assert f['limit_set']['il_from'] == 'option' and f['limit_set']['il_a'] == 20
assert abs(c['total']['value'] - 0.045) < 1e-9 and c['total']['pass'] is True, c['total']
assert abs(c['harmonics'][4]['limit_a'] - 1.4) < 1e-9 and c['harmonics'][4]['pass'] is True
assert abs(c['harmonics'][1]['limit_a'] - 0.07 / 4 * 20) < 1e-9
print('ok')
)");
}

TEST_F(Compliance, En50160FifthHarmonic) {
    struct Case {
        double fifth;  // share of the fundamental
        int exitCode;
        const char* verdict;
    };
    for (const Case c : {Case{0.065, 1, "fail"}, Case{0.055, 0, "pass"}}) {
        write("supply.m", signalFile({{1, 230 * SQRT2, 0}, {5, c.fifth * 230 * SQRT2, 0.3}}));
        ASSERT_EQ(analyse("--limits en50160 --format csv supply.m"), c.exitCode) << c.fifth << err();
        const auto v = verdicts(out(), 1);
        EXPECT_EQ(v.at(5), c.verdict) << c.fifth;
        EXPECT_EQ(v.at(7), "pass") << c.fifth;
        EXPECT_EQ(v.at(26), "") << "no level above the 25th";
        EXPECT_NE(out().find(",THD,"), std::string::npos);
    }
    // A voltage set on a two-channel file checks the voltage.
    write("vi.m", signalFile({{1, 230 * SQRT2, 0}, {5, 0.065 * 230 * SQRT2, 0}}, {{1, 2, 0}}));
    EXPECT_EQ(analyse("--two-channels --current-channel 2 --limits en50160 vi.m"), 1) << err();
    EXPECT_EQ(analyse("--two-channels --current-channel 1 --limits en50160 vi.m"), 0) << err();
}

// P, S, lambda and cos(phi1) as numpy computes them from the file's samples.
TEST_F(Compliance, PowerFiguresAgainstNumpy) {
    write("vi.m", signalFile({{1, 325, 0.1}, {3, 9, 0.7}, {5, 6, 2.0}}, {{1, 1.7, -0.5}, {3, 0.9, 1.1}, {5, 0.4, -2}}));
    ASSERT_EQ(analyse("--two-channels --voltage-channel 1 --harmonics 20 --format json --output res.json vi.m"), 0)
        << err();
    ASSERT_EQ(analyse("--two-channels --voltage-channel 1 --harmonics 20 --format csv --output res.csv vi.m"), 0)
        << err();
    python(R"(import json, csv
import numpy as np
lines = open('vi.m').read().split('\n')
blocks, cur = [], None
for l in lines[1:]:
    if l == '[': cur = []
    elif l == '];': blocks.append(np.array(cur))
    elif l: cur.append(float(l))
v, i = blocks
P = np.mean(v * i)
S = np.sqrt(np.mean(v * v)) * np.sqrt(np.mean(i * i))
V1, I1 = np.fft.rfft(v)[1], np.fft.rfft(i)[1]
cosphi = np.cos(np.angle(V1) - np.angle(I1))
crest = np.max(np.abs(i)) / np.sqrt(np.mean(i * i))
f = json.load(open('res.json'))[0]
p = f['power']
assert p['voltage_channel'] == 1 and p['current_channel'] == 2
def close(a, b): assert abs(a - b) <= 1e-12 * max(1, abs(b)), (a, b)
close(p['p_w'], P); close(p['s_va'], S); close(p['power_factor'], P / S); close(p['displacement_factor'], cosphi)
assert f['channels'][1]['quantity'] == 'current' and f['channels'][0]['quantity'] == 'voltage'
close(f['channels'][1]['crest_factor'], crest)
rows = list(csv.DictReader(open('res.csv', newline='')))
assert len(rows) == 40
for r in rows:
    close(float(r['p_w']), P); close(float(r['power_factor']), P / S)
print('ok')
)");
    ASSERT_EQ(analyse("--two-channels --voltage-channel 1 --format table vi.m"), 0) << err();
    EXPECT_NE(out().find("  power: P "), std::string::npos) << out();
    EXPECT_NE(out().find("channel 2 (current)"), std::string::npos) << out();
}

TEST_F(Compliance, UsageErrors) {
    write("i.m", signalFile(smpsCurrent(100, 0.1)));
    const char* wrong[] = {
        "--limits iec61000-3-2-e i.m",
        "--limits ieee519-current i.m",                    // no --isc-il
        "--limits ieee519-voltage i.m",                    // no --nominal-kv
        "--il 20 i.m",                                     // no set to go with
        "--limits iec61000-3-2-a --power 100 i.m",         // Class A takes no power
        "--limits iec61000-3-2-d --power-factor 0.9 i.m",  // only Class C does
        "--limits iec61000-3-2-c --power 60 --power-factor 1.5 i.m",
        "--limits iec61000-3-2-d --power -5 i.m",
        "--current-channel 3 i.m",
        "--current-channel 1 --voltage-channel 1 i.m",
        "--report '' i.m",
        "--report i.m i.m",                      // the input itself
        "--report ./i.m i.m",                    // however it is spelt
        "--output r.pdf --report r.pdf i.m",     // the results file
    };
    for (const char* args : wrong) EXPECT_EQ(analyse(args), 64) << args << ": " << err();
    // A report through a link is refused, the link and its target left alone.
    write("target.pdf", "old");
    ASSERT_EQ(run("ln -s target.pdf link.pdf"), 0);
    EXPECT_EQ(analyse("--report link.pdf i.m"), 2);
    EXPECT_EQ(testing_support::fileText(dir / "target.pdf"), "old");
    EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
    // A report that cannot be created stops the run before any output.
    EXPECT_EQ(analyse("--report no/such/dir/r.pdf --format csv i.m"), 2);
    EXPECT_NE(err().find("cannot write the report no/such/dir/r.pdf"), std::string::npos) << err();
    EXPECT_EQ(out(), "");
    // A channel the file does not have is the file's fault, not the line's.
    EXPECT_EQ(analyse("--current-channel 2 i.m"), 2);
    EXPECT_NE(err().find("--current-channel 2: the file has one channel"), std::string::npos) << err();
}

// The PDF: a page per input, its text and its pictures telling the verdict.
TEST_F(Compliance, ReportPagesTellTheVerdict) {
    write("pass.m", signalFile({{1, 230 * SQRT2, 0}, {5, 0.04 * 230 * SQRT2, 0}}));
    write("fail.m", signalFile({{1, 230 * SQRT2, 0}, {5, 0.065 * 230 * SQRT2, 0}, {7, 0.06 * 230 * SQRT2, 0}}));
    ASSERT_EQ(analyse("--limits en50160 --report rep.pdf --format csv pass.m fail.m gone.m"), 3) << err();
    ASSERT_EQ(run("pdfinfo rep.pdf"), 0) << err();
    const std::string info = out();
    const std::size_t pagesAt = info.find("Pages:");
    ASSERT_NE(pagesAt, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pagesAt + 6)), 3) << info;
    struct PageText {
        int page;
        std::vector<std::string> holds;
    };
    const PageText pages[] = {
        {1, {"pass.m", "PASS: every harmonic of channel 1 (voltage) is within its limit, and so is the THD",
             "Limits: EN 50160 supply voltage"}},
        {2, {"fail.m", "FAIL: 2 harmonics above the limit (5th, 7th); THD 8.85 % above 8 %",
             "Spectrum of channel 1 (voltage), RMS in V", "FAIL"}},
        {3, {"gone.m", "NOT CHECKED", "cannot be read"}},
    };
    for (const PageText& p : pages) {
        const std::string n = std::to_string(p.page);
        ASSERT_EQ(run("pdftotext -layout -f " + n + " -l " + n + " rep.pdf -"), 0) << err();
        const std::string text = out();
        for (const std::string& s : p.holds) EXPECT_NE(text.find(s), std::string::npos) << "page " << n << ": " << s << "\n" << text;
    }
    // The verdict's box, rendered: black on the failing page, white with a
    // frame on the passing one (so it shows in black and white).
    ASSERT_EQ(run("pdftoppm -gray -r 72 rep.pdf page"), 0) << err();
    python(R"(
def pgm(name):
    data = open(name, 'rb').read()
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return w, data[len(data) - w * h:]
def dark_share(name, x0, y0, x1, y1):
    w, px = pgm(name)
    cells = [px[y * w + x] for y in range(y0, y1) for x in range(x0, x1)]
    return sum(1 for c in cells if c < 100) / len(cells)
# The verdict box spans x 42..553, y 56..76 (points = pixels at 72 dpi);
# the strip below the text's descenders holds neither text nor frame.
ok_box = dark_share('page-1.pgm', 45, 73, 550, 75)
bad_box = dark_share('page-2.pgm', 45, 73, 550, 75)
assert ok_box < 0.05 and bad_box > 0.95, (ok_box, bad_box)
print('ok')
)");
}

}  // namespace
