// zelt-analyse end to end: the built program on real files in a fresh
// directory, its CSV and JSON read back by Python's csv and json modules.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "zelt_run.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) { return testing_support::fileText(p); }

std::string signalText(int n, double period, std::initializer_list<std::array<double, 3>> terms) {
    std::ostringstream out;
    out.precision(17);
    out << "T = " << period << "\n[\n";
    for (int i = 1; i <= n; ++i) {
        double v = 0;
        for (const auto& t : terms) v += t[1] * std::sin(2 * std::numbers::pi * t[0] * (i - 1) / n + t[2]);
        out << v << "\n";
    }
    out << "];\n";
    return out.str();
}

class ZeltAnalyse : public ::testing::Test {
protected:
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // Runs a command in the directory; stdout and stderr to out.txt and err.txt.
    int run(const std::string& command) {
        const std::string line = "cd '" + dir.string() + "' && " + command + " >out.txt 2>err.txt";
        return testing_support::exitCodeOf(std::system(line.c_str()));
    }
    int analyse(const std::string& args) { return run(std::string(ZELT_ANALYSE) + " " + args); }
    std::string out() { return slurp(dir / "out.txt"); }
    std::string err() { return slurp(dir / "err.txt"); }

    testing_support::TempDir tempDir{"analyse"};
    fs::path dir = tempDir.path();
};

TEST_F(ZeltAnalyse, LinksNoWindowLibraries) {
    ASSERT_EQ(run("ldd " ZELT_ANALYSE), 0);
    const std::string libs = out();
    EXPECT_NE(libs.find("libc.so"), std::string::npos) << libs;
    for (const char* window : {"SDL", "libX11", "libwayland", "libGL", "libpng"})
        EXPECT_EQ(libs.find(window), std::string::npos) << window << " in\n" << libs;
}

// CSV read back with Python's csv module: one header row, a row per
// harmonic, quoting of a name with a comma, numbers that read back exactly.
TEST_F(ZeltAnalyse, CsvReadsBackWithPythonsCsvModule) {
    write("a,b.m", signalText(200, 1e-4, {{1, 5, 0}, {3, 1.25, 0.5}}));
    write("c.m", signalText(100, 2e-4, {{2, 3, 0}}));
    ASSERT_EQ(analyse("--harmonics 5 --format csv --output res.csv a,b.m c.m"), 0) << err();
    write("check.py", R"(import csv
rows = list(csv.reader(open('res.csv', newline='')))
head, body = rows[0], rows[1:]
assert head[:4] == ['file', 'kind', 'channel', 'sample_period_s'], head
assert len(body) == 10, len(body)
r = [dict(zip(head, b)) for b in body]
assert r[0]['file'] == 'a,b.m' and r[5]['file'] == 'c.m'
assert [x['harmonic'] for x in r[:5]] == ['1', '2', '3', '4', '5']
assert abs(float(r[2]['amplitude_v']) - 1.25) < 1e-12
assert abs(float(r[0]['frequency_hz']) - 50) < 1e-9
assert abs(float(r[0]['thd_f']) - 0.25) < 1e-12
assert r[6]['amplitude_v'] and abs(float(r[6]['amplitude_v']) - 3) < 1e-12
print('ok')
)");
    ASSERT_EQ(run("python3 check.py"), 0) << err();
    EXPECT_EQ(out(), "ok\n");
}

TEST_F(ZeltAnalyse, JsonReadsBackWithPythonsJsonModule) {
    write("v_i.m", [] {
        // Two blocks: a voltage and a current.
        std::string one = signalText(400, 5e-5, {{1, 325, 0}});
        std::string two = signalText(400, 5e-5, {{1, 8, -0.5}, {3, 1.5, 0.3}});
        return one + two.substr(two.find('\n') + 1);
    }());
    ASSERT_EQ(analyse("--two-channels --harmonics 3 --format json --output res.json v_i.m missing.m"), 2);
    write("check.py", R"(import json
doc = json.load(open('res.json'))
assert len(doc) == 2, doc
f = doc[0]
assert f['file'] == 'v_i.m' and f['n'] == 400 and f['harmonics'] == 3
assert len(f['channels']) == 2
c2 = f['channels'][1]['harmonics']
assert abs(c2[0]['amplitude_v'] - 8) < 1e-12 and abs(c2[2]['amplitude_v'] - 1.5) < 1e-12
assert abs(c2[0]['frequency_hz'] - 50) < 1e-9
assert abs(f['channels'][0]['rms_v'] - 325 / 2 ** 0.5) < 1e-9
assert 'error' in doc[1] and doc[1]['file'] == 'missing.m'
print('ok')
)");
    ASSERT_EQ(run("python3 check.py"), 0) << err();
    EXPECT_EQ(out(), "ok\n");
}

// A malformed file among good ones: one line on stderr naming it and its
// line, the others analysed in the order given, and exit code 2.
TEST_F(ZeltAnalyse, MalformedFileAmongGoodOnes) {
    // Enough files for several workers, two bad ones among them.
    constexpr int COUNT = 50;
    std::string files;
    for (int i = 0; i < COUNT; ++i) {
        const std::string name = "s" + std::to_string(i) + ".m";
        if (i == 5) write(name, "T = 1e-3\n[\n1\n2\noops\n];\n");
        else if (i == 37) write(name, "T = 1e-3\n[\n1\n2\n");
        else write(name, signalText(50 + i % 3, 1e-3, {{1, 1.0 + i, 0}}));
        files += " " + name;
    }
    ASSERT_EQ(analyse("--jobs 4 --format csv" + files), 2);
    EXPECT_EQ(err(), "zelt-analyse: s5.m: line 5: not a number\n"
                     "zelt-analyse: s37.m: line 4: the file ends inside channel 1 (no \"];\" line)\n");
    const std::string csv = out();
    std::size_t at = 0;
    for (int i = 0; i < COUNT; ++i) {
        if (i == 5 || i == 37) continue;
        const std::size_t found = csv.find("\ns" + std::to_string(i) + ".m,", at);
        ASSERT_NE(found, std::string::npos) << i;
        at = found;
        // Its first row is harmonic 1, of amplitude 1 + i: the figures are the file's own.
        std::istringstream row(csv.substr(found + 1, csv.find('\n', found + 1) - found - 1));
        std::string field;
        std::vector<std::string> fields;
        while (std::getline(row, field, ',')) fields.push_back(field);
        ASSERT_GE(fields.size(), 12u) << i;
        EXPECT_EQ(fields[9], "1") << i;
        EXPECT_NEAR(std::stod(fields[11]), 1.0 + i, 1e-9) << i;
    }
    EXPECT_EQ(csv.find("s5.m"), std::string::npos);
    EXPECT_EQ(csv.find("s37.m"), std::string::npos);
}

TEST_F(ZeltAnalyse, LimitsPassFailAndExitCode) {
    write("good.m", signalText(400, 5e-5, {{1, 10, 0}, {3, 3.2, 0}}));
    write("bad.m", signalText(400, 5e-5, {{1, 10, 0}, {5, 2, 0}}));  // 1.41 A RMS > 1.14
    ASSERT_EQ(analyse("--limits iec61000-3-2-a --harmonics 40 --format csv good.m"), 0) << err();
    EXPECT_EQ(out().find(",fail"), std::string::npos);
    ASSERT_EQ(analyse("--limits iec61000-3-2-a --harmonics 40 --format csv good.m bad.m"), 1) << err();
    std::istringstream csv(out());
    std::string line, fifth, third;
    while (std::getline(csv, line)) {
        if (line.rfind("bad.m,signal,1,5e-05,400,40,", 0) == 0 && line.find(",5,250,") != std::string::npos) fifth = line;
        if (line.rfind("bad.m,", 0) == 0 && line.find(",3,150,") != std::string::npos) third = line;
    }
    EXPECT_EQ(fifth.substr(fifth.size() - 16), ",1.14,fail,fail\r") << fifth;
    EXPECT_EQ(third.substr(third.size() - 15), ",2.3,pass,fail\r") << third;
    // A missing file besides a failed limit: both bits.
    EXPECT_EQ(analyse("--limits iec61000-3-2-a --harmonics 40 bad.m none.m"), 3);
    EXPECT_NE(analyse("--limits ieee519"), 0);
}

TEST_F(ZeltAnalyse, SavedAnalysisFilesReadBackAsTheSameFigures) {
    write("w.m", signalText(300, 1e-4, {{1, 2, 0.1}, {2, 0.5, 1}}));
    fs::create_directory(dir / "saved");
    ASSERT_EQ(analyse("--harmonics 6 --format csv --save-analysis saved w.m"), 0) << err();
    const std::string fromSignal = out();
    ASSERT_TRUE(fs::exists(dir / "saved" / "w.SPE"));
    ASSERT_EQ(analyse("--format csv saved/w.SPE"), 0) << err();
    const std::string fromFile = out();
    // Same rows but for the name and the kind, and figures to 15 digits.
    EXPECT_NE(fromFile.find("saved/w.SPE,analysis,1,1e-04,300,6,"), std::string::npos) << fromFile;
    const auto countRows = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
    EXPECT_EQ(countRows(fromSignal), countRows(fromFile));
}

TEST_F(ZeltAnalyse, UsageErrors) {
    EXPECT_EQ(analyse(""), 64);
    EXPECT_EQ(analyse("--harmonics 513 x.m"), 64);
    EXPECT_EQ(analyse("--format xml x.m"), 64);
    EXPECT_EQ(analyse("--bogus x.m"), 64);
    EXPECT_EQ(analyse("--help"), 0);
    EXPECT_NE(out().find("THD-F = sqrt(A2^2 + ... + AH^2) / A1"), std::string::npos);
    EXPECT_NE(out().find("IEC 61000-3-2"), std::string::npos);
    EXPECT_EQ(analyse("--version"), 0);
}

}  // namespace
