#include "temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

fs::path tmpBase() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
}

}  // namespace

TempDir::TempDir(const std::string& prefix) : TempDir(prefix, tmpBase()) {}

TempDir::TempDir(const std::string& prefix, const fs::path& base) {
    std::string pattern = (base / ("zelt-" + prefix + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp " + pattern + " failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    if (keep_) return;
    std::error_code ec;
    // Give back any permission a test took away, so the tree can go.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it); it.increment(ec))
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

TempWorkDir::TempWorkDir(const std::string& prefix) : TempDir(prefix), previous_(fs::current_path()) {
    fs::current_path(path());
}

TempWorkDir::~TempWorkDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
}

}  // namespace testing_support
