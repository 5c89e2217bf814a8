// Overlay update jobs over the sessions of the current overlay, on the job thread.
#include <gtest/gtest.h>

#include "ExperimentTestSupport.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/SessionDataFiles.h"

namespace kst {
namespace {

// Checks overlay jobs by comparing session files on disk with what an edit of the live scene
// should leave in them. The fixture writes and scans an experiment with three sessions, SetLive
// builds source 0's arena from a scene description, and Run starts a job by its kind number and
// counts progress messages until the final one. Scenes are compared as encoded bytes, so an
// unintended change anywhere in a file fails the test. Calibration jobs go through the same Run
// but take their values from the engine's settings.
SceneShape Shape(int type, float x, float y, float hw, float hh)
{
    SceneShape s;
    s.type = type;
    s.x = x;
    s.y = y;
    s.halfWidth = hw;
    s.halfHeight = hh;
    // Type 3 is described by its vertices, so callers pass zeros for its position and size.
    if (type == 3) s.vertices = {{300, 300}, {360, 305}, {340, 360}, {305, 350}};
    return s;
}

// Arena: a circle and a rectangle; zone 0 static (rectangle, circle), zone 1 dynamic (circle),
// zone 2 static (polygon).
SceneFile BaseScene()
{
    SceneFile f;
    f.hasArena = 1;
    f.arenaShapes = {Shape(0, 320, 240, 200, 200), Shape(2, 320, 240, 150, 100)};
    SceneZone z0, z1, z2;
    z0.shapes = {Shape(2, 100, 100, 20, 10), Shape(0, 150, 100, 8, 8)};
    z1.number = 1;
    // Kind 5 is what SetLive turns into a dynamic zone; the other two zones keep the default kind
    // and become static.
    z1.kind = 5;
    z1.ledNumber = 0;
    z1.shapes = {Shape(0, 0, 0, 15, 15)};
    z2.number = 2;
    z2.shapes = {Shape(3, 0, 0, 0, 0)};
    f.zones = {z0, z1, z2};
    return f;
}

class OverlayJobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The files must exist before the scan, and the experiment must be current before one of
        // its overlays can be chosen.
        test::WriteExperimentFiles(root.Path().string(), "E", 0, 3);
        list.ScanDatabase(root.Path().string());
        list.SetCurExperimentIndex(0);
        list.SetCurrentOverlay(0);
    }
    KST_Trial& Session(int i) { return *list.CurrentExperiment()->sessions.at(static_cast<size_t>(i)); }
    std::string ScenePath(int i) { return root / ("E/Overlays/0/" + Session(i).dataFile); }
    std::string CalibPath(int i) { return root / ("E/Overlays/0/" + Session(i).dataFile2); }
    // The live arena of source 0 made from a scene.
    void SetLive(const kst::SceneFile& f)
    {
        // The lock is held until the last zone is filled, so nothing that takes it can see a
        // half-built arena.
        platform::ScopedLock g(sources.Engine(0).Lock());
        sources.Engine(0).CreateArena();
        KST_Arena& a = sources.Arena(0);
        for (const SceneShape& s : f.arenaShapes) a.AddShape(MakeSceneShape(0, s));
        for (const SceneZone& z : f.zones) {
            KST_BasicZOI& zone = sources.AddZone(0, z.kind == 5);
            zone.id = z.number;
            zone.ledIndex = z.ledNumber;
            for (const SceneShape& s : z.shapes) zone.AddShape(MakeSceneShape(0, s));
        }
    }
    // Runs one job; the number of progress messages before the final one.
    int Run(int kind, int zone = -1, int shape = -1)
    {
        // The kind, zone and shape are set before the start; -1 stands for a zone or shape the
        // kind does not use.
        list.SetPendingJob(kind, zone, shape);
        platform::MessageReceiver window;
        EXPECT_TRUE(list.StartOverlayJob(window.Id()));
        int progress = 0;
        // A wParam of 1 marks the final message, which is not counted. If no message arrives
        // within the wait, the loop ends too, and the count is then short.
        for (platform::PostedMessage m; window.Get(m, 60000);) {
            EXPECT_EQ(m.msg, kMsgOverlayJobProgress);
            if (m.wParam == 1) break;
            ++progress;
        }
        list.JoinOverlayJob();
        EXPECT_FALSE(list.IsJobRunning());
        return progress;
    }

    // Members are destroyed in reverse order, so the list and the sources are gone before the
    // folder is removed.
    test::TempFolder root{"jobs"};
    test::ExperimentSources sources{1};
    KST_ExperimentList list;
};

TEST_F(OverlayJobsTest, EachKindChangesOnlyWhatTheEditChangedAndKeepsTheSessionsOwnGeometry)
{
    // The edit is applied to the live scene and expect to the session's own scene. They differ for
    // the dynamic zone: a circle drawn at 120, 80 is stored at 0, 0 there, while a static zone
    // keeps 120, 80.
    struct Case {
        const char* what;
        int kind, zone, shape;
        std::function<void(kst::SceneFile&)> edit;
        std::function<void(kst::SceneFile&)> expect; // from the session's own file
    } cases[] = {
        {"shape drawn into the arena", 1, -1, -1, [](auto& f) { f.arenaShapes.push_back(Shape(1, 50, 60, 5, 4)); },
         [](auto& f) { f.arenaShapes.push_back(Shape(1, 50, 60, 5, 4)); }},
        {"circle drawn into the dynamic zone", 3, 1, -1,
         [](auto& f) { f.zones[1].shapes.push_back(Shape(0, 120, 80, 9, 9)); },
         [](auto& f) { f.zones[1].shapes.push_back(Shape(0, 0, 0, 9, 9)); }},
        {"circle drawn into a static zone", 3, 0, -1,
         [](auto& f) { f.zones[0].shapes.push_back(Shape(0, 120, 80, 9, 9)); },
         [](auto& f) { f.zones[0].shapes.push_back(Shape(0, 120, 80, 9, 9)); }},
        {"first arena shape deleted", 4, -1, 0, [](auto& f) { f.arenaShapes.erase(f.arenaShapes.begin()); },
         [](auto& f) { f.arenaShapes.erase(f.arenaShapes.begin()); }},
        {"all arena shapes deleted", 5, -1, -1, [](auto& f) { f.arenaShapes.clear(); },
         [](auto& f) { f.arenaShapes.clear(); }},
        {"second shape of zone 0 deleted", 7, 0, 1, [](auto& f) { f.zones[0].shapes.pop_back(); },
         [](auto& f) { f.zones[0].shapes.pop_back(); }},
        {"all shapes of zone 2 deleted", 8, 2, -1, [](auto& f) { f.zones[2].shapes.clear(); },
         [](auto& f) { f.zones[2].shapes.clear(); }},
    };
    for (const Case& c : cases) {
        kst::SceneFile own = BaseScene();
        // The live scene has 320 here and 100 for the zone rectangle's y below. A job that copied
        // the whole live scene would lose 333 and 111 and fail the byte comparison.
        own.arenaShapes[0].x = 333; // fitted to this session's video
        own.zones[0].shapes[0].y = 111;
        for (int i = 0; i < 3; ++i) test::WriteBytes(ScenePath(i), EncodeSceneFile(own));
        kst::SceneFile live = BaseScene();
        c.edit(live);
        SetLive(live);
        // The flag marks the middle session as no longer fitting. It is skipped but still reports
        // progress, so Run returns 3 for every case.
        Session(1).SetDataFlagA(true);
        EXPECT_EQ(Run(c.kind, c.zone, c.shape), 3) << c.what;
        kst::SceneFile expected = own;
        c.expect(expected);
        EXPECT_EQ(test::FileBytes(ScenePath(0)), EncodeSceneFile(expected)) << c.what;
        EXPECT_EQ(test::FileBytes(ScenePath(2)), EncodeSceneFile(expected)) << c.what;
        // A session whose file no longer fits is passed over.
        EXPECT_EQ(test::FileBytes(ScenePath(1)), EncodeSceneFile(own)) << c.what;
        // Without this the flag would carry over from one case to the next.
        Session(1).ClearDataFlags();
    }
}

// Kind 0 replaces the files whole, so it also takes in sessions that the other kinds would pass
// over, and the result fits again whichever flag was set.
TEST_F(OverlayJobsTest, RewriteTakesTheLiveSceneAndClearsTheFlags)
{
    SetLive(BaseScene());
    Session(1).SetDataFlagA(true);
    Session(2).SetDataWriteFailed(true);
    EXPECT_EQ(Run(0), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(test::FileBytes(ScenePath(i)), EncodeSceneFile(BaseScene())) << i;
        EXPECT_FALSE(Session(i).DataFlagA() || Session(i).DataWriteFailed()) << i;
    }
    // A file that does not hold what the edit changed no longer fits: flagged, left alone.
    kst::SceneFile noZones = BaseScene();
    // Kind 8 is asked to empty zone 2, which this file lacks. The session is flagged and still
    // counted in the three progress messages.
    noZones.zones.clear();
    test::WriteBytes(ScenePath(0), EncodeSceneFile(noZones));
    EXPECT_EQ(Run(8, 2), 3);
    EXPECT_TRUE(Session(0).DataFlagA());
    EXPECT_EQ(test::FileBytes(ScenePath(0)), EncodeSceneFile(noZones));
}

TEST_F(OverlayJobsTest, CalibrationJobsRewriteOrConvertEachSessionsFile)
{
    SourceEngine& e = sources.Engine(0);
    e.SetUseCalibration(true);
    e.SetCalibUnits(0);
    e.SetCalibNumUnits(1.0);
    // A session without a calibration file name has nothing to be written to, yet it still counts
    // as one progress step.
    Session(2).dataFile2.clear();
    EXPECT_EQ(Run(9), 3);
    EXPECT_EQ(test::FileSize(CalibPath(0)), 85u);
    EXPECT_EQ(test::FileSize(CalibPath(1)), 85u);
    // A session's own file in inches: after the switch to centimetres its lengths follow.
    SessionCalibration own;
    // Units 1 are inches and 0 centimetres; the engine was set to 0 above, so kind 10 has to
    // convert this file.
    own.units = 1;
    own.barEnds = {1, 2, 3, 4};
    own.numUnits = 10.0;
    own.numHorizUnits = 20.0;
    own.numVertUnits = 1.0;
    test::WriteBytes(CalibPath(0), EncodeCalibration(own));
    e.SetCalibType(2);
    EXPECT_EQ(Run(10), 3);
    SessionCalibration after;
    ASSERT_TRUE(ParseCalibration(test::FileBytes(CalibPath(0)), after));
    EXPECT_EQ(after.units, 0);
    EXPECT_EQ(after.calibrationType, 2);
    EXPECT_EQ(after.useCalibration, 1);
    // The bar ends stay as they were, while the lengths are multiplied by 2.54: 10 becomes 25.4,
    // 20 becomes 50.8 and 1 becomes 2.54.
    EXPECT_EQ(after.barEnds, own.barEnds);
    EXPECT_DOUBLE_EQ(after.numUnits, 25.4);
    EXPECT_DOUBLE_EQ(after.numHorizUnits, 50.8);
    EXPECT_DOUBLE_EQ(after.numVertUnits, 2.54);
}

// Covers jobs with no session to work on, where the final message is the only one expected, and an
// experiment too old for jobs, where even that must not come.
TEST_F(OverlayJobsTest, EveryJobEndsWithTheFinalMessage)
{
    // A kind that needs a zone without one, and a kind that does not exist, do nothing but end.
    EXPECT_EQ(Run(6, -1), 0);
    EXPECT_EQ(Run(42), 0);
    // With no sessions left, even the full rewrite has nothing to report before its end.
    list.CurrentExperiment()->sessions.clear();
    EXPECT_EQ(Run(0), 0);
    // Experiments before 4.1.1 get no job at all.
    list.CurrentExperiment()->version.build = 0;
    // Run expects the start to succeed, so the refusal is checked with a receiver of its own.
    platform::MessageReceiver window;
    EXPECT_FALSE(list.StartOverlayJob(window.Id()));
    EXPECT_EQ(window.Pending(), 0u);
}

} // namespace
} // namespace kst
