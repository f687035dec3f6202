#pragma once
// Shared set-up of the link tests: a fresh test screen, a stand-in device at
// the serial device interface on COM2, and the 1 ms step counted instead of
// slept, so timeouts of 5000 steps take no real time.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "link/serial_driver.h"
#include "platform/graphics.h"
#include "platform/serial_device.h"
#include "screen_text.h"
#include "test_backend.h"
#include "toolkit_reset.h"
#include "ui/message_box.h"
#include "ui/text_cells.h"
#include "ui/windows.h"

// A device with modem lines whose DSR the test sets; bytes sent are kept,
// and `answer` may put the instrument's reply into the ring.
class FakeLine : public pc::SerialDevice {
public:
    void sendRaw(std::uint8_t byte) override {
        sent.push_back(byte);
        if (answer) answer(*this, byte);
    }
    void setDtr(bool on) override {
        dtr = on;
        if (on) ++dtrRaised;
    }
    void setRts(bool on) override { rts = on; }
    bool dataSetReady() override { return dsr; }
    // As the line does: what waits outside the ring goes too.
    void discardInput() override {
        pending.clear();
        ring.discardUnread();
        ++discards;
    }

    void receive(const std::vector<std::uint8_t>& bytes) {
        for (const std::uint8_t b : bytes) pending.push_back(b);
        feed();
    }
    // Moves waiting bytes into the ring while it has room, as the receive
    // thread does.
    void feed() {
        while (!pending.empty() && ring.put(pending.front())) pending.pop_front();
    }

    bool dsr = true;
    bool dtr = false;
    bool rts = false;
    int dtrRaised = 0;
    int discards = 0;
    std::vector<std::uint8_t> sent;
    std::deque<std::uint8_t> pending;
    std::function<void(FakeLine&, std::uint8_t)> answer;
};

inline int waitSteps = 0;
inline FakeLine* currentLine = nullptr;

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::resetToolkit();
        startToolkit();
        auto device = std::make_unique<FakeLine>();
        line = device.get();
        currentLine = line;
        attachSerialDevice(COM2, std::move(device));
        activePort = COM2;
        receiveTimeoutMs = RECEIVE_TIMEOUT_MS;
        linkError = false;
        linkAbandoned = false;
        waitSteps = 0;
        // Each step also lets the stand-in move waiting bytes into the ring.
        setReceiveWaitStep([] {
            ++waitSteps;
            if (currentLine) currentLine->feed();
        });
    }
    void TearDown() override {
        setReceiveWaitStep(nullptr);
        currentLine = nullptr;
        closeSerialPort(COM2);
    }

    // The message of the "Com Error" box that the code left open when it ran
    // out of keys (the box's inside is the current viewport).
    static std::string openBoxMessage(std::size_t length) {
        const pc::ViewportSettings vp = pc::getViewport();
        return testing_support::cellText(vp.x1, vp.y1, 2, 2, static_cast<int>(length));
    }

    // True when every queued key was used.
    static bool keysUsed() { return !pc::keyWaiting(); }

    FakeLine* line = nullptr;
};
