#pragma once
// The exit path in a test process: instead of ending the process, the end
// throws ProgramEnded with the exit code, after the closers ran.
namespace testing_support {

struct ProgramEnded {
    int code;
};

// From now on the exit path ends by throwing; the registry of closers and
// any raised request are cleared first.
void catchProgramEnd();

}  // namespace testing_support
