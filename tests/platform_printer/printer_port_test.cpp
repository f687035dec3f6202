// The printer port on real files, devices, FIFOs and shell commands: bytes
// unchanged, the error state and when it is set, and that no printer can
// stop or end the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/exit_path.h"
#include "platform/printer_port.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct TargetCase {
    const char* value;
    pc::PrinterKind kind;
    const char* path;
    const char* command;
};

class ParseTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ParseTarget, NamesTheKind) {
    const pc::PrinterTarget t = pc::parsePrinterTarget(GetParam().value);
    EXPECT_EQ(t.kind, GetParam().kind);
    EXPECT_EQ(t.path, GetParam().path);
    EXPECT_EQ(t.command, GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ParseTarget,
    ::testing::Values(TargetCase{nullptr, pc::PrinterKind::Default, "", ""},
                      TargetCase{"", pc::PrinterKind::Default, "", ""},
                      TargetCase{"/dev/usb/lp0", pc::PrinterKind::Path, "/dev/usb/lp0", ""},
                      TargetCase{"stampe/out.prn", pc::PrinterKind::Path, "stampe/out.prn", ""},
                      TargetCase{"|lp -d epson -o raw", pc::PrinterKind::Pipe, "", "lp -d epson -o raw"},
                      TargetCase{"|", pc::PrinterKind::Pipe, "", ""}));

std::string allBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

class PrinterPort : public ::testing::Test {
protected:
    void SetUp() override { pc::setPrinterPortTimeouts(10000, 10000); }
    void TearDown() override {
        pc::closePrinterPort();
        pc::setPrinterPortTimeouts(10000, 10000);
    }
    void wire(const std::string& value) { pc::openPrinterPort(pc::parsePrinterTarget(value.c_str())); }
    std::string read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A command's output, waited for (a command left to finish writes it later).
    std::string readWhenComplete(const std::string& name, std::size_t size) const {
        for (int i = 0; i < 500 && read(name).size() < size; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return read(name);
    }
    void print(const std::string& bytes) {
        pc::printerPortWrite(bytes);
        pc::endPrinterPortPrintout();
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    testing_support::TempDir tempDir{"lpt"};
    fs::path dir = tempDir.path();
};

TEST_F(PrinterPort, FileIsAppendedToWithEveryByteUnchanged) {
    std::ofstream(dir / "out.prn", std::ios::binary) << "before";
    wire(path("out.prn"));
    EXPECT_FALSE(pc::takePrinterPortError());
    print(allBytes());
    print("\r\n\x1A\x1B@");
    EXPECT_FALSE(pc::takePrinterPortError());
    EXPECT_EQ(read("out.prn"), "before" + allBytes() + "\r\n\x1A\x1B@");
}

// /dev holds ordinary files too (/dev/shm): one that exists is a file,
// appended to like any other, though nothing is ever created under /dev.
TEST_F(PrinterPort, AFileUnderDevIsAppendedTo) {
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    std::unique_ptr<testing_support::TempDir> shmDir;
    try {
        shmDir = std::make_unique<testing_support::TempDir>("lpt", "/dev/shm");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "/dev/shm is not writable";
    }
    const fs::path shm = shmDir->path();
    std::ofstream(shm / "out.prn", std::ios::binary) << "before";
    wire((shm / "out.prn").string());
    print("\x1B@\r\n");
    EXPECT_FALSE(pc::takePrinterPortError());
    std::ifstream in(shm / "out.prn", std::ios::binary);
    const std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    wire((shm / "new.prn").string());
    EXPECT_TRUE(pc::takePrinterPortError());
    EXPECT_FALSE(fs::exists(shm / "new.prn"));
    pc::closePrinterPort();
    EXPECT_EQ(got, "before\x1B@\r\n");
}

TEST_F(PrinterPort, TheCheckSendsWhatIsBuffered) {
    wire(path("out.prn"));
    pc::printerPortWrite("\x1B@\r\n");
    EXPECT_EQ(read("out.prn"), "");  // buffered
    EXPECT_FALSE(pc::takePrinterPortError());
    EXPECT_EQ(read("out.prn"), "\x1B@\r\n");
}

TEST_F(PrinterPort, MissingDeviceIsAnErrorAndIsNeverCreated) {
    const std::string device = "/dev/zelt-test-no-such-printer";
    wire(device);
    pc::printerPortWrite("dropped");
    EXPECT_TRUE(pc::takePrinterPortError());
    // Still missing: the next check finds it again.
    EXPECT_TRUE(pc::takePrinterPortError());
    EXPECT_FALSE(fs::exists(device));
}

TEST_F(PrinterPort, APrinterThatAppearsLaterPrints) {
    wire(path("later/out.prn"));
    pc::printerPortWrite("lost");
    EXPECT_TRUE(pc::takePrinterPortError());
    fs::create_directory(dir / "later");
    print("found");
    EXPECT_FALSE(pc::takePrinterPortError());
    EXPECT_EQ(read("later/out.prn"), "found");
}

TEST_F(PrinterPort, WhileTheErrorIsSetWritesAreDropped) {
    wire(path("later/out.prn"));  // error at start-up
    fs::create_directory(dir / "later");
    print("dropped: the error was not taken yet");
    EXPECT_TRUE(pc::takePrinterPortError());
    print("kept");
    EXPECT_FALSE(pc::takePrinterPortError());
    EXPECT_EQ(read("later/out.prn"), "kept");
}

TEST_F(PrinterPort, FailedWriteIsReportedByTheNextCheckOnly) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    wire("/dev/full");
    EXPECT_FALSE(pc::takePrinterPortError());
    print(std::string(1000, 'x'));  // ENOSPC
    EXPECT_TRUE(pc::takePrinterPortError());
    EXPECT_FALSE(pc::takePrinterPortError());  // taken and cleared; reopened
}

TEST_F(PrinterPort, FifoWithoutReaderIsAnErrorNotAHang) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    wire(path("fifo"));
    EXPECT_TRUE(pc::takePrinterPortError());
}

TEST_F(PrinterPort, FifoWhoseReaderGoesAwayPartWay) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    const int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETPIPE_SZ, 4096);
    wire(path("fifo"));
    EXPECT_FALSE(pc::takePrinterPortError());
    std::thread readSome([reader] {
        char buf[100];
        std::size_t got = 0;
        while (got < sizeof buf) {
            const ssize_t n = ::read(reader, buf, sizeof buf - got);
            if (n > 0) got += static_cast<std::size_t>(n);
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(reader);
    });
    print(std::string(200000, 'x'));  // more than the FIFO holds: EPIPE once the reader is gone
    readSome.join();
    EXPECT_TRUE(pc::takePrinterPortError());
}

TEST_F(PrinterPort, PipeGetsEachPrintoutWhole) {
    wire("|cat >> '" + path("got.bin") + "'");
    const std::string big(200000, 'b');  // more than one piece and than a pipe holds
    print(allBytes());
    EXPECT_FALSE(pc::takePrinterPortError());
    print(big);
    EXPECT_FALSE(pc::takePrinterPortError());
    EXPECT_EQ(read("got.bin"), allBytes() + big);
}

TEST_F(PrinterPort, EachPrintoutRunsAFreshCommand) {
    wire("|cat > '" + path("one.bin") + "'; echo x >> '" + path("runs") + "'");
    print("first");
    EXPECT_FALSE(pc::takePrinterPortError());
    print("second");
    EXPECT_FALSE(pc::takePrinterPortError());
    EXPECT_EQ(read("runs"), "x\nx\n");
    EXPECT_EQ(read("one.bin"), "second");
}

TEST_F(PrinterPort, CommandExitingNonZeroIsReportedAtTheNextCheck) {
    wire("|cat > /dev/null; exit 1");
    print("report");
    EXPECT_TRUE(pc::takePrinterPortError());
    EXPECT_FALSE(pc::takePrinterPortError());
}

TEST_F(PrinterPort, CommandExitingNonZeroDropsTheNextPrintoutsFirstBytes) {
    wire("|cat >> '" + path("got.bin") + "'; test -e '" + path("ok") + "' || exit 3");
    print("one");
    // The next printout's first write finds the failure: it is dropped and
    // no command is started for it until the error is taken.
    pc::printerPortWrite("two");
    EXPECT_TRUE(pc::takePrinterPortError());
    std::ofstream(dir / "ok") << "";
    print("three");
    EXPECT_FALSE(pc::takePrinterPortError());
    EXPECT_EQ(read("got.bin"), "onethree");
}

TEST_F(PrinterPort, CommandKilledByASignalIsAnError) {
    wire("|kill -KILL $$");
    print("x");
    EXPECT_TRUE(pc::takePrinterPortError());
}

TEST_F(PrinterPort, CommandThatCannotRunIsAnError) {
    wire("|zelt-no-such-printer-command-here");
    print("x");
    EXPECT_TRUE(pc::takePrinterPortError());
}

TEST_F(PrinterPort, CommandExitingAtOnceWithoutReadingDoesNotEndTheProgram) {
    wire("|exec 0<&-; exit 0");
    print(std::string(300000, 'x'));  // EPIPE, not SIGPIPE
    EXPECT_TRUE(pc::takePrinterPortError());
    EXPECT_EQ(::signal(SIGPIPE, SIG_IGN), SIG_IGN);  // still ignored
}

TEST_F(PrinterPort, CommandThatNeverReadsIsEndedAfterTheBoundedWait) {
    pc::setPrinterPortTimeouts(200, 200);
    wire("|echo $$ > '" + path("pid") + "'; exec sleep 60");
    print(std::string(300000, 'x'));  // the pipe fills and stays full
    EXPECT_TRUE(pc::takePrinterPortError());
    const pid_t pid = static_cast<pid_t>(std::stol(readWhenComplete("pid", 2)));
    EXPECT_NE(::kill(pid, 0), 0);  // ended and collected
}

TEST_F(PrinterPort, CommandThatDoesNotExitIsEndedAtTheNextCheck) {
    pc::setPrinterPortTimeouts(200, 200);
    wire("|echo $$ > '" + path("pid") + "'; cat > /dev/null; exec sleep 60");
    print("small");  // fits in the pipe; the command then hangs on
    const pid_t pid = static_cast<pid_t>(std::stol(readWhenComplete("pid", 2)));
    EXPECT_TRUE(pc::takePrinterPortError());
    EXPECT_NE(::kill(pid, 0), 0);
}

// True while pid runs (a zombie no longer does).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

// A command that has not finished when the closer has waited its while is
// ended with its whole process group, whether it stopped reading (|yes kept
// a core busy after ZELT had gone) or it hangs after its input.
class UnfinishedCommand : public PrinterPort, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnfinishedCommand, IsEndedByTheCloser) {
    pc::setPrinterPortTimeouts(10000, 300);
    std::string command = GetParam();  // CHILD: where the command notes its child's pid
    command.replace(command.find("CHILD"), 5, "'" + path("child") + "'");
    wire("|echo $$ > '" + path("pid") + "'; " + command);
    pc::printerPortWrite("x");
    pc::endPrinterPortPrintout();
    const pid_t shell = static_cast<pid_t>(std::stol(readWhenComplete("pid", 2)));
    const std::string childText = readWhenComplete("child", 2);
    ASSERT_FALSE(childText.empty());
    const pid_t child = static_cast<pid_t>(std::stol(childText));
    ASSERT_TRUE(running(child));
    const auto start = std::chrono::steady_clock::now();
    pc::runClosers();  // the exit path
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(running(shell));
    for (int i = 0; i < 100 && running(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(running(child)) << "a process of the command's group outlived ZELT";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnfinishedCommand,
    ::testing::Values("yes > /dev/null & echo $! > CHILD; wait",
                      "cat > /dev/null; sleep 60 & echo $! > CHILD; wait"));

TEST_F(PrinterPort, TheCloserSendsWhatIsLeftAndLetsTheCommandFinish) {
    wire("|cat > '" + path("got.bin") + "'; echo done > '" + path("done") + "'");
    pc::printerPortWrite("unfinished printout");
    pc::runClosers();  // the exit path
    EXPECT_EQ(readWhenComplete("done", 5), "done\n");
    EXPECT_EQ(read("got.bin"), "unfinished printout");
}

}  // namespace
