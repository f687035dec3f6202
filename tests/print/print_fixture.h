#pragma once
// Shared set-up of the printing tests: a fresh screen and state, the printer
// port wired to a file in a fresh directory, and the file's bytes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/printer_port.h"
#include "state/app_state.h"
#include "test_backend.h"
#include "ui/menus.h"
#include "ui/message_box.h"
#include "temp_dir.h"

namespace print_test {

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startTestScreen();
        resetAppState();
        app.signalView = {8, 24, 336, 204, true};
        app.dataView = {352, 24, 632, 204, true};
        app.spectrumView = {8, 228, 632, 456, true};
        startToolkit();
    }
    void TearDown() override { pc::closePrinterPort(); }

    // The port wired to a path as ZELT_LPT1 would wire it.
    void wire(const std::string& path) { pc::openPrinterPort(pc::parsePrinterTarget(path.c_str())); }

    std::string printed(const std::string& name = "out.prn") const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    testing_support::TempDir tempDir{"print"};
    std::filesystem::path dir = tempDir.path();
};

}  // namespace print_test
