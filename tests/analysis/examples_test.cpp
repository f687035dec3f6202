#include <gtest/gtest.h>

#include <string>

#include "analysis/analyse_signal.h"
#include "core/signal_file.h"
#include "analysis_fixture.h"
#include "platform/dos_files.h"

namespace {

using analysis_test::AnalysisTest;

struct ExampleCase {
    const char* file;
    bool compare;
    int count;
    double period;
    int row;           // a row with a known amplitude
    double amplitude;  // of channel 1
    double tolerance;   // the sampled square wave is near 4 / pi, not exactly
};

class Examples : public AnalysisTest, public ::testing::WithParamInterface<ExampleCase> {};

TEST_P(Examples, CommittedFileLoadsAndAnalyses) {
    const ExampleCase& c = GetParam();
    pc::TextReader file;
    ASSERT_TRUE(file.open(std::string(ZELT_EXAMPLES_DIR) + "/" + c.file));
    app.compareChannels = c.compare;
    EXPECT_EQ(readSignalFile(file, app.compareChannels, app), SignalReadResult::Loaded);
    EXPECT_EQ(app.sampleCount, c.count);
    EXPECT_DOUBLE_EQ(app.samplePeriod, c.period);
    EXPECT_EQ(app.channel2Valid, c.compare);
    app.signalDrawn = true;
    app.harmonicCount = 20;
    analyseSignal();
    EXPECT_NEAR(app.amplitude1[c.row], c.amplitude, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Files, Examples,
                         ::testing::Values(ExampleCase{"mains_current.m", false, 2000, 1e-5, 4, 4.0, 1e-6},
                                           ExampleCase{"square_wave.m", false, 1024, 1e-5, 2, 4 / 3.14159265358979, 1e-4},
                                           ExampleCase{"compare_v_i.m", true, 1000, 2e-5, 2, 325.0, 1e-6},
                                           ExampleCase{"record_2047.m", false, 2047, 1e-5, 18, 0.25, 1e-6}));

}  // namespace
