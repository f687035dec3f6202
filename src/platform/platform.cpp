#include "platform/platform.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>

#include "platform/headless/headless_backend.h"
#include "platform/key_script.h"
#include "platform/keyboard.h"

namespace pc {

namespace {

WindowBackendFactory windowFactory = nullptr;

extern "C" void onTerminationSignal(int) { markExitRequested(); }

void installSignalHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Let blocking waits return early so the exit path runs promptly.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The whole script, or false with errno's reason (a directory fails here
// too, on its first read).
bool readWholeFile(const std::string& path, std::string& text, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) {
        error = std::strerror(err);
        return false;
    }
    return true;
}

StartInfo startHeadless(const std::string& path) {
    std::string text;
    std::string error;
    if (!readWholeFile(path, text, error))
        return {StartResult::BadScript, "zelt: script " + path + ": cannot read it (" + error + ")"};
    ScriptParse parsed = parseScript(text);
    if (!parsed.ok) {
        return {StartResult::BadScript,
                "zelt: script " + path + " line " + std::to_string(parsed.errorLine) + ": " + parsed.error};
    }
    setBackend(makeHeadlessBackend(std::move(parsed.commands), path));
    return {};
}

}  // namespace

void registerWindowBackend(WindowBackendFactory factory) { windowFactory = factory; }

StartInfo startPlatform() {
    StartInfo info;
    const char* script = std::getenv("ZELT_SCRIPT");
    if (script && *script) {
        info = startHeadless(script);
    } else if (!windowFactory) {
        info = {StartResult::NoDisplay, "zelt: no window backend in this build and no ZELT_SCRIPT: nothing to show the screen on"};
    } else {
        std::string error;
        std::unique_ptr<DisplayBackend> window = windowFactory(error);
        if (!window) {
            info = {StartResult::NoDisplay,
                    "zelt: no display (" + error + ") and no ZELT_SCRIPT: nothing to show the screen on"};
        } else {
            setBackend(std::move(window));
        }
    }
    if (info.result == StartResult::Ok) installSignalHandlers();
    return info;
}

void stopPlatform() { setBackend(nullptr); }

}  // namespace pc
