// A printout's own failure is told when it ends: the printer's box opens
// then, Retry prints it again, Exit gives it up, and the next print starts
// with nothing left over to report.
#include <filesystem>
#include <string>

#include "platform/graphics.h"
#include "print/print_pane.h"
#include "print/printer_channel.h"
#include "print/print_report.h"
#include "print_fixture.h"

namespace {

using print_test::PrintTest;

struct PrintCase {
    const char* name;
    void (*print)();
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

void reportWithRows() {
    app.harmonicCount = 3;
    app.sampleCount = 100;
    app.samplePeriod = 1e-4;
    printReport();
}

class PrintoutEnd : public PrintTest, public ::testing::WithParamInterface<PrintCase> {
protected:
    // What the print sends to a printer that takes everything.
    std::string reference() {
        wire((dir / "reference.prn").string());
        GetParam().print();
        pc::closePrinterPort();
        return printed("reference.prn");
    }
    static bool keysUsed() { return !pc::keyWaiting(); }
    std::string quoted(const std::string& name) const { return "'" + (dir / name).string() + "'"; }
};

// The command takes the whole printout, then fails: the box at once.
TEST_P(PrintoutEnd, AFailureShowsTheBoxWhenThePrintoutEnds) {
    const std::string expected = reference();
    wire("|cat > " + quoted("got.prn") + "; exit 3");
    testing_support::pressKeys({KEY_ESC});
    currentCommand = 11;
    GetParam().print();
    EXPECT_EQ(currentCommand, MSG_EXIT);
    EXPECT_TRUE(keysUsed());
    EXPECT_EQ(printed("got.prn"), expected);
    EXPECT_FALSE(takePrinterError()) << "the failure was left for the next print";
}

// Retry prints the whole printout again; here the command fails only once.
TEST_P(PrintoutEnd, RetryPrintsItAgain) {
    const std::string expected = reference();
    wire("|cat >> " + quoted("got.prn") + "; test -e " + quoted("once") + " || { : > " + quoted("once") +
         "; exit 3; }");
    testing_support::pressKeys({KEY_ENTER});
    GetParam().print();
    EXPECT_EQ(currentCommand, MSG_RETRY);
    EXPECT_TRUE(keysUsed());
    EXPECT_EQ(printed("got.prn"), expected + expected);
}

INSTANTIATE_TEST_SUITE_P(Prints, PrintoutEnd,
                         ::testing::Values(PrintCase{"Report", reportWithRows},
                                           PrintCase{"SpectrumPane", printSpectrumPane},
                                           PrintCase{"SignalPane", printSignalPane}),
                         [](const auto& info) { return std::string(info.param.name); });

// A printer that takes nothing (every write fails): the hard copy's check
// at its start finds nothing wrong, its end does.
TEST_F(PrintTest, AHardCopyOnAFullDeviceShowsTheBoxAtItsEnd) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    wire("/dev/full");
    testing_support::pressKeys({KEY_ESC});
    currentCommand = 12;
    printSpectrumPane();
    EXPECT_EQ(currentCommand, MSG_EXIT);
    EXPECT_FALSE(pc::keyWaiting());
    // The viewport is put back after the box, with clipping on.
    const pc::ViewportSettings v = pc::getViewport();
    EXPECT_TRUE(v.clip);
}

}  // namespace
