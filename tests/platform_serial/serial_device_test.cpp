// The serial device on a pseudo-terminal: the line as the oscilloscope needs
// it while the port is open, the settings from before put back at close,
// the bytes in order through the receive thread, and the cable check once
// the line has gone away.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/serial_device.h"

namespace {

class SerialDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[128] = {};
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
        ASSERT_EQ(::setenv("ZELT_COM2", path.c_str(), 1), 0);
    }
    void TearDown() override {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
        ::unsetenv("ZELT_COM2");
    }
    termios lineNow() const {
        termios t{};
        EXPECT_EQ(::tcgetattr(slave, &t), 0);
        return t;
    }
    std::unique_ptr<pc::SerialDevice> open() {
        std::string error;
        auto device = pc::openSerialDevice(1, 38400, error);
        EXPECT_TRUE(device) << error;
        return device;
    }

    int master = -1;
    int slave = -1;  // held open, so the line's settings can be read from outside
    std::string path;
};

TEST_F(SerialDeviceTest, Raw38400EightDataBitsNoParityTwoStopBitsWhileOpenThenTheOldSettings) {
    termios before = lineNow();
    before.c_lflag |= ECHO | ICANON | ISIG;
    before.c_iflag |= ICRNL | IXON;
    before.c_oflag |= OPOST | ONLCR;
    ::cfsetispeed(&before, B9600);
    ::cfsetospeed(&before, B9600);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &before), 0);
    before = lineNow();
    {
        auto device = open();
        ASSERT_TRUE(device);
        const termios t = lineNow();
        EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B38400));
        EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B38400));
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_NE(t.c_cflag & CSTOPB, 0u);
        EXPECT_EQ(t.c_cflag & (PARENB | CRTSCTS), 0u);
        EXPECT_NE(t.c_cflag & CREAD, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_cc[VMIN], 1);
    }
    const termios after = lineNow();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B9600));
}

// CR, "," and every other byte value arrive unchanged and in order.
TEST_F(SerialDeviceTest, EveryByteValueArrivesUnchanged) {
    auto device = open();
    ASSERT_TRUE(device);
    unsigned char bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<unsigned char>(255 - i);
    ASSERT_EQ(::write(master, bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
    for (int i = 0; i < 256; ++i) {
        for (int waited = 0; !device->ring.byteAvailable() && waited < 5000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(device->ring.byteAvailable()) << i;
        EXPECT_EQ(device->ring.takeByte(), bytes[i]) << i;
    }
}

// A pseudo-terminal has no modem lines and counts as a connected cable; once
// its other end is gone (as a USB adapter pulled out) there is no line, and
// so no cable.
TEST_F(SerialDeviceTest, ALineThatWentAwayIsNoCable) {
    auto device = open();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->dataSetReady());
    ::close(master);
    master = -1;
    EXPECT_FALSE(device->dataSetReady());
}

}  // namespace

namespace {

// Discarding drops what the ring holds and what the line holds beyond it
// (the ring full, the rest waiting in the system's buffer and in the receive
// thread's hands); the first byte sent after it is the first one read.
TEST_F(SerialDeviceTest, DiscardDropsTheRingAndWhatTheLineStillHolds) {
    auto device = open();
    ASSERT_TRUE(device);
    const std::string late(3000, '\xAA');
    ASSERT_EQ(::write(master, late.data(), late.size()), static_cast<ssize_t>(late.size()));
    for (int waited = 0; device->ring.unread() < 999 && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(device->ring.unread(), 999u);
    device->discardInput();
    EXPECT_FALSE(device->ring.byteAvailable());
    ASSERT_EQ(::write(master, "NEW", 3), 3);
    std::string got;
    for (int waited = 0; got.size() < 3 && waited < 5000; ++waited) {
        if (device->ring.byteAvailable()) {
            got += static_cast<char>(device->ring.takeByte());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(got, "NEW");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(device->ring.byteAvailable()) << "bytes from before the discard came after it";
}

}  // namespace
