#include "test_backend.h"

#include <memory>

#include "platform/graphics.h"
#include "program_end.h"

namespace testing_support {

namespace {

int presentCount = 0;

class TestBackend : public pc::DisplayBackend {
public:
    void pumpEvents(int, bool idle) override {
        // Idle with nothing queued: the code under test is waiting for a key
        // the test never pressed.
        if (idle) throw OutOfKeys();
    }
    void present() override { ++presentCount; }
};

}  // namespace

void startTestScreen() {
    catchProgramEnd();
    pc::initGraphics();
    pc::clearKeyQueue();
    pc::setBackend(std::make_unique<TestBackend>());
    presentCount = 0;
}

void pressKeys(std::initializer_list<pc::KeyCode> keys, bool shift) {
    for (pc::KeyCode k : keys) pc::queueKey(k, shift);
}

int presents() { return presentCount; }

std::vector<std::uint8_t> screenSnapshot() {
    const std::uint8_t* fb = pc::frameBuffer();
    return {fb, fb + pc::SCREEN_WIDTH * pc::SCREEN_HEIGHT};
}

}  // namespace testing_support
