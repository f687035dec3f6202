// The results report: its bytes against the banner, heads and column layout,
// and the printer check with its Retry/Exit box on a real port.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/hard_copy.h"
#include "print/print_pane.h"
#include "print/printer_channel.h"
#include "core/report.h"
#include "print/print_report.h"
#include "print_fixture.h"

namespace {

using print_test::PrintTest;

constexpr double PI = std::numbers::pi;
double radians(double degrees) { return degrees * PI / 180; }

const std::string STARS(79, '*');
const std::string BANNER = "*                               ZELT                By X.Tavolozza            *";
const std::string HEADS_ONE = "N.Arm.  Modulo (V)  Argomento (\xF8)  Freq.(Hz)";
const std::string HEADS_TWO =
    "N.Arm.  Modulo1 (V)  Argomento1 (\xF8)  Modulo2 (V)  Argomento2 (\xF8)  Freq.(Hz)";

std::string head(const std::string& heads, const std::string& fileName = "Noname.SPE") {
    return STARS + "\r\n" + BANNER + "\r\n" + STARS + "\r\n\r\n" +
           "            Risultati dell'analisi della forma d'onda " + fileName + "\r\n\r\n" + heads + "\r\n\r\n";
}

// A record of 1024 samples 1/1024 s apart: one second, so harmonic k is k Hz.
void oneSecondRecord() {
    app.sampleCount = 1024;
    app.samplePeriod = 1.0 / 1024;
}

void fiveRows() {
    app.harmonicCount = 4;
    const double amplitudes[] = {0, 1.5, 12.3456, 1234.5, 0.000123};
    const double degrees[] = {0, 45.3, -0.00123, 123.456, 0.05};
    for (std::size_t k = 1; k <= 5; ++k) {
        app.amplitude1[k] = amplitudes[k - 1];
        app.phase1[k] = radians(degrees[k - 1]);
    }
}

TEST(ReportLayout, TheLiteralsHaveTheirWidths) {
    EXPECT_EQ(BANNER.size(), 79u);
    EXPECT_EQ(HEADS_ONE.size(), 44u);
    EXPECT_EQ(HEADS_TWO.size(), 75u);
}

TEST_F(PrintTest, OneChannelReport) {
    oneSecondRecord();
    fiveRows();
    const std::string expected = head(HEADS_ONE) +
                                 //  k-1      amplitude         phase             frequency
                                 "   0" "    " "       0" "     " "       0" "      " "       0\r\n"
                                 "   1" "    " "   1.500" "     " "   45.30" "      " "       1\r\n"
                                 "   2" "    " "   12.35" "     " "-0.00123" "      " "       2\r\n"
                                 "   3" "    " "    1235" "     " "   123.5" "      " "       3\r\n"
                                 "   4" "    " " 1.2E-04" "     " "  0.0500" "      " "       4\r\n";
    EXPECT_EQ(reportBody(app, app.analysisFileName), expected);
    // The reset line, 8 lines of heads and harmonics 0 to 4.
    const std::string whole = std::string(REPORT_START) + reportBody(app, app.analysisFileName);
    std::size_t ends = 0;
    for (std::size_t i = whole.find("\r\n"); i != std::string::npos; i = whole.find("\r\n", i + 2)) ++ends;
    EXPECT_EQ(ends, 14u);
    EXPECT_EQ(whole.substr(0, 4), "\x1B@\r\n");
    EXPECT_EQ(whole.back(), '\n');  // nothing after the last line: no form feed, no reset
}

TEST_F(PrintTest, TwoChannelReportColumnsStartUnderTheirHeads) {
    oneSecondRecord();
    fiveRows();
    app.harmonicCount = 1;
    app.compareChannels = true;
    app.amplitude2[1] = -0.5;
    app.phase2[1] = 0;
    app.amplitude2[2] = 0.5;
    app.phase2[2] = radians(-1.5);
    app.analysisFileName = "/home/misure/LINEA1.SPE";
    const std::string expected =
        head(HEADS_TWO, "/home/misure/LINEA1.SPE") +
        "   0" "    " "       0" "     " "       0" "        " "  -0.500" "       " "       0" "      " "       0\r\n"
        "   1" "    " "   1.500" "     " "   45.30" "        " "   0.500" "       " "  -1.500" "      " "       1\r\n";
    EXPECT_EQ(reportBody(app, app.analysisFileName), expected);
    // Columns 1, 9, 22, 38, 53 and 67 (from 1), as under the heads.
    const std::string line = reportLine(app, 2);
    EXPECT_EQ(line.substr(8, 8), "   1.500");
    EXPECT_EQ(line.substr(21, 8), "   45.30");
    EXPECT_EQ(line.substr(37, 8), "   0.500");
    EXPECT_EQ(line.substr(52, 8), "  -1.500");
    EXPECT_EQ(line.substr(66, 8), "       1");
}

struct WideCase {
    double amplitude;
    const char* line;
};

class TooWide : public PrintTest, public ::testing::WithParamInterface<WideCase> {};

TEST_P(TooWide, ExponentFormOrALongerTextThatShiftsTheRest) {
    oneSecondRecord();
    app.amplitude1[2] = GetParam().amplitude;
    app.phase1[2] = radians(45.3);
    EXPECT_EQ(reportLine(app, 2), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Values, TooWide,
    ::testing::Values(
        // More integer digits than the width: the exponent form, same width.
        WideCase{123456789.0, "   1" "    " " 1.2E+08" "     " "   45.30" "      " "       1"},
        // A whole number with its sign is one character wider: the rest moves right.
        WideCase{-12345678.0, "   1" "    " "-12345678" "     " "   45.30" "      " "       1"}));

TEST_F(PrintTest, FrequencyIsZeroBeforeAnySignal) {
    app.harmonicCount = 2;
    ASSERT_EQ(app.sampleCount, 0);
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(reportLine(app, row).substr(35), "       0") << row;
}

TEST_F(PrintTest, EveryHarmonicUpToTheCount) {
    oneSecondRecord();
    app.harmonicCount = 512;
    const std::string body = reportBody(app, app.analysisFileName);
    const std::size_t lines = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n'));
    EXPECT_EQ(lines, 8u + 513u);
    const std::string last = body.substr(body.rfind("\r\n", body.size() - 3) + 2);
    EXPECT_EQ(last, " 512" "    " "       0" "     " "       0" "      " "     512\r\n");
}

// The command on a real port.

TEST_F(PrintTest, PrintReportSendsTheResetAndTheReport) {
    oneSecondRecord();
    fiveRows();
    wire((dir / "out.prn").string());
    currentCommand = 11;
    printReport();
    EXPECT_EQ(currentCommand, 11);  // no box
    EXPECT_EQ(printed(), std::string(REPORT_START) + reportBody(app, app.analysisFileName));
}

TEST_F(PrintTest, MissingPrinterGivesTheBoxAndExitSendsNothing) {
    const std::filesystem::path device = "/dev/zelt-test-no-such-printer";
    wire(device.string());
    testing_support::pressKeys({KEY_F1, KEY_ESC});  // F1 changes nothing
    currentCommand = 11;
    printReport();
    EXPECT_EQ(currentCommand, MSG_EXIT);
    EXPECT_FALSE(std::filesystem::exists(device));  // a device path is never created
}

TEST_F(PrintTest, RetryAsksAgainWhileThePrinterIsStillMissing) {
    wire("/dev/zelt-test-no-such-printer");
    testing_support::pressKeys({KEY_ENTER, KEY_ENTER, KEY_ESC});
    printReport();  // three boxes; a fourth would run out of keys
    EXPECT_EQ(currentCommand, MSG_EXIT);
}

TEST_F(PrintTest, RetryResendsTheResetOnceThePrinterIsThere) {
    oneSecondRecord();
    fiveRows();
    // A printer switched on after start-up: the path appears later.
    const std::filesystem::path later = dir / "later" / "out.prn";
    wire(later.string());
    std::filesystem::create_directory(dir / "later");
    testing_support::pressKeys({KEY_ENTER});
    printReport();
    EXPECT_EQ(currentCommand, MSG_RETRY);
    // The first reset went nowhere; the second and the report arrived once.
    EXPECT_EQ(printed("later/out.prn"), std::string(REPORT_START) + reportBody(app, app.analysisFileName));
}

// A name's control bytes print as "?": a name chosen from the list can hold
// any byte but "/", and an escape in it would be a printer command (a PJL
// job switch, a reset). Code page 437's letters above 7Fh stay.
TEST_F(PrintTest, ControlBytesOfTheFileNamePrintAsQuestionMarks) {
    std::string name;
    for (int b = 1; b < 0x20; ++b) name += static_cast<char>(b);
    name += "\x7F" "A\x1B%-12345X@PJL caf\x82.SPE";
    app.analysisFileName = name;
    const std::string body = reportBody(app, app.analysisFileName);
    const std::string title = body.substr(body.find("Risultati"));
    EXPECT_EQ(title.substr(0, title.find("\r\n")), "Risultati dell'analisi della forma d'onda " +
                                                         std::string(0x20, '?') + "A?%-12345X@PJL caf\x82.SPE");
    // No control byte but the line ends anywhere in the report.
    const auto control = std::count_if(body.begin(), body.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && c != '\r' && c != '\n') || b == 0x7F;
    });
    EXPECT_EQ(control, 0);
}

}  // namespace
