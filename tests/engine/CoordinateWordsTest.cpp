/*
 * Checks how object positions become coordinate words and where those words end up.
 * BuildCoordinateWords fills a value list from a frame and a context, and in direct sending also
 * puts tagged words on the event queue. DeliverWordsToQueue or DeliverWordsToBoard then passes on
 * what the list holds and leaves its words empty. The queue tests read the result back from a
 * simulated client as words and ticks, while the board tests read the output words and the
 * side-file line.
 */
#include "engine/CoordinateWords.h"

#include <gtest/gtest.h>

#include "equipment/AccesBoard.h"
#include "equipment/EventWordQueue.h"
#include "equipment/MorvClient.h"

namespace kst {
namespace {

// Input y counts down from the top of the frame, whereas wantY counts up from the bottom, so y 0
// in a 480-line frame gives the largest value.
struct ValueCase {
    int width;
    int height;
    float x;
    float y;
    uint16_t wantX;
    uint16_t wantY;
};

TEST(CoordinateWordsTest, ValuesScaleTruncateAndStayWithinTenBits) {
    // Both axes share the scale taken from the width. At 640 x 480 that is 1023/639, so y 0
    // becomes 480 * 1.6009 = 768.4, cut to 768, and y 479 becomes 1.6, cut to 1. Square frames
    // skip the scaling but are still held at 1023, as the 1280 row shows.
    const ValueCase cases[] = {
        {640, 480, 639.0f, 0.0f, 1023, 768},   // the last column is the top of the range
        {640, 480, 0.0f, 479.0f, 0, 1},        // bottom row
        {640, 480, 320.5f, 240.0f, 513, 384},
        {960, 960, 959.7f, 0.0f, 959, 960},    // square: unscaled
        {640, 640, 639.0f, 639.0f, 639, 1},
        {480, 640, 479.0f, 0.0f, 1023, 1023},  // portrait: y would be 1366
        {1280, 1280, 1279.0f, 0.0f, 1023, 1023},
        {640, 480, -3.0f, 490.0f, 0, 0},       // slightly outside the frame
    };
    for (const ValueCase& c : cases) {
        const CoordinateValues v = ComputeCoordinateValues(true, c.x, c.y, c.width, c.height);
        EXPECT_EQ(v.x, c.wantX) << c.width << "x" << c.height << " x " << c.x;
        EXPECT_EQ(v.y, c.wantY) << c.width << "x" << c.height << " y " << c.y;
    }
    // A lost object reads 0 on both axes even though its stored position lies well inside the
    // frame.
    const CoordinateValues lost = ComputeCoordinateValues(false, 100.0f, 100.0f, 640, 480);
    EXPECT_EQ(lost.x, 0);
    EXPECT_EQ(lost.y, 0);
    // The divisor is the width less one, 1023/639, so that the last column lands exactly on 1023.
    EXPECT_FLOAT_EQ(CoordinateScale(640), 1.6009389f);
}

TEST(CoordinateWordsTest, SelectionStopsAtThreeObjects) {
    EXPECT_TRUE(CanSelectForCoordinateOutput(0));
    EXPECT_TRUE(CanSelectForCoordinateOutput(2));
    EXPECT_FALSE(CanSelectForCoordinateOutput(3));
}

class CoordinateQueueTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test goes on with an
    // unconnected queue.
    void SetUp() override {
        ASSERT_TRUE(queue.ConnectOlderClient(&client, nullptr));
        queue.SetSendNow(true);
    }
    std::vector<uint16_t> SentWords() const {
        std::vector<uint16_t> w;
        for (const auto& s : client.sent) {
            w.push_back(s.word);
        }
        return w;
    }
    // The queue is given a pointer to this client, so the client stays declared first: members are
    // destroyed in reverse order and the queue goes before it.
    SimulatedMorvClient client;
    EventWordQueue queue;
};

TEST_F(CoordinateQueueTest, SentObjectsTakeSlotTagsInOrderWhateverTheirNumber) {
    // LED 1 not sent, LEDs 2 and 3 sent: they take slots 0 and 1.
    const CoordinateObject leds[] = {{true, 10.0f, 10.0f, false}, {true, 639.0f, 0.0f, true}, {false, 5.0f, 5.0f, true}};
    CoordinateFrame frame{640, 480, false, leds};
    CoordinateContext ctx{0, 1, true, false, false, 1, 1.5};
    CoordinateValueList list;
    BuildCoordinateWords(frame, ctx, list, &queue);

    // The list keeps every LED, sent or not, without tags: the first gives 10 * 1.6009 = 16 and
    // (480 - 10) * 1.6009 = 752. Only the queue's words carry a tag in the upper six bits, and the
    // lost third LED still sends its pair, as bare tags with value 0.
    EXPECT_EQ(list.words, (std::vector<uint16_t>{16, 752, 1023, 768, 0, 0}));
    EXPECT_EQ(SentWords(), (std::vector<uint16_t>{0x5400 | 1023, 0x5800 | 768, 0x5C00, 0x6000}));
    ASSERT_EQ(client.sent.size(), 4u);
    // Each pair takes the frame's time anew: 1.5 s is tick 60000.
    EXPECT_EQ(client.sent[0].ticks, 60000u);
    EXPECT_EQ(client.sent[1].ticks, 60001u);
    EXPECT_EQ(client.sent[2].ticks, 60000u);
    EXPECT_EQ(client.sent[3].ticks, 60001u);
}

TEST_F(CoordinateQueueTest, AFourthSentMarkerSendsNothing) {
    std::vector<CoordinateObject> markers(4, CoordinateObject{true, 100.0f, 100.0f, true});
    CoordinateFrame frame{640, 480, false, markers};
    CoordinateContext ctx{0, 3, true, false, false, 1, 0.0};
    CoordinateValueList list;
    BuildCoordinateWords(frame, ctx, list, &queue);
    // All four markers stay in the list as eight values, but only three pairs have tags, so six
    // words go out and the last pair is that of the third marker.
    EXPECT_EQ(list.words.size(), 8u);
    const std::vector<uint16_t> sent = SentWords();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[4] & 0xFC00, 0x6400);
    EXPECT_EQ(sent[5] & 0xFC00, 0x6800);
}

TEST_F(CoordinateQueueTest, BodyAndMotionBatchIntoTheFrameSlot) {
    const CoordinateObject body[] = {{true, 639.0f, 479.0f, true}};
    CoordinateFrame frame{640, 480, true, body, true, 77, true};
    CoordinateContext ctx{0, 1, true, true, true, 1, 2.0};
    // Three words per slot matches what one frame yields here: x, y and motion.
    queue.SetWordsPerSlot(3);
    queue.ResetWordsAdded();
    CoordinateValueList list;
    BuildCoordinateWords(frame, ctx, list, &queue);
    EXPECT_EQ(list.words, (std::vector<uint16_t>{1023, 1, 77}));
    // With the context armed and recording and three words to a slot, building only fills the
    // list; the words wait for the delivery call below.
    EXPECT_TRUE(client.sent.empty());

    DeliverWordsToQueue(ctx, {true, false}, list, &queue, nullptr);
    EXPECT_TRUE(list.words.empty());
    EXPECT_EQ(SentWords(), (std::vector<uint16_t>{0x4000 | 1023, 0x4400 | 1, 0x5000 | 77}));
    ASSERT_EQ(client.sent.size(), 3u);
    // The batch shares one start time, 2.0 s at 40000 ticks a second, and each later word lies one
    // tick further on.
    EXPECT_EQ(client.sent[0].ticks, 80000u);
    EXPECT_EQ(client.sent[2].ticks, 80002u);
}

TEST_F(CoordinateQueueTest, MotionTakesItsOwnTimeOnlyWhenThePositionWasNotSent) {
    const CoordinateObject body[] = {{true, 10.0f, 10.0f, false}};
    CoordinateFrame frame{640, 480, true, body, true, 5, true};
    CoordinateContext ctx{0, 1, true, false, false, 1, 1.0};
    CoordinateValueList list;
    // The queue's own time is set apart from the frame's to tell them apart: 0.5 s would be tick
    // 20000, while the expected 40000 is the context's 1.0 s. With the position unsent, the motion
    // word has to set that time itself.
    queue.SetCurrentTime(0.5);
    BuildCoordinateWords(frame, ctx, list, &queue);
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0].word, 0x5000 | 5);
    EXPECT_EQ(client.sent[0].ticks, 40000u);

    frame.motion = 5000; // beyond 10 bits: held at 1023, the tag stays intact
    BuildCoordinateWords(frame, ctx, list, &queue);
    ASSERT_EQ(client.sent.size(), 2u);
    EXPECT_EQ(client.sent[1].word, 0x5000 | 1023);
}

TEST_F(CoordinateQueueTest, OnlySourceZeroOfACameraWithATaggedKindSends) {
    const CoordinateObject leds[] = {{true, 1.0f, 1.0f, true}};
    CoordinateFrame frame{640, 480, false, leds};
    // Each row changes one field of a context that does send, {0, 1, true, false, false, 1, ...},
    // so a row that starts sending points to the one condition that no longer holds.
    const CoordinateContext silent[] = {
        {1, 1, true, false, false, 1, 0.0},  // another source
        {0, 1, false, false, false, 1, 0.0}, // a file source
        {0, 2, true, false, false, 1, 0.0},  // untagged kind
        {0, 1, true, false, false, 3, 0.0},  // direct sending needs setting 1
        {0, 1, true, true, false, 1, 0.0},   // armed and waiting
    };
    for (const CoordinateContext& ctx : silent) {
        CoordinateValueList list;
        BuildCoordinateWords(frame, ctx, list, &queue);
    }
    EXPECT_TRUE(client.sent.empty());
}

TEST(CoordinateWordsTest, FloatKindsCarryPositionsAndMinusOneWhenLost) {
    const CoordinateObject markers[] = {{true, 12.5f, 100.0f, true}, {false, 3.0f, 3.0f, true}};
    CoordinateFrame frame{640, 480, false, markers};
    CoordinateContext ctx{0, 5, true, false, false, 1, 0.0};
    CoordinateValueList list;
    BuildCoordinateWords(frame, ctx, list, nullptr);
    EXPECT_TRUE(list.words.empty());
    // Float values are not scaled; y is only turned over, 480 - 100 = 380. The lost marker gives
    // -1 for both axes instead of its stored 3.0, which keeps it distinct from a real position at
    // 0.
    EXPECT_EQ(list.floats, (std::vector<float>{12.5f, 380.0f, -1.0f, -1.0f}));
}

TEST(CoordinateWordsTest, BoardGetsTaggedWordsByTheSendingSetting) {
    struct Case {
        int sendingCoords;
        bool armed;
        bool recording;
        bool reachesBoard;
    };
    // Setting 1 reaches the board even while armed and waiting. Setting 3 is held back only when
    // armed without recording, and setting 0 sends nothing.
    const Case cases[] = {
        {1, true, false, true},  {3, false, false, true}, {3, true, true, true},
        {3, true, false, false}, {0, false, false, false},
    };
    for (const Case& c : cases) {
        // A new driver and board for each case keep one case's output words from showing up in the
        // next.
        auto driver = std::make_shared<SimulatedIoBoardDriver>();
        AccesBoard board;
        board.Open(driver, 0x300);
        const CoordinateObject leds[] = {{true, 639.0f, 0.0f, true}};
        CoordinateFrame frame{640, 480, false, leds};
        CoordinateContext ctx{0, 0, true, c.armed, c.recording, c.sendingCoords, 0.0};
        CoordinateValueList list;
        // No queue is passed, yet the words still get their tags, since the board expects them
        // tagged.
        BuildCoordinateWords(frame, ctx, list, nullptr);
        std::vector<uint16_t> line;
        DeliverWordsToBoard(ctx, {true, true}, list, &board,
                            [&](std::span<const uint16_t> w) { line.assign(w.begin(), w.end()); });
        const std::vector<uint16_t> tagged{0x5400 | 1023, 0x5800 | 768};
        EXPECT_EQ(board.GetOutputWords(), c.reachesBoard ? tagged : std::vector<uint16_t>{})
            << "setting " << c.sendingCoords << " armed " << c.armed << " recording " << c.recording;
        // The line callback gets its values in every case, including those where the board gets
        // none, so the side file does not depend on the sending setting.
        EXPECT_EQ(line, (std::vector<uint16_t>{1023, 768})); // side file masks the tags
        EXPECT_TRUE(list.words.empty());
    }
}

} // namespace
} // namespace kst
