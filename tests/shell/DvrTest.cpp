#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/SyntheticVideo.h"
#include "events/GlobalEvents.h"
#include "events/SourceEventSet.h"
#include "foundation/MorvLog.h"
#include "foundation/StartStopConditions.h"
#include "platform/Clock.h"
#include "platform/NumberText.h"
#include "platform/PostedMessages.h"
#include "recording/DynValueBuffer.h"
#include "recording/AviReader.h"
#include "recording/AviTestMedia.h"
#include "recording/DiskSpace.h"
#include "recording/RecorderWorker.h"
#include "recording/SourceControl.h"
#include "shell/CopyDataChannel.h"
#include "shell/DemoMaterial.h"
#include "shell/Dvr.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/RecorderLink.h"
#include "shell/RecordedFrames.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

namespace fs = std::filesystem;
using test::RecordedFrameNumbers;

std::vector<std::string> LogSince(int64_t mark)
{
    std::vector<std::string> out;
    MorvLog& log = MorvLog::Instance();
    for (int64_t i = mark + 1; i <= log.GetLastIndex(); ++i) {
        out.push_back(log.GetCode(i) + " " + log.GetMessage(i));
    }
    return out;
}

bool Logged(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& l : lines) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

int FfprobeFrames(const std::string& avi)
{
    const test::ProgramResult r = test::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                                    "-show_entries", "stream=nb_read_frames", "-of",
                                                    "default=nw=1:nk=1", avi});
    return r.exitCode == 0 ? std::atoi(r.output.c_str()) : -1;
}

std::vector<std::string> Avis(const fs::path& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".AVI") {
            out.push_back(e.path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A main frame over file sources of 100 synthetic frames each (the first round of work comes after
// frame 0) whose DVR records into a folder of its
// own; the script's work runs between two rounds of frames, keyed by the next frame to play.
class DvrTest : public ::testing::Test {
protected:
    void Open(int sources, int frames = 100)
    {
        std::string error;
        const std::string video = folder_.File("scene.avi");
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(SyntheticVideo::DarkDiscScene(160, 120)), frames, video, error))
            << error;
        ASSERT_TRUE(core_.OpenVideoFiles(std::vector<std::string>(static_cast<size_t>(sources), video), error)) << error;
        for (int i = 0; i < sources; ++i) {
            RecorderLinkOf(*core_.Engine(i))->Worker().SetReserveBytes(0);
        }
        fs::create_directories(Rec());
        core_.DvrControl().SetFolderWithoutExperiment(Rec() + "/");
        conditions_ = GlobalStartStopConditions();
        GlobalStartStopConditions().Init();
    }
    void TearDown() override { GlobalStartStopConditions() = conditions_; }
    void Play(std::map<uint32_t, std::function<void()>> script)
    {
        core_.SetRoundWork([this, &script] {
            uint32_t next = 0;
            {
                SourceEngine* e = core_.Engine(0);
                platform::ScopedLock g(e->Lock());
                next = e->playbackFrame;
            }
            const auto it = script.find(next);
            if (it != script.end()) {
                it->second();
                script.erase(it);
            }
        });
        ASSERT_TRUE(core_.Play(true, nullptr));
        core_.SetRoundWork(nullptr);
    }
    std::string Rec() const { return folder_.File("rec"); }
    // A stop ends once every writer has closed its files, which can take longer than the rest of a
    // fast playback on a loaded machine: the messages are served until it has.
    bool WaitForTheStop()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (core_.IsRecording() && std::chrono::steady_clock::now() < deadline) {
            core_.PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !core_.IsRecording();
    }

    test::TempFolder folder_{"kst-dvr"};
    test::ScriptedUserPrompts prompts_;
    test::ScopedPrompts scoped_{prompts_};
    MainFrameCore core_;
    Dvr& dvr_ = core_.DvrControl();
    StartStopConditions conditions_;
};

// Record, a pause of 20 frames, resume, stop: the file holds the frames shown while recording and not
// paused, the status pane follows, and the log names the file at the start and the stop.
TEST_F(DvrTest, PausedFramesAreNotRecorded)
{
    Open(1);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    std::string pausedText;
    Play({{10, [&] { dvr_.OnRecord(); }},
          {30, [&] { dvr_.OnPause(); }},
          {40, [&] { pausedText = dvr_.StatusText(); }},
          {50, [&] { dvr_.OnPause(); }},
          {70, [&] { dvr_.OnStop(); }}});
    core_.StopRecording();
    const std::vector<std::string> avis = Avis(Rec());
    ASSERT_EQ(avis.size(), 1u);
    AviReader r(avis[0]);
    EXPECT_EQ(r.GetTotalFrames(), 40);
    EXPECT_EQ(FfprobeFrames(avis[0]), 40);
    // The played frames from the record to the pause, then from the resume to the stop.
    std::vector<int> expected;
    for (int f = 11; f <= 30; ++f) {
        expected.push_back(f);
    }
    for (int f = 51; f <= 70; ++f) {
        expected.push_back(f);
    }
    EXPECT_EQ(RecordedFrameNumbers(avis[0]), expected);
    EXPECT_EQ(pausedText, "Recording paused...");
    EXPECT_EQ(dvr_.StatusText(), "");
    const std::string name = fs::path(avis[0]).filename().string();
    const std::vector<std::string> log = LogSince(mark);
    EXPECT_TRUE(Logged(log, "C141 Recording \"" + name + "\" started")) << ::testing::PrintToString(log);
    EXPECT_TRUE(Logged(log, "C143 Recording \"" + name + "\" paused"));
    EXPECT_TRUE(Logged(log, "C144 Recording \"" + name + "\" resumed"));
    EXPECT_TRUE(Logged(log, "C142 Recording \"" + name + "\" stopped (0 dropped frame(s), "));
}

// The record and pause marks follow the first file in use, not whichever source happens to pause.
TEST_F(DvrTest, RecordAndPauseMarksSpeakOfTheFirstFileInUse)
{
    Open(2);
    std::vector<std::pair<std::string, std::string>> marks;
    auto look = [&] {
        const StatusPanes p = core_.StatusPanesNow();
        marks.emplace_back(p.recordMark, p.pauseMark);
    };
    Play({{5, look},
          {10, [&] { dvr_.OnRecord(); }},
          {15, look},
          {20, [&] { dvr_.TogglePauseSource(1); }},
          {25, look},
          {30, [&] { dvr_.TogglePauseSource(0); }},
          {35, look},
          {40, [&] { dvr_.TogglePauseSource(0); }},
          {45, look},
          {50, [&] { dvr_.OnStop(); }},
          {55, look}});
    core_.StopRecording();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"   ", "   "}, // idle
        {" R ", "   "}, // both record
        {" R ", "   "}, // only the second file is paused
        {" R ", " P "}, // the first file is paused
        {" R ", "   "}, // the first file resumed
        {"   ", "   "}, // stopped
    };
    EXPECT_EQ(marks, expected);
}

// A zone-sequence attempt under way when Stop is chosen is taken back with the stop: it can no longer
// complete inside the recording.
TEST_F(DvrTest, StopTakesBackAZoneSequenceAttemptUnderWay)
{
    Open(1);
    SourceEngine* e = core_.Engine(0);
    ASSERT_NE(e->EventSet(), nullptr);
    KST_TrackEvent* ev = nullptr;
    {
        const GlobalEvents::AllSourcesLock lock(dvr_.Events());
        SourceEventSet& set = *e->EventSet();
        ASSERT_EQ(set.AddZoneSequence(), 0);
        const int k = set.AddTrackingEvent();
        ASSERT_GE(k, 0);
        ev = e->GetEvent(k);
        ev->target = kTargetZoneSequence;
        ev->index = 0;
    }
    int stepAfterStop = 0;
    Play({{10, [&] { dvr_.OnRecord(); }}, {30, [&] {
                                               {
                                                   platform::ScopedLock g(e->Lock());
                                                   ev->compute.inProgress = 1;
                                                   ev->compute.currentStep = 1;
                                               }
                                               dvr_.OnStop();
                                               platform::ScopedLock g(e->Lock());
                                               stepAfterStop = ev->compute.inProgress != 0 ? ev->compute.currentStep : -1;
                                           }}});
    ASSERT_TRUE(WaitForTheStop());
    EXPECT_EQ(stepAfterStop, -1) << "the attempt is taken back at the stop";
}

// A recording folder that has gone away is not made again: Record says so and records nothing; once
// the folder is back, Record records.
TEST_F(DvrTest, ARecordingFolderThatIsGoneRefusesTheStart)
{
    Open(1);
    fs::remove_all(Rec());
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    dvr_.OnRecord();
    EXPECT_FALSE(core_.IsRecording());
    EXPECT_FALSE(fs::exists(Rec()));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, "C911 Recording folder doesn't exist. Please choose another one.");
    EXPECT_TRUE(Logged(LogSince(mark), "C583 Recording folder " + Rec() + "/ doesn't exist"));
    fs::create_directories(Rec());
    dvr_.OnRecord();
    EXPECT_TRUE(core_.IsRecording());
    // Stopped before its first frame: the opened files close at once, not at a frame that never comes.
    const int64_t beforeStop = MorvLog::Instance().GetLastIndex();
    core_.StopRecording();
    EXPECT_FALSE(core_.IsRecording());
    EXPECT_FALSE(Logged(LogSince(beforeStop), "C300 ")) << "the video file was left open";
}

// A volume with room until the test fills it: the recorder finds out at its next free-space check,
// as it would on a disk that filled up under it.
class FillableVolume final : public DiskSpaceProvider {
public:
    bool Query(const std::string&, VolumeSpace& out) override
    {
        out.totalFreeBytes = out.availableBytes = full.load() ? 0 : (uint64_t{1} << 40);
        return true;
    }
    std::atomic<bool> full{false};
};

// The disk of one source fills up while both record: the recorder's own free-space check reports it
// (status 2), that source stops with its box and log entry, the other goes on to the end of its
// file, and the stopped file is readable to its last frame by the reader and by ffprobe.
TEST_F(DvrTest, DiskFullStopsOnlyThatSource)
{
    Open(2, 120);
    FillableVolume volume;
    RecorderLinkOf(*core_.Engine(0))->Worker().SetDiskSpaceProvider(&volume);
    // The reserve is what the full volume falls to; the room the writer has claimed ahead of its
    // frames is its own and counts as free, so the reserve must be larger than that.
    RecorderLinkOf(*core_.Engine(0))->Worker().SetReserveBytes(uint64_t{1} << 30);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    // The recorder checks the space once per hundred frames it writes, and a fast playback can run
    // that far ahead of the writer: at frame 110 the playback waits until the check has closed the
    // files of source 1, as a real disk would have long before the end of the file.
    RecorderLink* link1 = RecorderLinkOf(*core_.Engine(0));
    bool closedForSpace = false;
    Play({{1, [&] { dvr_.OnRecord(); }},
          {30, [&] { volume.full = true; }},
          {110, [&] {
               const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
               while (link1->AreFilesOpen() && std::chrono::steady_clock::now() < deadline) {
                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
               }
               closedForSpace = !link1->AreFilesOpen();
           }}});
    EXPECT_TRUE(closedForSpace) << "the free-space check never stopped source 1";
    core_.StopRecording();
    link1->Worker().SetDiskSpaceProvider(nullptr);
    const std::vector<std::string> avis = Avis(Rec());
    ASSERT_EQ(avis.size(), 2u);
    AviReader first(avis[0]), second(avis[1]);
    EXPECT_GE(first.GetTotalFrames(), 29);
    EXPECT_LT(first.GetTotalFrames(), 119) << "source 1 went on recording";
    EXPECT_FALSE(first.IsRecovered());
    EXPECT_EQ(FfprobeFrames(avis[0]), first.GetTotalFrames());
    EXPECT_EQ(RecordedFrameNumbers(avis[0]).size(), static_cast<size_t>(first.GetTotalFrames()));
    EXPECT_EQ(second.GetTotalFrames(), 119);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, "C159 Recording stopped due to low disk space.");
    const std::vector<std::string> log = LogSince(mark);
    const std::string name = fs::path(avis[0]).filename().string();
    EXPECT_TRUE(Logged(log, "C159 Recording \"" + name + "\" stopped due to low disk space (0 dropped frame(s)"))
        << ::testing::PrintToString(log);
    EXPECT_FALSE(Logged(log, "C142 Recording \"" + name + "\"")) << "its stop is logged once";
    EXPECT_TRUE(Logged(log, "C142 Recording \"" + fs::path(avis[1]).filename().string() + "\" stopped"));
    EXPECT_FALSE(dvr_.IsArmed());
}

// Arming checks its set-up; disarming never does, whatever was lost while armed.
TEST_F(DvrTest, ArmIsCheckedButDisarmingNeverRefused)
{
    Open(1);
    GlobalStartStopConditions().startMode = 2;
    GlobalStartStopConditions().startInputEvent = 0;
    GlobalStartStopConditions().stopMode = 2;
    GlobalStartStopConditions().stopInputEvent = 1;
    ASSERT_EQ(dvr_.AddInputEventOnLine(1), 0);
    ASSERT_EQ(dvr_.AddInputEventOnLine(2), 1);
    dvr_.OnArm();
    ASSERT_TRUE(dvr_.IsArmed());
    EXPECT_EQ(dvr_.StatusText(), "Ready to record...");
    EXPECT_TRUE(prompts_.messages.empty());

    // The start event loses its line while armed: the DVR still disarms, without a box.
    {
        const GlobalEvents::AllSourcesLock lock(dvr_.Events());
        ASSERT_TRUE(dvr_.Events().SetInputEventLine(0, -1));
    }
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    dvr_.OnArm();
    EXPECT_FALSE(dvr_.IsArmed());
    EXPECT_FALSE(core_.Control().IsArmed());
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_TRUE(Logged(LogSince(mark), "C136 Remote control disabled"));

    // Arming again is refused with the box that names the event, and the DVR stays disarmed.
    dvr_.OnArm();
    EXPECT_FALSE(dvr_.IsArmed());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text.rfind("Cannot arm Kestrio Atelion to start recording from a digital input "
                                              "event 1, since no digital inputs are associated with this event.",
                                              0),
              0u)
        << prompts_.messages[0].text;
}

// Status reports that stop everything disarm the DVR and show their box after the stop.
TEST_F(DvrTest, FailureReportsForceTheStopAndDisarm)
{
    Open(1);
    const struct {
        int status;
        const char* box;
    } cases[] = {
        {kRecorderVolumeUnreadable, "C967 Can not start recording since disk information cannot be retrieved."},
        {kRecorderNoFileName, "C968 Can not start recording. File number cannot exceed 999."},
        {kRecorderNoSpaceAtStart, "C969 Can not start recording due to low disk space."},
    };
    for (const auto& c : cases) {
        prompts_.messages.clear();
        dvr_.OnArm();
        ASSERT_TRUE(dvr_.IsArmed());
        platform::Post(core_.MainWindowId(), frame_msg::kRecorderStatus, static_cast<uint64_t>(c.status), 0);
        core_.PumpMessages();
        EXPECT_FALSE(dvr_.IsArmed()) << c.status;
        ASSERT_EQ(prompts_.messages.size(), 1u) << c.status;
        EXPECT_EQ(prompts_.messages[0].text.rfind(c.box, 0), 0u) << prompts_.messages[0].text;
    }
}

// The remote set-up arms for the acquisition system only with its recording folder there, logs the
// change each way, and shows the box of a remote command that came while not armed; standalone, such
// a command is logged only.
TEST_F(DvrTest, RemoteControlIsArmedForAnExistingFolderAndWarnsOfDiscardedCommands)
{
    Open(1);
    dvr_.SetSetup(Dvr::Setup::kRemote);
    dvr_.SetFolderWithoutExperiment(Rec() + "/missing/");
    dvr_.OnArm();
    EXPECT_FALSE(dvr_.IsArmed());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, "C900 Recording folder doesn't exist. Please choose another folder.");

    dvr_.SetFolderWithoutExperiment(Rec() + "/");
    int64_t mark = MorvLog::Instance().GetLastIndex();
    dvr_.OnArm();
    EXPECT_TRUE(dvr_.IsArmed());
    EXPECT_TRUE(core_.Control().IsArmed());
    dvr_.OnArm();
    EXPECT_FALSE(dvr_.IsArmed());
    std::vector<std::string> log = LogSince(mark);
    EXPECT_TRUE(Logged(log, "C135 Armed for remote control - DVR control by Morvane Quindle system is now enabled"));
    EXPECT_TRUE(Logged(log, "C136 Remote control disabled - DVR control by Morvane Quindle system is now disabled"));

    const struct {
        Dvr::Setup setup;
        int command;
        const char* entry;
        const char* box; // nullptr: none
    } cases[] = {
        {Dvr::Setup::kRemote, 0, "C127 Remote start received and discarded",
         "C127 Unexpected remote start command received and discarded. Kestrio is not in armed mode"},
        {Dvr::Setup::kRemote, 2, "C128 Remote stop received and discarded",
         "C128 Unexpected remote stop command received and discarded."},
        {Dvr::Setup::kStandalone, 1, "C129 Remote pause received and discarded", nullptr},
    };
    for (const auto& c : cases) {
        dvr_.SetSetup(c.setup);
        prompts_.messages.clear();
        mark = MorvLog::Instance().GetLastIndex();
        platform::Post(core_.MainWindowId(), frame_msg::kRemoteDiscarded, static_cast<uint64_t>(c.command), 0);
        core_.PumpMessages();
        EXPECT_TRUE(Logged(LogSince(mark), c.entry)) << c.entry;
        if (c.box == nullptr) {
            EXPECT_TRUE(prompts_.messages.empty()) << c.entry;
        } else {
            ASSERT_EQ(prompts_.messages.size(), 1u) << c.entry;
            EXPECT_EQ(prompts_.messages[0].text.rfind(c.box, 0), 0u) << prompts_.messages[0].text;
        }
    }
}

// Armed for the acquisition system, the next recording's files are open before its start; the
// system's start, pause, start (resume) and stop commands and its file name arrive on the server's
// socket: the recording holds the frames between them under the received name (an older file of that
// name untouched), the log follows each step, the next recording is prepared at once, and disarming
// deletes its empty files. Disarmed, a start command is reported as discarded.
TEST_F(DvrTest, AcquisitionSystemStartsPausesAndStopsTheArmedRecording)
{
    Open(1);
    std::string error;
    const std::string socket = folder_.File("server.sock");
    ASSERT_TRUE(core_.ListenForServer(socket, error)) << error;
    auto send = [&](uint32_t tag, std::vector<uint8_t> bytes) {
        ASSERT_TRUE(CopyDataChannel::Send(socket, tag, bytes));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int handled = 0;
        while (handled == 0 && std::chrono::steady_clock::now() < deadline) {
            handled = core_.PollServer();
        }
        ASSERT_EQ(handled, 1);
    };
    test::WriteAll(Rec() + "/A.AVI", {'o', 'l', 'd'});
    dvr_.SetSetup(Dvr::Setup::kRemote);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    dvr_.OnArm();
    ASSERT_TRUE(dvr_.IsArmed());
    EXPECT_TRUE(dvr_.IsPrepared(0));
    const std::vector<std::string> prepared = Avis(Rec());
    ASSERT_EQ(prepared.size(), 2u) << "the armed recording's file is open";
    const std::string temp = fs::path(prepared[1]).filename().string();
    const std::vector<uint8_t> name = {'A', '.', 'A', 'V', 'I', 0};
    Play({{20, [&] { send(62, {0}); }},
          {30, [&] { send(60, name); }},
          {40, [&] { send(62, {1}); }},
          {50, [&] { send(62, {0}); }},
          {70, [&] { send(62, {2}); }}});
    ASSERT_TRUE(WaitForTheStop());
    EXPECT_EQ(test::ReadAll(Rec() + "/A.AVI"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    std::vector<int> expected;
    for (int f = 21; f <= 40; ++f) {
        expected.push_back(f);
    }
    for (int f = 51; f <= 70; ++f) {
        expected.push_back(f);
    }
    EXPECT_EQ(RecordedFrameNumbers(Rec() + "/A_1.AVI"), expected);
    EXPECT_EQ(FfprobeFrames(Rec() + "/A_1.AVI"), 40);
    EXPECT_TRUE(dvr_.IsArmed());
    EXPECT_TRUE(dvr_.IsPrepared(0));
    EXPECT_EQ(Avis(Rec()).size(), 3u) << "the next recording is prepared";
    std::vector<std::string> log = LogSince(mark);
    const std::vector<std::string> entries = {
        "C135 Armed for remote control", "C137 Recording \"" + temp + "\" started by Morvane Quindle system",
        "C138 Recording \"" + temp + "\" paused by Morvane Quindle system",
        "C139 Recording \"" + temp + "\" resumed by Morvane Quindle system",
        "C140 Recording \"" + temp + "\" stopped by Morvane Quindle system (0 dropped frame(s), ",
        "renamed to \"" + Rec() + "/A_1.AVI\""};
    for (const std::string& entry : entries) {
        EXPECT_TRUE(Logged(log, entry)) << entry << "\n" << ::testing::PrintToString(log);
    }
    EXPECT_FALSE(Logged(log, "C142")) << "the stop was the acquisition system's";

    dvr_.OnArm();
    EXPECT_FALSE(dvr_.IsArmed());
    EXPECT_EQ(Avis(Rec()), (std::vector<std::string>{Rec() + "/A.AVI", Rec() + "/A_1.AVI"}));
    prompts_.messages.clear();
    const int64_t disarmed = MorvLog::Instance().GetLastIndex();
    send(62, {0});
    core_.PumpMessages();
    EXPECT_TRUE(Logged(LogSince(disarmed), "C127 Remote start received and discarded"));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text.rfind("C127 Unexpected remote start command", 0), 0u);
    EXPECT_FALSE(fs::exists(Rec() + "/A_2.AVI"));
}

// The acquisition system started a recording that was then stopped here: the system still counts it
// as running, which disarming, arming and the clock's return each report (C898 and its box) until the
// system's own stop brings both in step again.
TEST_F(DvrTest, AnAcquisitionSystemStillRecordingAfterALocalStopIsOutOfStep)
{
    Open(1);
    dvr_.SetSetup(Dvr::Setup::kRemote);
    dvr_.OnArm();
    ASSERT_TRUE(dvr_.IsArmed());
    Play({{20, [&] { dvr_.OnRemoteCommand(0); }}, {40, [&] { dvr_.OnStop(); }}});
    ASSERT_TRUE(WaitForTheStop());
    ASSERT_TRUE(dvr_.IsArmed()) << "a stop leaves the DVR armed";
    const std::string box = "C898 Zorbel and Kestrio out of synch. DVR has probably been stopped prematurely.\n"
                            "Make sure Zorbel is powered on and all cable connections are secure. Press stop\n"
                            "function on Zorbel to resynch. Please contact Morvane if problem persists.";
    auto clockBack = [&] {
        platform::Post(core_.MainWindowId(), frame_msg::kTrackingState, 3, 0);
        core_.PumpMessages();
    };
    auto stopBySystem = [&] {
        dvr_.OnRemoteCommand(2);
        core_.PumpMessages();
    };
    const struct {
        const char* step;
        std::function<void()> act;
        bool outOfStep;
    } steps[] = {
        {"disarm", [&] { dvr_.OnArm(); }, true},
        {"clock back", clockBack, true},
        {"arm", [&] { dvr_.OnArm(); }, true},
        {"the system's stop", stopBySystem, false},
        {"disarm after the system's stop", [&] { dvr_.OnArm(); }, false},
        {"clock back in step", clockBack, false},
    };
    for (const auto& st : steps) {
        prompts_.messages.clear();
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        st.act();
        const std::vector<std::string> log = LogSince(mark);
        EXPECT_EQ(Logged(log, "C898 Zorbel and Kestrio out of synch."), st.outOfStep)
            << st.step << "\n" << ::testing::PrintToString(log);
        bool boxShown = false;
        for (const auto& m : prompts_.messages) {
            boxShown = boxShown || m.text == box;
        }
        EXPECT_EQ(boxShown, st.outOfStep) << st.step;
    }
    EXPECT_FALSE(dvr_.IsArmed());
}

// Armed for the acquisition system, a remote start is logged at the first written frame with the
// free space (C134, C137) unless the client application of the system in use (named in the
// installation's file) runs, which reports the start itself; another system has none to look for.
TEST_F(DvrTest, RemoteStartIsLoggedUnlessTheSystemsClientApplicationRuns)
{
    Open(1);
    dvr_.SetSetup(Dvr::Setup::kRemote);
    auto running = [&](bool older, bool newer) {
        MainFrameCore::AcquisitionClientHints hints;
        hints.olderRunning = older;
        hints.newerRunning = newer;
        core_.SetAcquisitionClientHints(hints);
    };
    running(true, false); // the recorder's own first report logs nothing
    dvr_.OnArm();
    ASSERT_TRUE(dvr_.IsArmed());
    const struct {
        const char* file;
        bool olderRunning, newerRunning;
        bool logged;
    } cases[] = {
        {"DvrSetup=Remote\n", false, false, true}, // Zorbel by default
        {"DvrSetup=Remote\n", true, false, false},
        {"AcquisitionSystem=Zorbel\n", false, true, true},
        {"AcquisitionSystem=Trivanta\n", false, true, false},
        {"AcquisitionSystem=Trivanta\n", true, false, true},
        {"AcquisitionSystem=Other\n", true, true, true},
    };
    std::vector<std::vector<std::string>> logs;
    auto reportStarts = [&] {
        int n = 0;
        for (const auto& c : cases) {
            const std::string name = "Dvr" + std::to_string(++n) + ".ini";
            folder_.Write(name, c.file);
            dvr_.SetAcquisitionSystem(Dvr::ReadAcquisitionSystemFile(folder_.File(name)));
            running(c.olderRunning, c.newerRunning);
            const int64_t mark = MorvLog::Instance().GetLastIndex();
            platform::Post(core_.MainWindowId(), frame_msg::kRecorderStatus, 1, 0);
            core_.PumpMessages();
            logs.push_back(LogSince(mark));
        }
    };
    Play({{20, [&] { dvr_.OnRemoteCommand(0); }}, {40, reportStarts}, {60, [&] { dvr_.OnRemoteCommand(2); }}});
    ASSERT_TRUE(WaitForTheStop());
    ASSERT_EQ(logs.size(), std::size(cases));
    for (size_t i = 0; i < logs.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(Logged(logs[i], "\" started by Morvane Quindle system"), c.logged)
            << c.file << ::testing::PrintToString(logs[i]);
        EXPECT_EQ(Logged(logs[i], "C137 Recording \""), c.logged) << c.file;
        EXPECT_EQ(Logged(logs[i], "C134 "), c.logged) << c.file;
    }
    dvr_.OnArm();
    EXPECT_FALSE(dvr_.IsArmed());
}

// In the remote set-up a recording needs a video or a data file of some source: Record and Record from
// the files refuse with their box while neither is selected, and record once one is.
TEST_F(DvrTest, RemoteRecordNeedsAVideoOrDataFileSelected)
{
    Open(1);
    dvr_.SetSetup(Dvr::Setup::kRemote);
    auto outputs = [&](bool avi, bool dvt) {
        SourceEngine* e = core_.Engine(0);
        platform::ScopedLock g(e->Lock());
        e->outputAvi = avi;
        e->outputDvt = dvt;
    };
    outputs(false, false);
    for (const auto& command : {std::function<void()>([&] { dvr_.OnRecord(); }), std::function<void()>([&] {
                                     dvr_.OnRecordFile();
                                 })}) {
        prompts_.messages.clear();
        command();
        EXPECT_FALSE(core_.IsRecording());
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text, "Can not start recording, since no AVI and DVT files are selected to record.");
    }
    outputs(true, false);
    prompts_.messages.clear();
    bool recorded = false;
    Play({{10, [&] { dvr_.OnRecord(); }}, {20, [&] {
                                               recorded = core_.IsRecording();
                                               dvr_.OnStop();
                                           }}});
    ASSERT_TRUE(WaitForTheStop());
    EXPECT_TRUE(recorded) << (prompts_.messages.empty() ? "" : prompts_.messages[0].text);
    EXPECT_EQ(Avis(Rec()).size(), 1u);
}

// A lost clock signal while nothing records: logged, the DVR disarmed and the box shown, but no
// recording is named as stopped.
TEST_F(DvrTest, ClockLossWhileIdleDisarmsWithItsBoxOnly)
{
    Open(1);
    dvr_.OnArm();
    ASSERT_TRUE(dvr_.IsArmed());
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    platform::Post(core_.MainWindowId(), frame_msg::kTrackingState, 2, 0);
    core_.PumpMessages();
    EXPECT_FALSE(dvr_.IsArmed());
    const std::vector<std::string> log = LogSince(mark);
    EXPECT_TRUE(Logged(log, "C900 Clock signal not detected")) << ::testing::PrintToString(log);
    EXPECT_FALSE(Logged(log, "C902"));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text.rfind("C902 RECORDING STOPPED AND/OR DISABLED! CLOCK or TRIGGER SIGNAL NOT "
                                              "DETECTED!\nIf a recording was in progress, it has been stopped.\n\n",
                                              0),
              0u);
}

// The installation's set-up comes from its settings file: remote only when it says so.
// The status panes follow the sources once a second: the tracking reports (0x403) switch the
// recording-enabled pane between its reason and "Recording enabled", the frame-rate pane shows the
// "Start after 3 s, stop after 5 s" on a clock that the played frames move (25 frames a second): the
// status pane counts each down in whole seconds as FormatHMS writes them, and the file holds the
// frames of seconds 3 to 8.
TEST(DvrCountdownTest, DelayedStartAndStopCountDownInThePaneOnTheFramesClock)
{
    test::TempFolder folder("kst-dvr-countdown");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    platform::SimulatedClock clock;
    MainFrameCore::Options options;
    options.clock = &clock;
    MainFrameCore core(options);
    std::string error;
    const std::string video = folder.File("scene.avi");
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(SyntheticVideo::DarkDiscScene(160, 120)), 250, video, error)) << error;
    ASSERT_TRUE(core.OpenVideoFiles({video}, error)) << error;
    RecorderLinkOf(*core.Engine(0))->Worker().SetReserveBytes(0);
    const std::string rec = folder.File("rec");
    fs::create_directories(rec);
    const StartStopConditions saved = GlobalStartStopConditions();
    StartStopConditions& c = GlobalStartStopConditions();
    c.Init();
    c.startMode = 1;
    c.startDelayHours = c.startDelayMinutes = 0;
    c.startDelaySeconds = 3;
    c.stopMode = 1;
    c.stopDurationHours = c.stopDurationMinutes = 0;
    c.stopDurationSeconds = 5;
    c.UpdateSeconds();
    Dvr& dvr = core.DvrControl();
    dvr.SetFolderWithoutExperiment(rec + "/");
    core.StartWindowTimers();
    int rate = 0;
    {
        platform::ScopedLock g(core.Engine(0)->Lock());
        rate = core.Engine(0)->fileFrameRate;
    }
    ASSERT_GT(rate, 0);
    const uint32_t r = static_cast<uint32_t>(rate);
    // Each text the pane showed and the frame about to play when it first showed it. Record is
    // chosen before frame 1 plays (at 1/rate s); the second timer runs after the round, so each
    // whole second after it shows from the frame after the second's frame, and the recording starts
    // with that frame too: one frame after the second it was due, five seconds of frames long.
    std::vector<std::pair<std::string, uint32_t>> shown;
    core.SetRoundWork([&] {
        uint32_t next = 0;
        {
            platform::ScopedLock g(core.Engine(0)->Lock());
            next = core.Engine(0)->playbackFrame;
        }
        clock.SetTicks(next * clock.Frequency() / static_cast<uint64_t>(rate));
        if (next == 1) {
            dvr.OnRecord();
        }
        const std::string text = dvr.StatusText();
        if (next >= 1 && (shown.empty() || shown.back().first != text)) {
            shown.emplace_back(text, next);
        }
    });
    ASSERT_TRUE(core.Play(true, nullptr));
    core.SetRoundWork(nullptr);
    core.StopRecording();
    GlobalStartStopConditions() = saved;
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"Start in 00:00:03", 1},
        {"Start in 00:00:02", 2 + r},
        {"Start in 00:00:01", 2 + 2 * r},
        {"Recording... stop in 00:00:05", 2 + 3 * r},
        {"Recording... stop in 00:00:04", 2 + 4 * r},
        {"Recording... stop in 00:00:03", 2 + 5 * r},
        {"Recording... stop in 00:00:02", 2 + 6 * r},
        {"Recording... stop in 00:00:01", 2 + 7 * r},
        {"", 2 + 8 * r}};
    EXPECT_EQ(shown, expected);
    const std::vector<std::string> avis = Avis(rec);
    ASSERT_EQ(avis.size(), 1u);
    EXPECT_EQ(FfprobeFrames(avis[0]), static_cast<int>(5 * r));
    const std::vector<int> frames = RecordedFrameNumbers(avis[0]);
    ASSERT_EQ(frames.size(), 5 * r);
    EXPECT_EQ(frames.front(), static_cast<int>(3 * r + 2));
    EXPECT_EQ(frames.back(), static_cast<int>(8 * r + 1));
}

// played file's rate, and the frame-delivery pane makes room while the DVR is armed.
TEST(DvrIndicatorsTest, OneSecondRefreshFollowsTheTrackingReportsAndTheSources)
{
    test::TempFolder folder("kst-dvr-panes");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    platform::SimulatedClock clock;
    MainFrameCore::Options options;
    options.clock = &clock;
    MainFrameCore core(options);
    std::string error;
    const std::vector<std::string> videos = {folder.File("left.avi"), folder.File("right.avi")};
    for (const std::string& video : videos) {
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(SyntheticVideo::DarkDiscScene(160, 120)), 10, video, error))
            << error;
    }
    ASSERT_TRUE(core.OpenVideoFiles(videos, error)) << error;
    for (int i = 0; i < 2; ++i) {
        RecorderLinkOf(*core.Engine(i))->Worker().SetReserveBytes(0);
    }
    core.StartWindowTimers();
    auto second = [&] {
        clock.Advance(clock.Frequency());
        core.PumpMessages();
        core.RunDueTimers();
        return core.StatusPanesNow();
    };
    auto report = [&](uint64_t state) {
        platform::Post(core.MainWindowId(), frame_msg::kTrackingState, state, 0);
    };
    report(0);
    StatusPanes p = second();
    EXPECT_EQ(p.recordingEnabled, kRecordingDisabledText);
    EXPECT_TRUE(p.recordingEnabledAlert);
    EXPECT_EQ(second().recordingEnabled, "");
    report(1);
    for (int s = 0; s < RecordingEnabledPane::kEnabledRefreshes; ++s) {
        p = second();
        EXPECT_EQ(p.recordingEnabled, "Recording enabled") << s;
        EXPECT_FALSE(p.recordingEnabledAlert);
    }
    EXPECT_EQ(second().recordingEnabled, "");

    int rate = 0;
    {
        SourceEngine* e = core.Engine(0);
        platform::ScopedLock g(e->Lock());
        rate = e->fileFrameRate;
    }
    ASSERT_GT(rate, 0);
    const std::string one = platform::FormatC("%3.1f", static_cast<double>(rate));
    EXPECT_EQ(p.fps, "FPS: " + one + "/" + one);
    EXPECT_FALSE(p.fpsAlert);
    EXPECT_TRUE(p.fdmShown);
    EXPECT_EQ(p.fdm.rfind("FDM: ", 0), 0u);
    EXPECT_NE(p.fdm.find('/'), std::string::npos) << p.fdm;
    core.DvrControl().SetSetup(Dvr::Setup::kRemote);
    core.DvrControl().SetFolderWithoutExperiment(folder.Path().string() + "/");
    core.DvrControl().OnArm();
    ASSERT_TRUE(core.DvrControl().IsArmed()) << (prompts.messages.empty() ? "" : prompts.messages[0].text);
    EXPECT_FALSE(second().fdmShown);
    core.DvrControl().OnArm();
}

TEST(DvrSetupFileTest, RemoteOnlyWhenTheFileSaysSo)
{
    test::TempFolder dir("kst-dvr-setup");
    const struct {
        const char* text; // nullptr: no file
        Dvr::Setup setup;
    } cases[] = {
        {nullptr, Dvr::Setup::kStandalone},
        {"# installation\r\nDvrSetup=Remote\r\n", Dvr::Setup::kRemote},
        {"DvrSetup=Standalone\n", Dvr::Setup::kStandalone},
        {"DvrSetup=remote control\n", Dvr::Setup::kStandalone},
        {"Other=1\n", Dvr::Setup::kStandalone},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = dir.File("Dvr" + std::to_string(++n) + ".ini");
        if (c.text != nullptr) {
            dir.Write("Dvr" + std::to_string(n) + ".ini", c.text);
        }
        EXPECT_EQ(Dvr::ReadSetupFile(path), c.setup) << (c.text ? c.text : "no file");
    }
    // The acquisition system named beside it; an unknown name is logged and the default kept.
    const std::string path = dir.Write("system.ini", "DvrSetup=Remote\nAcquisitionSystem=Trivanta 2\n");
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    EXPECT_EQ(Dvr::ReadAcquisitionSystemFile(path), Dvr::AcquisitionSystem::kZorbel);
    EXPECT_TRUE(Logged(LogSince(mark), "C331 The acquisition system \"Trivanta 2\" of " + path + " is unknown"));
    EXPECT_EQ(Dvr::ReadAcquisitionSystemFile(dir.File("missing.ini")), Dvr::AcquisitionSystem::kZorbel);
}

} // namespace
} // namespace kst
