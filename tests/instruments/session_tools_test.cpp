// zelt-convert and zelt-analyse on session files that sigrok-cli records from
// the demo device: read through libsigrok's session loading, channels chosen
// with --channel, long records brought to one period.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/signal_file.h"
#include "demo_waves.h"
#include "loaded_signal.h"
#include "run_program.h"
#include "model/signal.h"
#include "temp_dir.h"
#include "zelt_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::fileText;
using testing_support::TempDir;

const auto sine = [](long k, double a) { return demoSine(k, a); };
const auto square = [](long k, double a) { return demoSquare(k, a); };

// sigrok-cli records the demo's A0 and A1 at 200 kHz.
fs::path recordSession(const TempDir& dir, int samples, const std::string& name) {
    const ProgramRun run = runProgram(dir.path(), SIGROK_CLI,
                                      {"-d", "demo:logic_channels=0:analog_channels=2", "--samples",
                                       std::to_string(samples), "-o", name});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return dir / name;
}

TEST(SessionTools, ConvertTakesTheChannelsAskedFor) {
    TempDir dir("session-convert");
    recordSession(dir, 2000, "short.sr");
    recordSession(dir, 10000, "long.sr");
    struct Case {
        std::vector<std::string> args;
        std::size_t samples;
        double period;
        std::vector<bool> sine;
    };
    const Case cases[] = {
        {{"short.sr"}, 2000, 5e-6, {false}},  // the first channel: A0
        {{"--channel", "A1", "short.sr"}, 2000, 5e-6, {true}},
        {{"--channel", "A1", "--channel", "A0", "short.sr"}, 2000, 5e-6, {true, false}},
        {{"--channel", "2", "--one-period", "long.sr"}, 20, 5e-6, {true}},  // 10 kHz, 20 samples a period
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("OUT.M");
        fs::remove(dir / "OUT.M");
        const ProgramRun run = runProgram(dir.path(), ZELT_CONVERT, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("sigrok session"), std::string::npos) << run.err;
        const bool two = c.sine.size() == 2;
        const Loaded l = load(dir / "OUT.M", two);
        ASSERT_EQ(l.result, SignalReadResult::Loaded);
        EXPECT_NEAR(l.period, c.period, c.period * 1e-6);
        ASSERT_EQ(l.x.size(), c.samples);
        if (c.samples == 20) {
            // One period, starting at whatever phase: the sine's 10 V at harmonic 1 only.
            EXPECT_NEAR(harmonicAmplitude(l.x, 1), 10, 1e-2);
            EXPECT_LT(harmonicAmplitude(l.x, 2), 1e-2);
            continue;
        }
        EXPECT_EQ(firstMismatch(l.x, c.sine[0] ? sine : square), -1) << c.args[0];
        if (two) {
            EXPECT_EQ(firstMismatch(l.y, c.sine[1] ? sine : square), -1) << c.args[0];
        }
    }
}

TEST(SessionTools, ConvertRefusesWhatItCannotRead) {
    TempDir dir("session-convert-refuse");
    const fs::path two = recordSession(dir, 3000, "long.sr");
    {
        const std::string whole = fileText(two);
        std::ofstream(dir / "cut.sr", std::ios::binary) << whole.substr(0, whole.size() / 2);
    }
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"--channel", "A7", "long.sr"}, "A7"},
        {{"--channel", "A1", "long.sr"}, "3000 samples, a signal file holds at most 2047"},
        {{"cut.sr"}, "cannot be read as a sigrok session"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("OUT.M");
        const ProgramRun run = runProgram(dir.path(), ZELT_CONVERT, args);
        EXPECT_EQ(run.exitCode, 1) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << "said: " << run.err;
        EXPECT_FALSE(fs::exists(dir / "OUT.M"));
    }
}

// zelt-analyse reads the session directly: the demo's sine is 10 V at 10 kHz.
TEST(SessionTools, AnalyseReadsASessionDirectly) {
    TempDir dir("session-analyse");
    recordSession(dir, 10000, "long.sr");
    const ProgramRun run = runProgram(dir.path(), ZELT_ANALYSE, {"--channel", "A1", "--one-period", "long.sr"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // CSV: ...,harmonic,frequency_hz,amplitude_v,phase_deg,phase_rad
    std::istringstream rows(run.out);
    std::string header, row;
    std::getline(rows, header);
    ASSERT_NE(header.find("harmonic,frequency_hz,amplitude_v"), std::string::npos) << header;
    bool seen = false;
    while (std::getline(rows, row)) {
        std::vector<std::string> f;
        std::stringstream fields(row);
        for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
        ASSERT_GE(f.size(), 14u) << row;
        if (f[9] != "1") continue;
        seen = true;
        EXPECT_NEAR(std::atof(f[10].c_str()), 10000, 1e-3) << row;
        EXPECT_NEAR(std::atof(f[11].c_str()), 10, 1e-2) << row;
    }
    EXPECT_TRUE(seen) << run.out;
}

}  // namespace
