/*
 * Runs SyncThread over two fake sources and checks the datagrams that reach a UDP socket on
 * loopback. Deliver writes a record into a source's ring, a pass pairs records of equal frame
 * number, and the sender turns each pair into one packet, which Built counts and ReceivedFrames
 * reads back. Some tests call RunOnce and so make the pass on their own thread; two start the real
 * thread and go through its ready events or Flush.
 */
#include "equipment/SyncThread.h"

#include <gtest/gtest.h>

#include "FakeSyncEnvironment.h"
#include "UdpListener.h"
#include "equipment/CExtSender.h"
#include "platform/PostedMessages.h"

namespace kst {
namespace {

using Bytes = std::vector<uint8_t>;

// One LED per source: x = frame, y = source.
void Deliver(test::FakeSyncEnvironment& env, int source, int frame) {
    const float xy[] = {static_cast<float>(frame), static_cast<float>(source)};
    // Time runs at 30 frames a second, so frame 6 is stamped 0.2 s.
    ASSERT_TRUE(env.rings[static_cast<size_t>(source)].Write(frame, frame / 30.0, xy, 0, {}));
}

// sync is declared last, so it is destroyed first, while the environment and the sender it refers
// to still exist.
class SyncPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(listener.IsOpen());
        CTDTSender& s = ext.Sender();
        s.SetPort(listener.Port());
        s.SetInterfaceCounter([] { return 2; });
        s.SetNetBiosName("127.0.0.1");
        ASSERT_EQ(s.Connect(), CTDTSender::kConnected);
        // Connecting sends a four-byte start datagram. It has to be read here, or ReceivedFrames
        // would meet it first, find it shorter than 8 bytes and stop.
        ASSERT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x02, 0x00}));
        env.Use(2, 2, 1);
        ASSERT_TRUE(s.PrepareLayout({2, {{0, 1, false, 0}, {1, 1, false, 0}}, 0, 0}));
    }
    uint32_t Built() { return ext.Sender().GetWriteCount(); }
    // Frame numbers of the datagrams that arrive, up to n.
    std::vector<int> ReceivedFrames(size_t n) {
        std::vector<int> frames;
        while (frames.size() < n) {
            const Bytes p = listener.Receive();
            // A four-byte control datagram or the empty result of a time-out ends the loop, so a
            // lost packet shows up as a short list and not as a hang.
            if (p.size() < 8) {
                break;
            }
            // The frame number is sent high byte first: 00 00 01 02 is 258.
            frames.push_back(p[4] << 24 | p[5] << 16 | p[6] << 8 | p[7]);
        }
        return frames;
    }

    test::UdpListener listener;
    test::FakeSyncEnvironment env;
    CExtSender ext;
    SyncThread sync{env, &ext};
};

// With nothing to pair it with, source 0's record must stay unread in its ring; it is neither sent
// nor counted as skipped.
TEST_F(SyncPassTest, ALateSourceHoldsThePassUntilItsFrameArrives) {
    Deliver(env, 0, 0);
    sync.RunOnce();
    EXPECT_EQ(Built(), 0u);
    EXPECT_TRUE(env.rings[0].HasUnread());

    Deliver(env, 1, 0);
    sync.RunOnce();
    EXPECT_EQ(Built(), 1u);
    EXPECT_FALSE(env.rings[0].HasUnread());
    EXPECT_FALSE(env.rings[1].HasUnread());
    EXPECT_EQ(sync.GetSkippedRecordCount(), 0u);
}

TEST_F(SyncPassTest, OnePassSendsEveryFrameInStep) {
    for (int f = 0; f < 3; ++f) {
        Deliver(env, 0, f);
        Deliver(env, 1, f);
    }
    sync.RunOnce();
    EXPECT_EQ(Built(), 3u);
    EXPECT_EQ(ReceivedFrames(3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(env.rings[0].GetLastSyncFrame(), 2);
}

// Frame 2 exists on source 0 alone, so the pass gives up that one record, counts it and goes on
// with the pair for frame 3.
TEST_F(SyncPassTest, ADroppedFrameIsSkippedAndPacketsResume) {
    for (int f = 0; f < 6; ++f) {
        Deliver(env, 0, f);
        if (f != 2) {
            Deliver(env, 1, f); // source 1 lost frame 2
        }
    }
    sync.RunOnce();
    EXPECT_EQ(ReceivedFrames(5), (std::vector<int>{0, 1, 3, 4, 5}));
    EXPECT_EQ(sync.GetSkippedRecordCount(), 1u);

    // A stale record (a frame number already synchronised) is dropped, not sent again.
    Deliver(env, 0, 5);
    Deliver(env, 1, 5);
    Deliver(env, 0, 6);
    Deliver(env, 1, 6);
    sync.RunOnce();
    EXPECT_EQ(ReceivedFrames(1), (std::vector<int>{6}));
}

// Frame 0 is lower than the last synchronised frame, 12, yet after the second Use it must go out
// and not be dropped as stale. Built is cumulative, hence 4.
TEST_F(SyncPassTest, ANewRecordingStartsAgainFromFrameZero) {
    for (int f = 10; f < 13; ++f) {
        Deliver(env, 0, f);
        Deliver(env, 1, f);
    }
    sync.RunOnce();
    EXPECT_EQ(Built(), 3u);
    env.Use(2, 2, 1);
    Deliver(env, 0, 0);
    Deliver(env, 1, 0);
    sync.RunOnce();
    EXPECT_EQ(Built(), 4u);
}

// A pass that may not send must leave the records unread: the same frame 0 goes out once mode and
// recording allow it.
TEST_F(SyncPassTest, NoPacketsOutsideLedAndMarkerModesOrWhileNotRecording) {
    Deliver(env, 0, 0);
    Deliver(env, 1, 0);
    env.mode = 1;
    sync.RunOnce();
    env.mode = 2;
    env.recording = false;
    sync.RunOnce();
    EXPECT_EQ(Built(), 0u);
    EXPECT_TRUE(env.rings[0].HasUnread());
    env.recording = true;
    sync.RunOnce();
    EXPECT_EQ(Built(), 1u);
}

TEST_F(SyncPassTest, OnlyUsedSourcesAreWaitedFor) {
    sync.PrepareSyncDataEvents();
    EXPECT_FALSE(sync.GetSyncDataReadyEvent(0).IsSet());
    EXPECT_FALSE(sync.GetSyncDataReadyEvent(1).IsSet());
    // Slots without a source stay set, so they cannot hold up a wait for all slots.
    for (int i = 2; i < SyncThread::kMaxSlots; ++i) {
        EXPECT_TRUE(sync.GetSyncDataReadyEvent(i).IsSet()) << i;
    }
}

// Reading each datagram before delivering the next frame keeps test and thread in step. Frame 3
// reaches one source only, so nothing is awaited for it and the next packet must carry 4.
TEST_F(SyncPassTest, TheThreadSendsOneDatagramPerSynchronisedFrame) {
    ASSERT_TRUE(sync.Start());
    const int frames = 8;
    for (int f = 0; f < frames; ++f) {
        for (int s = 0; s < 2; ++s) {
            if (f == 3 && s == 1) {
                continue; // a dropped frame on source 1
            }
            Deliver(env, s, f);
            sync.GetSyncDataReadyEvent(s).Set();
        }
        if (f == 3) {
            continue;
        }
        const std::vector<int> got = ReceivedFrames(1);
        ASSERT_EQ(got.size(), 1u) << "frame " << f;
        // The first packet after the gap is the first frame both sources delivered.
        EXPECT_EQ(got[0], f);
    }
    // Stopping the thread first means no frame can follow the stop datagram.
    sync.Stop();
    ext.Sender().Disconnect();
    EXPECT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x03, 0x00}));
}

TEST_F(SyncPassTest, AFlushSendsWhatWasDeliveredBeforeTheRecordingStops) {
    // Records the frame threads wrote whose wake the thread has not acted on yet: a flush has them
    // sent before it returns, so the stop datagram that follows comes after the last frame.
    ASSERT_TRUE(sync.Start());
    for (int f = 0; f < 3; ++f) {
        Deliver(env, 0, f);
        Deliver(env, 1, f);
    }
    ASSERT_TRUE(sync.Flush(5000));
    EXPECT_EQ(Built(), 3u);
    EXPECT_FALSE(env.rings[0].HasUnread());
    EXPECT_FALSE(env.rings[1].HasUnread());
    ext.Sender().Disconnect();
    EXPECT_EQ(ReceivedFrames(3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x03, 0x00}));

    sync.Stop();
    EXPECT_FALSE(sync.Flush(10)) << "no thread to make the pass";
}

// Notes what a pass hands over. The point it returns has the last frame number as its x, so the
// packet shows whether SetFrame ran before GetPoints.
class FakeThreeD final : public ThreeDSync {
public:
    platform::RecursiveLock& Lock() override { return lock; }
    bool IsCalibrated() const override { return true; }
    bool Reconstructs() const override { return true; }
    bool RecordsData() const override { return false; }
    void MarkNewData() override {}
    void SetFrame(int frameNumber, double) override { frame = frameNumber; }
    void SetPositions(int source, std::span<const float> xy, bool) override {
        handed.push_back(source);
        handedX.push_back(xy.empty() ? -1.0f : xy[0]);
    }
    void Reconstruct() override { ++reconstructions; }
    std::vector<TdtPoint3D> GetPoints(bool) override { return {{static_cast<float>(frame), 0.0f, 0.0f, true, 2}}; }

    platform::RecursiveLock lock;
    int frame = -1;
    std::vector<int> handed;
    std::vector<float> handedX;
    int reconstructions = 0;
};

TEST_F(SyncPassTest, ReconstructedPointsTravelInTheFramesPacket) {
    // Forwards the source queries to the fixture's environment, so Deliver feeds the same rings,
    // and answers the rest with constants.
    struct WithThreeD : SyncEnvironment {
        test::FakeSyncEnvironment& base;
        FakeThreeD& threeD;
        WithThreeD(test::FakeSyncEnvironment& b, FakeThreeD& t) : base(b), threeD(t) {}
        int GetSourceSlotCount() const override { return base.GetSourceSlotCount(); }
        bool IsSourceInUse(int s) const override { return base.IsSourceInUse(s); }
        int GetUsedCameraCount() const override { return base.GetUsedCameraCount(); }
        FrameRecordRing* GetFrameRecordRing(int s) override { return base.GetFrameRecordRing(s); }
        int GetSyncLeaderIndex() const override { return 0; }
        bool IsCameraConfiguration() const override { return true; }
        bool AreAllCamerasRecording() const override { return true; }
        int GetTrackingMode() const override { return 2; }
        bool IsGlobalCombinationActive(int) override { return false; }
        ThreeDSync* GetThreeD() override { return &threeD; }
    };
    FakeThreeD threeD;
    WithThreeD withThreeD(env, threeD);
    SyncThread sync3d(withThreeD, &ext);
    ASSERT_TRUE(ext.Sender().PrepareLayout({2, {{0, 1, false, 0}, {1, 1, false, 0}}, 1, 0}));
    Deliver(env, 0, 9);
    Deliver(env, 1, 9);
    sync3d.RunOnce();
    EXPECT_EQ(threeD.reconstructions, 1);
    EXPECT_EQ(threeD.handed, (std::vector<int>{0, 1}));
    EXPECT_EQ(threeD.handedX, (std::vector<float>{9.0f, 9.0f}));
    const Bytes p = listener.Receive();
    // 8 bytes of header, 8 for each of two sources and three 4-byte floats make 36, so the point
    // starts at byte 24.
    ASSERT_EQ(p.size(), 8u + 16u + 12u);
    EXPECT_EQ(Bytes(p.begin() + 24, p.begin() + 28), (Bytes{0x41, 0x10, 0x00, 0x00})); // x = 9.0
}

} // namespace
} // namespace kst
