#pragma once
// The one fixture of the end-to-end tests: a directory of the test's own
// (kept when the test fails, to look at what the run left), files written
// into it and read back, the examples copied in, the built program run there
// on a key script, and its screenshots read back.
//
// Header only: the program run is the test program's ZELT_BINARY and the
// examples its ZELT_EXAMPLES (where the test program defines them).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "png_read.h"
#include "temp_dir.h"
#include "zelt_run.h"

namespace testing_support {

class ScriptedRunTest : public ::testing::Test {
protected:
    // prefix names the test directory (zelt-<prefix>-XXXXXX).
    explicit ScriptedRunTest(const std::string& prefix) : tempDir_(prefix), dir(tempDir_.path()) {}

    void TearDown() override {
        if (HasFailure()) tempDir_.keep();
    }

    // A file of the test directory, bytes as given.
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // The whole of a file of the test directory ("" when it is not there).
    std::string read(const std::string& name) const { return fileText(dir / name); }

#ifdef ZELT_EXAMPLES
    // An example signal file copied into the test directory, as `as`.
    void copyExample(const std::string& example, const std::string& as) const {
        std::filesystem::copy_file(std::filesystem::path(ZELT_EXAMPLES) / example, dir / as);
    }
    void copyExample(const std::string& example) const { copyExample(example, example); }
#endif

#ifdef ZELT_BINARY
    // zelt run in the test directory on the script held in scriptFile there.
    ZeltRun runScriptFile(const std::string& scriptFile, const std::string& env = "",
                          const std::string& wrapper = "timeout 30") const {
        return runScripted(dir, ZELT_BINARY, scriptFile, env, wrapper);
    }
    // The same on a script text (written to script.txt first).
    ZeltRun runScript(const std::string& script, const std::string& env = "",
                      const std::string& wrapper = "timeout 30") const {
        write("script.txt", script);
        return runScriptFile("script.txt", env, wrapper);
    }
#endif

    // A screenshot the run wrote; a missing or unreadable one fails the
    // test and reads as a blank 640 x 480 screen, so the checks after it
    // fail instead of reading outside the pixels.
    IndexedImage shot(const std::string& name) const {
        IndexedImage img;
        if (!readIndexedPng((dir / name).string(), img)) {
            ADD_FAILURE() << "no screenshot " << name;
            img.pixels.assign(640u * 480u, 0);
        }
        return img;
    }

private:
    TempDir tempDir_;

protected:
    const std::filesystem::path dir;
};

}  // namespace testing_support
