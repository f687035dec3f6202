#include "program_modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace tools {

namespace {

// The directory of the running program: the modules are built and installed
// beside it.
std::filesystem::path programDirectory() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(".") : self.parent_path();
}

struct Loaded {
    const void* api = nullptr;
    std::string error;
};

}  // namespace

const void* moduleApi(const char* file, const char* entry, std::string& error) {
    static std::mutex lock;
    static std::map<std::string, Loaded> loaded;
    std::lock_guard<std::mutex> g(lock);
    auto [at, fresh] = loaded.try_emplace(file);
    Loaded& m = at->second;
    if (fresh) {
        const std::string where = (programDirectory() / file).string();
        void* module = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* why = dlerror();
            m.error = where + " cannot be loaded: " + (why ? why : "unknown reason");
        } else if (const auto get = reinterpret_cast<const void* (*)()>(dlsym(module, entry))) {
            m.api = get();
        } else {
            m.error = where + " is not the module looked for (no " + entry + ")";
        }
    }
    error = m.error;
    return m.api;
}

}  // namespace tools
