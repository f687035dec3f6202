#include "app/start_program.h"

#include <cstdio>
#include <new>

#include "app/startup.h"
#include "platform/exit_path.h"
#include "platform/platform.h"

void startProgram() {
    const pc::StartInfo start = pc::startPlatform();
    if (start.result != pc::StartResult::Ok) {
        std::fprintf(stderr, "%s\n", start.message.c_str());
        pc::exitNow(start.result == pc::StartResult::BadScript ? pc::EXIT_CODE_SCRIPT : pc::EXIT_CODE_FAILURE);
    }
    bool started = false;
    try {
        started = startApplication();
    } catch (const std::bad_alloc&) {
        started = false;
    }
    if (!started) {
        std::fprintf(stderr, "zelt: not enough memory to start\n");
        pc::exitNow(pc::EXIT_CODE_FAILURE);
    }
}
