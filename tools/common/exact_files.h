#pragma once
// Files of the command-line tools, named by exact POSIX paths: a name is
// looked up as given, case and all, and "same file" means same device and
// inode, however the paths are spelt (./in.csv, $PWD/in.csv, a link to it).
//
// A save never writes through a symbolic link: in a sticky world-writable
// directory, a link planted by another user could otherwise make the tool
// replace whatever it points at. The link is refused; the user names the
// target. A save replaces only an ordinary file (a device, a FIFO or a socket
// is refused without opening it, so nothing blocks on a FIFO with no reader)
// and goes through a temporary file in the same directory renamed into place,
// so a failed save leaves the old file as it was.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tools {

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// The file a path names, links followed; none when nothing is there (or it
// cannot be looked at).
std::optional<FileId> fileIdOf(const std::string& path);

// Where a save to path would land: its directory and its last component,
// which tell two names of one place apart from two places without either
// existing yet.
struct FilePlace {
    FileId directory;
    std::string name;
    bool operator==(const FilePlace&) const = default;
};
std::optional<FilePlace> placeOf(const std::string& path);

// The whole content of an ordinary file. False with the reason in error: the
// system's message, "not an ordinary file", or a file above limit bytes
// (refused, never cut short).
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error,
                   std::size_t limit = std::size_t{1} << 30);

// Writes the pieces one after the other to fd, whole: on after a short write
// or an interruption. Many pieces go in one call, so the kernel sees large
// writes. False with the system's message in error.
bool writePieces(int fd, std::span<const std::string_view> pieces, std::string& error);
// The same from offset `at` of a file on, leaving its offset alone: threads
// may each write their own part of one file.
bool writePiecesAt(int fd, off_t at, std::span<const std::string_view> pieces, std::string& error);

// Whether a save may replace path: false with the reason when it is a
// symbolic link, exists and is not an ordinary file, or ends in '/'.
bool mayReplace(const std::string& path, std::string& error);

// A file written under a temporary name beside its target and renamed over
// it by commit(). A new file gets mode 0666 less the umask; a replaced one
// keeps its mode.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();  // an uncommitted file's temporary is removed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Checks path with mayReplace and creates the temporary.
    bool open(const std::string& path, std::string& error);
    std::FILE* stream() { return file_; }
    // Flushes, syncs and renames into place. False (the old file as it was,
    // no temporary left) when the file is not in place. True with a note in
    // error when it is, but the directory could not be synced afterwards.
    bool commit(std::string& error);

private:
    void discard();
    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temp_;
};

// The whole of a file saved through ReplacingFile; error as commit() gives it.
bool replaceWholeFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace tools
