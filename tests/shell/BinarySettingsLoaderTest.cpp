// Loading binary settings files and overlays into the running sources.
#include <gtest/gtest.h>

#include "LoaderStandIns.h"
#include "events/KST_TrackEvent.h"
#include "events/SourceEventSet.h"
#include "platform/FileAttributes.h"
#include "shell/SettingsStore.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "zones/Zone.h"

namespace kst {
namespace {

using test::EngineWorld;
using test::LoggedSince;
using test::TempFolder;

// These carry the "warning " prefix because Has compares the whole recorded string.
constexpr const char* kMissingMaster = "warning Cannot apply Master overlay, since some of its files are missing";
constexpr const char* kDamagedMaster =
    "warning Problem loading Master overlay of the experiment. Some of its files may be damaged.";

// The source index counts from zero. The event goes in through the loader's own event family, so
// it lands in the set that world.Events(source) returns and is part of what a later write stores.
int AddSpeedEvent(EngineWorld& world, int source, int id)
{
    StoredTrackingEvent e;
    e.id = id;
    e.name = "Fast " + std::to_string(id);
    e.target = kTargetSpeed;
    e.threshold = 40.0;
    return world.loader->Families().Events().AddEvent(source, e, EventRecords::ApplyRules{});
}

// A whole binary file of the world as it is now, with the tracking mode given.
std::string WriteBinary(EngineWorld& world, const std::string& path, int trackingMode)
{
    // The mode is set on the engines themselves and not put back, so the world keeps it after the
    // file is written.
    for (int i = 0; i < world.host->GetActiveSourceCount(); ++i) world.Engine(i).SetTrackingMode(trackingMode);
    SettingsStore store(*world.loader);
    EXPECT_TRUE(store.WriteBinarySettings(path));
    return path;
}

// A round trip: write a known state, replace it with another, load the file and check that the
// stored state is back, that the user interface was called in the right order and that the chunk
// index fits the file.
TEST(BinarySettingsLoader, AppliesTheFileAndLeavesTheIndexDescribingIt)
{
    TempFolder folder("kst_binload");
    EngineWorld world;
    AddSpeedEvent(world, 0, 10);
    AddSpeedEvent(world, 0, 11);
    world.global.AddInputEvent();
    const std::string path = WriteBinary(world, folder / "set.vqst", kTrackMarkers);
    // What the sources hold before the load is replaced.
    world.loader->ResetSourceSettings(1, false);
    // Tells replacing from merging: had the load kept this event, the count below would be 3
    // instead of 2.
    AddSpeedEvent(world, 0, 99);
    // Emptied so that whatever the index describes afterwards comes from the load and not from the
    // earlier write.
    world.loader->ChunkIndex().Clear();
    world.ui.calls.clear();
    // Taken after the preparation, so that the log checks see just the lines of the load.
    const int64_t mark = MorvLog::Instance().GetLastIndex();

    ASSERT_TRUE(world.loader->LoadBinarySettings(path, false));
    SourceEventSet& ev = world.Events(0);
    ASSERT_EQ(ev.GetEventCount(), 2);
    EXPECT_EQ(ev.GetEvent(0)->id, 10);
    EXPECT_EQ(ev.GetEvent(1)->id, 11);
    EXPECT_EQ(world.global.InputEvents().size(), 1u);
    EXPECT_TRUE(world.ui.Has("mode 4")); // colour markers of a file run as extended colour markers
    // First and last of all recorded calls: the playback timer stays stopped for the whole of the
    // load.
    EXPECT_EQ(world.ui.calls.front(), "stop timer");
    EXPECT_EQ(world.ui.calls.back(), "start timer");
    EXPECT_TRUE(LoggedSince(mark, "C114"));
    EXPECT_FALSE(LoggedSince(mark, "C115"));
    EXPECT_EQ(world.loader->currentPath, path);
    // Single changes of this file can now be written in place.
    EXPECT_TRUE(world.loader->ChunkIndex().DescribesFile(path));
    EXPECT_TRUE(world.loader->ChunkIndex().IsComplete());
    EXPECT_NE(world.loader->ChunkIndex().Find(10083, 0, 1, -1), nullptr);
    // A settings file loaded without an experiment is told apart by its first bytes.
    EXPECT_TRUE(SettingsLoader::IsBinarySettingsFile(path));
    // Loading the same file a second time gives two events again, not four.
    ASSERT_TRUE(world.loader->LoadSettingsFile(path, false));
    EXPECT_EQ(world.Events(0).GetEventCount(), 2);
}

// Each variant is loaded into a world that holds one event and a previous path. A refusal must
// leave both as they are and show the warning; an accepted file, which has no events, must empty
// the set and become the current path.
TEST(BinarySettingsLoader, RefusedFilesChangeNothing)
{
    TempFolder folder("kst_binload");
    std::string good;
    {
        // Scoped so that this world is gone before the next one sets up the same globals; only the
        // file's bytes outlive it.
        EngineWorld source;
        good = test::ReadAllText(WriteBinary(source, folder / "good.vqst", 0));
    }
    // The edits below reach byte 38 and the short case cuts at 40, so a smaller file would make
    // them meaningless.
    ASSERT_GT(good.size(), 60u);
    std::string trailing = good;
    trailing[28] = 'x'; // no terminating zero within the 29 header bytes
    std::string old = good;
    // The explicit length of 4 is needed because the text contains zero bytes; without it the
    // string would end after the first byte and the replacement would shift the rest of the file.
    old.replace(35, 4, std::string("\x1d\0\0\0", 4)); // version 29
    std::string older = good;
    // Both names have seven letters, so everything behind them keeps its offset.
    older.replace(0, 7, "Ombrial");
    struct Case {
        std::string name, bytes;
        bool accepted;
    };
    for (const Case& c : {Case{"trailing", trailing, false}, Case{"v29", old, false}, Case{"short", good.substr(0, 40), false},
                          Case{"older header", older, true}}) {
        EngineWorld world;
        AddSpeedEvent(world, 0, 5);
        world.loader->currentPath = "previous.vqst";
        const std::string path = folder.Write(c.name + ".vqst", c.bytes);
        EXPECT_EQ(world.loader->LoadBinarySettings(path, false), c.accepted) << c.name;
        EXPECT_EQ(world.ui.Has(kDamagedMaster), !c.accepted) << c.name;
        EXPECT_EQ(world.Events(0).GetEventCount(), c.accepted ? 0 : 1) << c.name;
        EXPECT_EQ(world.loader->currentPath, c.accepted ? path : "previous.vqst") << c.name;
    }
    // A missing overlay falls back to the factory settings only at start-up.
    for (bool startup : {false, true}) {
        EngineWorld world;
        world.loader->currentPath = "previous.vqst";
        EXPECT_FALSE(world.loader->LoadBinarySettings(folder / "missing.vqst", startup));
        EXPECT_TRUE(world.ui.Has(kMissingMaster));
        EXPECT_EQ(world.ui.Has("factory defaults"), startup);
        // After the fallback no file is current, so the path is emptied; otherwise the earlier one
        // stays.
        EXPECT_EQ(world.loader->currentPath, startup ? "" : "previous.vqst");
    }
}

// The same overlay is loaded twice into the same world, and only hasSessions differs between the
// refusal and the success.
TEST(BinarySettingsLoader, AnOverlayOfAnotherFrameSizeIsRefusedForAnExperimentWithSessions)
{
    TempFolder folder("kst_binload");
    std::string overlay;
    {
        EngineWorld small(1, 320, 240);
        overlay = WriteBinary(small, folder / "small.vqst", 0);
    }
    EngineWorld world(1, 640, 480);
    AddSpeedEvent(world, 0, 5);
    world.loader->currentPath = "current.vqst";
    world.loader->experiment.Select("Maze");
    world.loader->experiment.hasSessions = true;
    world.loader->experiment.applyingOverlay = true;
    world.loader->experiment.makingOverlayCurrent = true;
    EXPECT_FALSE(world.loader->LoadBinarySettings(overlay, false));
    EXPECT_TRUE(world.ui.Has("warning Cannot use this overlay, since it has been created for a different frame "
                             "resolution (320x240) than currently selected experiment (640x480)."));
    EXPECT_EQ(world.loader->currentPath, "current.vqst");
    // The event added before the load is still there, so the refusal came before anything was
    // replaced.
    EXPECT_EQ(world.Events(0).GetEventCount(), 1);

    // Without sessions the overlay is applied, scaled to the source.
    world.loader->experiment.hasSessions = false;
    world.ui.calls.clear();
    EXPECT_TRUE(world.loader->LoadBinarySettings(overlay, false));
    EXPECT_EQ(world.loader->currentPath, overlay);
    // The overlay was written without events, so zero shows that the world's own event was
    // replaced.
    EXPECT_EQ(world.Events(0).GetEventCount(), 0);
}

// Unlike a different frame size with sessions, a different source count only brings up a warning
// and the load still succeeds.
TEST(BinarySettingsLoader, AnOverlayForAnotherSourceCountIsAppliedAfterItsBox)
{
    TempFolder folder("kst_binload");
    std::string overlay;
    {
        EngineWorld two(2);
        // Only the second source gets an event, so if its blocks ended up in the first source, the
        // count at the end would be 1 instead of 0.
        AddSpeedEvent(two, 1, 7);
        overlay = WriteBinary(two, folder / "two.vqst", 0);
    }
    EngineWorld world(1);
    world.loader->experiment.Select("Maze");
    world.loader->experiment.applyingOverlay = true;
    EXPECT_TRUE(world.loader->LoadBinarySettings(overlay, false));
    EXPECT_TRUE(world.ui.Has("warning " + SettingsCompatibility::SourceCountText(2, 1)));
    EXPECT_EQ(world.Events(0).GetEventCount(), 0); // source 2's blocks are read and dropped
}

// Reapplying brings back the tracking events of the overlay but leaves alone what belongs to the
// running program. The file stores two input events and the world has one of its own at that
// moment; the count of one shows that the stored pair was not taken.
TEST(BinarySettingsLoader, ReapplyingAnOverlayKeepsTheInputEventsAndTheStoredMode)
{
    TempFolder folder("kst_binload");
    EngineWorld world;
    AddSpeedEvent(world, 0, 3);
    world.global.AddInputEvent();
    world.global.AddInputEvent();
    const std::string overlay = WriteBinary(world, folder / "o.vqst", kTrackMarkers);
    world.loader->ResetSourceSettings(1, false);
    world.global.AddInputEvent();
    world.ui.calls.clear();
    ASSERT_TRUE(world.loader->ReapplyOverlayTrackingSettings(overlay));
    EXPECT_EQ(world.Events(0).GetEventCount(), 1);
    EXPECT_EQ(world.global.InputEvents().size(), 1u);
    // The stored mode arrives unchanged here, whereas LoadBinarySettings turns the same stored
    // kTrackMarkers into "mode 4".
    EXPECT_TRUE(world.ui.Has("mode 3"));
    EXPECT_EQ(world.loader->currentPath, overlay);
    // A full load stops the playback timer first; this narrower one does not touch it.
    EXPECT_FALSE(world.ui.Has("stop timer"));
}

TEST(BinarySettingsLoader, CurrentOverlayPathsFollowTheExperimentsVersion)
{
    TempFolder folder("kst_binload");
    EngineWorld world;
    world.loader->experiment.dataRoot = folder.Path().string() + "/";
    StandInExperimentList& list = world.loader->experiment;
    list.Select("Maze", false, false);
    EXPECT_EQ(OverlaySettingsPath(list), folder / "Maze/Maze.vqst");
    list.Select("Maze");
    // The folder carries the overlay's id, not its position in the list: currentOverlay 1 picks
    // the second entry, whose id 4 gives "Overlays/4".
    list.overlays = {{0, "Master"}, {4, "Second"}};
    list.currentOverlay = 1;
    EXPECT_EQ(OverlaySettingsPath(list), folder / "Maze/Overlays/4/Maze.vqst");
    // Loading the current overlay makes the master overlay current first.
    std::filesystem::create_directories(folder / "Maze/Overlays/0");
    AddSpeedEvent(world, 0, 8);
    // A file is written just for overlay 0 while overlay 1 is current, so the load below can
    // succeed only by switching to the master first.
    WriteBinary(world, folder / "Maze/Overlays/0/Maze.vqst", 0);
    world.loader->ResetSourceSettings(1, false);
    EXPECT_TRUE(world.loader->LoadCurrentOverlaySettings(false));
    EXPECT_EQ(list.currentOverlay, 0);
    EXPECT_EQ(world.Events(0).GetEventCount(), 1);
    // The flag must be down again once the load has returned.
    EXPECT_FALSE(list.loadingSettings);
    // A name that is not one folder name never becomes a path.
    for (const char* name : {"../Other", "a/b", "..", ""}) {
        // Joined to the data root, these would climb out of it, reach a nested folder or name the
        // root itself; an empty path is the answer to each, and the load then fails.
        list.Select(name);
        EXPECT_EQ(OverlaySettingsPath(list), "") << name;
        EXPECT_FALSE(world.loader->LoadCurrentOverlaySettings(false)) << name;
    }
}

} // namespace
} // namespace kst
