// The driver over a stand-in device: the cable check before every byte, the
// 1 ms step and the timeout counted in steps.
#include "link_fixture.h"
#include "screen_text.h"

using testing_support::pressKeys;

TEST_F(LinkTest, CableCheckRaisesDtrAndSendsWhenDsrIsHigh) {
    sendByte('Q');
    EXPECT_FALSE(linkError);
    EXPECT_EQ(line->sent, std::vector<std::uint8_t>{'Q'});
    EXPECT_EQ(line->dtrRaised, 2);  // the cable check, then the send itself
    EXPECT_FALSE(line->dtr);        // both off again after the byte
    EXPECT_FALSE(line->rts);
}

TEST_F(LinkTest, DsrLowShowsTheCableMessageOncePerByteAndSendsNothing) {
    line->dsr = false;
    pressKeys({KEY_ENTER, KEY_ENTER, KEY_ENTER});
    for (const std::uint8_t b : {'Q', 'W', '1'}) {
        sendByte(b);
        EXPECT_TRUE(linkError);
    }
    EXPECT_TRUE(line->sent.empty());
    EXPECT_TRUE(keysUsed());  // three boxes, each closed by one key
    EXPECT_EQ(line->dtrRaised, 3);
}

TEST_F(LinkTest, CableMessageIsShownInTheComErrorBox) {
    line->dsr = false;
    EXPECT_THROW(sendByte('Q'), testing_support::OutOfKeys);
    EXPECT_EQ(openBoxMessage(26), "Cavo seriale non collegato");
}

TEST_F(LinkTest, TimeoutMessageIsShownInTheComErrorBox) {
    EXPECT_THROW(receiveByte(), testing_support::OutOfKeys);
    EXPECT_EQ(openBoxMessage(19), "Errore in ricezione");
    EXPECT_EQ(waitSteps, 5000);
}

TEST_F(LinkTest, EscInAComErrorBoxAbandonsTheExchange) {
    line->dsr = false;
    pressKeys({KEY_ESC});
    sendByte('Q');
    EXPECT_TRUE(linkAbandoned);
}

TEST_F(LinkTest, NoDeviceBehavesAsNoCable) {
    closeSerialPort(COM2);
    pressKeys({KEY_ENTER});
    sendByte('Q');
    EXPECT_TRUE(linkError);
    EXPECT_TRUE(keysUsed());
}

TEST_F(LinkTest, ByteAlreadyWaitingStillCostsOneStep) {
    line->receive({0x7E});
    EXPECT_EQ(receiveByte(), 0x7E);
    EXPECT_FALSE(linkError);
    EXPECT_EQ(waitSteps, 1);
}

TEST_F(LinkTest, SilentLineTimesOutAfter5000Steps) {
    pressKeys({KEY_ENTER});
    receiveByte();
    EXPECT_EQ(waitSteps, 5000);
    EXPECT_TRUE(linkError);
    EXPECT_TRUE(keysUsed());
    // A later byte clears the error again.
    line->receive({1});
    waitSteps = 0;
    EXPECT_EQ(receiveByte(), 1);
    EXPECT_FALSE(linkError);
}

// The mend for a fast sender: a block longer than the ring arrives whole,
// the bytes beyond 999 waiting until the reader makes room.
TEST_F(LinkTest, BlockLongerThanTheRingArrivesIntact) {
    std::vector<std::uint8_t> block(4097);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
    line->receive(block);
    EXPECT_EQ(line->ring.unread(), 999u);
    int wrong = 0;
    for (const std::uint8_t expected : block)
        if (receiveByte() != expected) ++wrong;
    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(linkError);
    EXPECT_EQ(waitSteps, 4097);
}
