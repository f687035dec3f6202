// The receive ring on its own: places, wrap-around, the full ring that
// refuses bytes instead of overwriting them, and a writer thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/receive_ring.h"

using pc::ReceiveRing;

namespace {

// Puts and takes `count` bytes one by one, leaving the ring empty.
void passThrough(ReceiveRing& ring, int count) {
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(ring.put(static_cast<std::uint8_t>(i)));
        ASSERT_EQ(ring.takeByte(), static_cast<std::uint8_t>(i));
    }
}

}  // namespace

TEST(ReceiveRing, FirstByteGoesToPlaceOneAndThe1001stWrapsToPlaceOne) {
    ReceiveRing ring;
    EXPECT_EQ(ring.writeIndex(), 0);
    ASSERT_TRUE(ring.put(0x11));
    EXPECT_EQ(ring.writeIndex(), 1);
    EXPECT_EQ(ring.takeByte(), 0x11);
    EXPECT_EQ(ring.readIndex(), 1);
    passThrough(ring, 998);  // bytes 2 to 999
    ASSERT_TRUE(ring.put(0x22));  // the 1000th
    EXPECT_EQ(ring.writeIndex(), 1000);
    EXPECT_EQ(ring.takeByte(), 0x22);
    ASSERT_TRUE(ring.put(0x33));  // the 1001st
    EXPECT_EQ(ring.writeIndex(), 1);
    EXPECT_EQ(ring.takeByte(), 0x33);
    EXPECT_EQ(ring.readIndex(), 1);
}

TEST(ReceiveRing, OneByteAtTheLastPlace) {
    ReceiveRing ring;
    passThrough(ring, 999);
    ASSERT_TRUE(ring.put(0x5A));
    ASSERT_EQ(ring.writeIndex(), 1000);
    ASSERT_EQ(ring.readIndex(), 999);
    EXPECT_EQ(ring.unread(), 1u);
    EXPECT_TRUE(ring.byteAvailable());
    EXPECT_EQ(ring.takeByte(), 0x5A);
    EXPECT_EQ(ring.writeIndex(), 1000);
    EXPECT_EQ(ring.readIndex(), 1000);
    EXPECT_FALSE(ring.byteAvailable());
}

TEST(ReceiveRing, EmptyRingGivesTheCurrentPlaceAgainWithoutAdvancing) {
    ReceiveRing ring;
    EXPECT_EQ(ring.takeByte(), 0);  // nothing received yet
    EXPECT_EQ(ring.readIndex(), 0);
    ASSERT_TRUE(ring.put(0x42));
    EXPECT_EQ(ring.takeByte(), 0x42);
    EXPECT_EQ(ring.takeByte(), 0x42);
    EXPECT_EQ(ring.readIndex(), 1);
}

// With 999 unread bytes the PC's handler overwrote the oldest and the ring
// looked empty; here the byte is refused and every unread byte survives.
TEST(ReceiveRing, FullRingRefusesTheNextByteAndLosesNothing) {
    ReceiveRing ring;
    passThrough(ring, 500);  // start somewhere in the middle
    for (int i = 0; i < 999; ++i) ASSERT_TRUE(ring.put(static_cast<std::uint8_t>(i * 7)));
    EXPECT_EQ(ring.unread(), 999u);
    EXPECT_FALSE(ring.put(0xEE));
    EXPECT_EQ(ring.unread(), 999u);
    EXPECT_TRUE(ring.byteAvailable());
    EXPECT_EQ(ring.takeByte(), 0);
    EXPECT_TRUE(ring.put(0xEE));  // room again after one byte taken
    for (int i = 1; i < 999; ++i) ASSERT_EQ(ring.takeByte(), static_cast<std::uint8_t>(i * 7)) << i;
    EXPECT_EQ(ring.takeByte(), 0xEE);
    EXPECT_FALSE(ring.byteAvailable());
}

// A writer thread far faster than the reader: every byte arrives, in order.
TEST(ReceiveRing, WriterThreadWaitsForRoom) {
    ReceiveRing ring;
    constexpr int COUNT = 20000;
    std::thread writer([&] {
        for (int i = 0; i < COUNT; ++i) {
            const auto byte = static_cast<std::uint8_t>(i * 31 + (i >> 8));
            while (!ring.put(byte)) ASSERT_TRUE(ring.waitForRoom());
        }
    });
    int wrong = 0;
    for (int i = 0; i < COUNT; ++i) {
        while (!ring.byteAvailable()) std::this_thread::yield();
        if (ring.takeByte() != static_cast<std::uint8_t>(i * 31 + (i >> 8))) ++wrong;
    }
    writer.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(ring.byteAvailable());
}

TEST(ReceiveRing, WakeEndsTheWriterWait) {
    ReceiveRing ring;
    for (int i = 0; i < 999; ++i) ASSERT_TRUE(ring.put(1));
    bool room = true;
    std::thread writer([&] { room = ring.waitForRoom(); });
    ring.wakeWriter();
    writer.join();
    EXPECT_FALSE(room);
}

// Discarding is the reader's: every unread byte goes, a writer waiting for
// room goes on, and the bytes put after it are read in order.
TEST(ReceiveRing, DiscardDropsTheUnreadAndFreesAWaitingWriter) {
    ReceiveRing ring;
    for (int i = 0; i < 999; ++i) ASSERT_TRUE(ring.put(7));
    bool room = false;
    std::thread writer([&] {
        room = ring.waitForRoom();
        for (const std::uint8_t b : {1, 2, 3}) ASSERT_TRUE(ring.put(b));
    });
    ring.discardUnread();
    writer.join();
    EXPECT_TRUE(room);
    EXPECT_EQ(ring.unread(), 3u);
    EXPECT_EQ(ring.takeByte(), 1);
    EXPECT_EQ(ring.takeByte(), 2);
    EXPECT_EQ(ring.takeByte(), 3);
    EXPECT_FALSE(ring.byteAvailable());
}
