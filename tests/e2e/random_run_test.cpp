// A long random run of the built zelt: a seeded random key script through
// every state (menus, forms, file dialogs over a directory of real examples,
// the analysis with aborts, zooms, printing to a file, saves and loads of
// analyses, transfers), ending through the exit path. In the sanitizer build
// any error or leak fails the run; a hang is stopped by the time limit.
// ZELT_RANDOM_KEYS (default 3000) and ZELT_RANDOM_SEED (default 1) choose
// the length and the seed; the long run is measured with 100000 keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "zelt_run.h"

namespace fs = std::filesystem;

namespace {

// Builds the script. Random bursts never hold Alt keys or F10, so the menu
// bar (and with it File > Esci) is reached only by the segments that open a
// given menu and choose a given item: the run cannot end early.
class ScriptMaker {
public:
    explicit ScriptMaker(unsigned seed) : rng_(seed) {}

    long keys() const { return keys_; }
    const std::string& text() const { return out_; }

    void segment() {
        switch (pick(14)) {
            case 0: loadSignal(); break;
            case 1: analyse(); break;
            case 2: harmonics(); break;
            case 3: form("s"); break;
            case 4: form("c"); break;
            case 5: title(); break;
            case 6: key(std::string("alt+s ") + oneOf({"s", "d", "p"}) + " Esc"); break;
            case 7: zoom(); break;
            case 8: saveAnalysis(); break;
            case 9: loadAnalysis(); break;
            case 10: key("F7"), burst(1 + pick(3)); break;
            case 11: table(); break;
            default: burst(1 + pick(40)); break;
        }
    }

    void finish() {
        key("Esc Esc Esc");
        out_ += "screenshot end.png\n";
        key("alt+x");
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    const char* oneOf(std::initializer_list<const char*> list) {
        return *(list.begin() + pick(static_cast<int>(list.size())));
    }

    void key(const std::string& names) {
        out_ += "key " + names + "\n";
        keys_ += 1 + static_cast<long>(std::count(names.begin(), names.end(), ' '));
    }
    void text(const std::string& s) {
        if (s.empty()) return;
        out_ += "text " + s + "\n";
        keys_ += static_cast<long>(s.size());
    }
    std::string randomText(int maxLength) {
        static const std::string chars = "abcXYZ019.-+*?/\\ E";
        std::string s;
        const int n = pick(maxLength + 1);
        for (int i = 0; i < n; ++i) s += chars[static_cast<std::size_t>(pick(static_cast<int>(chars.size())))];
        // A text line's last blank would be typed too; keep it, but not as
        // the first character (the one blank after "text" is eaten).
        if (!s.empty() && s.front() == ' ') s.front() = 'q';
        return s;
    }

    // Any key but Alt combinations and F10.
    std::string safeKey() {
        static const std::vector<std::string> pool = {
            "Enter", "Esc", "Up", "Down", "Left", "Right", "PgUp", "PgDn", "Home", "End", "Ins", "Del", "Tab",
            "Backspace", "Space", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "shift+Up", "shift+Down",
            "shift+Left", "shift+Right", "shift+PgDn", "a", "Y", "n", "0", "5", "9", ".", "-", "e", "*", "?",
            "ctrl+a", "shift+Tab"};
        return pool[static_cast<std::size_t>(pick(static_cast<int>(pool.size())))];
    }
    void burst(int n) {
        std::string names;
        for (int i = 0; i < n; ++i) {
            if (i) names += ' ';  // appended apart: "" + std::string trips GCC 12's false -Wrestrict
            names += safeKey();
        }
        key(names);
    }

    void loadSignal() {
        key("F3");
        switch (pick(4)) {
            case 0: text(std::string("ex/") + oneOf({"mains_current.m", "square_wave.m", "compare_v_i.m",
                                                     "record_2047.m", "MAINS_CURRENT.M"})), key("Enter"); break;
            case 1: {
                text("ex/*");
                std::string moves = "Enter";
                for (int i = pick(6); i > 0; --i) moves += std::string(" ") + oneOf({"Down", "Up", "PgDn", "Right"});
                key(moves + " Enter");
                break;
            }
            case 2: text("ex/nothere.m"), key("Enter"); break;
            default: text(randomText(12)), burst(1 + pick(3)); break;
        }
        key("Esc");  // a message box, if there is one
    }
    void analyse() {
        key("F4");
        if (pick(3) == 0) out_ += "press " + std::string(oneOf({"Esc", "a", "Enter", "F4"})) + "\n", ++keys_;
    }
    void harmonics() {
        key("alt+a Enter");
        text(std::to_string(pick(3) == 0 ? pick(700) : 1 + pick(64)));
        key("Enter Esc");
    }
    void form(const char* item) {
        key(std::string("alt+o ") + item);
        std::string names;
        for (int i = pick(8); i > 0; --i) names += std::string(oneOf({"Up", "Down", "Space", "Enter", "Left", "Right", "Tab"})) + " ";
        key(names + "Esc");
    }
    void title() {
        key("alt+o t");
        text(randomText(50));
        key(pick(2) ? "Enter" : "Esc");
    }
    void zoom() {
        key(std::string("alt+z ") + oneOf({"s", "d", "p"}));
        burst(pick(6) + 1);
        key("Esc");
    }
    void saveAnalysis() {
        key("F2");
        text("an" + std::to_string(pick(4)));
        key(std::string("Enter ") + oneOf({"Y", "N", "Esc"}));
        key("Esc");
    }
    void loadAnalysis() {
        key("alt+f o");
        text(pick(2) ? "an*" : "an" + std::to_string(pick(4)));
        key("Enter Enter Esc");
    }
    void table() {
        std::string names;
        for (int i = 1 + pick(12); i > 0; --i)
            names += std::string(oneOf({"Up", "Down", "PgUp", "PgDn", "shift+Down", "shift+Up", "F5", "F6", "F8",
                                        "Left", "Right"})) +
                     " ";
        names.pop_back();
        key(names);
    }

    std::mt19937 rng_;
    std::string out_;
    long keys_ = 0;
};

// zelt-scope-sim on a pseudo-terminal, answering at once with 64 samples.
struct SimulatedScope {
    SimulatedScope() {
        int out[2];
        if (::pipe(out) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            // Channel 1 answers well; 2, 3 and 4 each with one of the
            // instrument's faults, which the channels form may tick.
            ::execl(SCOPE_SIM, SCOPE_SIM, "--at-once", "--samples", "64", "--channel", "2", "--bad-checksum",
                    "--channel", "3", "--overlong-field", "5", "--channel", "4", "--status", "4",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') port += c;
        ::close(out[0]);
    }
    ~SimulatedScope() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
    std::string port;
};

long envNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

TEST(RandomRun, EveryStateThenTheExitPathWithoutErrorLeakOrHang) {
    const long wanted = envNumber("ZELT_RANDOM_KEYS", 3000);
    const auto seed = static_cast<unsigned>(envNumber("ZELT_RANDOM_SEED", 1));
    testing_support::TempDir tempDir("random");
    const fs::path dir = tempDir.path();
    fs::create_directory(dir / "ex");
    for (const auto& e : fs::directory_iterator(ZELT_EXAMPLES))
        if (e.path().extension() == ".m") fs::copy_file(e.path(), dir / "ex" / e.path().filename());

    ScriptMaker maker(seed);
    while (maker.keys() < wanted) maker.segment();
    maker.finish();
    std::ofstream(dir / "script.txt") << maker.text();

    // The transfers fetch small blocks from a simulated oscilloscope, so
    // each takes a fraction of a second instead of a series of timeouts.
    const SimulatedScope scope;
    ASSERT_FALSE(scope.port.empty());

    // A second per 30 keys at the least, and never under a minute.
    const long limit = std::max(60L, maker.keys() / 30);
    const testing_support::ZeltRun run =
        testing_support::runScripted(dir, ZELT_BINARY, "script.txt",
                                     "ZELT_LPT1=printer.out ZELT_COM2='" + scope.port + "'",
                                     "timeout -s KILL " + std::to_string(limit));
    ASSERT_NE(run.exitCode, -1);  // it exited, no signal ended it
    EXPECT_EQ(run.exitCode, 0) << "seed " << seed << ", " << maker.keys() << " keys: " << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(dir / "end.png")) << "the script did not reach its end";
    // The run went through the printing commands with a loaded signal.
    EXPECT_TRUE(fs::exists(dir / "printer.out") && fs::file_size(dir / "printer.out") > 0);
    std::printf("random run: seed %u, %ld keys, %zu bytes printed\n", seed, maker.keys(),
                fs::exists(dir / "printer.out") ? static_cast<std::size_t>(fs::file_size(dir / "printer.out")) : 0);
    // What a failed run left stays to be looked at.
    if (HasFailure()) tempDir.keep();
}

}  // namespace
