#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/playback/FrameThreads.h"
#include "engine/playback/PlaybackControls.h"
#include "foundation/MorvLog.h"
#include "platform/Clock.h"
#include "recording/AviTestMedia.h"
#include "recording/MediaTimer.h"
#include "recording/SourceControl.h"
#include "shell/CommandStates.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

// (visible, checked, enabled); a hidden command's other two do not matter.
struct Vce {
    bool v, c, e;
};
constexpr Vce H{false, false, false};
constexpr Vce On{true, false, true};
constexpr Vce Off{true, false, false};

// The expectations of the command-update rules in three states of one file source (N = 1, file
// configuration, no experiment, experiment mode 2, the full menu, no pane open): no source slot
// yet; the file playing; the file playing and recorded.
struct Row {
    std::vector<int> ids;
    Vce noSource, playing, recording;
};

std::vector<int> Ids(std::initializer_list<int> ids) { return ids; }
std::vector<int> Range(int first, int count)
{
    std::vector<int> v;
    for (int i = 0; i < count; ++i) {
        v.push_back(first + i);
    }
    return v;
}
std::vector<int> Tail(const FamilyIds& ids) { return std::vector<int>(ids.begin() + 1, ids.end()); }

std::vector<Row> Expectations()
{
    std::vector<Row> rows = {
        // View: idle commands are disabled while a source records.
        {Ids({cmd::kPaneGlobal, cmd::kPaneMessages, cmd::kPaneEventCombinations, cmd::kPaneEventStatistics,
              cmd::kPaneInputEvents, cmd::kPane3DProperties, cmd::kPane3DView}),
         On, On, Off},
        {Ids({cmd::kPaneVideoEdit, cmd::kPaneBehaviorDefinitions, cmd::kPaneBehaviorOccurrences, cmd::kPaneExperiments,
              cmd::kPaneSessions, cmd::kPanePhotometryGraph}),
         On, On, Off},
        {Ids({cmd::kPaneAnalysisParameters}), H, H, H},
        // Source 1's windows need its engine and no recording; sources 2-8 do not exist.
        {Ids({FamilyPaneIds(SourceFamily::Source)[0], FamilyPaneIds(SourceFamily::Tracking)[0],
              FamilyPaneIds(SourceFamily::Scene)[0], FamilyPaneIds(SourceFamily::TrackingEvents)[0],
              FamilyPaneIds(SourceFamily::ZoneSequences)[0], FamilyPaneIds(SourceFamily::CombinationEvents)[0]}),
         Off, On, Off},
        {Ids({FamilyPaneIds(SourceFamily::Photometry)[0], FamilyPaneIds(SourceFamily::Video)[0]}), H, H, H},
        // DVR of cameras: hidden in file configuration, as are the per-source DVR entries.
        {Ids({cmd::kArm, cmd::kRecord, cmd::kPause, cmd::kStop, cmd::kStartStopConditions, cmd::kRecordFile}), H, H, H},
        {Ids({cmd::kPlaybackFile}), Off, Off, Off},
        {Ids({cmd::kPauseFile}), H, On, On},
        {Ids({cmd::kStopFile}), Off, On, On},
        // Tracker modes: they need slot 0 and no recording; Color Markers and the wizard stay hidden.
        {Ids({cmd::kObjectContour, cmd::kLed, cmd::kExtendedColorMarkers}), Off, On, Off},
        {Ids({cmd::kColorMarkers, cmd::kWizard}), H, H, H},
        // File menu.
        {Ids({cmd::kLoadSettings, cmd::kSaveSettings, cmd::kSaveSettingsAs, cmd::kRestoreFactory,
              cmd::kOpenVideoFile}),
         On, On, Off},
        {Ids({cmd::kExternalEquipment}), H, H, H},
        {Ids({cmd::kExit}), On, On, On},
        // Tools: Close Video Files while nothing records (mode 2); duplicating needs an experiment.
        {Ids({cmd::kResetCameras}), H, H, H},
        {Ids({cmd::kCloseVideoFiles}), On, On, Off},
        {Range(cmd::kDuplicateFromCameraFirst, 8), H, H, H},
        {Ids({cmd::kDuplicateFromFileFirst}), Off, Off, Off},
        {Range(cmd::kDuplicateFromFileFirst + 1, 7), H, H, H},
        // Window and Help.
        {Ids({cmd::kCustomize, cmd::kTextBelowIcons, cmd::kThemeIcyGray, cmd::kThemeBlue, cmd::kThemeBlueVista,
              cmd::kResetLayout, cmd::kSaveLayoutToFile, cmd::kLoadLayoutFromFile, cmd::kApplyLayout1,
              cmd::kApplyLayout2, cmd::kSaveAsLayout1, cmd::kSaveAsLayout2, cmd::kHideTitleBars, cmd::kUserManual,
              cmd::kAbout}),
         On, On, Off},
        {Ids({cmd::kShrink}), H, H, H},
        // File toolbar: no rule keeps Video File 1 and 2 from showing in mode 2; Camera 2 stays hidden.
        {Ids({cmd::kFileButtonFirst, cmd::kFileButtonFirst + 1}), On, On, On},
        {Ids({cmd::kCameraButtonFirst + 1}), H, H, H},
        // The boxes of the shared hidden rule.
        {Ids({cmd::kVideoSourceBox, cmd::kFileDataOrRetrack, cmd::kExistingOrNewData, cmd::kSaveSettings2,
              cmd::kExtractor}),
         H, H, H},
    };
    for (const SourceFamily f : {SourceFamily::Video, SourceFamily::Source, SourceFamily::Tracking, SourceFamily::Scene,
                                 SourceFamily::ZoneSequences, SourceFamily::TrackingEvents,
                                 SourceFamily::CombinationEvents, SourceFamily::Photometry}) {
        rows.push_back({Tail(FamilyPaneIds(f)), H, H, H});
    }
    for (const FamilyIds* ids : {&kAllWindowsIds, &kSourceArmIds, &kSourceRecordIds, &kSourcePauseIds, &kSourceStopIds}) {
        rows.push_back({std::vector<int>(ids->begin(), ids->end()), H, H, H});
    }
    return rows;
}

std::string Text(const Vce& x) { return !x.v ? "hidden" : std::string(x.c ? "checked, " : "") + (x.e ? "enabled" : "disabled"); }
std::string Text(const CommandState& s)
{
    return !s.visible ? "hidden" : std::string(s.hasCheck && s.checked ? "checked, " : "") + (s.enabled ? "enabled" : "disabled");
}

// The states come from a real core: before any slot, playing a file on its playback clock (ticked by
// hand while the frame threads step it), and with the file recorded.
TEST(CommandStatesConcurrencyTest, EveryCommandFollowsThePartsRulesInThreeStates)
{
    const std::vector<Row> rows = Expectations();
    std::map<int, const Row*> byId;
    for (const Row& r : rows) {
        for (const int id : r.ids) {
            EXPECT_TRUE(byId.emplace(id, &r).second) << "command " << id << " expected twice";
        }
    }
    // Every command of the menus and every command with a rule has its expectation.
    std::set<int> all;
    for (const FrameCommand& c : FrameMenuCommands()) {
        if (c.id != 0) {
            all.insert(c.id);
        }
    }
    for (const int id : FrameCommandRules().Ids()) {
        all.insert(id);
    }
    for (const int id : all) {
        EXPECT_TRUE(byId.count(id) != 0) << "command " << id << " has no expectation";
    }

    test::TempFolder dir("kst-states");
    const std::string video = dir.File("v.avi");
    const test::ProgramResult made = test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                       "testsrc=size=64x48:rate=25", "-frames:v", "60", "-c:v",
                                                       "mpeg4", video});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    platform::SimulatedClock clock;
    MainFrameCore::Options options;
    options.clock = &clock;
    MainFrameCore core(options);
    auto check = [&](const char* state, Vce Row::*expected) {
        const FrameConditions c = core.Conditions();
        for (const int id : all) {
            const auto it = byId.find(id);
            if (it == byId.end()) {
                continue;
            }
            const Vce want = it->second->*expected;
            const CommandState got = FrameCommandRules().Evaluate(id, c);
            const bool same = got.visible == want.v &&
                              (!want.v || (got.enabled == want.e && (got.hasCheck && got.checked) == want.c));
            EXPECT_TRUE(same) << state << ": command " << id << " is " << Text(got) << ", not " << Text(want);
        }
    };
    check("no source", &Row::noSource);

    std::string error;
    ASSERT_TRUE(core.OpenVideoFiles({video}, error)) << error;
    ASSERT_TRUE(core.Playback().Playback().StartFileFrameThreads());
    ASSERT_TRUE(core.PreparePlayback());
    CMediaTimer& timer = core.Playback().PlayTimer();
    auto tick = [&] {
        clock.Advance(50000);
        timer.OnTick();
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            SourceEngine* e = core.Engine(0);
            {
                platform::ScopedLock g(e->Lock());
                if (e->playbackFrame >= std::min(TargetFrame.load(), e->frameCount)) {
                    return;
                }
            }
            ASSERT_LT(std::chrono::steady_clock::now(), guard);
            std::this_thread::yield();
        }
    };
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    check("file playing", &Row::playing);

    ASSERT_TRUE(core.StartRecording(dir.File("rec"), error)) << error;
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    ASSERT_TRUE(core.Control().IsAnySourceRecording());
    check("recording", &Row::recording);
    core.StopRecording();
    // Closing the view's file names it in the log.
    core.CloseViewFile(0);
    MorvLog& log = MorvLog::Instance();
    EXPECT_EQ(log.GetCode(log.GetLastIndex()), "C109");
    EXPECT_EQ(log.GetMessage(log.GetLastIndex()), "File " + video + " closed for View 1");
    EXPECT_FALSE(core.Conditions().allFileSourcesOpen);
}

} // namespace
} // namespace kst
