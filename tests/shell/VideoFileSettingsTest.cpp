// Applying the settings record set of a recorded video file to the source it is opened on.
#include <gtest/gtest.h>

#include "LoaderStandIns.h"
#include "events/KST_TrackEvent.h"
#include "events/SourceEventSet.h"
#include "settings/SettingsMemFile.h"
#include "settings/SettingsRecordSet.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "zones/Zone.h"

namespace kst {
namespace {

using test::EngineWorld;

constexpr std::array<int, 4> kVersion{4, 2, 0, 1};

// A view-info record naming the source (stored index at offset 0).
void AddViewInfo(SettingsMemFile& mem, int source)
{
    auto view = SettingsRecord::MakeFixed(1004);
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->Payload().size(), 4u);
    for (int k = 0; k < 4; ++k) view->Payload()[static_cast<size_t>(k)] = static_cast<uint8_t>(source >> (8 * k));
    view->Write(mem);
}

std::unique_ptr<SettingsRecordSet> ReadSet(SettingsMemFile& mem)
{
    auto set = std::make_unique<SettingsRecordSet>();
    mem.Seek(0);
    set->ReadAll(mem);
    return set;
}

// Source 0 set up by hand: a zone in its arena, two events and an input event.
void SetUpSource(EngineWorld& world)
{
    auto zone = std::make_unique<KST_BasicZOI>(0);
    zone->AddShape(std::make_unique<KST_CircleShape>(0, 100.0f, 100.0f, 20.0f, 20.0f, 0.0f, 3));
    world.Arena(0)->AddZone(std::move(zone));
    world.Events(0).AddTrackingEvent();
    world.Events(0).AddTrackingEvent();
    world.global.AddInputEvent();
}

void ExpectUntouched(EngineWorld& world, const std::string& what)
{
    ASSERT_NE(world.Arena(0), nullptr) << what;
    EXPECT_EQ(world.Arena(0)->ZoneCount(), 1) << what;
    EXPECT_EQ(world.Events(0).GetEventCount(), 2) << what;
    EXPECT_EQ(world.global.InputEvents().size(), 1u) << what;
    EXPECT_FALSE(world.ui.HasPrefix("clear panes")) << what;
}

TEST(VideoFileSettings, ARecordingOfAnotherSourceIsRefusedBeforeAnythingIsCleared)
{
    struct Case {
        std::string what;
        int viewSource; // -1: no view-info record
        std::string box;
    };
    const Case cases[] = {
        {"recorded on source 2", 1, "warning This file has been recorded from the camera having different number"},
        {"no source number", -1, "warning This file doesn't information on source number."},
    };
    for (const Case& c : cases) {
        EngineWorld world(2);
        SetUpSource(world);
        SettingsMemFile mem;
        if (c.viewSource >= 0) AddViewInfo(mem, c.viewSource);
        world.loader->RecordWriter().WriteRecord(mem, 1086, 0);
        const auto set = ReadSet(mem);
        ASSERT_FALSE(set->InFileOrder().empty()) << c.what;
        EXPECT_FALSE(world.loader->ApplyVideoFileSettings(0, *set, kVersion)) << c.what;
        EXPECT_TRUE(world.ui.HasPrefix(c.box)) << c.what;
        ExpectUntouched(world, c.what);
    }
}

TEST(VideoFileSettings, AVideoWithoutTheProgramsSettingsIsNotApplied)
{
    EngineWorld world;
    SetUpSource(world);
    const SettingsRecordSet none;
    EXPECT_FALSE(world.loader->ApplyVideoFileSettings(0, none, kVersion));
    EXPECT_TRUE(world.ui.calls.empty());
    ExpectUntouched(world, "foreign video");
}

TEST(VideoFileSettings, ReopeningARecordingDoesNotDuplicateItsInputEvents)
{
    EngineWorld world;
    const uint8_t rgb[3] = {1, 2, 3};
    auto& combinations = world.loader->Families().Combinations();
    combinations.AddInputEvent(0, "Lever", rgb, 1, -1, CombinationInputRecords::Names::FromStoredId,
                               CombinationInputRecords::MissingOutputs::KeepNumber);
    combinations.AddInputEvent(1, "Door", rgb, 0, -1, CombinationInputRecords::Names::FromStoredId,
                               CombinationInputRecords::MissingOutputs::KeepNumber);
    SettingsMemFile mem;
    AddViewInfo(mem, 0);
    world.loader->RecordWriter().WriteRecord(mem, 1086, 0);
    const auto set = ReadSet(mem);
    ASSERT_EQ(set->GetCount(1086), 2);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(world.loader->ApplyVideoFileSettings(0, *set, kVersion)) << round;
        ASSERT_EQ(world.global.InputEvents().size(), 2u) << round;
        EXPECT_EQ(world.global.InputEvents()[1]->id, 1) << round;
    }
    EXPECT_TRUE(world.ui.Has("refresh 0"));
}

} // namespace
} // namespace kst
