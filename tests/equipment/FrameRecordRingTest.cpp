/*
 * Drives a frame ring through its whole cycle: Prepare fixes the record shape, Write fills slots
 * until none is free, PeekUnread copies out the oldest record and Pop frees its slot. The first
 * test covers filling, dropping and wrap-around; the second covers what a repeated Prepare resets
 * and limits.
 */
#include "equipment/FrameRecordRing.h"

#include <gtest/gtest.h>

namespace kst {
namespace {

TEST(FrameRecordRingTest, RecordsFollowTheShapeAndAFullRingDropsNewFrames) {
    FrameRecordRing ring;
    const float xy[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}; // one pair more than the shape
    const uint32_t events[] = {9};
    EXPECT_FALSE(ring.Write(0, 0.0, xy, 0, events)); // not prepared: no records

    ring.Prepare(2, {2, true, 2});
    for (int f = 0; f < FrameRecordRing::kSlotCount; ++f) {
        ASSERT_TRUE(ring.Write(f, f / 30.0, xy, 77, events));
    }
    EXPECT_FALSE(ring.Write(100, 0.0, xy, 0, events));
    // The write refused before Prepare counts along with the one on the full ring, so Prepare must
    // keep this count.
    EXPECT_EQ(ring.GetDroppedCount(), 2u);

    int frame = -1;
    double time = 0.0;
    FrameRecord r;
    ASSERT_TRUE(ring.PeekUnread(frame, time, &r));
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(r.positions, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
    // One event was given for a shape of two, so the rest is zero-filled.
    EXPECT_EQ(r.events, (std::vector<uint32_t>{9, 0}));
    EXPECT_EQ(r.motionFlag, 0); // the motion measure belongs to the object contour only
    ring.Pop();
    ASSERT_TRUE(ring.Write(100, 0.0, xy, 0, events));
    // Filling every slot wrapped the index to 0; frame 100 reused slot 0, so equal indexes here
    // mean full, not empty.
    EXPECT_EQ(ring.GetWriteIndex(), 1);
    EXPECT_EQ(ring.GetReadIndex(), 1);
}

TEST(FrameRecordRingTest, PrepareEmptiesTheRingAndForgetsTheLastSynchronisedFrame) {
    FrameRecordRing ring;
    ring.Prepare(1, {1, true, 0});
    const float xy[] = {1.0f, 2.0f};
    ASSERT_TRUE(ring.Write(500, 0.0, xy, 3, {}));
    ring.SetLastSyncFrame(499);
    ring.Prepare(1, {1, true, 0});
    EXPECT_FALSE(ring.HasUnread());
    EXPECT_EQ(ring.GetLastSyncFrame(), -1);
    ASSERT_TRUE(ring.Write(0, 0.0, xy, 3, {}));
    FrameRecord r;
    int frame = -1;
    double time = 0.0;
    ASSERT_TRUE(ring.PeekUnread(frame, time, &r));
    EXPECT_EQ(r.motion, 3u);

    ring.Prepare(0, {});
    EXPECT_FALSE(ring.Write(1, 0.0, xy, 0, {}));
    ring.Prepare(3, {1000, false, 100000}); // counts are held at their maxima
    // One pair is enough here: input shorter than the shape is accepted.
    ASSERT_TRUE(ring.Write(1, 0.0, xy, 0, {}));
    ASSERT_TRUE(ring.PeekUnread(frame, time, &r));
    EXPECT_EQ(r.objectCount, FrameRecordRing::kMaxObjects);
    EXPECT_EQ(r.eventCount, FrameRecordRing::kMaxEvents);
}

} // namespace
} // namespace kst
