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
#include "platform/replace_file.h"

namespace pc {

constexpr int DOS_OK = 0;
constexpr int DOS_PATH_NOT_FOUND = 3;
constexpr int DOS_NO_MORE_FILES = 18;

// Longest line a TextReader goes through (the cores' limit, the same for bytes
// in memory and files on disk).
using ::TEXT_LINE_LIMIT;

// The path as it exists on disk when every component can be matched,
// otherwise the name with separators turned to '/' and the components that
// exist matched (so a new file is created with the name as given).
std::string resolvePath(std::string_view name);

// Expansion of a name to a full path: an absolute '/' path, "." dropped,
// components resolved as far as they exist. A ".." is folded only after a
// directory that is no symbolic link, where the text means what the system
// means; after a link (whose ".." is the parent of what it names) or a name
// that does not exist it stays, for the system to resolve.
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

// What is under a name (resolved as above) itself, a link not followed: the
// same identity for the same file however it is spelt.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
// False when nothing is under the name.
bool identifyFile(std::string_view name, FileIdentity& identity);

// Text file read line by line. A line ends at LF, CR LF or CR; a Ctrl-Z ends
// the file; only the first 255 characters of a line are kept. A line longer
// than TEXT_LINE_LIMIT bytes is no text at all (a disk image, a terabyte of
// zeros): reading stops inside it, as at the end, and lineTooLong() says so.
// A read error also stops the reading; readError() then holds its errno.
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
    bool isOpen() const { return open_; }
    // No characters left before the end of the file (or a Ctrl-Z).
    bool eof() override;
    // The next line without its end; "" at the end of the file.
    std::string readLine() override;
    void close();
    // The reading stopped at a line longer than TEXT_LINE_LIMIT.
    bool lineTooLong() const override { return tooLong_; }
    // The errno of a read error that stopped the reading, 0 for none.
    int readError() const override { return readError_; }

private:
    bool fill();  // false at the end of the file, a Ctrl-Z, a read error or a line too long
    int peekChar();
    std::vector<char> chunk_;  // the part of a file read last
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    int fd_ = -1;
    bool open_ = false;
    bool ended_ = false;  // the end, a Ctrl-Z, a read error or a line too long was seen: stays so
    bool tooLong_ = false;
    int readError_ = 0;
};

// Text file written with CR LF line ends, under the name resolved as above,
// through a FileReplacement: a file that is replaced is never destroyed on
// the way, and a symbolic link under the name is replaced itself, never
// written through (see platform/replace_file.h).
class TextWriter {
public:
    bool create(std::string_view name);
    void writeLine(std::string_view text);
    // Bytes as they are, no line end added.
    void write(std::string_view bytes);
    // Flush and rename into place: true when the new file is in place (the
    // old one stays on false). synced() then tells whether the rename is
    // also safe on disk.
    bool commit();
    bool synced() const { return out_.synced(); }
    // The last failure (of the create, the writing, the commit or the sync) in words.
    std::string errorText() const { return out_.errorText(); }

private:
    FileReplacement out_;
};

// Most a whole file is read into memory: 64 MiB.
constexpr std::size_t FILE_BYTES_LIMIT = std::size_t{64} << 20;

// Why readFileBytes refused a file.
struct FileReadFailure {
    bool tooLarge = false;  // more than the limit: refused whole, never cut
    std::string text;       // the reason in words, naming the limit when that is it
};

// The whole content of an ordinary file; false (and no bytes) when it is not
// found, is no ordinary file, cannot be read or holds more than `limit`
// bytes. *failure, when given, says why.
bool readFileBytes(std::string_view name, std::string& bytes, std::size_t limit = FILE_BYTES_LIMIT,
                   FileReadFailure* failure = nullptr);

// Writes a whole file under name (resolved as above) so that it is either
// the old file or all of bytes, even across a crash: temporary file in the
// target's directory, write, flush and sync, rename over the target, sync
// the directory. False on any error before the new file is in place, which
// leaves the old file as it was and no temporary behind. When given,
// *synced tells whether the directory sync after the rename succeeded.
bool replaceFileAtomically(std::string_view name, std::string_view bytes, bool* synced = nullptr);

}  // namespace pc
