#include "platform/receive_ring.h"

namespace pc {

namespace {

unsigned distance(std::uint16_t write, std::uint16_t read) {
    // Indices run 1..1000 (0 only before the first byte, which counts as
    // place 1000 for the distance: the first byte goes to place 1).
    const unsigned w = write == 0 ? RECEIVE_BUFFER_SIZE : write;
    const unsigned r = read == 0 ? RECEIVE_BUFFER_SIZE : read;
    return (w + RECEIVE_BUFFER_SIZE - r) % RECEIVE_BUFFER_SIZE;
}

}  // namespace

unsigned ReceiveRing::unread() const {
    return distance(write_.load(std::memory_order_acquire), read_.load(std::memory_order_acquire));
}

bool ReceiveRing::put(std::uint8_t byte) {
    const std::uint16_t write = write_.load(std::memory_order_relaxed);  // only this side writes it
    const std::uint16_t read = read_.load(std::memory_order_acquire);
    if (distance(write, read) >= RECEIVE_BUFFER_SIZE - 1u) return false;
    const std::uint16_t next = advance(write);
    places_[next] = byte;
    write_.store(next, std::memory_order_release);
    return true;
}

bool ReceiveRing::waitForRoom() {
    std::unique_lock lock(roomMutex_);
    // Announce the wait before looking at the read index; the reader stores
    // the read index before looking at this flag. With both in sequentially
    // consistent order at least one side sees the other, so either the
    // writer finds room or the reader wakes it.
    writerWaiting_.store(true, std::memory_order_seq_cst);
    const auto hasRoom = [this] {
        return distance(write_.load(std::memory_order_relaxed), read_.load(std::memory_order_seq_cst)) <
               RECEIVE_BUFFER_SIZE - 1u;
    };
    room_.wait(lock, [&] { return wake_ || hasRoom(); });
    writerWaiting_.store(false, std::memory_order_relaxed);
    return hasRoom();
}

void ReceiveRing::wakeWriter() {
    {
        std::lock_guard lock(roomMutex_);
        wake_ = true;
    }
    room_.notify_all();
}

bool ReceiveRing::byteAvailable() const {
    return write_.load(std::memory_order_acquire) != read_.load(std::memory_order_relaxed);
}

std::uint8_t ReceiveRing::takeByte() {
    const std::uint16_t read = read_.load(std::memory_order_relaxed);  // only this side writes it
    const std::uint16_t write = write_.load(std::memory_order_acquire);
    if (write == read) return places_[read];
    const std::uint16_t next = advance(read);
    const std::uint8_t byte = places_[next];
    read_.store(next, std::memory_order_seq_cst);
    if (writerWaiting_.load(std::memory_order_seq_cst)) {
        // Taking the mutex orders the notification after the writer's look
        // at the read index, so the wake-up is never lost.
        { std::lock_guard lock(roomMutex_); }
        room_.notify_all();
    }
    return byte;
}

void ReceiveRing::discardUnread() {
    read_.store(write_.load(std::memory_order_acquire), std::memory_order_seq_cst);
    if (writerWaiting_.load(std::memory_order_seq_cst)) {
        { std::lock_guard lock(roomMutex_); }
        room_.notify_all();
    }
}

}  // namespace pc
