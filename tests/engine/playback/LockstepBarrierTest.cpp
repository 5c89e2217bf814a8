#include <gtest/gtest.h>

#include <optional>
#include <stop_token>

#include "engine/playback/FrameThreads.h"

namespace kst {
namespace {

// One frame of a source in the barrier, as its frame thread runs it; the ticket, or none when the
// source held no release.
std::optional<uint64_t> RunFrame(LockstepBarrier& b, int source)
{
    if (!b.BeginFrame(source)) {
        return std::nullopt;
    }
    return b.Arrive(source);
}

TEST(LockstepBarrierTest, AFileClosedBeforeItsFrameCountsAsDoneAndItsReleaseIsWithdrawn)
{
    LockstepBarrier b;
    b.SetPlaying(0, true);
    b.SetPlaying(1, true);
    const uint64_t round = b.Generation();
    b.Release(0);
    b.Release(1);
    ASSERT_TRUE(RunFrame(b, 0));
    EXPECT_EQ(b.Generation(), round) << "source 1 has not finished";
    b.SetPlaying(1, false); // its file closes before its thread ran the frame
    EXPECT_EQ(b.Generation(), round + 1) << "a source that stops playing counts as done";
    b.SetPlaying(1, true); // a file opens again
    EXPECT_EQ(b.ParticipantMask(), 3u);
    EXPECT_FALSE(b.BeginFrame(1)) << "the release of the closed file must not run a frame of the next round";
    EXPECT_EQ(b.DoneMask(), 0u);
    b.Release(0);
    b.Release(1);
    ASSERT_TRUE(RunFrame(b, 1));
    ASSERT_TRUE(RunFrame(b, 0));
    EXPECT_EQ(b.Generation(), round + 2);
}

TEST(LockstepBarrierTest, ASourceThatStartsDuringARoundWaitsForItAndTakesPartInTheNext)
{
    LockstepBarrier b;
    b.SetPlaying(0, true);
    b.SetPlaying(1, true);
    const uint64_t round = b.Generation();
    b.Release(0);
    b.Release(1);
    ASSERT_TRUE(RunFrame(b, 0));
    b.SetPlaying(2, true); // source 0 has finished the round: 2 joins the next one
    EXPECT_EQ(b.ParticipantMask(), 3u);
    b.Release(2);
    const std::optional<uint64_t> ticket = RunFrame(b, 2);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(*ticket, round) << "a frame of source 2 waits for the open round";
    EXPECT_EQ(b.DoneMask(), 1u) << "without being counted in it";
    ASSERT_TRUE(RunFrame(b, 1));
    EXPECT_EQ(b.Generation(), round + 1);
    EXPECT_EQ(b.ParticipantMask(), 7u);
}

TEST(LockstepBarrierTest, AWaitForARoundThatNeverCompletesEnds)
{
    LockstepBarrier b;
    b.SetPlaying(0, true);
    b.SetPlaying(1, true);
    b.Release(0);
    const std::optional<uint64_t> ticket = RunFrame(b, 0);
    ASSERT_TRUE(ticket);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(b.WaitRound(*ticket, stop.get_token()));
    EXPECT_EQ(b.TimeoutCount(), 0u) << "a stop is no time-out";
    b.SetRoundTimeoutMs(1);
    EXPECT_FALSE(b.WaitRound(*ticket, std::stop_source().get_token()));
    EXPECT_EQ(b.TimeoutCount(), 1u);
}

} // namespace
} // namespace kst
