// The entry of the session module: the session reader of zelt-acquire's
// records, built into zelt-sigrok-session.so with libsigrok.
#include "session_capture.h"
#include "session_module.h"

namespace {

void importSession(const std::string& path, ImportResult* result) { *result = importSessionFile(path); }

constexpr SessionModuleApi API{importSession};

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* zeltSessionModuleApi() { return &API; }
