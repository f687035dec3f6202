#pragma once
// The receive ring of a serial port: 1000 byte places numbered 1 to 1000, a
// write index advanced only by the port's receive thread and a read index
// advanced only by the program that takes the bytes. Both indices are atomic
// 16-bit values; the writer publishes a byte by storing its index with
// release order and the reader sees it with acquire order, so the byte at a
// place is complete before the index that names it.
//
// Unlike the PC's interrupt handler, the writer never overwrites unread
// bytes: while 999 are unread put() refuses the byte, and the receive thread
// waits (waitForRoom) until the reader has taken one.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pc {

constexpr std::uint16_t RECEIVE_BUFFER_SIZE = 1000;

class ReceiveRing {
public:
    // Writer side (the receive thread, or a test standing in for it).
    // Stores the byte at the next place; false, and nothing stored, while the
    // ring holds 999 unread bytes.
    bool put(std::uint8_t byte);
    // Blocks while the ring is full, until the reader takes a byte or
    // wakeWriter() is called; true when there is room.
    bool waitForRoom();
    // Ends a waitForRoom at once (the port is closing).
    void wakeWriter();

    // Reader side.
    bool byteAvailable() const;
    // The next unread byte; on an empty ring the byte at the current read
    // place again, without advancing (place 0, before the first byte, reads 0).
    std::uint8_t takeByte();

    std::uint16_t writeIndex() const { return write_.load(std::memory_order_acquire); }
    std::uint16_t readIndex() const { return read_.load(std::memory_order_acquire); }
    // Unread bytes, 0 to 999.
    unsigned unread() const;
    // Drops every unread byte (the read index moves up to the write index),
    // and lets a writer waiting for room go on.
    void discardUnread();

    // Index advance of the ring: 1000 becomes 0, then one is added.
    static constexpr std::uint16_t advance(std::uint16_t index) {
        return static_cast<std::uint16_t>((index == RECEIVE_BUFFER_SIZE ? 0 : index) + 1);
    }

private:
    // Place 0 is never written; places 1 to 1000 hold the bytes.
    std::uint8_t places_[RECEIVE_BUFFER_SIZE + 1] = {};
    std::atomic<std::uint16_t> write_{0};
    std::atomic<std::uint16_t> read_{0};
    // Only for the writer's wait on a full ring; the bytes themselves pass
    // through the atomic indices alone.
    std::mutex roomMutex_;
    std::condition_variable room_;
    bool wake_ = false;
    std::atomic<bool> writerWaiting_{false};
};

}  // namespace pc
