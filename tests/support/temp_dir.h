#pragma once
// A fresh directory of the test's own (mkdtemp under $TMPDIR or /tmp),
// removed with everything in it when the object goes; so two runs of the
// same tests on one machine never share a name.
#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
public:
    // prefix names the directory for a person looking at /tmp: zelt-<prefix>-XXXXXX.
    explicit TempDir(const std::string& prefix = "test");
    // The same under another parent (a test that needs, say, /dev/shm).
    TempDir(const std::string& prefix, const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Keep the directory (to look at what a failed test left).
    void keep() { keep_ = true; }

private:
    std::filesystem::path path_;
    bool keep_ = false;
};

// A fresh directory that is also the current directory while it lives.
class TempWorkDir : public TempDir {
public:
    explicit TempWorkDir(const std::string& prefix = "test");
    ~TempWorkDir();

private:
    std::filesystem::path previous_;
};

}  // namespace testing_support
