// DOS file services on real temporary directories.
#include "core/text_lines.h"
#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/exit_path.h"
#include "program_end.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory that is also the current directory while a test runs.
class DosFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = std::make_unique<testing_support::TempWorkDir>("files");
        root_ = work_->path();
        cwd_ = fs::current_path().string();  // as the system spells it (links resolved)
    }
    void TearDown() override { work_.reset(); }

    static void write(const fs::path& p, const std::string& bytes) {
        if (p.has_parent_path()) fs::create_directories(p.parent_path());
        std::ofstream f(p, std::ios::binary);
        f << bytes;
    }
    static std::string read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Names in a directory, sorted, to see every file a call left behind.
    static std::vector<std::string> listing(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Root ignores permissions; tests of unreadable things are skipped then.
    static bool permissionsBind(const fs::path& unreadableDir) {
        std::error_code ec;
        fs::directory_iterator it(unreadableDir, ec);
        return static_cast<bool>(ec);
    }

    std::unique_ptr<testing_support::TempWorkDir> work_;
    fs::path root_;
    std::string cwd_;
};

std::vector<std::string> allMatches(const std::string& pattern, int& code) {
    pc::DirSearch s;
    std::vector<std::string> names;
    code = pc::findFirst(pattern, s);
    int c = code;
    while (c == pc::DOS_OK) {
        names.push_back(s.name);
        c = pc::findNext(s);
    }
    EXPECT_EQ(c, code == pc::DOS_PATH_NOT_FOUND ? pc::DOS_PATH_NOT_FOUND : pc::DOS_NO_MORE_FILES);
    return names;
}

// ---- resolvePath / fullPath ----

using DosPaths = DosFilesTest;

TEST_F(DosPaths, ComponentsAreMatchedIgnoringCaseExactFirst) {
    write("test.m", "x");
    write("Data/Sub/File.TXT", "x");
    write("with space.m", "x");
    write("\xe9t\xe9.m", "x");  // bytes above 127 (Latin-1 e-acute)
    write("CASE.M", "x");
    write("Case.m", "x");
    const std::string longName(240, 'q');
    write("Data/" + longName + ".m", "x");

    struct Case {
        std::string in, want;
    };
    const std::vector<Case> cases = {
        {"TEST.M", "test.m"},
        {"test.m", "test.m"},
        {"DATA\\SUB\\FILE.TXT", "Data/Sub/File.TXT"},
        {"data/sub/file.txt", "Data/Sub/File.TXT"},
        {"DATA\\SUB\\NEW.TXT", "Data/Sub/NEW.TXT"},  // a new file keeps its typed name
        {"DATA/NOPE/X.M", "Data/NOPE/X.M"},          // below a missing directory nothing resolves
        {"NEW.M", "NEW.M"},
        {"./TEST.M", "./test.m"},
        {"DATA/../TEST.M", "Data/../test.m"},
        {"DATA//SUB\\\\FILE.TXT", "Data/Sub/File.TXT"},
        {"WITH SPACE.M", "with space.m"},
        {"\xe9T\xe9.M", "\xe9t\xe9.m"},  // ASCII letters fold, the others stay
        {"\xc9T\xc9.M", "\xc9T\xc9.M"},  // no locale: E-acute upper case is another byte
        {"CASE.M", "CASE.M"},            // exact matches win over the case-insensitive one
        {"Case.m", "Case.m"},
        {"case.m", "CASE.M"},  // several candidates: the smallest in byte order
        {"DATA/" + std::string(240, 'Q') + ".M", "Data/" + longName + ".m"},
        {"DATA\\", "Data/"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::resolvePath(c.in), c.want) << "input: " << c.in;

    EXPECT_EQ(pc::resolvePath(cwd_ + "\\DATA\\SUB"), cwd_ + "/Data/Sub");
}

TEST_F(DosPaths, LongPathsResolveAndSearchWhole) {
    // Ten levels of 100-character names: far beyond any DOS limit, and no
    // part of it may be cut.
    std::string onDisk, typed;
    for (int level = 0; level < 10; ++level) {
        const std::string comp = "Level" + std::to_string(level) + std::string(94, 'd');
        onDisk += (level ? "/" : "") + comp;
        std::string upper = comp;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        typed += (level ? "\\" : "") + upper;
    }
    write(onDisk + "/deep file.m", "x\n");
    EXPECT_EQ(pc::resolvePath(typed + "\\DEEP FILE.M"), onDisk + "/deep file.m");
    EXPECT_EQ(pc::fullPath(typed + "\\DEEP FILE.M"), cwd_ + "/" + onDisk + "/deep file.m");
    EXPECT_TRUE(pc::fileExists(typed + "\\DEEP FILE.M"));
    int code = -1;
    EXPECT_EQ(allMatches(typed + "\\*.M", code), (std::vector<std::string>{"deep file.m"}));
    EXPECT_EQ(code, pc::DOS_OK);
    pc::TextReader r;
    ASSERT_TRUE(r.open(typed + "\\deep FILE.m"));
    EXPECT_EQ(r.readLine(), "x");
}

TEST_F(DosPaths, FullPathIsAbsoluteFoldedAndResolved) {
    write("test.m", "x");
    write("Data/Sub/File.TXT", "x");
    struct Case {
        std::string in, want;
    };
    const std::vector<Case> cases = {
        {"TEST.M", cwd_ + "/test.m"},
        {"data\\sub\\..\\..\\TEST.M", cwd_ + "/test.m"},
        {".\\DATA\\.\\SUB\\FILE.TXT", cwd_ + "/Data/Sub/File.TXT"},
        {"DATA\\SUB\\", cwd_ + "/Data/Sub/"},
        {"*.M", cwd_ + "/*.M"},
        {"DATA\\*.M", cwd_ + "/Data/*.M"},
        {"NOPE\\..\\TEST.M", cwd_ + "/NOPE/../TEST.M"},  // no such directory: for the system to refuse
        {cwd_ + "/DATA/SUB/FILE.TXT", cwd_ + "/Data/Sub/File.TXT"},
        {"/../../", "/"},
        {"", cwd_},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::fullPath(c.in), c.want) << "input: " << c.in;
}

// With link -> other/sub, "link/.." is "other" for the system: a full path
// must name what the system would open, never fold the ".." as text.
TEST_F(DosPaths, DotDotAfterALinkMeansWhatTheSystemMeans) {
    write("other/sub/x.m", "x");
    write("other/VICTIM.SPE", "other's");
    write("VICTIM.SPE", "ours");
    write("plain.txt", "x");
    fs::create_symlink("other/sub", "link");
    struct Case {
        std::string in, want, names;  // names: the file the result opens ("" for none)
    };
    const std::vector<Case> cases = {
        {"link/../victim.spe", cwd_ + "/link/../VICTIM.SPE", "other/VICTIM.SPE"},
        {"LINK\\..\\VICTIM.SPE", cwd_ + "/link/../VICTIM.SPE", "other/VICTIM.SPE"},
        {"link/x.m", cwd_ + "/link/x.m", "other/sub/x.m"},
        {"link/../sub/../VICTIM.SPE", cwd_ + "/link/../VICTIM.SPE", "other/VICTIM.SPE"},  // sub is real
        {"other/sub/../../VICTIM.SPE", cwd_ + "/VICTIM.SPE", "VICTIM.SPE"},  // real directories fold
        {"link/../../VICTIM.SPE", cwd_ + "/link/../../VICTIM.SPE", "VICTIM.SPE"},
        {"plain.txt/../VICTIM.SPE", cwd_ + "/plain.txt/../VICTIM.SPE", ""},  // no directory: refused
    };
    for (const Case& c : cases) {
        const std::string full = pc::fullPath(c.in);
        EXPECT_EQ(full, c.want) << "input: " << c.in;
        std::error_code ec;
        if (c.names.empty())
            EXPECT_FALSE(fs::exists(full, ec)) << "input: " << c.in;
        else
            EXPECT_TRUE(fs::equivalent(full, c.names, ec)) << "input: " << c.in << " gave " << full;
    }
    // The name the dialogs make of it loads the file the system finds.
    pc::TextReader r;
    ASSERT_TRUE(r.open(pc::fullPath("link/../victim.spe")));
    EXPECT_EQ(r.readLine(), "other's");
}

// ---- directory search ----

class DosSearch : public DosFilesTest {
protected:
    void SetUp() override {
        DosFilesTest::SetUp();
        for (const char* n : {"a.m", "B.M", "c.txt", "noext", "two.dots.m", "TEST", "test.spe", "x.m", "x1.m",
                              "x12.m", "with space.m", "\xe9l\xe8ve.m", ".hidden.m", ".profile"})
            write(fs::path("Search") / n, "x");
        write(fs::path("Search") / (std::string(200, 'L') + ".m"), "x");
        fs::create_directories("Search/sub.m");  // a directory that matches "*.M"
        fs::create_directories("Search/dirnoext");
        fs::create_symlink("a.m", "Search/link.m");          // names an ordinary file: listed
        fs::create_symlink("sub.m", "Search/linkdir.m");     // names a directory: not listed
    }
};

TEST_F(DosSearch, PatternsMatchLikeDosInNameOrder) {
    const std::string longM = std::string(200, 'L') + ".m";
    struct Case {
        std::string pattern;
        int code;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"SEARCH\\*.M", 0,
         {"a.m", "B.M", "link.m", longM, "two.dots.m", "with space.m", "x.m", "x1.m", "x12.m", "\xe9l\xe8ve.m"}},
        {"search/*.*", 0,
         {"a.m", "B.M", "c.txt", "link.m", longM, "noext", "TEST", "test.spe", "two.dots.m", "with space.m", "x.m",
          "x1.m", "x12.m", "\xe9l\xe8ve.m"}},
        {"SEARCH\\*", 0,
         {"a.m", "B.M", "c.txt", "link.m", longM, "noext", "TEST", "test.spe", "two.dots.m", "with space.m", "x.m",
          "x1.m", "x12.m", "\xe9l\xe8ve.m"}},
        {"SEARCH\\*.", 0, {"noext", "TEST"}},  // a trailing dot: no extension
        {"SEARCH\\TEST.", 0, {"TEST"}},
        {"SEARCH\\TEST.*", 0, {"TEST", "test.spe"}},
        {"SEARCH\\TEST", 0, {"TEST"}},
        {"SEARCH\\X?.M", 0, {"x.m", "x1.m"}},  // '?' before the dot may match nothing
        {"SEARCH\\X??.M", 0, {"x.m", "x1.m", "x12.m"}},
        {"SEARCH\\?.M", 0, {"a.m", "B.M", "x.m"}},
        {"SEARCH\\A?M", 18, {}},  // '?' never matches the dot
        {"SEARCH\\*.SPE", 0, {"test.spe"}},
        {"SEARCH\\*S.M", 0, {"two.dots.m"}},
        {"SEARCH\\WITH SPACE.M", 0, {"with space.m"}},
        {"SEARCH\\\xe9L\xe8VE.M", 0, {"\xe9l\xe8ve.m"}},
        {"SEARCH\\\xc9L\xc8VE.M", 18, {}},
        {"SEARCH\\" + std::string(200, 'l') + ".M", 0, {longM}},
        {"SEARCH\\*.HIDDEN.M", 18, {}},  // dot-files never show
        {"SEARCH\\SUB.M", 18, {}},       // nor do directories
        {"SEARCH\\DIRNOEXT", 18, {}},
        {"SEARCH\\NOTHING*.Q", 18, {}},
        {"SEARCH\\", 18, {}},
        {"NOPE\\*.M", 3, {}},
        {"SEARCH\\NOPE\\*.M", 3, {}},
        {"SEARCH\\A.M\\*.M", 3, {}},  // a file is no directory
    };
    for (const Case& c : cases) {
        int code = -1;
        const std::vector<std::string> got = allMatches(c.pattern, code);
        EXPECT_EQ(code, c.code) << "pattern: " << c.pattern;
        EXPECT_EQ(got, c.names) << "pattern: " << c.pattern;
    }
}

TEST_F(DosSearch, PatternWithoutDirectorySearchesCurrentDirectory) {
    fs::current_path("Search");
    int code = -1;
    EXPECT_EQ(allMatches("?.M", code), (std::vector<std::string>{"a.m", "B.M", "x.m"}));
    EXPECT_EQ(code, pc::DOS_OK);
}

TEST_F(DosSearch, SearchEndsWithNoMoreFilesAndClearsTheName) {
    pc::DirSearch s;
    ASSERT_EQ(pc::findFirst("search/x1*", s), pc::DOS_OK);
    EXPECT_EQ(s.name, "x1.m");
    ASSERT_EQ(pc::findNext(s), pc::DOS_OK);
    EXPECT_EQ(s.name, "x12.m");
    EXPECT_EQ(pc::findNext(s), pc::DOS_NO_MORE_FILES);
    EXPECT_EQ(s.name, "");
    EXPECT_EQ(pc::findNext(s), pc::DOS_NO_MORE_FILES);
    // A new search starts afresh in the same record.
    ASSERT_EQ(pc::findFirst("search/c.*", s), pc::DOS_OK);
    EXPECT_EQ(s.name, "c.txt");
    EXPECT_EQ(pc::findNext(s), pc::DOS_NO_MORE_FILES);
}

TEST_F(DosSearch, UnreadableDirectoryIsPathNotFound) {
    fs::permissions("Search", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::remove);
    if (!permissionsBind("Search")) GTEST_SKIP() << "running with privileges that read any directory";
    int code = -1;
    allMatches("SEARCH\\*.M", code);
    EXPECT_EQ(code, pc::DOS_PATH_NOT_FOUND);
}

// How fast this goes is measured by dir_search_bench, not asserted here.
TEST_F(DosFilesTest, TenThousandFilesAreSearchedInOrder) {
    constexpr int COUNT = 10000;
    fs::create_directories("big");
    for (int i = COUNT - 1; i >= 0; --i) {
        char name[32];
        std::snprintf(name, sizeof name, "big/F%05d.%s", i, i % 2 ? "m" : "TXT");
        std::ofstream f(name);
    }
    int code = -1;
    const std::vector<std::string> names = allMatches("BIG\\*.M", code);
    EXPECT_EQ(code, pc::DOS_OK);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(COUNT / 2));
    EXPECT_EQ(names.front(), "F00001.m");
    EXPECT_EQ(names.back(), "F09999.m");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(DosFilesTest, FileExistsOnlyForOrdinaryFiles) {
    write("Data/file.txt", "x");
    struct Case {
        std::string name;
        bool exists;
    };
    const std::vector<Case> cases = {
        {"DATA\\FILE.TXT", true}, {"data/file.txt", true}, {"DATA", false},
        {"DATA\\", false},        {"NOPE.TXT", false},     {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::fileExists(c.name), c.exists) << "name: " << c.name;
}

// ---- TextReader ----

// Every line of a file, read the way the system reads: test eof, then read.
template <typename Reader>
std::vector<std::string> readAll(Reader& r) {
    std::vector<std::string> lines;
    while (!r.eof()) {
        lines.push_back(r.readLine());
        if (lines.size() > 1000) break;  // a reader that never ends fails, not hangs
    }
    return lines;
}

TEST_F(DosFilesTest, TextReaderLineEnds) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"LF", "a\nx\n", {"a", "x"}},
        {"no final newline", "a\nx", {"a", "x"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"CR then CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"empty lines", "\n\n", {"", ""}},
        {"blank inside", "a\n\nb", {"a", "", "b"}},
        {"Ctrl-Z ends the file", std::string("a\nb\x1a") + "c\nd\n", {"a", "b"}},
        {"Ctrl-Z after a line end", std::string("a\r\n\x1a") + "junk", {"a"}},
        {"Ctrl-Z first", std::string("\x1a") + "abc\n", {}},
        {"empty file", "", {}},
        {"spaces kept", "  1.5 \n", {"  1.5 "}},
        {"bytes above 127", "\xe9\xff\x80\n", {"\xe9\xff\x80"}},
        {"NUL inside", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        {"255 kept whole", std::string(255, 'k') + "\nz", {std::string(255, 'k'), "z"}},
        {"256 cut to 255", std::string(256, 'k') + "\r\nz", {std::string(255, 'k'), "z"}},
        {"100000-character line", std::string(100000, 'x') + "\nnext\n", {std::string(255, 'x'), "next"}},
    };
    // A file and the same bytes in memory read alike.
    for (const Case& c : cases) {
        write("in.txt", c.bytes);
        const std::string what = std::string(c.what) + " (file)";
        pc::TextReader r;
        ASSERT_TRUE(r.open("IN.TXT")) << what;
        EXPECT_TRUE(r.isOpen()) << what;
        EXPECT_EQ(readAll(r), c.lines) << what;
        EXPECT_TRUE(r.eof()) << what;
        EXPECT_EQ(r.readLine(), "") << what;  // reading at the end gives nothing
        EXPECT_TRUE(r.eof()) << what;
        // The cores' reader of bytes (the tools, the fuzzers) keeps the same rules.
        TextLines lines(c.bytes);
        EXPECT_EQ(readAll(lines), c.lines) << c.what << " (bytes)";
        EXPECT_TRUE(lines.eof()) << c.what;
        EXPECT_EQ(lines.readLine(), "") << c.what;
        EXPECT_TRUE(lines.eof()) << c.what;
    }
}

// Line ends and cut lines that fall on the edge of the reader's 64 KiB
// chunks of a file.
TEST_F(DosFilesTest, TextReaderLinesAcrossChunkEdges) {
    constexpr std::size_t CHUNK = 64 * 1024;
    for (const std::size_t at : {CHUNK - 1, CHUNK, CHUNK + 1}) {
        // A long first line whose end (CR LF) starts at byte `at`.
        const std::string bytes = std::string(at, 'q') + "\r\nnext\rlast";
        write("edge.txt", bytes);
        pc::TextReader r;
        ASSERT_TRUE(r.open("edge.txt"));
        EXPECT_EQ(readAll(r), (std::vector<std::string>{std::string(255, 'q'), "next", "last"})) << at;
    }
}

TEST_F(DosFilesTest, TextReaderEofIsTrueRightAfterTheLastLine) {
    for (const std::string& bytes : {std::string("a\nx\n"), std::string("a\nx"), std::string("a\r\nx\r\n"),
                                     std::string("a\rx\r"), std::string("a\nx\x1a")}) {
        write("f.txt", bytes);
        pc::TextReader r;
        ASSERT_TRUE(r.open("f.txt"));
        EXPECT_FALSE(r.eof());
        EXPECT_EQ(r.readLine(), "a");
        EXPECT_FALSE(r.eof());
        EXPECT_EQ(r.readLine(), "x");
        EXPECT_TRUE(r.eof()) << "bytes: " << bytes;
    }
}

TEST_F(DosFilesTest, TextReaderOpenFailsForMissingAndDirectories) {
    fs::create_directories("adir");
    pc::TextReader r;
    EXPECT_FALSE(r.open("ADIR"));
    EXPECT_FALSE(r.isOpen());
    EXPECT_FALSE(r.open("missing.txt"));
    EXPECT_FALSE(r.open(""));
    EXPECT_TRUE(r.eof());  // a closed reader has nothing to give
    EXPECT_EQ(r.readLine(), "");

    write("f.txt", "one\n");
    ASSERT_TRUE(r.open("F.TXT"));
    EXPECT_EQ(r.readLine(), "one");
    // Reopening starts at the new file's beginning.
    write("g.txt", "two\n");
    ASSERT_TRUE(r.open("g.txt"));
    EXPECT_EQ(r.readLine(), "two");
    r.close();
    EXPECT_FALSE(r.isOpen());
}

// Only ordinary files are read. A FIFO would block the open until a writer
// comes, a device like /dev/zero never ends a line: each is refused at once,
// as a file that cannot be opened. Links are followed to what they name.
TEST_F(DosFilesTest, TextReaderRefusesDevicesFifosAndSockets) {
    ASSERT_EQ(mkfifo("pipe.m", 0600), 0);
    fs::create_symlink("/dev/zero", "zero.m");
    fs::create_symlink("/dev/null", "null.m");
    fs::create_symlink("pipe.m", "tofifo.m");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", "sock.m");
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    write("plain.m", "T = 1\n");
    fs::create_symlink("plain.m", "link.m");
    for (const char* name : {"PIPE.M", "zero.m", "null.m", "tofifo.m", "sock.m", "/dev/zero", "/dev/tty"}) {
        pc::TextReader r;
        EXPECT_FALSE(r.open(name)) << name;
        EXPECT_FALSE(r.isOpen()) << name;
        EXPECT_TRUE(r.eof()) << name;
    }
    for (const char* name : {"plain.m", "LINK.M"}) {
        pc::TextReader r;
        ASSERT_TRUE(r.open(name)) << name;
        EXPECT_EQ(r.readLine(), "T = 1") << name;
    }
    ::close(sock);
}

// A display that shows nothing: the program's screen is up, as when ZELT runs.
class QuietBackend : public pc::DisplayBackend {
public:
    void pumpEvents(int, bool) override {}
    void present() override {}
};

// A file of a terabyte of zeros without a line end (sparse: it takes no
// room): the reader goes through the platform's wait point between chunks,
// so an exit request (a signal) runs the exit path in the middle of the line
// while the program's screen is up.
TEST_F(DosFilesTest, TextReaderRunsAPendingExitRequestDuringALongRead) {
    {
        std::ofstream("huge.m");
    }
    std::error_code ec;
    fs::resize_file("huge.m", std::uintmax_t{1} << 40, ec);
    if (ec) GTEST_SKIP() << "no sparse file of 1 TiB here: " << ec.message();
    pc::TextReader r;
    ASSERT_TRUE(r.open("huge.m"));
    EXPECT_FALSE(r.eof());
    pc::setBackend(std::make_unique<QuietBackend>());
    testing_support::catchProgramEnd();
    pc::requestExit(pc::EXIT_CODE_OK);
    EXPECT_THROW(r.readLine(), testing_support::ProgramEnded);
    pc::setBackend(nullptr);
}

TEST_F(DosFilesTest, TextReaderOpenFailsForUnreadableFile) {
    write("secret.txt", "x\n");
    fs::permissions("secret.txt", fs::perms::all, fs::perm_options::remove);
    std::ifstream probe("secret.txt");
    if (probe.is_open()) GTEST_SKIP() << "running with privileges that read any file";
    pc::TextReader r;
    EXPECT_FALSE(r.open("secret.txt"));
}

// ---- TextWriter ----

TEST_F(DosFilesTest, TextWriterWritesCrLfUnderTheTypedName) {
    {
        pc::TextWriter w;
        ASSERT_TRUE(w.create("OUT.SPE"));
        w.writeLine("a");
        w.writeLine("");
        w.writeLine("1.5E+00 \xe9");
        ASSERT_TRUE(w.commit());
    }
    EXPECT_EQ(listing("."), (std::vector<std::string>{"OUT.SPE"}));
    EXPECT_EQ(read("OUT.SPE"), "a\r\n\r\n1.5E+00 \xe9\r\n");
}

TEST_F(DosFilesTest, TextWriterReplacesTheExistingFileWhatEverItsCase) {
    write("Data/old.spe", "old contents\n");
    fs::permissions("Data/old.spe", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        pc::TextWriter w;
        ASSERT_TRUE(w.create("DATA\\OLD.SPE"));
        w.writeLine("new");
        // Until the commit the old file is whole and nothing else is visible
        // to a directory search.
        EXPECT_EQ(read("Data/old.spe"), "old contents\n");
        int code = -1;
        EXPECT_EQ(allMatches("DATA\\*.*", code), (std::vector<std::string>{"old.spe"}));
        ASSERT_TRUE(w.commit());
    }
    EXPECT_EQ(listing("Data"), (std::vector<std::string>{"old.spe"}));
    EXPECT_EQ(read("Data/old.spe"), "new\r\n");
    EXPECT_EQ(fs::status("Data/old.spe").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DosFilesTest, UncommittedWriterLeavesOldFileAndNoTemporary) {
    write("keep.spe", "precious\r\n");
    {
        pc::TextWriter w;
        ASSERT_TRUE(w.create("KEEP.SPE"));
        w.writeLine("half written");
    }
    EXPECT_EQ(listing("."), (std::vector<std::string>{"keep.spe"}));
    EXPECT_EQ(read("keep.spe"), "precious\r\n");

    // A second create() abandons the first temporary too.
    {
        pc::TextWriter w;
        ASSERT_TRUE(w.create("KEEP.SPE"));
        w.writeLine("first");
        ASSERT_TRUE(w.create("other.spe"));
        w.writeLine("second");
        ASSERT_TRUE(w.commit());
    }
    EXPECT_EQ(listing("."), (std::vector<std::string>{"keep.spe", "other.spe"}));
    EXPECT_EQ(read("keep.spe"), "precious\r\n");
}

TEST_F(DosFilesTest, TextWriterFailuresReportFalseAndLeaveNoTrace) {
    fs::create_directories("adir/inner");
    pc::TextWriter w;
    EXPECT_FALSE(w.create("ADIR"));             // a directory is never replaced
    EXPECT_FALSE(w.create("NOPE\\FILE.SPE"));   // no such directory
    EXPECT_FALSE(w.create("dir\\"));
    EXPECT_FALSE(w.commit());                   // nothing created, nothing to commit
    EXPECT_TRUE(fs::is_directory("adir/inner"));

    // The target turns into a directory before the commit: the rename fails,
    // commit() says so and the temporary goes.
    ASSERT_TRUE(w.create("late.spe"));
    w.writeLine("x");
    fs::create_directories("late.spe/full");
    EXPECT_FALSE(w.commit());
    EXPECT_EQ(listing("."), (std::vector<std::string>{"adir", "late.spe"}));
    EXPECT_TRUE(fs::is_directory("late.spe/full"));
    EXPECT_FALSE(w.commit());  // a second commit has nothing left
}

TEST_F(DosFilesTest, CommitIsOnceOnly) {
    pc::TextWriter w;
    ASSERT_TRUE(w.create("once.spe"));
    w.writeLine("1");
    ASSERT_TRUE(w.commit());
    w.writeLine("after");  // ignored: nothing is open
    EXPECT_FALSE(w.commit());
    EXPECT_EQ(read("once.spe"), "1\r\n");
    EXPECT_EQ(listing("."), (std::vector<std::string>{"once.spe"}));
}

// ---- replaceFileAtomically ----

TEST_F(DosFilesTest, ReplaceFileAtomicallyWritesTheBytesAsTheyAre) {
    const std::string bytes = std::string("line\nCR\rzero") + '\0' + "end\x1a";
    ASSERT_TRUE(pc::replaceFileAtomically("NEW.SPE", bytes));
    EXPECT_EQ(read("NEW.SPE"), bytes);
    ASSERT_TRUE(pc::replaceFileAtomically("EMPTY", ""));
    EXPECT_EQ(read("EMPTY"), "");
    EXPECT_EQ(listing("."), (std::vector<std::string>{"EMPTY", "NEW.SPE"}));
}

// A new file gets 0666 less the umask as the system applies it; a replaced
// file keeps its own mode, and its name as it exists.
TEST_F(DosFilesTest, ReplaceFileAtomicallyModes) {
    const mode_t saved = umask(027);
    const bool created = pc::replaceFileAtomically("fresh.spe", "1");
    umask(saved);
    ASSERT_TRUE(created);
    EXPECT_EQ(fs::status("fresh.spe").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    write("Data/old.spe", "old");
    fs::permissions("Data/old.spe", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    ASSERT_TRUE(pc::replaceFileAtomically("DATA/OLD.SPE", "new"));
    EXPECT_EQ(listing("Data"), (std::vector<std::string>{"old.spe"}));
    EXPECT_EQ(read("Data/old.spe"), "new");
    EXPECT_EQ(fs::status("Data/old.spe").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
}

TEST_F(DosFilesTest, ReplaceFileAtomicallyFailuresLeaveEverythingAsItWas) {
    fs::create_directories("adir");
    write("adir/keep", "kept");
    EXPECT_FALSE(pc::replaceFileAtomically("ADIR", "x"));         // a directory is never replaced
    EXPECT_FALSE(pc::replaceFileAtomically("NOPE/FILE.SPE", "x"));  // no such directory
    EXPECT_FALSE(pc::replaceFileAtomically("adir/", "x"));
    EXPECT_EQ(listing("."), (std::vector<std::string>{"adir"}));
    EXPECT_EQ(listing("adir"), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(read("adir/keep"), "kept");
}

}  // namespace

// ---- Whole files ----

namespace {

TEST_F(DosFilesTest, ReplaceFileAtomicallyWritesExactBytesUnderTheExistingName) {
    std::ofstream("run.spe", std::ios::binary) << "old";
    ASSERT_TRUE(pc::replaceFileAtomically("RUN.SPE", std::string("a\r\nb\0c", 6)));
    EXPECT_EQ(read("run.spe"), std::string("a\r\nb\0c", 6));
    EXPECT_EQ(listing("."), (std::vector<std::string>{"run.spe"}));
    std::string back;
    ASSERT_TRUE(pc::readFileBytes("Run.Spe", back));
    EXPECT_EQ(back, std::string("a\r\nb\0c", 6));
    EXPECT_FALSE(pc::readFileBytes("run.spe", back, 2));  // never cut at a limit
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(pc::readFileBytes("none.spe", back));
    fs::create_directories("dir.spe");
    EXPECT_FALSE(pc::readFileBytes("dir.spe", back));
    EXPECT_FALSE(pc::replaceFileAtomically("dir.spe", "x"));
    EXPECT_FALSE(pc::replaceFileAtomically("nodir/x.spe", "x"));
    EXPECT_EQ(listing("."), (std::vector<std::string>{"dir.spe", "run.spe"}));
}

// The same rule for whole files: a FIFO, a device or a link to one is not
// read (a FIFO would block, /dev/zero give 64 MiB of zeros) and not replaced
// (a save over /dev/null as root would put a file in its place).
TEST_F(DosFilesTest, WholeFilesAreReadAndReplacedOnlyWhenOrdinary) {
    ASSERT_EQ(mkfifo("pipe.spe", 0600), 0);
    fs::create_symlink("pipe.spe", "topipe.spe");
    fs::create_symlink("/dev/zero", "zero.spe");
    std::string back = "untouched";
    for (const char* name : {"PIPE.SPE", "topipe.spe", "zero.spe", "/dev/null"}) {
        EXPECT_FALSE(pc::readFileBytes(name, back)) << name;
        EXPECT_TRUE(back.empty()) << name;
    }
    for (const char* name : {"PIPE.SPE", "topipe.spe"}) EXPECT_FALSE(pc::replaceFileAtomically(name, "x")) << name;
    EXPECT_TRUE(fs::is_fifo("pipe.spe"));
    EXPECT_TRUE(fs::is_symlink("topipe.spe"));
    EXPECT_EQ(listing("."), (std::vector<std::string>{"pipe.spe", "topipe.spe", "zero.spe"}));
}

}  // namespace

// ---- Links, limits and failing disks ----

namespace {

constexpr uid_t NOBODY = 65534;

// A save under the name of a symbolic link replaces the link itself and
// leaves what it named as it was: in a shared directory a link planted by
// another user could name any file of ours. A link to a directory or a
// device is refused, as they are.
TEST_F(DosFilesTest, ASaveReplacesALinkItselfNeverWhatItNames) {
    write("target.spe", "the linked file");
    fs::create_directories("adir");
    struct Case {
        const char* link;
        const char* to;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"file.spe", "target.spe", true},  // an ordinary file
        {"nowhere.spe", "missing/x.spe", true},
        {"abs.spe", "/etc/hostname", true},
        {"dir.spe", "adir", false},
        {"null.spe", "/dev/null", false},
    };
    for (const Case& c : cases) fs::create_symlink(c.to, c.link);
    const std::string hostname = read("/etc/hostname");
    for (const Case& c : cases) {
        EXPECT_EQ(pc::replaceFileAtomically(c.link, "new"), c.replaced) << c.link;
        EXPECT_NE(fs::is_symlink(c.link), c.replaced) << c.link;
        if (c.replaced) {
            EXPECT_EQ(read(c.link), "new") << c.link;
        }
    }
    EXPECT_EQ(read("target.spe"), "the linked file");
    EXPECT_TRUE(fs::is_empty("adir"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::exists("missing"));
    EXPECT_EQ(read("/etc/hostname"), hostname);
    // The same through a TextWriter, the name typed in another case.
    fs::create_symlink("target.spe", "Other.spe");
    pc::TextWriter w;
    ASSERT_TRUE(w.create("OTHER.SPE"));
    w.writeLine("x");
    ASSERT_TRUE(w.commit());
    EXPECT_EQ(read("Other.spe"), "x\r\n");
    EXPECT_EQ(read("target.spe"), "the linked file");
}

// The case the system's protected links are for: a sticky world-writable
// directory, a link in it owned by another user naming our own file. Our
// save replaces the link, never our file.
TEST_F(DosFilesTest, ALinkPlantedByAnotherUserInAStickyDirectoryIsReplacedNotFollowed) {
    fs::create_directories("shared");
    ASSERT_EQ(chmod("shared", 01777), 0);
    write("mine.conf", "precious\n");
    fs::create_symlink(fs::absolute("mine.conf"), "shared/Noname.SPE");
    if (geteuid() == 0) {
        // As root the link can be given to another user, as a planted one would be.
        ASSERT_EQ(lchown("shared/Noname.SPE", NOBODY, NOBODY), 0);
        struct stat st;
        ASSERT_EQ(lstat("shared/Noname.SPE", &st), 0);
        ASSERT_EQ(st.st_uid, NOBODY);
    }
    ASSERT_TRUE(pc::replaceFileAtomically("shared/NONAME.SPE", "analysis"));
    EXPECT_EQ(read("mine.conf"), "precious\n");
    EXPECT_FALSE(fs::is_symlink("shared/Noname.SPE"));
    EXPECT_EQ(read("shared/Noname.SPE"), "analysis");
    EXPECT_EQ(listing("shared"), (std::vector<std::string>{"Noname.SPE"}));
}

// A whole file is read or refused, never cut at the limit; the reason names it.
TEST_F(DosFilesTest, AFileBeyondTheLimitIsRefusedWholeNamingTheLimit) {
    struct Case {
        std::uintmax_t size;
        std::size_t limit;
        bool read;
        const char* reason;  // part of the reason given when refused
    };
    const std::vector<Case> cases = {
        {10, 10, true, ""},
        {11, 10, false, "limit of 10 bytes"},
        {0, 0, true, ""},
        {1, 0, false, "limit of 0 bytes"},
        {pc::FILE_BYTES_LIMIT, pc::FILE_BYTES_LIMIT, true, ""},
        {pc::FILE_BYTES_LIMIT + 1, pc::FILE_BYTES_LIMIT, false, "limit of 64 MiB"},
    };
    for (const Case& c : cases) {
        { std::ofstream("sized.bin"); }
        fs::resize_file("sized.bin", c.size);  // sparse: takes no room
        std::string bytes = "old";
        pc::FileReadFailure failure;
        const bool ok = pc::readFileBytes("sized.bin", bytes, c.limit, &failure);
        EXPECT_EQ(ok, c.read) << c.size << " of " << c.limit;
        if (ok) {
            EXPECT_EQ(bytes.size(), c.size);
        } else {
            EXPECT_TRUE(bytes.empty());
            EXPECT_TRUE(failure.tooLarge);
            EXPECT_NE(failure.text.find(c.reason), std::string::npos) << failure.text;
        }
    }
    // Other refusals are no size matter, and say what the system said.
    std::string bytes;
    pc::FileReadFailure failure;
    EXPECT_FALSE(pc::readFileBytes("none.spe", bytes, pc::FILE_BYTES_LIMIT, &failure));
    EXPECT_FALSE(failure.tooLarge);
    EXPECT_EQ(failure.text, std::strerror(ENOENT));
}

// /proc/self/mem is an ordinary file to stat, and reading it at offset 0
// (never mapped) fails with EIO: a read error on the real path, as from a
// failing disk.
TEST_F(DosFilesTest, AReadErrorIsNoEndOfFile) {
    fs::create_symlink("/proc/self/mem", "disk.m");
    pc::TextReader r;
    ASSERT_TRUE(r.open("disk.m"));
    EXPECT_EQ(r.readLine(), "");
    EXPECT_TRUE(r.eof());
    EXPECT_EQ(r.readError(), EIO);
    EXPECT_FALSE(r.lineTooLong());
    std::string bytes;
    pc::FileReadFailure failure;
    EXPECT_FALSE(pc::readFileBytes("disk.m", bytes, pc::FILE_BYTES_LIMIT, &failure));
    EXPECT_EQ(failure.text, std::strerror(EIO));
    // An ordinary end is none.
    write("fine.m", "a\n");
    ASSERT_TRUE(r.open("fine.m"));
    EXPECT_EQ(r.readLine(), "a");
    EXPECT_TRUE(r.eof());
    EXPECT_EQ(r.readError(), 0);
}

// A line longer than TEXT_LINE_LIMIT is no text: reading stops inside it
// and says so; a line just within it reads as any other.
TEST_F(DosFilesTest, ALineBeyondTheLimitStopsTheReading) {
    struct Case {
        std::size_t length;
        bool tooLong;
    };
    for (const Case& c : {Case{pc::TEXT_LINE_LIMIT, false}, Case{pc::TEXT_LINE_LIMIT + 1, true}}) {
        const std::string bytes = "first\n" + std::string(c.length, '\0') + "\nlast\n";
        write("long.m", bytes);
        pc::TextReader r;
        ASSERT_TRUE(r.open("long.m"));
        EXPECT_EQ(r.readLine(), "first");
        EXPECT_EQ(r.readLine(), std::string(255, '\0'));
        EXPECT_EQ(r.lineTooLong(), c.tooLong) << c.length;
        EXPECT_EQ(r.eof(), c.tooLong) << c.length;
        EXPECT_EQ(r.readLine(), c.tooLong ? "" : "last") << c.length;
        EXPECT_EQ(r.readError(), 0);
        // The cores' reader of bytes in memory stops at the same line.
        TextLines lines(bytes);
        EXPECT_EQ(lines.readLine(), "first");
        EXPECT_EQ(lines.readLine(), std::string(255, '\0'));
        EXPECT_EQ(lines.lineTooLong(), c.tooLong) << c.length;
        EXPECT_EQ(lines.eof(), c.tooLong) << c.length;
        EXPECT_EQ(lines.readLine(), c.tooLong ? "" : "last") << c.length;
        EXPECT_EQ(lines.readError(), 0);
    }
}

// The file is in place once renamed; a directory that cannot be synced
// after that (here: one its user may write but not open, mode 0300) makes
// no failed save of it, only an unconfirmed one. Run as another user in a
// child, since root opens any directory.
TEST_F(DosFilesTest, AnUnsyncedDirectoryIsNoFailedSave) {
    fs::create_directories("wo");
    write("wo/old.spe", "old");
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(root_.c_str(), 0711), 0);  // the other user passes through
        ASSERT_EQ(chown("wo", NOBODY, NOBODY), 0);
        ASSERT_EQ(chown("wo/old.spe", NOBODY, NOBODY), 0);
    }
    ASSERT_EQ(chmod("wo", 0300), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) _exit(10);
        if (chdir("wo") != 0) _exit(11);
        bool synced = true;
        if (!pc::replaceFileAtomically("old.spe", "new", &synced)) _exit(12);
        if (synced) _exit(13);
        pc::TextWriter w;
        if (!w.create("old.spe")) _exit(14);  // exact: the directory cannot be listed
        w.writeLine("newer");
        if (!w.commit()) _exit(15);
        if (w.synced()) _exit(16);
        if (w.errorText() != std::strerror(EACCES)) _exit(17);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    chmod("wo", 0700);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's check that failed, 10 to 17";
    EXPECT_EQ(read("wo/old.spe"), "newer\r\n");
    EXPECT_EQ(listing("wo"), (std::vector<std::string>{"old.spe"}));
    // Where the directory can be synced, synced() says so.
    bool synced = false;
    ASSERT_TRUE(pc::replaceFileAtomically("wo/old.spe", "again", &synced));
    EXPECT_TRUE(synced);
}

}  // namespace
