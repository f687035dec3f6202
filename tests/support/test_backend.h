#pragma once
// A display backend for unit tests: keys are queued by the test; when the
// code under test waits for a key while idle and none is left, the test has
// run out of keys and OutOfKeys is thrown, so a wrong modal loop fails the
// test instead of hanging it.
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "platform/backend.h"
#include "platform/keyboard.h"

namespace testing_support {

struct OutOfKeys : std::runtime_error {
    OutOfKeys() : std::runtime_error("the code under test waited for a key and none was left") {}
};

// Fresh graphics screen and this backend, empty key queue; the exit path
// cleared and ending by throwing (program_end.h).
void startTestScreen();
// Queue keys; shift tells whether Shift reads as held for each of them.
void pressKeys(std::initializer_list<pc::KeyCode> keys, bool shift = false);
// Number of times the code under test found itself idle with no key left.
int presents();
// The whole screen as it is now, one colour number a pixel, row by row.
std::vector<std::uint8_t> screenSnapshot();

}  // namespace testing_support
