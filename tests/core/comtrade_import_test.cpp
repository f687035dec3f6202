// COMTRADE records built here from the standard's description: a .cfg text
// and its .dat (ASCII, or little-endian binary records of sample number,
// timestamp, analog values and status words).
#include "core/comtrade_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/capture_import.h"

namespace {

// Channel IA in kA (a = 0.01, b = 0) and VA in kV (a = 0.1, b = 1), one status channel.
std::string cfgText(const std::string& revisionField, const std::string& rates, const std::string& format,
                    const std::string& tail = "1\r\n") {
    return "Substation 7,Recorder 2" + revisionField +
           "\r\n3,2A,1D\r\n"
           "1,IA,A,Feeder 1,kA,0.01,0,0,-32767,32767,1000,1,S\r\n"
           "2,VA,A,Feeder 1,kV,0.1,1,0,-32767,32767,20,0.1,S\r\n"
           "1,Trip,,,0\r\n50\r\n" +
           rates + "24/12/2026,10:00:00.000000\r\n24/12/2026,10:00:00.010000\r\n" + format + "\r\n" + tail;
}

// Raw values of sample s (0-based): IA = 3 s - 20, VA = 100 - 2 s.
int rawIa(int s) { return 3 * s - 20; }
int rawVa(int s) { return 100 - 2 * s; }

std::string asciiDat(int samples, int stampStep) {
    std::string dat;
    for (int s = 0; s < samples; ++s)
        dat += std::to_string(s + 1) + "," + std::to_string(s * stampStep) + "," + std::to_string(rawIa(s)) + "," +
               std::to_string(rawVa(s)) + ",0\r\n";
    return dat;
}

void put32(std::string& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

std::string binaryDat(int samples, int stampStep, const std::string& format) {
    std::string dat;
    for (int s = 0; s < samples; ++s) {
        put32(dat, static_cast<std::uint32_t>(s + 1));
        put32(dat, static_cast<std::uint32_t>(s * stampStep));
        for (int v : {rawIa(s), rawVa(s)}) {
            if (format == "BINARY") {
                const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
                dat += static_cast<char>(u & 0xFF);
                dat += static_cast<char>(u >> 8);
            } else if (format == "BINARY32") {
                put32(dat, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
            } else {
                const float f = static_cast<float>(v);
                std::uint32_t u = 0;
                std::memcpy(&u, &f, sizeof u);
                put32(dat, u);
            }
        }
        dat += std::string(2, '\0');  // one status word for one status channel
    }
    return dat;
}

struct RecordCase {
    const char* name;
    std::string cfg, dat;
    bool singleFile;
    const char* layout;
    double period;
    int samples;
    int first;  // the 0-based raw sample the capture starts at
};

std::string cff(const std::string& cfg, const std::string& dat, const std::string& format) {
    return "--- file type: CFG ---\r\n" + cfg +
           "--- file type: INF ---\r\n[Public Record_Information]\r\n"
           "--- file type: HDR ---\r\nA test record\r\n--- file type: DAT " +
           format + ": " + std::to_string(dat.size()) + " ---\r\n" + dat + "trailing bytes not of the record";
}

const std::string ONE_RATE = "1\r\n4800,20\r\n";

class ComtradeRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ComtradeRecords, ScaledChannelsAndPeriod) {
    const RecordCase& c = GetParam();
    const ImportResult r = c.singleFile ? importCapture(c.cfg, {}) : importComtrade(c.cfg, c.dat, {});
    ASSERT_EQ(r.error, "");
    const Capture& cap = r.capture;
    EXPECT_EQ(cap.layout, c.layout);
    EXPECT_NEAR(cap.samplePeriod, c.period, c.period * 1e-12);
    ASSERT_EQ(cap.samples(), static_cast<std::size_t>(c.samples));
    ASSERT_EQ(cap.channels.size(), 2u);
    EXPECT_EQ(cap.channels[0].name, "IA");
    EXPECT_EQ(cap.channels[0].unit, "A");
    EXPECT_EQ(cap.channels[1].name, "VA");
    EXPECT_EQ(cap.channels[1].unit, "V");
    ASSERT_TRUE(cap.nominalFrequency.has_value());
    EXPECT_EQ(*cap.nominalFrequency, 50.0);
    for (int k = 0; k < c.samples; k += 6) {
        const int s = c.first + k;
        // kA and kV to A and V: a x value + b, times 1000.
        EXPECT_NEAR(cap.channels[0].values[static_cast<std::size_t>(k)], (0.01 * rawIa(s)) * 1000, 1e-9) << k;
        EXPECT_NEAR(cap.channels[1].values[static_cast<std::size_t>(k)], (0.1 * rawVa(s) + 1) * 1000, 1e-9) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, ComtradeRecords,
    ::testing::Values(
        RecordCase{"Ascii1999", cfgText(",1999", ONE_RATE, "ASCII"), asciiDat(20, 208), false,
                   "COMTRADE 1999 (.cfg + .dat, ASCII)", 1 / 4800.0, 20, 0},
        RecordCase{"Binary1999", cfgText(",1999", ONE_RATE, "BINARY"), binaryDat(20, 208, "BINARY"), false,
                   "COMTRADE 1999 (.cfg + .dat, BINARY)", 1 / 4800.0, 20, 0},
        RecordCase{"Float32_2013", cfgText(",2013", ONE_RATE, "FLOAT32", "1\r\n+1h,0\r\nB,3\r\n"),
                   binaryDat(20, 208, "FLOAT32"), false, "COMTRADE 2013 (.cfg + .dat, FLOAT32)", 1 / 4800.0, 20, 0},
        RecordCase{"Ascii1991WithoutRevisionOrMultiplier", cfgText("", ONE_RATE, "ASCII", ""), asciiDat(20, 208), false,
                   "COMTRADE 1991 (.cfg + .dat, ASCII)", 1 / 4800.0, 20, 0},
        RecordCase{"SingleFileBinary32",
                   cff(cfgText(",2013", ONE_RATE, "BINARY32"), binaryDat(20, 208, "BINARY32"), "BINARY32"), "", true,
                   "COMTRADE 2013 (.cff, BINARY32)", 1 / 4800.0, 20, 0},
        RecordCase{"SingleFileAscii", cff(cfgText(",2013", ONE_RATE, "ASCII"), asciiDat(20, 208), "ASCII"), "", true,
                   "COMTRADE 2013 (.cff, ASCII)", 1 / 4800.0, 20, 0},
        // 1000 Hz for samples 1-5, 4000 Hz for 6-15 and 16-25, 1000 Hz for 26-30: the run at 4000 Hz.
        RecordCase{"LongestRunOfOneRate",
                   cfgText(",1999", "4\r\n1000,5\r\n4000,15\r\n4000,25\r\n1000,30\r\n", "BINARY"),
                   binaryDat(30, 250, "BINARY"), false, "COMTRADE 1999 (.cfg + .dat, BINARY)", 1 / 4000.0, 20, 5},
        // No rate: timestamps of 500 counts at a multiplier of 0.5 us.
        RecordCase{"TimestampsTimesMultiplier", cfgText(",1999", "0\r\n0,20\r\n", "ASCII", "0.5\r\n"),
                   asciiDat(20, 500), false, "COMTRADE 1999 (.cfg + .dat, ASCII)", 250e-6, 20, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct ComtradeFault {
    const char* name;
    std::string cfg, dat, error;
};

class ComtradeFaults : public ::testing::TestWithParam<ComtradeFault> {};

TEST_P(ComtradeFaults, Named) { EXPECT_EQ(importComtrade(GetParam().cfg, GetParam().dat, {}).error, GetParam().error); }

std::string withMissingValue() {
    std::string dat = binaryDat(20, 208, "BINARY");
    dat[8] = '\x00';
    dat[9] = '\x80';  // 0x8000: no value
    return dat;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComtradeFaults,
    ::testing::Values(
        ComtradeFault{"CountsDoNotAddUp", "s,d,1999\r\n4,2A,1D\r\n", "",
                      ".cfg line 2: not \"TT,##A,##D\" with TT = ##A + ##D"},
        ComtradeFault{"UnknownFileType", cfgText(",1999", ONE_RATE, "BINARY64"), "",
                      ".cfg line 11: file type 'BINARY64' (ASCII, BINARY, BINARY32, FLOAT32)"},
        ComtradeFault{"MissingBinaryValue", cfgText(",1999", ONE_RATE, "BINARY"), withMissingValue(),
                      ".dat sample 1: channel IA has no value"},
        ComtradeFault{"ShortAsciiRow", cfgText(",1999", ONE_RATE, "ASCII"), "1,0,5\r\n",
                      ".dat line 1: fewer than 4 fields"},
        ComtradeFault{
            "UnevenTimestamps", cfgText(",1999", "0\r\n0,3\r\n", "ASCII"),
            "1,0,1,1,0\r\n2,250,1,1,0\r\n3,900,1,1,0\r\n",
            ".dat sample 2: the timestamp step 0.00025 s is not the period 0.00045 s (times not evenly spaced)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Comtrade, ConfigRecognisedByItsCountsLine) {
    EXPECT_TRUE(isComtradeConfig(cfgText(",1999", ONE_RATE, "ASCII")));
    EXPECT_TRUE(isComtradeConfig(cfgText("", ONE_RATE, "ASCII")));
    EXPECT_FALSE(isComtradeConfig("Time,CH1\n0,1\n"));
    EXPECT_FALSE(isComtradeConfig("X,CH1,\nSecond,Volt,\n"));
}

}  // namespace
