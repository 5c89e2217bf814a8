// Loading a text settings file into the running sources.
#include <gtest/gtest.h>

#include <fstream>

#include "LoaderStandIns.h"
#include "events/KST_TrackEvent.h"
#include "events/SourceEventSet.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/ExperimentList.h"
#include "platform/FileAttributes.h"
#include "shell/SettingsExperiments.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "zones/Zone.h"

namespace kst {
namespace {

using test::CommonBlockText;
using test::EngineWorld;
using test::LoggedSince;
using test::TempFolder;

StoredTrackingEvent SpeedEvent(int id)
{
    StoredTrackingEvent e;
    e.id = id;
    e.name = "Fast " + std::to_string(id);
    e.target = kTargetSpeed;
    e.threshold = 40.0;
    e.timeFrames = 3;
    return e;
}

// Adds the event to source 0 and returns the add's result, which is the new event's index: 0 for
// the first one.
int AddSpeedEventOf(EngineWorld& world, int id)
{
    return world.loader->Families().Events().AddEvent(0, SpeedEvent(id), EventRecords::ApplyRules{});
}

// A settings file of one source holding the given events (written by the live writers).
std::string EventsFile(EngineWorld& world, const TempFolder& folder, const std::string& name, int trackingMode,
                       int events)
{
    // Builds the file from live events: it empties the source, adds events with ids 10, 11 and so
    // on, and has the writers turn them into text. What the source held before the call is lost,
    // so a test adds its own items afterwards.
    world.loader->ResetSourceSettings(1, false);
    for (int i = 0; i < events; ++i) AddSpeedEventOf(world, 10 + i);
    std::vector<SettingsBlockRequest> blocks;
    for (int i = 0; i < events; ++i) blocks.push_back({1083, 0, i});
    // The text has to be taken before the reset below, because the writers read the events that
    // are live at that moment.
    const std::string text = CommonBlockText(1, trackingMode) + test::BlocksText(world, folder, blocks);
    // Without this reset the events would still be in the source, and a load that did nothing
    // would look like a success.
    world.loader->ResetSourceSettings(1, false);
    return folder.Write(name, text);
}

TEST(TextSettingsLoader, AppliesTheFileWithPlaybackStoppedAndReplacesTheSourcesItems)
{
    TempFolder folder("kst_loader");
    EngineWorld world;
    // The file has tracking mode 3 and two events, with ids 10 and 11.
    const std::string path = EventsFile(world, folder, "set.vqst", 3, 2);
    AddSpeedEventOf(world, 99); // what the sources held before the load
    world.global.AddInputEvent();
    // Forgets the calls made while the file was built, so that the first and last calls checked
    // below belong to the load.
    world.ui.calls.clear();
    const int64_t mark = MorvLog::Instance().GetLastIndex();

    ASSERT_TRUE(world.loader->LoadTextSettings(path, false));

    SourceEventSet& ev = world.Events(0);
    // The event with id 99 must be gone: a load that added to the old items would give 3.
    ASSERT_EQ(ev.GetEventCount(), 2);
    EXPECT_EQ(ev.GetEvent(0)->id, 10);
    EXPECT_EQ(ev.GetEvent(1)->id, 11);
    EXPECT_TRUE(world.global.InputEvents().empty());
    // A file's colour-marker mode runs as extended colour markers.
    EXPECT_TRUE(world.ui.Has("mode 4"));
    EXPECT_EQ(world.Engine(0).GetTrackingMode(), kTrackMarkersExt);
    const auto& calls = world.ui.calls;
    ASSERT_FALSE(calls.empty());
    // The timer calls enclose everything else the load asks of the user interface, so nothing is
    // applied while playback runs.
    EXPECT_EQ(calls.front(), "stop timer");
    EXPECT_EQ(calls.back(), "start timer");
    EXPECT_EQ(world.loader->currentPath, path);
    EXPECT_TRUE(LoggedSince(mark, "C114"));
    // No background image beside the file: the source has none and does not subtract one.
    EXPECT_FALSE(world.Engine(0).tracker.backgroundImagePresent);
    EXPECT_FALSE(world.Engine(0).GetUseBackground());
}

TEST(TextSettingsLoader, LoadingTheSameFileTwiceGivesTheSameItemsAndFreesTheirLines)
{
    TempFolder folder("kst_loader");
    EngineWorld world;
    world.loader->ResetSourceSettings(1, false);
    StoredTrackingEvent e = SpeedEvent(1);
    e.outputLine = 3;
    ASSERT_EQ(world.loader->Families().Events().AddEvent(0, e, EventRecords::ApplyRules{}), 0);
    ASSERT_EQ(world.Engine(0).GetEventOutputLine(0), 3);
    const std::string path =
        folder.Write("lines.vqst", CommonBlockText(1, 0) + test::BlocksText(world, folder, {{1083, 0, 0}}));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(world.loader->LoadTextSettings(path, false));
        ASSERT_EQ(world.Events(0).GetEventCount(), 1) << round;
        // The line must come back in both rounds; a line still held by the replaced event could
        // not be told from a free one by the event count.
        EXPECT_EQ(world.Engine(0).GetEventOutputLine(0), 3) << round;
        EXPECT_TRUE(world.outputs.IsLineInUse(3)) << round;
    }
    // Emptying the source gives its line back to the pool.
    world.loader->ResetSourceSettings(1, false);
    EXPECT_FALSE(world.outputs.IsLineInUse(3));
}

TEST(TextSettingsLoader, RefusedFirstLinesChangeNothing)
{
    TempFolder folder("kst_loader");
    struct Case {
        std::string header;
        int version;
        std::string box;
        std::string code;
    };
    // The first case has a wrong header with a version that would do. The second has the right
    // header with version 29, one below the 30 accepted further down. The boxes differ, but the
    // log code is the same.
    const Case cases[] = {
        {"//ombrial application settings", 40, "warning C904", "C962"},
        {"//Kestrio Atelion Settings", 29, "warning C962", "C962"},
    };
    for (const Case& c : cases) {
        // A new world for each case, so that the calls recorded for one refusal cannot satisfy the
        // next.
        EngineWorld world;
        AddSpeedEventOf(world, 5);
        world.loader->currentPath = "previous.vqst";
        const std::string path = folder.Write("bad.vqst", CommonBlockText(1, 0, c.header, c.version));
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        EXPECT_FALSE(world.loader->LoadTextSettings(path, false)) << c.header;
        EXPECT_TRUE(world.ui.HasPrefix(c.box)) << c.header;
        EXPECT_TRUE(LoggedSince(mark, c.code)) << c.header;
        EXPECT_EQ(world.Events(0).GetEventCount(), 1) << c.header;
        EXPECT_EQ(world.loader->currentPath, "previous.vqst") << c.header;
        // The refusal comes before playback is stopped, so a running source does not notice the
        // attempt.
        EXPECT_FALSE(world.ui.Has("stop timer")) << c.header;
    }
    // The current header and version 30 are read.
    EngineWorld world;
    const std::string path = folder.Write("ok.vqst", CommonBlockText(1, 0, "//Kestrio Atelion Settings", 30));
    EXPECT_TRUE(world.loader->LoadTextSettings(path, false));
    EXPECT_EQ(world.loader->currentPath, path);
}

TEST(TextSettingsLoader, MissingFileAppliesFactoryDefaultsOnlyAtStartUp)
{
    struct Case {
        bool startup;
        bool applyingOverlay;
        bool defaults;
        const char* code;
    };
    // A missing file leads to the factory defaults at start-up only. Later it is just logged, with
    // a warning box as well when an overlay was being applied.
    for (const Case& c : {Case{true, false, true, "C963"}, Case{false, false, false, "C964"},
                          Case{false, true, false, "C964"}}) {
        // The experiment objects are declared before the world, which is given references to them,
        // so they are destroyed after it.
        KST_ExperimentList experiments;
        experiments.SetApplyingOverlay(c.applyingOverlay);
        DatabaseExperimentList list(experiments);
        EngineWorld world;
        world.host->SetExperiments(experiments);
        world.loader->SetExperimentList(&list);
        AddSpeedEventOf(world, 5);
        world.loader->currentPath = "previous.vqst";
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        EXPECT_FALSE(world.loader->LoadTextSettings("/nonexistent/kst/missing.vqst", c.startup));
        EXPECT_TRUE(LoggedSince(mark, c.code));
        EXPECT_EQ(world.ui.Has("factory defaults"), c.defaults) << c.startup;
        // The defaults belong to no file, so the path becomes empty with them; otherwise the
        // earlier file stays the current one.
        EXPECT_EQ(world.loader->currentPath, c.defaults ? "" : "previous.vqst") << c.startup;
        EXPECT_EQ(world.ui.HasPrefix("warning Cannot apply selected overlay"), c.applyingOverlay);
        EXPECT_EQ(world.Events(0).GetEventCount(), 1) << "the loader itself clears nothing";
    }
    // No path: nothing changes, and the entry claims the factory defaults only at start-up, when
    // the sources still hold them.
    for (const bool startup : {true, false}) {
        EngineWorld world;
        AddSpeedEventOf(world, 5);
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        EXPECT_FALSE(world.loader->LoadTextSettings("", startup));
        // Just one of the two codes may appear: C965 at start-up and C311 at any other time.
        EXPECT_EQ(LoggedSince(mark, "C965"), startup);
        EXPECT_EQ(LoggedSince(mark, "C311"), !startup);
        EXPECT_FALSE(world.ui.Has("factory defaults"));
        EXPECT_EQ(world.Events(0).GetEventCount(), 1);
    }
}

TEST(TextSettingsLoader, CheckOnlyAppliesNothingAndKeepsTheCurrentPath)
{
    TempFolder folder("kst_loader");
    EngineWorld world;
    const std::string path = EventsFile(world, folder, "check.vqst", 0, 1);
    // The file also holds one event, with id 10. The count alone could not show a replacement, so
    // the id 42 is checked as well.
    AddSpeedEventOf(world, 42);
    world.loader->currentPath = "previous.vqst";
    // With this flag set the file is gone through without touching the source, the path or the
    // timer.
    world.loader->checkOnly = true;
    world.loader->LoadTextSettings(path, false);
    EXPECT_EQ(world.loader->currentPath, "previous.vqst");
    ASSERT_EQ(world.Events(0).GetEventCount(), 1);
    EXPECT_EQ(world.Events(0).GetEvent(0)->id, 42);
    EXPECT_FALSE(world.ui.Has("stop timer"));
}

TEST(TextSettingsLoader, AFailedReopenIsAFailureWithALogEntry)
{
    TempFolder folder("kst_loader");
    EngineWorld world;
    const std::string path = EventsFile(world, folder, "reopen.vqst", 0, 1);
    AddSpeedEventOf(world, 42);
    world.loader->currentPath = "previous.vqst";
    // A second loader over the same host, options and user interface, so whatever it did would
    // show in this world. It has its own current path, which is the one checked below.
    test::FailingReopenLoader loader(*world.host, world.options, world.ui);
    loader.currentPath = "previous.vqst";
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    EXPECT_FALSE(loader.LoadTextSettings(path, false));
    // The first open succeeds and the second, the reopen, fails. Nothing has been applied by then:
    // the event is still there and the timer was not stopped.
    EXPECT_EQ(loader.opens, 2);
    EXPECT_TRUE(LoggedSince(mark, "C410"));
    EXPECT_EQ(loader.currentPath, "previous.vqst");
    EXPECT_EQ(world.Events(0).GetEventCount(), 1);
    EXPECT_FALSE(world.ui.Has("stop timer"));
}

TEST(TextSettingsLoader, BackgroundImagesBesideTheFileLoadOnlyAtTheSourcesSize)
{
    TempFolder folder("kst_loader");
    EngineWorld world(2);
    const std::string path = folder.Write("set.vqst", CommonBlockText(2, 1));
    // Source 1's file is of another size (saved at 320 x 240): the text loader ignores it.
    auto writeImage = [&](const std::string& name, int32_t w, int32_t h) {
        // The layout is width and height as 32-bit integers, followed by four bytes for each
        // pixel, here all with the same value.
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&w), 4);
        out.write(reinterpret_cast<const char*>(&h), 4);
        const std::vector<char> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 7);
        out.write(px.data(), static_cast<std::streamsize>(px.size()));
    };
    // The names count sources from 1: set1 belongs to source 0 and has its size, while set2
    // belongs to source 1 and is too small.
    writeImage(folder / "set1.vqbg", 640, 480);
    writeImage(folder / "set2.vqbg", 320, 240);
    // Both sources start with subtraction on, so finding it off in source 1 afterwards is the
    // loader's doing.
    for (int s = 0; s < 2; ++s) world.Engine(s).SetUseBackground(true);
    ASSERT_TRUE(world.loader->LoadTextSettings(path, false));
    EXPECT_TRUE(world.Engine(0).tracker.backgroundImagePresent);
    EXPECT_TRUE(world.Engine(0).GetUseBackground());
    // The 7 written into the file must arrive in the tracking tools' own picture; the flag alone
    // would not show that the pixels were read.
    EXPECT_EQ(world.Engine(0).Tools().fullSet.background.mat.at<cv::Vec4b>(10, 10)[0], 7);
    EXPECT_FALSE(world.Engine(1).tracker.backgroundImagePresent);
    EXPECT_FALSE(world.Engine(1).GetUseBackground());
}

TEST(SettingsLoader, BackgroundFileNamesFollowTheSettingsPath)
{
    struct Case {
        std::string path;
        int source;
        std::string name;
    };
    // The last five characters are cut and the source number, counted from 1, is put on. So
    // Exp1.vqst gives Exp1 and then Exp11.vqbg for source 0. The cut goes by length and not by the
    // dot: a.txt is five characters long and leaves nothing before the number. An empty path stays
    // empty.
    for (const Case& c : {Case{"/data/Exp1/Exp1.vqst", 0, "/data/Exp1/Exp11.vqbg"},
                          Case{"/data/Exp1/Exp1.vqst", 2, "/data/Exp1/Exp13.vqbg"}, Case{"set.vqst", 2, "set3.vqbg"},
                          Case{"a.txt", 0, "1.vqbg"}, Case{"", 0, ""}}) {
        EXPECT_EQ(SettingsLoader::MakeBackgroundName(c.path, c.source), c.name) << c.path;
    }
}

TEST(SettingsLoader, OverlayBackgroundOfAnotherSizeIsNeverTaken)
{
    TempFolder folder("kst_loader");
    EngineWorld world;
    const std::string name = folder / "other.vqbg";
    {
        std::ofstream out(name, std::ios::binary);
        // The header says 320 x 240, but the pixels that follow fill 640 x 480. The amount of data
        // would suit the source, so only the size in the header can give the file away.
        const int32_t w = 320, h = 240;
        out.write(reinterpret_cast<const char*>(&w), 4);
        out.write(reinterpret_cast<const char*>(&h), 4);
        const std::vector<char> px(640u * 480u * 4u, 9);
        out.write(px.data(), static_cast<std::streamsize>(px.size()));
    }
    // With or without a selected experiment, of any version: a background of another size is
    // never taken (it would be read with the source's own size).
    KST_ExperimentList experiments;
    DatabaseExperimentList list(experiments);
    world.host->SetExperiments(experiments);
    world.loader->SetExperimentList(&list);
    // The first try runs with no experiment selected.
    EXPECT_FALSE(world.loader->LoadOverlayBackground(0, name));
    KST_Experiment old;
    old.version = ExperimentVersion{4, 0, 0};
    const std::vector<uint8_t> head = EncodeExperimentHead(old), index = EncodeSessionIndex({});
    // The head, the index and the settings file together form the experiment folder that the scan
    // below is to find.
    folder.Write("db/Old/Old.vqxf", std::string(head.begin(), head.end()));
    folder.Write("db/Old/Old.vqif", std::string(index.begin(), index.end()));
    folder.Write("db/Old/Old.vqst", "settings");
    experiments.ScanDatabase(folder / "db");
    experiments.SetCurExperimentIndex(0);
    // Makes sure that the old experiment really is selected; if the scan had missed it, the next
    // check would only repeat the first one.
    ASSERT_EQ(experiments.GetCurExperimentIndex(), 0);
    EXPECT_FALSE(world.loader->LoadOverlayBackground(0, name));
}

} // namespace
} // namespace kst

namespace kst {
namespace {

TEST(TextSettingsLoader, EventsLoadedWithoutAnOutputDeviceAreReported)
{
    for (bool device : {true, false}) {
        TempFolder folder("kst_loader");
        EngineWorld world;
        const std::string path = EventsFile(world, folder, "set.vqst", 0, 1);
        // The device goes after the file is written, so both rounds load the same text and differ
        // in the device alone.
        if (!device) world.outputs.Detach();
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        ASSERT_TRUE(world.loader->LoadTextSettings(path, false));
        EXPECT_EQ(world.Events(0).GetEventCount(), 1);
        // A missing device does not fail the load or drop the event; it only adds this log entry.
        EXPECT_EQ(LoggedSince(mark, "C178"), !device) << device;
    }
}

} // namespace
} // namespace kst

namespace kst {
namespace {

TEST(TextSettingsLoader, AFileOfAnotherFrameSizeHasItsArenaScaledToTheSource)
{
    TempFolder folder("kst_loader");
    std::string path;
    {
        // The small world ends with this block, so the arena can reach the larger world through
        // the file alone.
        EngineWorld small(1, 320, 240);
        auto zone = std::make_unique<KST_BasicZOI>(0);
        zone->AddShape(std::make_unique<KST_CircleShape>(0, 100.0f, 60.0f, 20.0f, 20.0f, 0.0f, 3));
        small.Arena(0)->AddZone(std::move(zone));
        // The events are told of the new zone before the writers run, so that the event set and
        // the arena agree on the number of zones.
        small.Events(0).UpdateEventsZoneCount(1);
        path = folder / "small.vqst";
        ASSERT_TRUE(WriteWholeTextFile(path, TextFileOrder(small.loader->Layout()), small.loader->TextWriter()));
    }
    EngineWorld world(1, 640, 480);
    ASSERT_TRUE(world.loader->LoadTextSettings(path, false));
    ASSERT_NE(world.Arena(0), nullptr);
    ASSERT_EQ(world.Arena(0)->ZoneCount(), 1);
    const KST_Shape& circle = *world.Arena(0)->ZoneAt(0)->ShapeAt(0);
    // Both directions scale by 2, as 640 / 320 and 480 / 240 show: the centre goes from 100, 60 to
    // 200, 120 and the half width from 20 to 40.
    EXPECT_NEAR(circle.x, 200.0f, 1e-3);
    EXPECT_NEAR(circle.y, 120.0f, 1e-3);
    EXPECT_NEAR(circle.halfWidth, 40.0f, 1e-3);
    // No video file is open: the scaling happens without a message.
    EXPECT_FALSE(world.ui.HasPrefix("warning C112"));
}

} // namespace
} // namespace kst
