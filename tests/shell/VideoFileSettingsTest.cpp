// Applying the settings record set of a recorded video file to the source it is opened on.
#include <gtest/gtest.h>

#include "LoaderStandIns.h"

#include <fstream>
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

// The one version every ApplyVideoFileSettings call below passes, so no outcome in these tests
// turns on a difference in version.
constexpr std::array<int, 4> kVersion{4, 2, 0, 1};

// A view-info record naming the source (stored index at offset 0).
void AddViewInfo(SettingsMemFile& mem, int source)
{
    // The record is sized by its number, so the payload is checked for at least four bytes before
    // the index goes in. A failed ASSERT leaves only this helper, which must return void for that;
    // the calling test runs on.
    auto view = SettingsRecord::MakeFixed(1004);
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->Payload().size(), 4u);
    // Lowest byte first, independent of the machine's own byte order: source 1 is stored as 01 00
    // 00 00.
    for (int k = 0; k < 4; ++k) view->Payload()[static_cast<size_t>(k)] = static_cast<uint8_t>(source >> (8 * k));
    view->Write(mem);
}

// Reads back what the test has just written to the same memory file. The count ReadAll returns is
// dropped here, so a test that depends on the contents has to check the set itself.
std::unique_ptr<SettingsRecordSet> ReadSet(SettingsMemFile& mem)
{
    auto set = std::make_unique<SettingsRecordSet>();
    // The writes leave the position behind the last record; reading has to start again at the
    // first.
    mem.Seek(0);
    set->ReadAll(mem);
    return set;
}

// Source 0 set up by hand: a zone in its arena, two events and an input event.
void SetUpSource(EngineWorld& world)
{
    // The numbers made here, one zone, two tracking events and one input event, are the ones
    // ExpectUntouched compares with. A change in one helper needs the same change in the other.
    auto zone = std::make_unique<KST_BasicZOI>(0);
    zone->AddShape(std::make_unique<KST_CircleShape>(0, 100.0f, 100.0f, 20.0f, 20.0f, 0.0f, 3));
    world.Arena(0)->AddZone(std::move(zone));
    world.Events(0).AddTrackingEvent();
    world.Events(0).AddTrackingEvent();
    world.global.AddInputEvent();
}

// Call it only on a world filled by SetUpSource. It looks at the data and also at the recorded
// interface calls, because a clearing of the panes would not show in the counts.
void ExpectUntouched(EngineWorld& world, const std::string& what)
{
    // Fatal, since the next line dereferences the arena.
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
        // The index counts from zero, so the recording described as made on source 2 has 1 here.
        int viewSource; // -1: no view-info record
        std::string box;
    };
    const Case cases[] = {
        {"recorded on source 2", 1, "warning This file has been recorded from the camera having different number"},
        {"no source number", -1, "warning This file doesn't information on source number."},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps the first case's warning from satisfying the second
        // case's check, and lets SetUpSource start from nothing.
        EngineWorld world(2);
        SetUpSource(world);
        SettingsMemFile mem;
        if (c.viewSource >= 0) AddViewInfo(mem, c.viewSource);
        // Written in both cases so that the set is never empty. Without it the case lacking a
        // view-info record would turn into the empty set of the next test, which is refused with
        // no box at all.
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
    // An empty set is refused silently: the call returns false and the interface sees nothing,
    // unlike the refusals above, which show a warning.
    const SettingsRecordSet none;
    EXPECT_FALSE(world.loader->ApplyVideoFileSettings(0, none, kVersion));
    EXPECT_TRUE(world.ui.calls.empty());
    ExpectUntouched(world, "foreign video");
}

TEST(VideoFileSettings, ReopeningARecordingDoesNotDuplicateItsInputEvents)
{
    EngineWorld world;
    const uint8_t rgb[3] = {1, 2, 3};
    // The two input events exist before the first round, with ids 0 and 1, so even round 0 applies
    // the recording over events that are already there.
    auto& combinations = world.loader->Families().Combinations();
    combinations.AddInputEvent(0, "Lever", rgb, 1, -1, CombinationInputRecords::Names::FromStoredId,
                               CombinationInputRecords::MissingOutputs::KeepNumber);
    combinations.AddInputEvent(1, "Door", rgb, 0, -1, CombinationInputRecords::Names::FromStoredId,
                               CombinationInputRecords::MissingOutputs::KeepNumber);
    SettingsMemFile mem;
    // Names source 0, the one the set is applied to; with no source number the recording would be
    // refused.
    AddViewInfo(mem, 0);
    world.loader->RecordWriter().WriteRecord(mem, 1086, 0);
    const auto set = ReadSet(mem);
    // One WriteRecord call has written a record for each input event, so two events give two
    // records of this number.
    ASSERT_EQ(set->GetCount(1086), 2);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(world.loader->ApplyVideoFileSettings(0, *set, kVersion)) << round;
        // Stays at two after each round; appending would give four after the first. Fatal because
        // the next line indexes the second element.
        ASSERT_EQ(world.global.InputEvents().size(), 2u) << round;
        EXPECT_EQ(world.global.InputEvents()[1]->id, 1) << round;
    }
    EXPECT_TRUE(world.ui.Has("refresh 0"));
}

} // namespace
} // namespace kst

#include "settings/SettingsFileOrder.h"
#include "shell/RecordingSettings.h"

namespace kst {
namespace {

// The recording side of the sources of a world: file sources, arenas of the engines.
class WorldRecordingEnvironment : public RecordingSettingsEnvironment {
public:
    // Keeps a reference only, so the world has to outlive this object.
    explicit WorldRecordingEnvironment(EngineWorld& w) : world(w) {}
    int ActiveSourceCount() const override { return world.host->GetActiveSourceCount(); }
    bool IsTrackingSource(int s) const override { return world.host->IsTrackingSource(s); }
    bool IsPhotometryCameraSource(int s) const override { return world.host->IsPhotometryCameraSource(s); }
    int CameraModelRecord(int) const override { return 0; }
    bool HasArena(int s) const override { return world.host->GetArena(s) != nullptr; }
    // Dereferences the arena unchecked, as does the zone count below, so HasArena must have
    // answered true for this source first.
    int ArenaShapeCount(int s) const override { return world.host->GetArena(s)->ShapeCount(); }
    int ArenaZoneCount(int s) const override { return world.host->GetArena(s)->ZoneCount(); }
    bool TrackingSourceHasFibres(int) const override { return false; }
    void WriteArenaShapes(SettingsMemFile& f, int s) override { world.loader->Families().Zones().WriteArenaShapes(f, s); }
    void WriteZones(SettingsMemFile& f, int s) override { world.loader->Families().Zones().WriteZones(f, s); }
    // This and the other constant answers describe a plain setup: no 3D or pairwise calibration,
    // no external sender, no fibres. They have to agree with each other, as the empty camera pair
    // list does with the missing pairwise calibration.
    bool Is3DCalibrated() const override { return false; }
    bool IsChosenInVideoConfig(int) const override { return true; }
    bool HasPairwiseCalibration() const override { return false; }
    std::vector<int> PresentCameraPairs() const override { return {}; }
    bool HasExternalSender() const override { return false; }
    // Reports success without keeping the bytes; the test takes the recording from the memory file
    // instead.
    bool StoreSettingsBlob(int, const std::vector<uint8_t>&) override { return true; }
    EngineWorld& world;
};

// Binary mode keeps a carriage return as part of its line, so a difference in line endings fails
// the comparison. A last line reads the same with or without its newline, and a file that cannot
// be opened gives no lines.
std::vector<std::string> TextLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(VideoFileSettings, ARecordingAppliedToAFreshSourceWritesTheTextThatMadeIt)
{
    test::TempFolder folder("kst_recording");
    // Declared outside the inner block because these bytes and the text file are all that passes
    // from the first world to the second. The first world is destroyed before the fresh one is
    // built.
    std::vector<uint8_t> blob;
    const std::string made = folder / "made.vqst";
    {
        EngineWorld world;
        world.Engine(0).SetOutputDvt(true);
        KST_Arena& a = *world.Arena(0);
        a.AddShape(std::make_unique<KST_RectangleShape>(0, 320.0f, 240.0f, 300.0f, 200.0f, 0.0f, 3));
        auto zone = std::make_unique<KST_BasicZOI>(0);
        zone->name = "Corner";
        zone->shortName = "ZS1.1";
        zone->AddShape(std::make_unique<KST_CircleShape>(0, 100.0f, 120.0f, 40.0f, 40.0f, 0.0f, 3));
        a.AddZone(std::move(zone));
        // The events are told of the one zone before an event is aimed at zone 0.
        world.Events(0).UpdateEventsZoneCount(1);
        SettingsRecordFamilies& f = world.loader->Families();
        StoredTrackingEvent in;
        in.id = 0;
        in.name = "InCorner";
        in.target = kTargetZone;
        in.zone = 0;
        in.timeFrames = 4;
        // The returned index must be 0, because the combination below refers to the event by that
        // number.
        ASSERT_EQ(f.Events().AddEvent(0, in, EventRecords::ApplyRules{}), 0);
        StoredCombination notIn;
        notIn.name = "Outside";
        notIn.operation = kCombNot;
        notIn.ref1 = {0, 0, kKindTrackingEvent};
        ASSERT_EQ(f.Combinations().AddCombination(0, notIn, CombinationInputRecords::Names::FromStoredId,
                                                  CombinationInputRecords::MissingOutputs::KeepNumber),
                  0);
        // Ends the load after both the event and the combination are in, and before the text is
        // written from them.
        f.EndLoad();
        ASSERT_TRUE(WriteWholeTextFile(made, TextFileOrder(world.loader->Layout()), world.loader->TextWriter()));
        // The recording is made from the settings the file applied.
        ASSERT_TRUE(world.loader->LoadTextSettings(made, false));
        WorldRecordingEnvironment env(world);
        SettingsMemFile mem;
        WriteTrackingSourceSettings(world.loader->RecordWriter(), env, 0, mem);
        blob = mem.Bytes();
    }
    EngineWorld fresh;
    SettingsMemFile mem(blob);
    SettingsRecordSet set;
    ASSERT_GT(set.ReadAll(mem), 0);
    ASSERT_TRUE(fresh.loader->ApplyVideoFileSettings(0, set, kVersion));
    const std::string again = folder / "again.vqst";
    ASSERT_TRUE(WriteWholeTextFile(again, TextFileOrder(fresh.loader->Layout()), fresh.loader->TextWriter()));
    const std::vector<std::string> want = TextLines(made), got = TextLines(again);
    // Stops at the first differing line and reports it counted from 1. Only the common length is
    // compared here; with 120 lines against 118 this loop could pass, and the size check after it
    // would fail.
    for (size_t i = 0; i < std::min(want.size(), got.size()); ++i) ASSERT_EQ(want[i], got[i]) << "line " << i + 1;
    EXPECT_EQ(want.size(), got.size());
    ASSERT_EQ(fresh.Events(0).Combinations().size(), 1u);
    // Compares pointers: the operand must have been resolved to the fresh source's own event, not
    // merely carry the right number.
    EXPECT_EQ(fresh.Events(0).Combinations()[0]->operand1, fresh.Events(0).GetEvent(0));
}

TEST(VideoFileSettings, ARecordingKeepsItsColourMarkerMode)
{
    EngineWorld world;
    world.Engine(0).SetTrackingMode(kTrackMarkers);
    SettingsMemFile mem;
    // Stores the mode while it is set to markers. It is switched off again before the recording is
    // applied, so the final check can pass only if applying brings it back.
    ASSERT_TRUE(world.loader->RecordWriter().WriteRecord(mem, 1000, 0));
    AddViewInfo(mem, 0);
    const auto set = ReadSet(mem);
    world.Engine(0).SetTrackingMode(kTrackNone);
    ASSERT_TRUE(world.loader->ApplyVideoFileSettings(0, *set, kVersion));
    EXPECT_TRUE(world.ui.Has("mode 3"));
    EXPECT_EQ(world.Engine(0).GetTrackingMode(), kTrackMarkers);
}

} // namespace
} // namespace kst

namespace kst {
namespace {

// The source-role record: the source's index and its role (0 tracking, 1 photometry).
void AddRole(SettingsMemFile& mem, int source, int role)
{
    // Two four-byte numbers, lowest byte first: the source at offset 0 and the role at offset 4.
    // Source 1 with role 1 becomes 01 00 00 00 01 00 00 00.
    auto rec = SettingsRecord::MakeFixed(1099);
    ASSERT_NE(rec, nullptr);
    for (int k = 0; k < 4; ++k) {
        rec->Payload()[static_cast<size_t>(k)] = static_cast<uint8_t>(source >> (8 * k));
        rec->Payload()[static_cast<size_t>(4 + k)] = static_cast<uint8_t>(role >> (8 * k));
    }
    rec->Write(mem);
}

TEST(VideoFileSettings, ARecordingStaysOnlyOnTheKindOfSourceThatMadeIt)
{
    constexpr const char* kPhotometryBox =
        "warning Cannot load this file to the photometry source, since it has not been recorded from this source.";
    constexpr const char* kBehaviouralBox = "warning Cannot load this file to the behavioral video source, since it "
                                            "has not been recorded from this source.";
    // What the file holds. The last value stands for a set that has a record, but neither a
    // view-info nor a role record; kNone stands for no set at all.
    enum Records { kNone, kViewOnly, kTrackingRole, kPhotometryRole, kNothingTelling };
    struct Case {
        const char* what;
        int source;
        Records records;
        bool ownFormat;
        bool accepted;
        // Null means that no warning may appear, which is not the same as being accepted: two of
        // the cases are refused without a box.
        const char* box;
    };
    const Case cases[] = {
        {"tracking recording on source 1", 0, kTrackingRole, true, true, nullptr},
        {"photometry recording on source 1", 0, kPhotometryRole, true, false, kBehaviouralBox},
        {"view information only on source 1", 0, kViewOnly, true, true, nullptr},
        {"nothing telling on source 1", 0, kNothingTelling, true, false, nullptr},
        {"no settings on source 1", 0, kNone, true, false, nullptr},
        {"a foreign video on source 1", 0, kNone, false, true, nullptr},
        {"photometry recording on the photometry source", 1, kPhotometryRole, true, true, nullptr},
        {"tracking recording on the photometry source", 1, kTrackingRole, true, false, kPhotometryBox},
        {"no settings on the photometry source", 1, kNone, true, true, nullptr},
        {"anything on source 2 of tracking", 2, kPhotometryRole, true, true, nullptr},
    };
    // The check changes nothing on the sources: one world serves every case.
    EngineWorld world(3);
    for (const Case& c : cases) {
        // The world is shared, so a warning left from the previous case would be taken for this
        // one's.
        world.ui.calls.clear();
        // Index 1 is the photometry source only in the cases that test it; otherwise there is
        // none. The last case shows that index 2 accepts the photometry role that index 0 refuses.
        world.host->State().photometrySource = c.source == 1 ? 1 : -1;
        SettingsMemFile mem;
        if (c.records == kViewOnly) AddViewInfo(mem, c.source);
        if (c.records == kTrackingRole) AddRole(mem, c.source, 0);
        if (c.records == kPhotometryRole) AddRole(mem, c.source, 1);
        if (c.records == kNothingTelling) SettingsRecord::MakeFixed(1039)->Write(mem);
        const auto set = ReadSet(mem);
        // Without settings a null pointer is passed, not the empty set that was read. On source 0
        // the ownFormat flag then decides: refused when true, accepted when false.
        EXPECT_EQ(world.loader->CheckFileMatchesSource(c.source, c.records == kNone ? nullptr : set.get(), c.ownFormat),
                  c.accepted)
            << c.what;
        // Checks both directions, so an unexpected warning fails as well as a missing one. The
        // exact wording is compared just below.
        EXPECT_EQ(world.ui.HasPrefix("warning"), c.box != nullptr) << c.what;
        if (c.box != nullptr) {
            EXPECT_TRUE(world.ui.Has(c.box)) << c.what;
        }
    }
}

} // namespace
} // namespace kst
