#include <gtest/gtest.h>

#include <tuple>

#include "../EngineStandIns.h"
#include "engine/VisualizStruct.h"
#include "engine/camera/SimulatedCamera.h"

namespace kst {
namespace {

class DisplaySettingsTest : public ::testing::Test {
protected:
    test::StandInWorld world;
    SourceEngine* e = nullptr;
    void SetUp() override
    {
        SourceCount = 1;
        CreateSourceSlot(0, 0, 0, 64, 48);
        e = EngineOf(0);
    }
};

TEST_F(DisplaySettingsTest, TextOverlaysStoreOneLessAndNoZeroComponent)
{
    e->SetTimecodeLocation(3);
    EXPECT_EQ(e->GetTimecodeLocation(), 3);
    // Callers count corners from 1 while the member counts from 0, so location 3 is held as 2.
    EXPECT_EQ(e->timeCodeCorner, 2);
    e->SetTimecodeFormat(2);
    e->SetFileNameLocation(4);
    e->SetTimecodeColor(0, 200, 0);
    uint8_t r, g, b;
    e->GetTimecodeColor(r, g, b);
    // A component of 0 is raised to 1 and the others pass unchanged: (0, 200, 0) reads back as (1,
    // 200, 1).
    EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(1, 200, 1));
    EXPECT_EQ(e->timeCodeColor[3], 255);
    e->SetFileNameColor(0, 0, 9);
    e->GetFileNameColor(r, g, b);
    EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(1, 1, 9));

    e->SetTimecodeVisible(true);
    e->SetFrameNumberVisible(true);
    e->SetShowCG(false);
    // The settings above were moved away from their defaults first, so each expectation below
    // proves that the reset wrote the value.
    e->ResetOverlays();
    EXPECT_EQ(e->GetTimecodeLocation(), 1);
    EXPECT_EQ(e->GetTimecodeFormat(), 1);
    EXPECT_EQ(e->GetFileNameLocation(), 1);
    EXPECT_FALSE(e->IsTimecodeVisible());
    EXPECT_FALSE(e->IsFrameNumberVisible());
    EXPECT_TRUE(e->GetShowCG());
    e->GetTimecodeColor(r, g, b);
    EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(1, 255, 1));
}

TEST_F(DisplaySettingsTest, BitRateAndFrameDivisor)
{
    struct Quality {
        int q, bitRate;
    };
    // The rows fit 500000 bits per quality step with a ceiling of 5000000: 3 gives 1500000, while
    // 10 and 12 give the same rate. Zero and negative qualities give 0. The quality itself is kept
    // as passed, even 12 and -2.
    for (const Quality c : {Quality{10, 5000000}, Quality{12, 5000000}, Quality{3, 1500000}, Quality{0, 0},
                            Quality{-2, 0}}) {
        e->SetMpegQuality(c.q);
        EXPECT_EQ(e->recorderBitRate, c.bitRate) << c.q;
        EXPECT_EQ(e->compressionQuality, c.q);
    }
    struct Rate {
        int rate, divisor;
    };
    // The rows fit 30 / rate - 1 in whole numbers, held at 0 or above: 7 gives 4 - 1 = 3, 25 gives
    // 1 - 1 = 0, and 60 would give -1 but stays 0.
    for (const Rate c : {Rate{25, 0}, Rate{10, 2}, Rate{7, 3}, Rate{30, 0}, Rate{60, 0}, Rate{1, 29}}) {
        e->SetRecorderFrameRate(c.rate);
        EXPECT_EQ(e->frameDivisor, c.divisor) << c.rate;
        EXPECT_EQ(e->recorderFrameRate, c.rate);
    }
    e->SetRecorderFrameRate(0); // no divisor for a rate of 0: the last one stays
    EXPECT_EQ(e->frameDivisor, 29);
}

TEST_F(DisplaySettingsTest, DataChannelsFollowTheTrackingMode)
{
    e->SetTrackingMode(kTrackLEDs);
    e->SetLEDActive(0, true);
    e->SetLEDActive(2, true);
    e->SetupDataChannels();
    EXPECT_EQ(e->channels.objectKind, 1);
    EXPECT_EQ(e->channels.count, 2);
    // Flags stand at the LED's own index and are not packed, so LEDs 0 and 2 leave a gap at 1
    // although the count is 2.
    EXPECT_TRUE(e->channels.channel[0]);
    EXPECT_FALSE(e->channels.channel[1]);
    EXPECT_TRUE(e->channels.channel[2]);

    // LEDs 0 and 2 are still active here, yet they no longer count once the mode is body tracking.
    e->SetTrackingMode(kTrackBody);
    e->SetMotionMeasure(true);
    e->SetupDataChannels();
    EXPECT_EQ(e->channels.objectKind, 3);
    EXPECT_EQ(e->channels.count, 1);
    EXPECT_TRUE(e->channels.motion);
    EXPECT_FALSE(e->channels.channel[2]); // cleared before each set-up

    e->SetTrackingMode(kTrackNone);
    e->SetupDataChannels();
    EXPECT_EQ(e->channels.objectKind, 0);
    EXPECT_EQ(e->channels.count, 0);
}

TEST_F(DisplaySettingsTest, TrackPointsTakeEffectOnlyWithoutADrawnTrack)
{
    e->SetTrackingMode(kTrackLEDs);
    const int before = e->GetEffectiveTrackPoints();
    e->SetTrackPointsToShow(before + 5); // no active LED: at once
    EXPECT_EQ(e->GetEffectiveTrackPoints(), before + 5);
    e->SetLEDActive(1, true);
    // With LED 1 active the new number is stored, but the effective one keeps its earlier value.
    e->SetTrackPointsToShow(7);
    EXPECT_EQ(e->GetTrackPointsToShow(), 7);
    EXPECT_EQ(e->GetEffectiveTrackPoints(), before + 5);

    e->SetConnectTrackPoints(false);
    e->SetShowTrackPoints(false);
    EXPECT_FALSE(e->IsTrackShown());
    e->SetShowTrackPoints(true);
    EXPECT_TRUE(e->IsTrackShown());

    e->SetTrackingWindowColor(0, 0, 0);
    // The colour is held both in the body object and in the source's record; this compares the two
    // copies, not a fixed value.
    EXPECT_EQ(e->Objects()->body.windowColor.bgra, VisualizRecord(0).trackingWindowColor.bgra);

    e->SetSyncPulseInterval(14);
    EXPECT_EQ(e->syncEntry.interval, 14);
    EXPECT_EQ(e->syncEntry.intervalCopy, 14);
    e->SetDefaultOutputs();
    EXPECT_EQ(e->GetSyncPulseInterval(), 9);
    EXPECT_TRUE(e->GetOutputRecordLevel());
}

TEST_F(DisplaySettingsTest, RunFlagSendingAndCopyData)
{
    // Sending counts as running without the run flag for mode 1 alone; mode 3 does not qualify.
    // The static marker is the inverse of the run flag in each row.
    const struct {
        int sending;
        bool run, withoutRun;
    } cases[] = {{1, false, true}, {1, true, false}, {0, false, false}, {3, false, false}};
    for (const auto& c : cases) {
        e->SetSendingCoords(c.sending);
        e->SetRunFlag(c.run);
        EXPECT_EQ(e->IsSendingWithoutRun(), c.withoutRun) << c.sending << c.run;
        EXPECT_EQ(SourceEngine::notRunningMarker.load(), !c.run);
    }

    // Only the camera interface's master source keeps the values.
    auto cameras = std::make_unique<SimulatedCameraManager>();
    // The master is source 1 while this engine has index 0, so the first store must leave the
    // static value at 0.
    cameras->master = 1;
    InstallCameraManager(std::move(cameras));
    SourceEngine::copyDataValue = 0;
    e->StoreCopyDataValues(42, 7);
    EXPECT_EQ(SourceEngine::copyDataValue.load(), 0);
    // Changing the index by hand turns the same engine into the master without a second source; it
    // is put back below.
    e->sourceIndex = 1;
    e->StoreCopyDataValues(42, 7);
    EXPECT_EQ(SourceEngine::copyDataValue.load(), 42);
    EXPECT_EQ(SourceEngine::copyDataByte.load(), 7);
    e->sourceIndex = 0;
    // The manager is installed outside the fixture, so it is taken out again before the test ends.
    InstallCameraManager(nullptr);
}

} // namespace
} // namespace kst
