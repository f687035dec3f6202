#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/backend.h"
#include "platform/keyboard.h"

namespace pc {

namespace {

constexpr int CTRL_Z = 0x1A;
constexpr std::size_t MAX_LINE = 255;

// Case folding for names: ASCII letters only. Bytes above 127 have no case
// we could know about without a locale, so they match only themselves.
inline unsigned char foldCase(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(static_cast<unsigned char>(a[i])) != foldCase(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Name order of a search: case-insensitive, ties broken by the bytes so the
// order is the same on every run.
bool nameLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = foldCase(static_cast<unsigned char>(a[i]));
        const unsigned char cb = foldCase(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

std::string withSlashes(std::string_view name) {
    std::string s(name);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::vector<std::string> splitComponents(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t j = s.find('/', i);
        const std::size_t end = j == std::string::npos ? s.size() : j;
        if (end > i) parts.emplace_back(s.substr(i, end - i));
        i = end + 1;
    }
    return parts;
}

std::string joinPath(const std::string& base, const std::string& comp) {
    if (base.empty()) return comp;
    if (base.back() == '/') return base + comp;
    return base + "/" + comp;
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The entry of dir spelled like comp when case is ignored; the smallest in
// byte order when several are, so the choice does not depend on the
// directory's internal order. Empty when there is none.
std::string findIgnoringCase(const std::string& dir, const std::string& comp) {
    DirHandle d(opendir(dir.empty() ? "." : dir.c_str()));
    if (!d) return {};
    std::string best;
    while (const dirent* e = readdir(d.get())) {
        const std::string_view n(e->d_name);
        if (sameNameIgnoringCase(n, comp) && (best.empty() || n < best)) best = n;
    }
    return best;
}

bool pathExists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// Resolves the components one by one under base ("" for the current
// directory, "/" for the root). Once a component is missing, the rest are
// kept as given: nothing below a missing name can exist.
std::string resolveComponents(std::string base, const std::vector<std::string>& parts) {
    bool found = true;
    for (const std::string& comp : parts) {
        if (!found || comp == "." || comp == "..") {
            base = joinPath(base, comp);
            continue;
        }
        const std::string exact = joinPath(base, comp);
        if (pathExists(exact)) {
            base = exact;
            continue;
        }
        const std::string other = findIgnoringCase(base, comp);
        if (other.empty()) {
            found = false;
            base = exact;
        } else {
            base = joinPath(base, other);
        }
    }
    return base;
}

std::string currentDirectory() {
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        if (getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.c_str());
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
}

// DOS wildcard matching of one name, case-insensitive:
// - '*' matches any run of characters, dots included ("*.M" finds "a.b.m");
// - '?' matches one character other than '.'; a run of '?' just before a
//   '.' or the end of the pattern may also match fewer characters, because
//   DOS pads short names ("TEST?.M" finds "TEST.M");
// - a pattern ending in ".*" also matches names without a dot ("*.*" is
//   every file, "TEST.*" finds "TEST");
// - a pattern ending in a lone '.' asks for names without an extension:
//   "TEST." finds "test" (and a file literally named "test."), "*." every
//   name that has no dot.
bool globMatch(std::string_view pat, std::string_view name) {
    const std::size_t n = name.size();
    std::vector<char> cur(n + 1, 0), next(n + 1, 0);
    cur[0] = 1;
    for (std::size_t pi = 0; pi < pat.size(); ++pi) {
        const char ch = pat[pi];
        std::fill(next.begin(), next.end(), 0);
        if (ch == '*') {
            std::size_t first = n + 1;
            for (std::size_t j = 0; j <= n; ++j)
                if (cur[j]) {
                    first = j;
                    break;
                }
            for (std::size_t j = first; j <= n; ++j) next[j] = 1;
        } else if (ch == '?') {
            std::size_t k = pi;
            while (k < pat.size() && pat[k] == '?') ++k;
            const bool optional = k == pat.size() || pat[k] == '.';
            for (std::size_t j = 0; j <= n; ++j) {
                if (!cur[j]) continue;
                if (optional) next[j] = 1;
                if (j < n && name[j] != '.') next[j + 1] = 1;
            }
        } else {
            const unsigned char want = foldCase(static_cast<unsigned char>(ch));
            for (std::size_t j = 0; j < n; ++j)
                if (cur[j] && foldCase(static_cast<unsigned char>(name[j])) == want) next[j + 1] = 1;
        }
        cur.swap(next);
    }
    return cur[n] != 0;
}

bool dosMatch(std::string_view pat, std::string_view name) {
    if (globMatch(pat, name)) return true;
    const bool hasDot = name.find('.') != std::string_view::npos;
    if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" && !hasDot)
        return globMatch(pat.substr(0, pat.size() - 2), name);
    if (!pat.empty() && pat.back() == '.' && !hasDot) return globMatch(pat.substr(0, pat.size() - 1), name);
    return false;
}

bool isOrdinaryFile(const std::string& dir, const dirent* e) {
#ifdef DT_REG
    if (e->d_type == DT_REG) return true;
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return false;
#endif
    // Unknown type or a symbolic link: look at what it names.
    struct stat st;
    const std::string p = joinPath(dir.empty() ? "." : dir, e->d_name);
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string resolvePath(std::string_view name) {
    const std::string s = withSlashes(name);
    if (s.empty()) return s;
    std::string r = resolveComponents(s.front() == '/' ? "/" : "", splitComponents(s));
    // A trailing separator still says "a directory": keep it.
    if (s.back() == '/' && (r.empty() || r.back() != '/')) r += '/';
    return r;
}

std::string fullPath(std::string_view name) {
    std::string s = withSlashes(name);
    if (s.empty() || s.front() != '/') s = currentDirectory() + "/" + s;
    // Each component taken so far: the length of the path before it, and
    // whether a ".." after it may be folded as text.
    struct Taken {
        std::size_t before;
        bool foldable;
    };
    std::vector<Taken> taken;
    std::string r = "/";
    bool found = true;
    for (const std::string& comp : splitComponents(s)) {
        if (comp == ".") continue;
        if (comp == "..") {
            if (taken.empty()) continue;  // the root is its own parent
            if (taken.back().foldable) {
                r.resize(taken.back().before);
                taken.pop_back();
                continue;
            }
            taken.push_back({r.size(), false});
            r = joinPath(r, comp);
            continue;
        }
        const std::size_t before = r.size();
        std::string next = joinPath(r, comp);
        if (found && !pathExists(next)) {
            const std::string other = findIgnoringCase(r, comp);
            if (other.empty()) found = false;
            else next = joinPath(r, other);
        }
        struct stat st;
        const bool realDirectory = found && lstat(next.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        taken.push_back({before, realDirectory});
        r = std::move(next);
    }
    if (!name.empty() && (name.back() == '/' || name.back() == '\\') && r.back() != '/') r += '/';
    return r;
}

int findFirst(std::string_view pattern, DirSearch& search) {
    search = DirSearch{};
    const std::string s = withSlashes(pattern);
    const std::size_t slash = s.rfind('/');
    std::string dir;
    std::string pat = s;
    if (slash != std::string::npos) {
        dir = resolvePath(s.substr(0, slash + 1));
        pat = s.substr(slash + 1);
    }
    DirHandle d(opendir(dir.empty() ? "." : dir.c_str()));
    if (!d) return DOS_PATH_NOT_FOUND;
    if (!pat.empty()) {
        while (const dirent* e = readdir(d.get())) {
            const std::string_view n(e->d_name);
            if (n.empty() || n.front() == '.') continue;
            if (!dosMatch(pat, n)) continue;
            if (!isOrdinaryFile(dir, e)) continue;
            search.names.emplace_back(n);
        }
    }
    std::sort(search.names.begin(), search.names.end(), nameLess);
    return findNext(search);
}

int findNext(DirSearch& search) {
    if (search.next >= search.names.size()) {
        search.name.clear();
        return DOS_NO_MORE_FILES;
    }
    search.name = search.names[search.next++];
    return DOS_OK;
}

bool fileExists(std::string_view name) {
    struct stat st;
    const std::string p = resolvePath(name);
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool identifyFile(std::string_view name, FileIdentity& identity) {
    struct stat st;
    const std::string p = resolvePath(name);
    if (p.empty() || lstat(p.c_str(), &st) != 0) return false;
    identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

// ---- TextReader ----

namespace {

constexpr std::size_t READ_CHUNK = 64 * 1024;

// The platform's wait point: the window's events when due (a close runs the
// exit path), and a pending exit request (a signal) runs the exit path, so a
// file of gigabytes cannot hold the program hostage. Only with a display,
// which the program's one thread drives: a batch tool reads files on many
// threads and has no exit path here.
void stayResponsive() {
    if (backend() != nullptr) delayMs(0);
}

bool isLineEnd(char c) { return c == '\n' || c == '\r' || c == static_cast<char>(CTRL_Z); }

}  // namespace

// Opens an ordinary file for reading; -1 for anything else. The type is
// looked at before opening: opening a FIFO blocks until a writer comes, and
// opening a serial device can change its modem lines. O_NONBLOCK: should the
// name be swapped for a FIFO meanwhile, the open still returns at once, and
// fstat then sees what was opened.
int openOrdinaryFile(std::string_view name) {
    const std::string p = resolvePath(name);
    if (p.empty()) {
        errno = ENOENT;
        return -1;
    }
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return -1;
    // errno 0: the name is there but no ordinary file.
    if (!S_ISREG(st.st_mode)) {
        errno = 0;
        return -1;
    }
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = 0;
        return -1;
    }
    return fd;
}

TextReader::~TextReader() { close(); }

bool TextReader::open(std::string_view name) {
    close();
    const int fd = openOrdinaryFile(name);
    if (fd < 0) return false;
    fd_ = fd;
    open_ = true;
    chunk_.resize(READ_CHUNK);
    return true;
}

void TextReader::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    open_ = false;
    ended_ = false;
    tooLong_ = false;
    readError_ = 0;
    pos_ = end_ = nullptr;
}

bool TextReader::fill() {
    if (ended_ || !open_) return false;
    if (pos_ != end_) return true;
    if (fd_ >= 0) {
        stayResponsive();
        for (;;) {
            const ssize_t n = ::read(fd_, chunk_.data(), chunk_.size());
            if (n > 0) {
                pos_ = chunk_.data();
                end_ = pos_ + n;
                return true;
            }
            if (n < 0 && errno == EINTR) {
                stayResponsive();
                continue;
            }
            // A failing disk is no end of the file: the caller must learn
            // that what it read is not all there is.
            if (n < 0) readError_ = errno;
            break;
        }
    }
    ended_ = true;
    return false;
}

// A Ctrl-Z ends the file for good, like the end itself.
int TextReader::peekChar() {
    if (!fill()) return EOF;
    if (*pos_ == static_cast<char>(CTRL_Z)) {
        ended_ = true;
        return EOF;
    }
    return static_cast<unsigned char>(*pos_);
}

bool TextReader::eof() { return peekChar() == EOF; }

std::string TextReader::readLine() {
    std::string line;
    std::size_t length = 0;  // bytes of the line so far, kept or not
    while (fill()) {
        // The run up to the next line end or Ctrl-Z, kept up to MAX_LINE.
        // (Through a lambda: a pointer to the function is called per byte.)
        const char* stop = std::find_if(pos_, end_, [](char c) { return isLineEnd(c); });
        const auto run = static_cast<std::size_t>(stop - pos_);
        if (line.size() < MAX_LINE) line.append(pos_, std::min(run, MAX_LINE - line.size()));
        length += run;
        pos_ = stop;
        if (length > TEXT_LINE_LIMIT) {
            tooLong_ = true;
            ended_ = true;
            break;
        }
        if (stop == end_) continue;
        const char c = *pos_;
        if (c == static_cast<char>(CTRL_Z)) {
            ended_ = true;
            break;
        }
        ++pos_;
        if (c == '\r' && peekChar() == '\n') ++pos_;
        break;
    }
    return line;
}

// ---- TextWriter ----

bool TextWriter::create(std::string_view name) {
    return out_.begin(resolvePath(name), FileReplacement::Mode::Replace);
}

void TextWriter::write(std::string_view bytes) {
    std::FILE* file = out_.file();
    if (file == nullptr) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) out_.fail(errno != 0 ? errno : EIO);
}

void TextWriter::writeLine(std::string_view text) {
    write(text);
    write("\r\n");
}

bool TextWriter::commit() { return out_.commit(); }

bool replaceFileAtomically(std::string_view name, std::string_view bytes, bool* synced) {
    TextWriter writer;
    if (!writer.create(name)) return false;
    writer.write(bytes);
    const bool saved = writer.commit();
    if (synced != nullptr) *synced = saved && writer.synced();
    return saved;
}

bool readFileBytes(std::string_view name, std::string& bytes, std::size_t limit, FileReadFailure* failure) {
    bytes.clear();
    const auto refuse = [&](const std::string& why, bool tooLarge = false) {
        bytes.clear();
        if (failure != nullptr) *failure = {tooLarge, why};
        return false;
    };
    const int fd = openOrdinaryFile(name);
    if (fd < 0) return refuse(errno != 0 ? std::strerror(errno) : "not an ordinary file");
    const bool mebibytes = limit >= (std::size_t{1} << 20) && limit % (std::size_t{1} << 20) == 0;
    const std::string tooLarge = "larger than the limit of " +
                                 std::to_string(mebibytes ? limit >> 20 : limit) + (mebibytes ? " MiB" : " bytes");
    struct stat st;
    if (fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > limit) {
        ::close(fd);
        return refuse(tooLarge, true);
    }
    char block[65536];
    int readFailed = 0;
    // One byte past the limit is asked for: a file that grew since fstat is
    // refused too, never cut.
    while (bytes.size() <= limit) {
        stayResponsive();
        const std::size_t want = std::min(sizeof block, limit + 1 - bytes.size());
        const ssize_t got = ::read(fd, block, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) readFailed = errno;
        if (got <= 0) break;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (readFailed != 0) return refuse(std::strerror(readFailed));
    if (bytes.size() > limit) return refuse(tooLarge, true);
    return true;
}

}  // namespace pc
