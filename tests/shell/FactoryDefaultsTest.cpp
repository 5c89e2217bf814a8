// Restoring the factory settings, through the session: whatever the user changed on a file source,
// the settings it then writes are those of a source that never changed anything.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "engine/SourceEngine.h"
#include "platform/PostedMessages.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameWindow.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "engine/EngineServices.h"
#include "engine/settings/EnginePhotometry.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/SimulatedRig.h"
#include "shell/MainFrameThreeD.h"
#include "shell/SettingsStore.h"
#include "zones/Arena.h"

namespace kst {
namespace {

// Reads in binary mode, so the comparisons below see the exact bytes written. A file that cannot
// be opened gives an empty string rather than an error, so a caller has to check for that itself:
// two missing files would compare as equal.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FactoryDefaultsTest, RestoringTheFactorySettingsWritesTheSettingsOfAnUntouchedSource)
{
    test::TempFolder dir("kst-factory");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    const std::string video = dir.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 8, video, error)) << error;

    // The baseline comes from a core of its own, gone at the end of the block before the session
    // under test is created. It opens the same video, so the two settings files can differ only
    // through what is done to the session.
    std::string untouched;
    {
        MainFrameCore fresh;
        ASSERT_TRUE(fresh.OpenVideoFiles({video}, error)) << error;
        ASSERT_TRUE(fresh.WriteSettingsFile(dir.File("fresh.vqst"), error)) << error;
        untouched = Slurp(dir.File("fresh.vqst"));
    }
    ASSERT_FALSE(untouched.empty());

    MainFrameCore session;
    ASSERT_TRUE(session.OpenVideoFiles({video}, error)) << error;
    // Playing moves the source on from its opening state, which gives the checks of playbackFrame
    // and currentFileFrame at the end something to put back.
    ASSERT_TRUE(session.Play(true, [](const std::vector<SessionFrameRow>&) {}));
    {
        // The setters run with the engine's lock held; the block releases it before the session is
        // asked to write the settings.
        SourceEngine& e = *session.Engine(0);
        platform::ScopedLock g(e.Lock());
        e.SetUseCalibration(true);
        e.SetCalibNumUnits(42.0);
        e.SetCalibUnits(1);
        e.SetMpegQuality(9);
        e.SetRecorderFrameRate(7);
        e.SetSpeedWindow(3.0);
        e.SetTimecodeVisible(true);
        e.SetFrameNumberVisible(true);
        e.SetFileNameVisible(true);
        e.SetTimecodeColor(10, 20, 30);
        e.SetOutputDvt(true);
        e.SetOutputAvi(false);
        e.SetSendingCoords(0);
        e.SetResultsInImage(true);
    }
    ASSERT_TRUE(session.WriteSettingsFile(dir.File("changed.vqst"), error)) << error;
    // Without this check the final comparison would prove nothing: had the setters left the file
    // as it was, it would match the baseline even if ApplyFactoryDefaults did nothing.
    ASSERT_NE(Slurp(dir.File("changed.vqst")), untouched) << "the changes reach the settings file";

    session.ApplyFactoryDefaults();
    ASSERT_TRUE(session.WriteSettingsFile(dir.File("restored.vqst"), error)) << error;
    // Comparing the whole text also catches a setting that the defaults themselves disturb, not
    // just the ones changed above.
    EXPECT_EQ(Slurp(dir.File("restored.vqst")), untouched);
    SourceEngine& e = *session.Engine(0);
    platform::ScopedLock g(e.Lock());
    // These are read from the engine directly, because the file comparison sees only what gets
    // written to the file.
    EXPECT_FALSE(e.GetResultsInImage());
    EXPECT_EQ(e.recorderBitRate, 2000000);
    EXPECT_EQ(e.playbackFrame, 0u);
    EXPECT_EQ(e.currentFileFrame, -1) << "the next step reads and tracks the first frame again";
}

// A window that handles the messages waiting whenever it rebuilds its panes, as a window whose
// repaint runs the event loop would: the statistics messages posted for the events the defaults
// are deleting reach it then.
class PumpingWindow final : public MainFrameWindow {
public:
    explicit PumpingWindow(MainFrameCore& core) : core_(core) {}
    void RefreshPanes(int) override
    {
        // While post_ is false a refresh does nothing, so opening the file and the later pumping
        // are not affected by this window.
        if (post_) {
            (void)platform::Post(core_.MainWindowId(), frame_msg::kResultsReady);
            (void)platform::Post(core_.MainWindowId(), frame_msg::kEventTimes, 0, 0);
            (void)platform::Post(core_.MainWindowId(), frame_msg::kStatViewMessage);
            // Handling the queue here, and not after the return, makes the three messages arrive
            // nested inside whichever core call refreshed the panes. That is the moment the test
            // is after.
            core_.PumpMessages();
        }
    }
    bool post_ = false;

private:
    MainFrameCore& core_;
};

TEST(FactoryDefaultsTest, TheStatisticsMessagesAreIgnoredWhileTheDefaultsAreApplied)
{
    test::TempFolder dir("kst-factory-messages");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    const std::string video = dir.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 4, video, error)) << error;
    MainFrameCore session;
    PumpingWindow window(session);
    session.SetWindow(&window);
    ASSERT_TRUE(session.OpenVideoFiles({video}, error)) << error;
    // Empties the queue of whatever opening the file posted, so leftovers cannot be counted during
    // the restore.
    session.PumpMessages();
    // Counts are compared with these starting values, since messages may already have been handled
    // by now.
    const uint64_t results = session.HandledCount(frame_msg::kResultsReady);
    const uint64_t times = session.HandledCount(frame_msg::kEventTimes);
    const uint64_t others = session.HandledCount(frame_msg::kStatViewMessage);
    window.post_ = true;
    session.OnRestoreFactorySettings();
    window.post_ = false;
    // Equality here means something only together with the kStatViewMessage check below. That
    // count rises only if messages were pumped during the restore; had the window never been
    // refreshed, these two would stay unchanged as well.
    EXPECT_EQ(session.HandledCount(frame_msg::kResultsReady), results);
    EXPECT_EQ(session.HandledCount(frame_msg::kEventTimes), times);
    // Other messages are handled as ever.
    EXPECT_GT(session.HandledCount(frame_msg::kStatViewMessage), others);
    // Once the defaults are in force the statistics follow again.
    (void)platform::Post(session.MainWindowId(), frame_msg::kResultsReady);
    session.PumpMessages();
    // Exactly one more: the message just posted. If those ignored during the restore had been kept
    // back instead of dropped, they would be counted now too and the total would be higher.
    EXPECT_EQ(session.HandledCount(frame_msg::kResultsReady), results + 1);
    // The window is declared after the session and so is destroyed first; detaching it keeps the
    // session from holding a pointer to a dead object.
    session.SetWindow(nullptr);
}

// Emptying the sources for a load empties the triangulation's points and connections; only the
// factory settings also start the calibration manager afresh, for the frame size of the sources.
TEST(FactoryDefaultsTest, ALoadDropsTheThreeDConnectionsAndTheFactorySettingsTheCalibrationToo)
{
    test::TempFolder dir("kst-factory3d");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    const std::string video = dir.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 4, video, error)) << error;
    struct Case {
        const char* what;
        bool factory;
        bool calibratedAfter;
    };
    // Both cases start from the same calibrated manager and one connection. The connection must go
    // in either case, while the calibration must survive the load and be lost to the factory
    // settings.
    const Case cases[] = {
        {"a settings file loaded", false, true},
        {"the factory settings", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainFrameCore session;
        ASSERT_TRUE(session.OpenVideoFiles({video}, error)) << error;
        const std::string settings = dir.File("plain.vqst");
        // Written before the calibration and the connection are made, so loading this file cannot
        // bring them back.
        ASSERT_TRUE(session.WriteSettingsFile(settings, error)) << error;
        // This reference, like the one to the triangulation below, is taken before the reset and
        // read after it, so the test relies on both objects being reset in place and not replaced.
        CVistrel& manager = session.ThreeD().Calibration();
        SimulatedRig(2).FillCalibration(manager, 10);
        manager.SetCalibrated(true);
        // A width of 9 differs from the 7 a fresh manager has, so the width read afterwards tells
        // a kept board from a reset one.
        manager.SetBoard(9, 6, 30.0f);
        CMetr3D& metr = session.ThreeD().Triangulation();
        metr.Connections().AddConnection();
        if (c.factory) {
            session.ApplyFactoryDefaults();
        } else {
            ASSERT_TRUE(session.ApplySettingsFile(settings, error)) << error;
        }
        EXPECT_EQ(metr.Connections().GetCount(), 0);
        EXPECT_EQ(manager.IsCalibrated(), c.calibratedAfter);
        EXPECT_EQ(manager.GetBoardWidth(), c.calibratedAfter ? 9 : 7);
        // Expected in both cases: a manager started afresh must still end up with the frame size
        // of the open source.
        EXPECT_EQ(manager.GetFrameWidth(), 640);
        EXPECT_EQ(manager.GetFrameHeight(), 480);
    }
}

// The photometry source measures the zones of the settings it runs: every load of a file with
// two zones leaves it two fibres before a frame plays, one without zones none.
TEST(FactoryDefaultsTest, EveryLoadGivesThePhotometrySourceTheFibresOfItsZones)
{
    test::TempFolder dir("kst-fibres");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    const std::string video = dir.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 4, video, error)) << error;
    const std::string none = dir.File("none.vqst"), two = dir.File("two.vqst");
    {
        MainFrameCore maker;
        ASSERT_TRUE(maker.OpenVideoFiles({video}, error)) << error;
        ASSERT_TRUE(maker.WriteSettingsFile(none, error)) << error;
        // A negative result counts as failure. Both zones are added after the first file is
        // written, so the two files come from one source and differ by these zones.
        ASSERT_GE(maker.AddStaticZone(0, "Left", "rect 160 240 40 40\n", error), 0) << error;
        ASSERT_GE(maker.AddStaticZone(0, "Right", "rect 480 240 40 40\n", error), 0) << error;
        ASSERT_TRUE(maker.WriteSettingsFile(two, error)) << error;
    }
    // From here on the camera layer reports source 1 as the photometry camera.
    struct PhotometryAtSourceOne {
        // The service is shared by the whole process, so the destructor puts the saved function
        // back even when an ASSERT leaves the test early. Sources count from 0 here, so index 0 is
        // source 1. Being declared before the session, the replacement outlives it.
        std::function<bool(int)> saved = Services().isAuxiliaryCamera;
        PhotometryAtSourceOne() { Services().isAuxiliaryCamera = [](int source) { return source == 0; }; }
        ~PhotometryAtSourceOne() { Services().isAuxiliaryCamera = saved; }
    } photometry;
    MainFrameCore session;
    ASSERT_TRUE(session.OpenVideoFiles({video}, error)) << error;
    // Gives -1 when the source has no photometry at all, which keeps that case apart from
    // photometry with 0 fibres.
    auto fibres = [&] {
        SourceEngine& e = *session.Engine(0);
        platform::ScopedLock g(e.Lock());
        return e.Photometry() != nullptr ? e.Photometry()->FibreCount() : -1;
    };
    // The order matters. Loading the two-zone file twice would show 4 if fibres were added to the
    // old ones; the file without zones must then clear them to 0, and the last load must build 2
    // again.
    for (const auto& [settings, count] : {std::pair{two, 2}, std::pair{two, 2}, std::pair{none, 0}, std::pair{two, 2}}) {
        ASSERT_TRUE(session.ApplySettingsFile(settings, error)) << error;
        EXPECT_EQ(fibres(), count) << settings;
    }

    // Saved in either form, the photometry source keeps its zones and their fibre windows, and a
    // fresh program loading the file measures both fibres again.
    const std::string text = dir.File("saved.vqst"), binary = dir.File("saved-binary.vqst");
    ASSERT_TRUE(session.Store()->WriteTextSettings(text));
    ASSERT_TRUE(session.Store()->WriteBinarySettings(binary));
    const std::string written = Slurp(text);
    int windows = 0;
    // Counts the occurrences of the key in the text form; two are expected, one for each zone's
    // fibre window.
    for (size_t at = written.find("KST_1096"); at != std::string::npos; at = written.find("KST_1096", at + 1)) {
        ++windows;
    }
    EXPECT_EQ(windows, 2) << written;
    // The replaced service is still in force here, so source 1 of each new core is the photometry
    // source too.
    for (const std::string& saved : {text, binary}) {
        MainFrameCore fresh;
        ASSERT_TRUE(fresh.OpenVideoFiles({video}, error)) << error;
        ASSERT_TRUE(fresh.LoadSettingsFile(saved, false)) << saved;
        SourceEngine& e = *fresh.Engine(0);
        platform::ScopedLock g(e.Lock());
        // Stops the test on a null pointer before the next line uses it; the same goes for the
        // photometry below.
        ASSERT_NE(e.LiveArena(), nullptr);
        EXPECT_EQ(e.LiveArena()->ZoneCount(), 2) << saved;
        ASSERT_NE(e.Photometry(), nullptr);
        EXPECT_EQ(e.Photometry()->FibreCount(), 2) << saved;
    }
}

} // namespace
} // namespace kst
