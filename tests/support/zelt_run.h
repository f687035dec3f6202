#pragma once
// Runs a built program of this project end to end, the way a user's shell
// would, in a test's own directory, and collects how it ended.
#include <filesystem>
#include <string>

namespace testing_support {

struct ZeltRun {
    int exitCode = -1;  // 124 or 137 under timeout: it hung and was stopped
    std::string err;    // what it wrote on stderr
};

// The exit code in a std::system status; -1 when the program did not exit
// (a signal ended it).
int exitCodeOf(int status);

// The whole of a file, bytes as they are ("" for a file that is not there).
std::string fileText(const std::filesystem::path& path);

// In dir: `env <env> ZELT_SCRIPT=<scriptFile> <wrapper> <binary> 2>stderr.txt`.
// env holds NAME=value words for the shell; wrapper a command prefix such as
// a timeout.
ZeltRun runScripted(const std::filesystem::path& dir, const std::string& binary, const std::string& scriptFile,
                    const std::string& env = "", const std::string& wrapper = "timeout 30");

}  // namespace testing_support
