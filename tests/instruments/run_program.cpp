#include "run_program.h"

#include "zelt_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

ProgramRun runProgram(const std::filesystem::path& dir, const std::string& program,
                      const std::vector<std::string>& args, int signal, int afterMs) {
    ProgramRun run;
    const std::filesystem::path errPath = dir / "stderr.txt";
    const std::filesystem::path outPath = dir / "stdout.txt";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || out < 0 || dup2(fd, 2) < 0 || dup2(out, 1) < 0 || chdir(dir.c_str()) != 0) _exit(126);
        // A program started from a test runner in the background must still
        // see Ctrl-C as a person's shell delivers it.
        ::signal(SIGINT, SIG_DFL);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (signal != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        kill(pid, signal);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = testing_support::fileText(errPath);
    run.out = testing_support::fileText(outPath);
    std::filesystem::remove(errPath);
    std::filesystem::remove(outPath);
    return run;
}
