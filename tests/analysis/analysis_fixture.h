#pragma once
// Shared set-up of the analysis tests: a fresh screen and state, the panes
// where the desktop puts them, and a temporary directory as the current one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "state/app_state.h"
#include "platform/backend.h"
#include "test_backend.h"
#include "ui/text_cells.h"
#include "ui/windows.h"

namespace analysis_test {

namespace fs = std::filesystem;

// The key a US keyboard gives for the few characters the tests type.
inline KeyCode charKey(char c) {
    static constexpr unsigned char LETTERS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    unsigned scan = 0;
    if (c >= 'a' && c <= 'z') scan = LETTERS[c - 'a'];
    else if (c >= 'A' && c <= 'Z') scan = LETTERS[c - 'A'];
    else if (c >= '1' && c <= '9') scan = 0x02 + static_cast<unsigned>(c - '1');
    else if (c == '0') scan = 0x0B;
    else if (c == '.') scan = 0x34;
    else if (c == '_') scan = 0x0C;
    return static_cast<KeyCode>(scan << 8 | static_cast<unsigned char>(c));
}

inline void typeText(std::string_view s) {
    for (char c : s) pc::queueKey(charKey(c), false);
}

class AnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startTestScreen();
        while (windowTop) closeWindow();  // left open by a test that ran out of keys
        testing_support::startTestScreen();
        resetAppState();
        app.dftSin.assign(MAX_SAMPLES, 0.0);
        app.dftCos.assign(MAX_SAMPLES, 0.0);
        app.signalView = {8, 24, 336, 204, true};
        app.dataView = {352, 24, 632, 204, true};
        app.spectrumView = {8, 228, 632, 456, true};
        lastKey = 0;
        previous = fs::current_path();
        std::string safe;
        for (char c : std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))
            safe += (c == '/' ? '_' : c);
        dir = fs::temp_directory_path() / ("zelt_analysis_" + safe);
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    void writeFile(const std::string& name, std::string_view bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }

    fs::path previous;
    fs::path dir;
};


}  // namespace analysis_test
