// The records host and the whole-file layout over the real source slots and engines.
#include <gtest/gtest.h>

#include "WholeFileWorld.h"
#include "events/SourceEventSet.h"
#include "experiments/ExperimentList.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "zones/Zone.h"

namespace kst {
namespace {

using test::EngineWorld;

TEST(EngineRecordsHost, ReachesEachSlotsEngineArenaEventsAndLock)
{
    EngineWorld world(2, 320, 240);
    EngineRecordsHost& host = *world.host;
    ASSERT_EQ(host.GetActiveSourceCount(), 2);
    for (int s = 0; s < 2; ++s) {
        SourceEngine& e = world.Engine(s);
        EXPECT_EQ(host.GetEngine(s), &e);
        // Addresses are compared, so the host must hand out the engine's own lock; locking a copy
        // would not exclude the engine.
        EXPECT_EQ(host.GetEngineLock(s), &e.Lock());
        ASSERT_NE(host.GetArena(s), nullptr);
        EXPECT_EQ(host.GetArena(s)->sourceIndex, s);
        ASSERT_NE(host.GetEventSet(s), nullptr);
        EXPECT_EQ(host.GetEventSet(s), e.EventSet());
        // Combinations reach other sources' events through the global registry.
        EXPECT_EQ(world.global.GetSource(s), e.EventSet());
        EXPECT_EQ(host.GetFrameWidth(s), 320);
        EXPECT_EQ(host.GetFrameHeight(s), 240);
        EXPECT_TRUE(host.IsTrackingSource(s));
    }
    // Outside the active sources there is nothing.
    for (int s : {-1, 2, 9}) {
        // The indexes are one below the range, the first one past two sources, and one far
        // outside. Each lookup answers with null or false instead of failing.
        EXPECT_EQ(host.GetEngine(s), nullptr) << s;
        EXPECT_EQ(host.GetArena(s), nullptr) << s;
        EXPECT_EQ(host.GetEventSet(s), nullptr) << s;
        EXPECT_EQ(host.GetEngineLock(s), nullptr) << s;
        EXPECT_FALSE(host.IsTrackingSource(s)) << s;
    }
    // Deleting the arena shows through the host at once, so a pointer fetched earlier must not be
    // kept across this call. CreateArena then supplies a new arena without zones.
    world.Engine(1).DeleteArena();
    EXPECT_EQ(host.GetArena(1), nullptr);
    EXPECT_TRUE(host.CreateArena(1));
    EXPECT_EQ(host.GetArena(1)->ZoneCount(), 0);
}

// The scale is the mean of the horizontal and vertical factors, or 1.0 while calibration is
// switched off.
TEST(EngineRecordsHost, CalibrationScaleOnlyWhileTheSourceUsesItsCalibration)
{
    EngineWorld world;
    SourceEngine& e = world.Engine(0);
    e.calibration.horizontalFactor = 0.5;
    e.calibration.verticalFactor = 1.5;
    e.SetUseCalibration(false);
    EXPECT_DOUBLE_EQ(world.host->GetCalibrationScale(0), 1.0);
    e.SetUseCalibration(true);
    EXPECT_DOUBLE_EQ(world.host->GetCalibrationScale(0), 1.0); // (0.5 + 1.5) / 2
    // The first pair of factors also averages to 1.0, the same as the switched-off result. With
    // 2.5 the mean is (0.5 + 2.5) / 2 = 1.5, which shows that the factors are really used.
    e.calibration.verticalFactor = 2.5;
    EXPECT_DOUBLE_EQ(world.host->GetCalibrationScale(0), 1.5);
}

TEST(EngineRecordsHost, PhotometryFibresLiveInTheHostStateAnalysisElementsInTheExperimentList)
{
    EngineWorld world(2);
    EngineRecordsHost& host = *world.host;
    KST_ExperimentList experiments;
    host.SetExperiments(experiments);
    EXPECT_FALSE(host.IsPhotometryCameraSource(1));
    // No photometry source is chosen yet, so this call must be ignored without an error.
    host.AddPhotometryFiber(1, 0);
    EXPECT_TRUE(host.State().fibres.empty()) << "only the photometry source has fibres";
    // From here source 1 is the photometry source, and the same AddPhotometryFiber call that was
    // dropped above now takes effect.
    host.State().photometrySource = 1;
    host.AddPhotometryFiber(1, 0);
    host.AddPhotometryFiber(1, 2);
    EXPECT_EQ(host.State().fibres, (std::vector<int>{0, 2}));
    host.SetFiberTau(1, 1, 2, 0.75);
    EXPECT_DOUBLE_EQ(host.GetFiberTau(1, 1, 2), 0.75);
    // An entry that was never set reads as 0.0, and setting its neighbour leaves it alone.
    EXPECT_DOUBLE_EQ(host.GetFiberTau(1, 1, 1), 0.0);
    // Gives the list its starting content, the arena element. Zone 3 and sequence 1 are added to
    // it, hence the count of 3 below.
    experiments.GetAnalysisElements().Rebuild(false, 0, 0);
    host.AddAnalysisZoneElem(3);
    host.AddAnalysisSeqElem(1);
    EXPECT_TRUE(host.HasAnalysisZoneElem(3));
    EXPECT_FALSE(host.HasAnalysisZoneElem(1));
    EXPECT_TRUE(host.HasAnalysisSeqElem(1));
    EXPECT_EQ(experiments.GetAnalysisElements().Count(), 3); // after the arena element

    // Overlay sequences join the analysis list with cameras, or with files in a list mode other than 0.
    struct Case {
        KST_VIDEO_SRC_CONFIG config;
        int mode;
        bool joins;
    };
    // A mode of 2 is not enough by itself: it lets files join, but not when no video source is
    // configured. Cameras join even in mode 0. The answer follows the current configuration and
    // mode, so both can change between calls on the same host.
    for (const Case& c : {Case{kConfigCameras, 0, true}, Case{kConfigFiles, 0, false}, Case{kConfigFiles, 2, true},
                          Case{kConfigNone, 2, false}}) {
        VideoConfig = c.config;
        experiments.SetMode(c.mode);
        EXPECT_EQ(host.OverlaySequencesJoinAnalysis(), c.joins) << c.config << " " << c.mode;
    }
}

TEST(EngineSettingsLayout, CountsTheEnginesItems)
{
    EngineWorld world(2);
    KST_Arena& a = *world.Arena(0);
    // This shape belongs to the arena itself, not to a zone, and is queried below with zone index
    // -1.
    a.AddShape(std::make_unique<KST_RectangleShape>(0, 320.0f, 240.0f, 300.0f, 200.0f, 0.0f, 3));
    auto zs = std::make_unique<KST_BasicZOI>(0);
    zs->AddShape(std::make_unique<KST_CircleShape>(0, 100.0f, 120.0f, 40.0f, 40.0f, 0.0f, 3));
    zs->AddShape(std::make_unique<KST_EllipseShape>(0, 100.0f, 120.0f, 40.0f, 20.0f, 0.0f, 3));
    // The order of the AddZone calls fixes the indexes used below: the static zone is 0 and the
    // dynamic one is 1.
    a.AddZone(std::move(zs));
    a.AddZone(std::make_unique<KST_DynamicZOI>(0));
    SourceEventSet& ev = world.Events(0);
    ev.AddTrackingEvent();
    ev.AddTrackingEvent();
    ev.AddSourceEventComb();
    ev.AddZoneSequence();
    // The argument is the index of the sequence just added, so the sequence has to exist before
    // its steps.
    ev.AddSequenceStep(0);
    ev.AddSequenceStep(0);
    ev.AddSequenceStep(0);
    world.global.AddGlobalEventComb();
    world.global.AddInputEvent();
    world.global.AddInputEvent();
    // Source 1 stays active but has no arena. Its zone count must then be 0, and it still counts
    // as a tracking source.
    world.Engine(1).DeleteArena();

    const SettingsLayoutQuery& q = world.loader->Layout();
    EXPECT_EQ(q.GetActiveSourceCount(), 2);
    EXPECT_TRUE(q.HasArena(0));
    EXPECT_FALSE(q.HasArena(1));
    EXPECT_EQ(q.GetZoneCount(0), 2);
    EXPECT_EQ(q.GetZoneCount(1), 0);
    EXPECT_EQ(q.GetShapeCount(0, -1), 1);
    // The record number follows the kind of shape: 1027 for the rectangle, 1025 for the circle and
    // 1026 for the ellipse, with a zone's shapes numbered in the order they were added.
    EXPECT_EQ(q.GetShapeRecord(0, -1, 0), 1027);
    EXPECT_EQ(q.GetShapeCount(0, 0), 2);
    EXPECT_EQ(q.GetShapeRecord(0, 0, 0), 1025);
    EXPECT_EQ(q.GetShapeRecord(0, 0, 1), 1026);
    // Zones are told apart in the same way: 1076 for the static zone and 1077 for the dynamic one.
    EXPECT_EQ(q.GetZoneRecord(0, 0), 1076);
    EXPECT_EQ(q.GetZoneRecord(0, 1), 1077);
    EXPECT_EQ(q.GetZoneSequenceCount(0), 1);
    EXPECT_EQ(q.GetSequenceStepCount(0, 0), 3);
    EXPECT_EQ(q.GetEventCount(0), 2);
    EXPECT_EQ(q.GetEventCount(1), 0);
    // Source and program-wide combinations are counted separately. One of each was added, and
    // neither count includes the other.
    EXPECT_EQ(q.GetSourceCombinationCount(0), 1);
    EXPECT_EQ(q.GetGlobalCombinationCount(), 1);
    EXPECT_EQ(q.GetInputEventCount(), 2);
    EXPECT_TRUE(q.IsTrackingSource(1));
    EXPECT_FALSE(q.IsPhotometrySource(0));
    EXPECT_EQ(q.GetCameraRecord(0), 0) << "file sources have no camera block";
}

} // namespace
} // namespace kst
