#include "program_end.h"

#include "platform/exit_path.h"

namespace testing_support {

namespace {
[[noreturn]] void throwEnd(int code) { throw ProgramEnded{code}; }
}  // namespace

void catchProgramEnd() {
    pc::forgetExitPath();
    pc::setProcessEnd(&throwEnd);
}

}  // namespace testing_support
