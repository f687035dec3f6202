// The transfer over a stand-in instrument at the device interface: which
// requests go out, what becomes the signal, and how errors end it.
#include <map>

#include "layout_panes.h"
#include "link/scope_transfer.h"
#include "link_fixture.h"
#include "reply_bytes.h"
#include "state/app_state.h"

using testing_support::pressKeys;

namespace {

class TransferTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        resetAppState();
        requests.clear();
        request.clear();
        replies.clear();
        testing_support::usePaneViewportsOfTheLayout();
        for (auto& r : records) r = std::make_unique<ScopeTrace>();
        for (std::size_t i = 0; i < 4; ++i) app.transferRecords[i] = records[i].get();
        // The instrument answers each request ended by CR with its channel's reply.
        line->answer = [this](FakeLine& l, std::uint8_t byte) {
            if (byte != 13) {
                request += static_cast<char>(byte);
                return;
            }
            requests.push_back(request);
            if (request.size() == 3 && replies.count(request[2] - '0')) l.receive(replies[request[2] - '0']);
            request.clear();
        };
    }
    void TearDown() override {
        for (auto& r : app.transferRecords) r = nullptr;
        LinkTest::TearDown();
    }

    std::array<std::unique_ptr<ScopeTrace>, 4> records;
    std::map<int, std::vector<std::uint8_t>> replies;
    std::string request;
    std::vector<std::string> requests;
};

TEST_F(TransferTest, OnlyTheTickedChannelIsAskedForAndBecomesTheSignal) {
    app.channelEnabled.fill(false);
    app.channelEnabled[2] = true;
    app.analysisChannel = 2;
    ReplyPlan plan;
    plan.offset = -1;
    plan.scale = 0.5;
    plan.interval = 2e-4;
    plan.samples = {2, 4};
    replies[2] = replyBytes(plan);
    transferFromScope();
    EXPECT_EQ(requests, std::vector<std::string>{"QW2"});
    EXPECT_EQ(line->sent, (std::vector<std::uint8_t>{'Q', 'W', '2', 13}));
    EXPECT_EQ(app.sampleCount, 2);
    EXPECT_DOUBLE_EQ(app.samples1[1], 0);
    EXPECT_DOUBLE_EQ(app.samples1[2], 1);
    EXPECT_DOUBLE_EQ(app.samplePeriod, 2e-4);
    EXPECT_TRUE(app.signalDrawn);
    EXPECT_EQ(windowTop, nullptr);
}

TEST_F(TransferTest, ErrorStatusShowsItsMessageAndEndsTheTransferOnly) {
    app.channelEnabled.fill(true);
    app.analysisChannel = 3;
    app.samples1[1] = 42;
    replies[1] = {'1', 13};
    EXPECT_THROW(transferFromScope(), testing_support::OutOfKeys);
    EXPECT_EQ(openBoxMessage(18), "Errore di Sintassi");
    SetUp();
    app.channelEnabled.fill(true);
    app.analysisChannel = 3;
    app.samples1[1] = 42;
    replies[1] = {'1', 13};
    pressKeys({KEY_ENTER});
    transferFromScope();
    EXPECT_EQ(requests, std::vector<std::string>{"QW1"});  // no further request
    EXPECT_DOUBLE_EQ(app.samples1[1], 42);                  // nothing converted
    EXPECT_EQ(windowTop, nullptr);
    EXPECT_TRUE(app.signalDrawn);
    EXPECT_TRUE(keysUsed());
}

// The analysed channel was not fetched: it converts with the count of the
// last block received in this run.
TEST_F(TransferTest, ChannelNotFetchedConvertsWithTheLastBlocksCount) {
    app.channelEnabled.fill(false);
    app.channelEnabled[1] = true;
    app.analysisChannel = 4;
    records[3]->verticalScale = 1;
    for (int i = 1; i <= 10; ++i) records[3]->rawSamples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
    ReplyPlan plan;
    plan.samples = {5, 5, 5};
    replies[1] = replyBytes(plan);
    transferFromScope();
    EXPECT_EQ(app.sampleCount, 3);
    EXPECT_DOUBLE_EQ(app.samples1[3], 3);
}

TEST_F(TransferTest, NothingReceivedYetConvertsOneSampleAndCountsZero) {
    app.channelEnabled.fill(false);
    app.analysisChannel = 1;
    records[0]->verticalOffset = 0.5;
    transferFromScope();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(app.sampleCount, 1);  // 0, which the plot then counts as one sample
    EXPECT_DOUBLE_EQ(app.samples1[1], 0.5);
}

TEST_F(TransferTest, Block4096ConvertsTheFirst2048) {
    app.analysisChannel = 1;
    ReplyPlan plan;
    for (int i = 0; i < 4096; ++i) plan.samples.push_back(static_cast<std::int16_t>(i));
    replies[1] = replyBytes(plan);
    transferFromScope();
    EXPECT_EQ(app.sampleCount, 2048);
    EXPECT_DOUBLE_EQ(app.samples1[2048], 2047);
    EXPECT_EQ(records[0]->rawSamples[4096], 4095);
    EXPECT_EQ(app.scopeSampleCount, 4096);
}

// With no cable every request byte gives a box; Esc in the first one ends
// the transfer at once instead of some twenty more boxes.
TEST_F(TransferTest, EscInAComErrorBoxEndsTheTransfer) {
    app.channelEnabled.fill(true);
    line->dsr = false;
    app.samples1[1] = 9;
    pressKeys({KEY_ESC});
    transferFromScope();
    EXPECT_TRUE(line->sent.empty());
    EXPECT_TRUE(keysUsed());
    EXPECT_DOUBLE_EQ(app.samples1[1], 9);
    EXPECT_EQ(windowTop, nullptr);
}

// Other keys go on: the silent instrument's first field times out, each
// further read waits and reports on its own.
TEST_F(TransferTest, OtherKeysGoOnAfterATimeout) {
    app.channelEnabled.fill(false);
    app.channelEnabled[1] = true;
    // Status, 16 header fields, the count and the checksum byte: 19 timeouts.
    for (int i = 0; i < 19; ++i) pressKeys({KEY_ENTER});
    transferFromScope();
    EXPECT_TRUE(keysUsed());
    EXPECT_EQ(waitSteps, 19 * 5000);
    EXPECT_EQ(app.sampleCount, 1);  // a count of 0, which the plot counts as one sample
}

TEST_F(TransferTest, WrongChecksumShowsTheMessageAndUsesTheData) {
    app.analysisChannel = 1;
    ReplyPlan plan;
    plan.samples = {10, 20, 30};
    plan.checksumDelta = 5;
    replies[1] = replyBytes(plan);
    EXPECT_THROW(transferFromScope(), testing_support::OutOfKeys);
    EXPECT_EQ(openBoxMessage(18), "CheckSum sbagliato");
    SetUp();
    app.analysisChannel = 1;
    replies[1] = replyBytes(plan);
    pressKeys({KEY_ENTER});
    transferFromScope();
    EXPECT_EQ(app.sampleCount, 3);
    EXPECT_DOUBLE_EQ(app.samples1[3], 30);
}

}  // namespace

namespace {

// The window while each request goes out: its frame over cells 20,10 to
// 60,13, its title, and the channel being fetched at cell 1,1 in red on
// light grey.
TEST_F(TransferTest, TheWindowShowsTheChannelBeingFetched) {
    app.channelEnabled.fill(false);
    app.channelEnabled[2] = true;
    app.channelEnabled[4] = true;
    ReplyPlan plan;
    plan.samples = {1};
    replies[2] = replyBytes(plan);
    replies[4] = replyBytes(plan);
    struct Seen {
        std::string channelText;
        testing_support::CellColours colours;
        bool title = false;
        int frameTopLeft = -1, frameRight = -1, frameBottom = -1;
    };
    std::vector<Seen> seen;
    const auto instrument = line->answer;
    line->answer = [&](FakeLine& l, std::uint8_t byte) {
        if (byte == 13) {
            const pc::ViewportSettings vp = pc::getViewport();
            Seen s;
            s.channelText = testing_support::cellText(vp.x1, vp.y1, 1, 1, 9);
            s.colours = testing_support::cellColours(vp.x1, vp.y1, 1, 1);
            // The title is centred on the bar above the inside.
            for (int x = 150; x < 330 && !s.title; ++x)
                for (int y = 96; y < 108 && !s.title; ++y)
                    s.title = testing_support::graphicsText(x, y, 23) == "Trasferimento da PM3383";
            // Cell 20 starts at x 152 and row 10 at y 108, the title bar
            // above it; the right and bottom edges are where cell 60 and
            // row 13 end.
            pc::setViewport(0, 0, 639, 479, false);
            s.frameTopLeft = pc::getPixel(8 * 19, 12 * 9 - TITLE_HEIGHT);
            s.frameRight = pc::getPixel(8 * 59 + 2, 12 * 10);
            s.frameBottom = pc::getPixel(300, 12 * 12 + 2);
            pc::setViewport(vp.x1, vp.y1, vp.x2, vp.y2, vp.clip);
            seen.push_back(s);
        }
        instrument(l, byte);
    };
    transferFromScope();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].channelText, "Canale: 2");
    EXPECT_EQ(seen[1].channelText, "Canale: 4");
    for (const Seen& s : seen) {
        EXPECT_EQ(s.colours.foreground, 4);
        EXPECT_EQ(s.colours.background, 7);
        EXPECT_TRUE(s.title);
        EXPECT_EQ(s.frameTopLeft, FRAME_COLOUR);
        EXPECT_EQ(s.frameRight, FRAME_COLOUR);
        EXPECT_EQ(s.frameBottom, FRAME_COLOUR);
    }
    EXPECT_EQ(windowTop, nullptr);
}

}  // namespace
