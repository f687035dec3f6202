// Thousands of random keys into the modal loops: they must end or wait for a
// key, never crash, and leave the window stack and viewport as they found
// them. The sanitizer build runs the same test.
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ui/line_editor.h"
#include "ui_fixture.h"

namespace {

// Lists the keys that the loops react to, because codes drawn evenly from all 65536 would seldom
// hit one. The unusual codes at the end check that unknown input is ignored.
std::vector<KeyCode> keyTable() {
    std::vector<KeyCode> keys = {KEY_ESC,  KEY_ENTER, KEY_HOME, KEY_UP,   KEY_PGUP, KEY_LEFT,
                                 KEY_RIGHT, KEY_END,  KEY_DOWN, KEY_PGDN, KEY_INS,  KEY_F1,
                                 KEY_F2,   KEY_F3,    KEY_F4,   KEY_F5,   KEY_F6,   KEY_F7,
                                 KEY_F8,   KEY_F10,   KEY_ALT_X,
                                 testing_support::namedKey("Backspace"), testing_support::namedKey("Del"),
                                 testing_support::namedKey("Tab"),
                                 // keypad 7 and point, and codes no key gives
                                 0x4737,   0x532E,    0x0000,   0x00FF,   0xFFFF};
    for (char c = 'A'; c <= 'Z'; ++c) {
        keys.push_back(letterKey(c));
        // In ASCII a small letter is 32 above its capital: 65 for A becomes 97 for a.
        keys.push_back(letterKey(static_cast<char>(c + 32)));
        keys.push_back(altKey(c));
    }
    return keys;
}

// One generator supplies both the keys and the choices of each round. An added or removed call
// therefore shifts everything drawn after it, even with the same seed.
class RandomKeys {
public:
    explicit RandomKeys(unsigned seed) : rng_(seed), table_(keyTable()) {}
    KeyCode next() {
        // One key in five is any 16-bit code; the others come from the table.
        if (std::uniform_int_distribution<int>(0, 4)(rng_) == 0)
            return static_cast<KeyCode>(std::uniform_int_distribution<int>(0, 0xFFFF)(rng_));
        return table_[std::uniform_int_distribution<std::size_t>(0, table_.size() - 1)(rng_)];
    }
    void queue(int n) {
        // The lowest bit of a further random number sets the shift state, whether or not it fits
        // the key.
        for (int i = 0; i < n; ++i) pc::queueKey(next(), (rng_() & 1) != 0);
    }
    // Gives 0 to n - 1. n must be at least 1, or the range would be empty.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
    std::mt19937 rng_;
    std::vector<KeyCode> table_;
};

// Mixes ordinary entries with the awkward ones: a direct command, a title and an item without a
// hot letter, and a digit as hot mark. The command numbers must agree with the set in the test
// below.
Menu* randomBar() {
    MenuItem* edit = newMenuItem("~C~ut", "", 0, 20,
                                 newMenuItem("C~o~py", "", 0, 21, newMenuItem("~P~aste", " F7", KEY_F7, 22, nullptr)));
    MenuItem* file = newMenuItem("~O~pen", " F3", KEY_F3, 10,
                                 newMenuItem("~S~ave", " F2", KEY_F2, 11,
                                             newMenuItem("~Q~uit", "Alt-X", KEY_ALT_X, 12, nullptr)));
    return newMenu("~F~ile", file,
                   newMenu("~E~dit", edit,
                           newMenu("~R~un", newMenuItem("", "", 0, 30, nullptr),
                                   newMenu("Plain", newMenuItem("no hot", "", 0, 40,
                                                                newMenuItem("~1~ digit", "", 0, 41, nullptr)),
                                           nullptr))));
}

// An exception leaves the loop's windows on the stack, and a loop that ended early leaves keys
// unread. Either would leak into the next round.
void afterRun() {
    while (windowTop != nullptr) popWindow();
    pc::clearKeyQueue();
}

TEST(RandomKeysTest, ModalLoopsSurviveRandomKeys) {
    // This is a plain TEST without the fixture, so it prepares the toolkit itself.
    resetToolkit();
    startToolkit();
    // Built once for all rounds, so the remembered items and reopen flags carry over and later
    // rounds start from varied states.
    Menu* bar = randomBar();
    // The commands of the bar, and 0 for a menu left without a choice.
    const std::set<int> commands = {0, 10, 11, 12, 20, 21, 22, 30, 40, 41};
    // A fixed seed makes a failing sequence come back on the next run of the same build.
    RandomKeys keys(20241222);
    int finished = 0;
    for (int round = 0; round < 1500; ++round) {
        testing_support::startTestScreen();
        drawDesktop();
        pc::setViewport(8, 24, 336, 204, true);
        const int which = keys.below(3);
        keys.queue(1 + keys.below(30));
        try {
            if (which == 0) {
                // menuKey takes its first key from lastKey, so this one is drawn apart from the
                // queue.
                lastKey = keys.next();
                menuKey(bar);
                EXPECT_EQ(commands.count(currentCommand), 1u) << int(currentCommand);
                EXPECT_LT(menuIndex, 4);
            } else if (which == 1) {
                // Up to 11 characters, while maxLen can be as low as 1, so the text may start out
                // longer than its limit.
                const std::string initial(static_cast<std::size_t>(keys.below(12)), 'm');
                const int maxLen = 1 + keys.below(20);
                bool changed = false;
                const std::string result = editLine(keys.below(4), 1 + keys.below(3), initial, maxLen,
                                                    keys.below(2) == 1, changed);
                // An initial text that is too long may stay as it is: with 11 characters and a
                // limit of 5, up to 11 are accepted.
                EXPECT_LE(result.size(), std::max(initial.size(), static_cast<std::size_t>(maxLen)));
                EXPECT_TRUE(lastKey == KEY_ENTER || lastKey == KEY_ESC);
                EXPECT_TRUE(cursorOff);
                EXPECT_FALSE(editing);
            } else {
                // Lengths from 0 to 119 cover the empty message and those beyond the 77 characters
                // that fit.
                messageBox(std::string(static_cast<std::size_t>(keys.below(120)), 'e'));
                EXPECT_TRUE(currentCommand == MSG_RETRY || currentCommand == MSG_EXIT);
                EXPECT_EQ(currentStatusLine, nullptr);
            }
            // Reached only when the loop returned by itself; OutOfKeys skips the count and the two
            // checks after it.
            ++finished;
            EXPECT_EQ(windowTop, nullptr);
            EXPECT_TRUE(sameViewport(pc::getViewport(), 8, 24, 336, 204));
        } catch (const testing_support::OutOfKeys&) {
            // The loop was still waiting when the keys ran out.
        }
        afterRun();
        // An editor interrupted by the exception may not have put these globals back, so they are
        // set by hand to what a finished run leaves.
        editing = false;
        cursorOff = true;
        currentStatusLine = nullptr;
    }
    // Enough runs ran to their end for the checks above to mean something.
    EXPECT_GT(finished, 300);
    // There is no fixture to hold the bar, so it is released here, after the last round has used
    // it.
    releaseMenuBar(bar);
}

}  // namespace
