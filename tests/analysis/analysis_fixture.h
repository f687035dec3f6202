#pragma once
// Shared set-up of the analysis tests: a fresh screen and state, the panes
// where the desktop puts them, and a temporary directory as the current one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "state/app_state.h"
#include "platform/backend.h"
#include "layout_panes.h"
#include "temp_dir.h"
#include "test_backend.h"
#include "test_keys.h"
#include "toolkit_reset.h"
#include "ui/text_cells.h"
#include "ui/windows.h"

namespace analysis_test {

namespace fs = std::filesystem;

using testing_support::charKey;
using testing_support::typeText;

class AnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::resetToolkit();
        resetAppState();
        app.dftSin.assign(MAX_SAMPLES, 0.0);
        app.dftCos.assign(MAX_SAMPLES, 0.0);
        testing_support::usePaneViewportsOfTheLayout();
        work = std::make_unique<testing_support::TempWorkDir>("analysis");
        dir = work->path();
    }
    void TearDown() override { work.reset(); }
    void writeFile(const std::string& name, std::string_view bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }

    std::unique_ptr<testing_support::TempWorkDir> work;
    fs::path dir;
};


}  // namespace analysis_test
