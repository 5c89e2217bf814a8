// The File toolbar's source buttons: switching camera and file sources on and off, and the checks
// that keep the behavioural source 1 and the photometry device in step with the experiment.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/camera/Camera.h"
#include "engine/camera/SimulatedCamera.h"
#include "equipment/CTDTSender.h"
#include "equipment/UdpListener.h"
#include "experiments/ExperimentList.h"
#include "recording/RecorderWorker.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameCommands.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/RecorderLink.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

using test::CountLines;
using test::LogLinesSince;

// The camera layer reports the photometry device at source 2 while this lives.
class PhotometryAtSourceTwo {
public:
    PhotometryAtSourceTwo() : saved_(Services().isAuxiliaryCamera)
    {
        // Sources count from 0 here, so index 1 is the source that the user knows as source 2.
        Services().isAuxiliaryCamera = [](int source) { return source == 1; };
    }
    ~PhotometryAtSourceTwo() { Services().isAuxiliaryCamera = saved_; }
    // A copy would restore the hook a second time, and the first of the two destructors would do
    // so while the other object still counts on the replacement.
    PhotometryAtSourceTwo(const PhotometryAtSourceTwo&) = delete;
    PhotometryAtSourceTwo& operator=(const PhotometryAtSourceTwo&) = delete;

private:
    std::function<bool(int)> saved_;
};

// The slot arrays, the active counts and the selected source that the tests read are globals, not
// members of core. A test therefore opens its own sources first, which sets them up for the
// buttons it presses.
class SourceActivationTest : public ::testing::Test {
protected:
    // A failed ASSERT in a void helper returns from the helper only, so the calling test goes on
    // with the failure recorded. The same holds for OpenFiles below.
    void OpenCameras(int count)
    {
        CameraSetup setup;
        setup.count = count;
        std::string error;
        ASSERT_TRUE(core.OpenCameras(setup, error)) << error;
    }
    // Writes count clips of three frames, v0.avi, v1.avi and so on, and opens them in one call,
    // one file to a source.
    void OpenFiles(int count)
    {
        std::vector<std::string> videos;
        std::string error;
        for (int i = 0; i < count; ++i) {
            videos.push_back(media.File("v" + std::to_string(i) + ".avi"));
            ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 3, videos.back(), error)) << error;
        }
        ASSERT_TRUE(core.OpenVideoFiles(videos, error)) << error;
    }
    // Recordings on this machine need not leave the recorder's free-space reserve.
    void NoDiskReserve()
    {
        // Each source has its own recorder worker, so the reserve is cleared source by source.
        // Call this after the sources are open, since the loop covers just those the core has at
        // that moment.
        for (int i = 0; i < core.SourceCount(); ++i) {
            RecorderLinkOf(*core.Engine(i))->Worker().SetReserveBytes(0);
        }
    }
    // Hands over the message texts and empties the list, so a call sees only the boxes shown since
    // the one before. That is why a later check for an empty result still means something after a
    // refusal was read.
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> texts;
        for (const auto& m : prompts.messages) {
            texts.push_back(m.text);
        }
        prompts.messages.clear();
        return texts;
    }

    test::TempFolder media{"kst-activation"};
    // The order of these members matters: scoped takes a reference to prompts, and core comes last
    // so that it is destroyed first, while the scripted prompts and the folder still exist.
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    MainFrameCore core;
};

TEST_F(SourceActivationTest, CameraButtonsSwitchTheirCameraAndTheTrackingCameraOneStays)
{
    OpenCameras(3);
    ASSERT_EQ(CameraSlotInUse[0], 1);
    // The refusal below rests on camera 1 being both in use and the tracking source, so both are
    // made sure of first.
    ASSERT_TRUE(IsTrackingSource(0));
    EXPECT_FALSE(core.OnSourceButton(cmd::kCameraButtonFirst));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Behavioral video camera (Camera 1) cannot be deactivated."});
    EXPECT_EQ(CameraSlotInUse[0], 1);

    // Camera 3 off and on again: the log, the slot, the counts and the duplicate popup follow.
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    // The button ids run in camera order: the first id plus 2 is camera 3, whose slot index is 2.
    const int camera3 = cmd::kCameraButtonFirst + 2;
    ASSERT_TRUE(core.OnSourceButton(camera3));
    EXPECT_EQ(CameraSlotInUse[2], 0);
    // Three cameras less one leaves two, which still allows a duplicate. The next press leaves
    // one, and the menu goes off.
    EXPECT_EQ(ActiveCameraCount, 2);
    EXPECT_EQ(SourceSlots[2]->kind, kSourceNone);
    EXPECT_TRUE(core.IsDuplicateMenuEnabled());
    // Without photometry source 2's button needs no experiment either.
    ASSERT_TRUE(core.OnSourceButton(cmd::kCameraButtonFirst + 1));
    EXPECT_EQ(ActiveCameraCount, 1);
    EXPECT_FALSE(core.IsDuplicateMenuEnabled()) << "a single camera in use";
    // Camera 2 is still off at this point, yet camera 3 comes back in its own slot 2 and does not
    // move down into the free slot 1.
    ASSERT_TRUE(core.OnSourceButton(camera3));
    EXPECT_EQ(CameraSlotInUse[2], 1);
    EXPECT_EQ(SourceSlots[2]->kind, kSourceCamera);
    // Switching a source on also selects it; the value is the index, so 2 means camera 3.
    EXPECT_EQ(SelectedSource.load(), 2);
    // The mark was taken before the first switch, so these lines cover the three accepted presses:
    // two stops and one start, each logged once.
    const std::vector<std::string> lines = LogLinesSince(mark);
    EXPECT_EQ(CountLines(lines, "C197 Camera 3 stopped"), 1);
    EXPECT_EQ(CountLines(lines, "C197 Camera 2 stopped"), 1);
    EXPECT_EQ(CountLines(lines, "C196 Camera 3 started"), 1);
    EXPECT_TRUE(Boxes().empty());
    // A file button does nothing in the camera configuration.
    EXPECT_FALSE(core.OnSourceButton(cmd::kFileButtonFirst + 2));
}

TEST_F(SourceActivationTest, FileButtonsCloseAndActivateTheirSource)
{
    OpenFiles(2);
    EXPECT_FALSE(core.OnSourceButton(cmd::kFileButtonFirst));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Behavioral video file source (File 1) cannot be deactivated."});

    const int64_t mark = MorvLog::Instance().GetLastIndex();
    // The same button works both ways: this press closes file 2 and the next one activates it
    // again.
    ASSERT_TRUE(core.OnSourceButton(cmd::kFileButtonFirst + 1));
    EXPECT_EQ(FileSlotInUse[1], 0);
    EXPECT_EQ(ActiveFileCount, 1);
    EXPECT_FALSE(core.Engine(1)->IsFileSource()) << "the file goes with its source";
    ASSERT_TRUE(core.OnSourceButton(cmd::kFileButtonFirst + 1));
    EXPECT_EQ(FileSlotInUse[1], 1);
    EXPECT_EQ(SourceSlots[1]->kind, kSourceFile);
    EXPECT_TRUE(IsTrackingSource(1));
    const std::vector<std::string> lines = LogLinesSince(mark);
    EXPECT_EQ(CountLines(lines, "C189 File 2 closed"), 1);
    EXPECT_EQ(CountLines(lines, "C188 File 2 activated"), 1);
    // A new file source beyond the open ones.
    ASSERT_TRUE(core.OnSourceButton(cmd::kFileButtonFirst + 2));
    // Only slots 0 and 1 were opened, so this press brings a slot into use that had no file, and
    // the count goes from 2 to 3.
    EXPECT_EQ(FileSlotInUse[2], 1);
    EXPECT_EQ(ActiveFileCount, 3);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SourceActivationTest, ACameraOfASecondKindSwitchedOnTakesTheReferenceCamerasRateAndSize)
{
    // With 1 the manager names source 2 as the camera of the second kind, and it must take over 25
    // frames per second and 640 x 480. With 0 it must keep the 10 frames per second and 320 x 240
    // set below.
    for (const int secondary : {1, 0}) {
        SCOPED_TRACE(secondary);
        OpenCameras(2);
        // The camera layer names camera 1 as the reference and reports cameras of a second kind.
        auto manager = std::make_unique<SimulatedCameraManager>();
        // The models are the same in both rounds, so a difference in the result can come from
        // secondaryA alone.
        manager->models = {{0, CameraModel::kStingray}, {1, CameraModel::kAuxiliary}};
        manager->master = 0;
        manager->secondaryA = secondary;
        // The manager has to be filled in before this call, because the move leaves the local
        // pointer empty.
        InstallCameraManager(std::move(manager));
        SourceEngine& e = *core.Engine(1);
        {
            platform::ScopedLock g(e.Lock());
            // Rate and size are set apart from the reference camera's, or taking them over would
            // not show. The enclosing block gives the lock back before the buttons are pressed.
            e.SetNominalFrameRate(10);
        }
        SourceSlots[1]->SetFrameSize(320, 240, 320, 240, true);
        // The first press switches camera 2 off and the second switches it on, which is the step
        // under test.
        ASSERT_TRUE(core.OnSourceButton(cmd::kCameraButtonFirst + 1));
        ASSERT_TRUE(core.OnSourceButton(cmd::kCameraButtonFirst + 1));
        platform::ScopedLock g(e.Lock());
        EXPECT_EQ(e.GetFrameRate(), secondary > 0 ? 25 : 10);
        EXPECT_EQ(e.GetFrameWidth(), secondary > 0 ? 640 : 320);
        EXPECT_EQ(e.GetFrameHeight(), secondary > 0 ? 480 : 240);
    }
}

TEST_F(SourceActivationTest, ARecordingLeavesTheFileSwitchedOffOutAndStoresSessionsOfTheSourcesInUse)
{
    OpenFiles(3);
    // File 3 goes off before the recording starts, so the recorder and the stored sessions must
    // both leave it out.
    ASSERT_TRUE(core.OnSourceButton(cmd::kFileButtonFirst + 2));
    ASSERT_EQ(FileSlotInUse[2], 0);
    // The experiment has to be selected before the recording, since the sessions are looked up in
    // the current experiment afterwards.
    test::SelectedExperiment experiment(core);
    NoDiskReserve();
    std::string error;
    ASSERT_TRUE(core.StartRecording(media.File("rec"), error)) << error;
    ASSERT_TRUE(core.Play(true, nullptr));
    core.StopRecording();

    // Sources 1 and 2 recorded, each its own session; source 3 neither recorded nor has a session.
    const KST_Experiment* e = ExperimentDb().CurrentExperiment();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->sessions.size(), 2u);
    const SessionSummary summary = core.Summary();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The summary is indexed by source and the sessions by their order in the experiment. The
        // two indexes agree here only because the source switched off is the last one.
        const std::string& video = summary.sources.at(static_cast<size_t>(i)).videoPath;
        EXPECT_TRUE(std::filesystem::exists(video)) << video;
        // Only the file names are compared, so the folder part of the two paths may differ.
        EXPECT_EQ(std::filesystem::path(e->sessions[static_cast<size_t>(i)]->videoFile).filename(),
                  std::filesystem::path(video).filename());
    }
    EXPECT_TRUE(summary.sources.at(2).videoPath.empty());
}

TEST_F(SourceActivationTest, ACameraSwitchedOffIsNoLongerWaitedForByTheSynchronisedFrames)
{
    // The listener opens first, because the connection below needs its port.
    test::UdpListener listener;
    ASSERT_TRUE(listener.IsOpen());
    {
        CameraSetup setup;
        setup.count = 3;
        setup.scene = CameraSceneKind::kLeds;
        std::string error;
        ASSERT_TRUE(core.OpenCameras(setup, error)) << error;
        // Camera 3 stops before the run. If the synchronised frames still waited for it, none
        // would be completed and the count checked below would stay 0.
        ASSERT_TRUE(core.OnSourceButton(cmd::kCameraButtonFirst + 2));
        ASSERT_EQ(core.CameraSide()->ConnectTdt("127.0.0.1", listener.Port()), CTDTSender::kConnected);
        NoDiskReserve();
        ASSERT_TRUE(core.StartRecording(media.File("rec"), error)) << error;
        ASSERT_TRUE(core.RunCameras(1.0, true, nullptr));
        core.StopRecording();
        const CameraRunReport report = core.CameraReport();
        // Disconnecting before the datagrams are read puts the closing word in the listener's
        // queue behind the packets.
        core.CameraSide()->DisconnectTdt();
        // The packets carry the two cameras in use (8 + 2 x 24 bytes), every frame lined up.
        EXPECT_EQ(report.tdtPacketLength, 56);
        EXPECT_GT(report.synchronised, 0u);
    }
    // Connect word, the packets, disconnect word.
    std::vector<std::vector<uint8_t>> datagrams;
    while (!listener.IsQuiet()) {
        datagrams.push_back(listener.Receive());
    }
    // Three is the least that holds the connect word, one packet and the disconnect word. Index 1
    // is then the first packet.
    ASSERT_GE(datagrams.size(), 3u);
    EXPECT_EQ(datagrams[1].size(), 56u);
}

struct PhotometryCase {
    int sessions; // 0 none, 1 without photometry data, 2 with
    bool inUse;   // source 2 before the button
    // Null means that the button must be accepted and must flip source 2. Otherwise this is the
    // exact text of the one box expected, and source 2 must stay as it was.
    const char* refusal;
};

class PhotometrySourceTest : public SourceActivationTest {
protected:
    // Runs a table of cases against source 2, either as a camera or as a file. The sources are
    // opened once, so the state of source 2 carries over from case to case.
    void Run(bool files, const std::vector<PhotometryCase>& cases)
    {
        // It has to be in place before the sources open and lasts until Run returns, so code after
        // Run works with the earlier hook again.
        PhotometryAtSourceTwo photometry;
        if (files) {
            OpenFiles(2);
        } else {
            OpenCameras(2);
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.sessions) + (c.inUse ? " on" : " off"));
            test::SelectedExperiment experiment(core);
            if (c.sessions > 0) {
                auto session = std::make_unique<KST_Trial>();
                // The value is a source index: 1 is source 2, and -1 marks a session without
                // photometry data.
                session->photometrySource = c.sessions == 2 ? 1 : -1;
                ExperimentDb().Experiment(experiment.Index())->sessions.push_back(std::move(session));
            }
            // A reference, so the checks after the press read the slot's new state.
            auto& inUse = files ? FileSlotInUse : CameraSlotInUse;
            // Brings source 2 to the case's starting state with the plain toggle, which skips the
            // check the button makes. The second camera case needs this: it switches source 2 off
            // in an experiment with photometry data, just what the button refused in the first.
            if ((inUse[1] != 0) != c.inUse) {
                ASSERT_TRUE(files ? core.ToggleVideoFile(1) : core.ToggleCameraSource(1));
            }
            // Drops whatever the preparation may have shown, so that only the button's own box
            // counts.
            prompts.messages.clear();
            const int id = (files ? cmd::kFileButtonFirst : cmd::kCameraButtonFirst) + 1;
            EXPECT_EQ(core.OnSourceButton(id), c.refusal == nullptr);
            if (c.refusal != nullptr) {
                EXPECT_EQ(Boxes(), std::vector<std::string>{c.refusal});
                EXPECT_EQ(inUse[1] != 0, c.inUse);
            } else {
                EXPECT_TRUE(Boxes().empty());
                EXPECT_EQ(inUse[1] != 0, !c.inUse);
            }
        }
    }
};

TEST_F(PhotometrySourceTest, TheCameraFollowsTheExperimentsSessions)
{
    const char* const off =
        "Photometry device cannot be deactivated. This experiment contains photometry data, and all new sessions "
        "have to be recorded using both behavioral and Photometry sources.";
    const char* const on =
        "Photometry device cannot be activated. This experiment doesn't contain photometry data, and all new "
        "sessions have to be recorded using behavioral camera only.";
    // The state of source 2 runs on, refused; off by toggle, then on; off by toggle, refused; on
    // by toggle, then off; and on again, as an experiment without sessions sets no rule.
    Run(false, {{2, true, off}, {2, false, nullptr}, {1, false, on}, {1, true, nullptr}, {0, false, nullptr}});
    // The photometry device's own button needs no check.
    test::SelectedExperiment experiment(core);
    auto session = std::make_unique<KST_Trial>();
    session->photometrySource = 1;
    ExperimentDb().Experiment(experiment.Index())->sessions.push_back(std::move(session));
    // The table leaves source 2 on, and with this session the camera button would refuse to switch
    // it off. The device's button must flip it and flip it back.
    const bool before = CameraSlotInUse[1] != 0;
    EXPECT_TRUE(core.OnSourceButton(cmd::kPhotoDevice));
    EXPECT_NE(CameraSlotInUse[1] != 0, before);
    EXPECT_TRUE(core.OnSourceButton(cmd::kPhotoDevice));
    EXPECT_EQ(CameraSlotInUse[1] != 0, before);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PhotometrySourceTest, TheFileFollowsTheExperimentsSessions)
{
    const char* const off =
        "File for Photometry device cannot be deactivated. This experiment contains photometry data, and all new "
        "sessions have to be recorded using both behavioral and Photometry sources.";
    const char* const on =
        "File for Photometry device cannot be activated. This experiment doesn't contain photometry data, and all "
        "new sessions have to be recorded using behavioral source only.";
    // The first two cases are refused, one with source 2 on and one with it off. The third
    // switches it on to match the photometry data, and the last switches it off freely because
    // there are no sessions.
    Run(true, {{2, true, off}, {1, false, on}, {2, false, nullptr}, {0, true, nullptr}});
}

} // namespace
} // namespace kst
