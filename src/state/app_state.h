#pragma once
// The one record of everything the analyser knows between two keystrokes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/array1.h"
#include "ui/menus.h"
#include "ui/text_cells.h"

constexpr int MAX_SAMPLES = 2048;
constexpr int MAX_ROWS = 513;  // row 1 the mean, row k + 1 harmonic k
constexpr int MAX_HARMONICS = 512;
constexpr std::size_t FILE_NAME_LENGTH = 79;  // nominal; names are kept whole
constexpr std::size_t TITLE_LENGTH = 255;
constexpr int TITLE_EDIT_LENGTH = 47;

using SampleArray = Array1<double, MAX_SAMPLES>;
using RowArray = Array1<double, MAX_ROWS>;

constexpr int SCOPE_SAMPLES = 8192;  // capacity of one oscilloscope record

// One oscilloscope waveform record, its fields in the order the instrument's
// reply fills them. Only the offset, the scale, the sample interval and the
// samples are used; the rest is kept as received.
struct ScopeTrace {
    std::string text1;
    std::string text2;
    std::string text3;
    double verticalOffset = 0;  // volts added to every sample
    double number2 = 0;
    double verticalScale = 0;   // volts per sample unit
    double sampleInterval = 0;  // seconds between samples
    double number5 = 0;
    std::string text4;
    std::string text5;
    double number6 = 0;
    double number7 = 0;
    Array1<std::int16_t, SCOPE_SAMPLES> rawSamples{};
};

struct AppState {
    // Signal buffers.
    SampleArray samples1{};
    SampleArray samples2{};
    std::int16_t sampleCount = 0;
    double samplePeriod = 0;

    // Harmonic results.
    RowArray amplitude1{};
    RowArray amplitude2{};
    RowArray phase1{};
    RowArray phase2{};
    Array1<bool, MAX_ROWS> marked{};

    // Analysis tables, rebuilt by every analysis for its N.
    std::vector<double> dftSin;  // 2048 entries, index k - 1 holds entry k
    std::vector<double> dftCos;

    // State flags.
    bool signalDrawn = false;
    bool analysisValid = false;
    bool channel2Valid = false;
    bool cursorOn = false;

    // Settings.
    std::int16_t harmonicCount = 4;
    bool compareChannels = false;
    bool lineGraph = true;
    std::uint8_t printerModel = 1;
    std::int16_t analysisChannel = 1;
    Array1<bool, 4> channelEnabled{{true, false, false, false}};
    Array1<std::string, 4> channelNote{};

    // Names and texts.
    std::string signalFileName = "Noname.M";
    std::string analysisFileName = "Noname.SPE";
    std::string title;

    // Screen geometry.
    Viewport signalView{};
    Viewport dataView{};
    Viewport spectrumView{};
    Menu* menuBar = nullptr;
    StatusKey* statusLine = nullptr;

    // View state left by one view for another.
    std::int16_t plotBottom = 0;
    double signalMin = 0;
    double xScale = 0;
    double yScale = 0;
    std::int16_t chartWidth = 0;
    std::int16_t chartHeight = 0;
    std::int16_t chartBase = 0;
    double barPitch = 0;
    double ampScale = 0;
    std::int16_t tableRow = 0;
    std::int16_t cursorX = 0;
    std::vector<std::uint8_t> cursorImage;
    std::uint16_t cursorImageSize = 0;

    // Oscilloscope transfer records, one per channel, and the sample count
    // of the last block received since start-up (it belongs to the
    // transfer, not to a record).
    std::array<ScopeTrace*, 4> transferRecords{};
    std::int32_t scopeSampleCount = 0;
};

extern AppState app;

// The two printer names, in the order of printerModel.
extern const std::array<std::string, 2> printerNames;

// Every field back to its default (used at start-up and by the tests).
void resetAppState();

// A number of cycles over the whole record, in hertz: cycles / (N x
// samplePeriod); 0 while that span is 0 (no signal yet) or the quotient is not
// finite, so no view ever shows a value that is not a number.
double cyclesToHertz(double cycles);
// The same for a given state (the printer's report encoder takes its state).
double cyclesToHertz(const AppState& state, double cycles);
// Frequency of row i in hertz (row 1 the mean, row i harmonic i - 1).
double rowFrequency(int row);
// Phase of a row in degrees.
double phaseDegrees(double phaseRadians);
