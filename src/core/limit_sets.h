#pragma once
// Harmonic limit sets: IEC 61000-3-2 Classes A to D (what equipment up to
// 16 A per phase may draw), IEEE 519-2014 (currents and voltages at the point
// of common coupling) and EN 50160 (the supply voltage). A check takes the
// RMS value of each harmonic and gives each one's limit as an RMS value in
// the channel's own unit (amperes or volts), with a verdict.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel_roles.h"

enum class LimitSet { IecClassA, IecClassB, IecClassC, IecClassD, Ieee519Current, Ieee519Voltage, En50160 };

struct LimitSetInfo {
    LimitSet set;
    std::string_view name;   // the name --limits takes
    std::string_view title;  // for people
    Quantity checks;         // the channel it checks
    int topHarmonic;         // the highest harmonic it limits
};

inline constexpr LimitSetInfo LIMIT_SETS[] = {
    {LimitSet::IecClassA, "iec61000-3-2-a", "IEC 61000-3-2 Class A", Quantity::Current, 40},
    {LimitSet::IecClassB, "iec61000-3-2-b", "IEC 61000-3-2 Class B", Quantity::Current, 40},
    {LimitSet::IecClassC, "iec61000-3-2-c", "IEC 61000-3-2 Class C", Quantity::Current, 39},
    {LimitSet::IecClassD, "iec61000-3-2-d", "IEC 61000-3-2 Class D", Quantity::Current, 39},
    {LimitSet::Ieee519Current, "ieee519-current", "IEEE 519-2014 current", Quantity::Current, 50},
    {LimitSet::Ieee519Voltage, "ieee519-voltage", "IEEE 519-2014 voltage", Quantity::Voltage, 50},
    {LimitSet::En50160, "en50160", "EN 50160 supply voltage", Quantity::Voltage, 40},
};

std::optional<LimitSet> limitSetNamed(std::string_view name);
const LimitSetInfo& limitSetInfo(LimitSet set);

// The tables themselves, each value as the standard states it.
// Class A: amperes RMS, harmonics 2 to 40; none for 1 and above 40.
std::optional<double> classAAmperes(int harmonic);
// Class C above 25 W: percent of the fundamental current; the 3rd is 30 x
// the circuit power factor. Harmonics 2, 3, 5, 7, 9 and the odd 11 to 39.
std::optional<double> classCPercent(int harmonic, double powerFactor);
// Class D: milliamperes per watt of active power, odd harmonics 3 to 39.
std::optional<double> classDMilliampsPerWatt(int harmonic);

// IEEE 519-2014, 120 V to 69 kV: the odd harmonics' limits in percent of
// IL for one short-circuit ratio, by range of h, and the TDD limit.
struct Ieee519CurrentRow {
    double below11, below17, below23, below35, upTo50, tdd;
};
Ieee519CurrentRow ieee519CurrentRow(double iscOverIl);
// Percent of IL for harmonic h (2 to 50); an even one is 25 % of the odd
// limit of its range.
std::optional<double> ieee519CurrentPercent(int harmonic, double iscOverIl);
// Voltage: the individual harmonic and THD limits in percent of the
// fundamental for a bus of this nominal voltage.
struct Ieee519VoltageRow {
    double individual, thd;
};
Ieee519VoltageRow ieee519VoltageRow(double nominalKv);
// EN 50160, low voltage: percent of the fundamental, harmonics 2 to 25.
std::optional<double> en50160Percent(int harmonic);
inline constexpr double EN50160_THD_PERCENT = 8;

// IEC 61000-3-2 disregards a harmonic below 0.6 % of the input current or
// below 5 mA, whichever is greater.
inline constexpr double IEC_DISREGARD_SHARE = 0.006;
inline constexpr double IEC_DISREGARD_AMPERES = 0.005;

// What a set needs besides the spectrum.
struct LimitParameters {
    double activePowerW = 0;    // Class C and D
    double powerFactor = 0;     // Class C
    double iscOverIl = 0;       // ieee519-current
    double demandCurrentA = 0;  // ieee519-current: IL
    double nominalKv = 0;       // ieee519-voltage
};

enum class Verdict {
    NoLimit,      // the set names no limit for this harmonic
    Pass,
    Fail,
    Disregarded,  // below the share the set ignores; counts as within
};

struct HarmonicCheck {
    std::optional<double> limit;  // RMS, in the channel's unit
    Verdict verdict = Verdict::NoLimit;
};

// A figure over the whole spectrum the set limits too (TDD, THD), as ratios.
struct TotalCheck {
    std::string_view name;  // "TDD" or "THD"
    int topHarmonic = 0;    // summed from 2 to this one
    double value = 0;
    double limit = 0;
    bool passed = true;
};

struct ChannelCheck {
    std::vector<HarmonicCheck> harmonics;  // [k - 1] for harmonic k
    std::optional<TotalCheck> total;
    bool passed = true;  // every harmonic and the total within
};

// rms[k - 1]: the RMS value of harmonic k, k = 1 .. H; channelRms: the RMS
// of the whole signal (the input current the IEC sets' disregard rule names).
ChannelCheck checkChannel(LimitSet set, const LimitParameters& p, std::span<const double> rms, double channelRms);

// Where the set applies, as its text puts it: refusal says why a check
// would mean nothing (Class C at 25 W or less); note is said beside a check
// that goes ahead outside the set's range (Class D outside 75 to 600 W).
struct LimitScope {
    std::string refusal;
    std::string note;
};
LimitScope limitScope(LimitSet set, const LimitParameters& p);
