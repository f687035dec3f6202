#pragma once
// A serial port of our stand-in PC: the line (termios on a real tty, or a
// pseudo-terminal), its modem-control outputs DTR and RTS, the DSR input, and
// a receive thread that plays the receive interrupt: it is the only writer of
// the port's ring. The narrow interface lets a test double stand in for the
// modem lines.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/receive_ring.h"

namespace pc {

class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // Sends one byte; what the line reports is not looked at.
    virtual void sendRaw(std::uint8_t byte) = 0;
    // The modem-control outputs. A device without modem lines ignores them.
    virtual void setDtr(bool on) = 0;
    virtual void setRts(bool on) = 0;
    // The DSR input; a device without modem lines (a pseudo-terminal) reads
    // as a connected cable.
    virtual bool dataSetReady() = 0;
    // Drops every byte received and not yet taken: the ring's, and those the
    // line holds that the ring has not taken yet.
    virtual void discardInput() { ring.discardUnread(); }

    // Filled by the receive thread, drained by the program.
    ReceiveRing ring;
};

// The device the environment maps onto a PC port: ZELT_COM1 (default
// /dev/ttyS0) for port 0, ZELT_COM2 (default /dev/ttyS1) for port 1.
std::string serialDevicePath(int port);

// Opens the port's device raw at the given speed, 8 data bits, no parity,
// 2 stop bits, no flow control, and starts its receive thread. The settings
// in force before are put back when the device is destroyed, after the
// thread has stopped. Nothing is returned when the device cannot be opened
// or set up; error then holds one line naming the device and the reason.
std::unique_ptr<SerialDevice> openSerialDevice(int port, unsigned bitsPerSecond, std::string& error);

}  // namespace pc
