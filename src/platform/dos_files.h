#pragma once
// DOS file services of our stand-in PC, on an ordinary Linux directory tree.
// Every path component is resolved case-insensitively (an exact match first);
// '\' and '/' both separate directories. Names are kept whole.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_lines.h"

namespace pc {

constexpr int DOS_OK = 0;
constexpr int DOS_PATH_NOT_FOUND = 3;
constexpr int DOS_NO_MORE_FILES = 18;

// The path as it exists on disk when every component can be matched,
// otherwise the name with separators turned to '/' and the components that
// exist matched (so a new file is created with the name as given).
std::string resolvePath(std::string_view name);

// Expansion of a name to a full path: an absolute '/' path, "." and ".."
// folded, components resolved as far as they exist.
std::string fullPath(std::string_view name);

// Directory search for a pattern with '*' and '?' in its last component
// (matched case-insensitively): ordinary files only (no directories, no
// dot-files), in name order. findFirst returns DOS_OK with the first name,
// DOS_NO_MORE_FILES when nothing matches, DOS_PATH_NOT_FOUND when the
// directory does not exist or cannot be read.
struct DirSearch {
    std::vector<std::string> names;  // matching names, sorted
    std::size_t next = 0;
    std::string name;                // the current match (the name only)
};
int findFirst(std::string_view pattern, DirSearch& search);
int findNext(DirSearch& search);

// True for an existing ordinary file.
bool fileExists(std::string_view name);

// Text file read line by line. A line ends at LF, CR LF or CR; a Ctrl-Z ends
// the file; only the first 255 characters of a line are kept.
// Only ordinary files are read: a device, a FIFO or a socket can block or
// never end, so open() refuses them without waiting on them. A long read
// keeps the program responsive: between chunks of the file a pending exit
// request (a signal, the window closed) runs the exit path.
class TextReader final : public LineSource {
public:
    TextReader() = default;
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // false: not found, not an ordinary file (a directory, a device, a FIFO,
    // a socket), unreadable
    bool open(std::string_view name);
    // Reads the given bytes as the text of a file (tests, fuzzers). They are
    // not copied and must outlive the reading.
    void openMemory(std::string_view bytes);
    bool isOpen() const { return open_; }
    // No characters left before the end of the file (or a Ctrl-Z).
    bool eof() override;
    // The next line without its end; "" at the end of the file.
    std::string readLine() override;
    void close();

private:
    bool fill();  // false at the end of the file, a Ctrl-Z or a read error
    int peekChar();
    std::vector<char> chunk_;  // the part of a file read last
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    int fd_ = -1;
    bool open_ = false;
    bool ended_ = false;  // the end, a Ctrl-Z or a read error was seen: stays so
};

// Text file written with CR LF line ends. A file that is replaced is never
// destroyed on the way: the lines go to a temporary file in the same
// directory, which commit() flushes, syncs and renames over the target, then
// syncs the directory. A new file is created with mode 0666 less the umask;
// a replaced one keeps its mode.
class TextWriter {
public:
    TextWriter() = default;
    ~TextWriter();  // an uncommitted writer removes its temporary file
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    bool create(std::string_view name);
    void writeLine(std::string_view text);
    // Bytes as they are, no line end added.
    void write(std::string_view bytes);
    // Flush and rename into place; false on any error (the old file stays).
    bool commit();

private:
    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temp_;
    bool failed_ = false;
};

// The whole content of an ordinary file (at most `limit` bytes of it); false
// when it is not found, is a directory or cannot be read.
bool readFileBytes(std::string_view name, std::string& bytes, std::size_t limit = 64u << 20);

// Writes a whole file under name (resolved as above) so that it is either
// the old file or all of bytes, even across a crash: temporary file in the
// target's directory, write, flush and sync, rename over the target, sync
// the directory. False on any error; an error before the rename leaves the
// old file as it was and no temporary behind.
bool replaceFileAtomically(std::string_view name, std::string_view bytes);

}  // namespace pc
