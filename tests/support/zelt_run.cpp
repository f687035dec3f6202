#include "zelt_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testing_support {

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ZeltRun runScripted(const std::filesystem::path& dir, const std::string& binary, const std::string& scriptFile,
                    const std::string& env, const std::string& wrapper) {
    const std::string cmd = "cd '" + dir.string() + "' && env " + env + " ZELT_SCRIPT=" + scriptFile + " " +
                            wrapper + " " + binary + " 2>stderr.txt";
    ZeltRun r;
    r.exitCode = exitCodeOf(std::system(cmd.c_str()));
    r.err = fileText(dir / "stderr.txt");
    return r;
}

}  // namespace testing_support
