// The Global Config window in the real main window: its items by configuration, mode and
// experiment, and the edits that reach the engines, the event options and the TDT link.
#include "TrackerWindowFixture.h"

#include <arpa/inet.h>
#include <filesystem>
#include <string>

#include "../equipment/UdpListener.h"
#include "equipment/CExtSender.h"
#include "events/KST_EventGlobal.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CMessagesPane.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "engine/camera/SourceCameras.h"
#include "equipment/CameraStrobe.h"
#include "panes/CPropWndGlobal.h"
#include "panes/CPropWndRec.h"
#include "photometry/ui/CPhotoGraphView.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCameras.h"

namespace kst {
namespace {

using namespace global_item;
using Bytes = std::vector<uint8_t>;

// The log entries with that code written after mark, as "code message".
std::vector<std::string> LoggedSince(int64_t mark, const std::string& code)
{
    std::vector<std::string> out;
    const MorvLog& log = MorvLog::Instance();
    for (int64_t i = std::max<int64_t>(mark + 1, log.GetLastIndex() - MorvLog::kRingSize + 1); i <= log.GetLastIndex();
         ++i) {
        if (log.GetCode(i) == code) {
            out.push_back(code + " " + log.GetMessage(i));
        }
    }
    return out;
}

// The main window with a video in source 1 and an experiment selected (its files tracked again, so
// the settings may be edited), the Global Config window presented from the View menu.
class GlobalWindowTest : public TrackerWindowTest {
protected:
    void SetUp() override
    {
        TrackerWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        frame->UpdateCommandUI();
        QAction* present = frame->CommandAction(cmd::kPaneGlobal);
        ASSERT_NE(present, nullptr);
        present->trigger();
        ASSERT_TRUE(RunUntil([&] { return GlobalPropertyWindow() != nullptr; }));
        global = GlobalPropertyWindow();
        if (CMorvPane* pane = frame->FindPane(cmd::kPaneGlobal); pane != nullptr && pane->DockingPane() != nullptr) {
            pane->DockingPane()->setFloating(true);
            pane->DockingPane()->resize(360, 800);
        }
        Pump();
    }

    PropertyGridItem* Row(uint32_t id) const { return global->FindItem(id); }
    bool Visible(uint32_t id) const
    {
        for (PropertyGridItem* p = Row(id); p != nullptr; p = p->Parent()) {
            if (p->IsHidden()) {
                return false;
            }
        }
        return Row(id) != nullptr;
    }
    void Pick(uint32_t id, int index)
    {
        auto* e = dynamic_cast<PropertyGridEnumItem*>(Row(id));
        ASSERT_NE(e, nullptr) << id;
        ASSERT_TRUE(global->Grid().PickChoice(e, index)) << id;
        Pump();
    }
    CTDTSender& Sender() { return frame->Core().ExternalSender().Sender(); }
    // Two simulated cameras of the model at 30 fps, the window's items built again for them.
    void OpenTwoCameras(const std::string& model)
    {
        CameraSetup setup;
        setup.count = 2;
        setup.rate = 30;
        setup.model = model;
        std::string error;
        ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
        global->BuildItems();
        global->UpdateAllItems();
        Pump();
    }

    CPropWndGlobal* global = nullptr;
};

TEST_F(GlobalWindowTest, FileConfigurationWithoutExperimentAsksForOne)
{
    ASSERT_EQ(VideoConfig, kConfigFiles);
    ExperimentDb().SetCurExperimentIndex(-1);
    global->UpdateAllItems();
    // The file facts stand where the camera choices would; both ask for an experiment first.
    for (uint32_t id : {kFileFrameRate, kFileFrameResolution}) {
        EXPECT_TRUE(Visible(id)) << id;
        EXPECT_EQ(Row(id)->Value(), QStringLiteral("Please Select")) << id;
    }
    EXPECT_EQ(Row(kFileFrameRate)->Caption(), QStringLiteral("Frame Rate, fps"));
    EXPECT_EQ(Row(kFileFrameResolution)->Caption(), QStringLiteral("Frame Resolution"));
    for (uint32_t id : {kFrameRate, kFrameResolution, kRecordingRate}) {
        EXPECT_FALSE(Visible(id)) << id;
    }
    EXPECT_EQ(Row(kRecFolder)->Value().toStdString(), frame->Core().RecordingFolder());
    EXPECT_TRUE(Visible(kRecFolder));
    // With files the coordinates are never sent while armed, and events are not computed then.
    for (int mode : {kTrackNone, kTrackBody, kTrackLEDs}) {
        global->UpdateForTrackingMode(mode);
        EXPECT_FALSE(Visible(kCoordinates)) << mode;
        EXPECT_FALSE(Visible(kComputeWhenArmed)) << mode;
        EXPECT_EQ(Visible(kExperiment), mode != kTrackNone) << mode;
        if (mode != kTrackNone) {
            // One animal carries the object contour; LEDs and markers may sit on several.
            EXPECT_EQ(Visible(kAnimals), mode != kTrackBody) << mode;
        }
    }
    // "Please Select" as the equipment: no name to edit.
    EXPECT_EQ(Row(kEquipment)->Value(), QStringLiteral("Please Select"));
    EXPECT_FALSE(Visible(kNetBiosName));
    SaveScreenshot(*global, QStringLiteral("global-window-files-no-experiment.png"));
}

TEST_F(GlobalWindowTest, TdtLinkFollowsEquipmentAndName)
{
    // A free port of this machine stands in for the processor's, so parallel runs never meet.
    test::UdpListener listener;
    ASSERT_TRUE(listener.IsOpen());
    Sender().SetPort(listener.Port());
    Sender().SetResolver([](const std::string& name) -> std::optional<uint32_t> {
        if (name == "TDT-RZ2-LAB4-RM1") {
            ADD_FAILURE() << "the sixteenth character reached the sender";
        }
        if (name == "TDT-RZ2-LAB4-RM") {
            return htonl(INADDR_LOOPBACK);
        }
        return std::nullopt;
    });

    // TDT without a name: the name row opens, nothing is sent.
    int64_t mark = MorvLog::Instance().GetLastIndex();
    Pick(kEquipment, 1);
    EXPECT_EQ(frame->Core().ExternalSender().GetIndex(), 0);
    EXPECT_TRUE(Visible(kNetBiosName));
    EXPECT_FALSE(Sender().IsConnected());
    EXPECT_TRUE(LoggedSince(mark, "C214").empty());
    EXPECT_TRUE(listener.IsQuiet());

    // Sixteen characters typed: the row keeps fifteen and the link opens to that computer.
    ASSERT_TRUE(global->Grid().EnterText(Row(kNetBiosName), QStringLiteral("TDT-RZ2-LAB4-RM1")));
    Pump();
    EXPECT_EQ(Row(kNetBiosName)->Value(), QStringLiteral("TDT-RZ2-LAB4-RM"));
    EXPECT_EQ(Sender().GetNetBiosName(), "TDT-RZ2-LAB4-RM");
    EXPECT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x02, 0x00}));
    EXPECT_TRUE(listener.IsQuiet());
    EXPECT_EQ(LoggedSince(mark, "C214"), std::vector<std::string>{"C214 Connected to TDT-RZ2-LAB4-RM 127.0.0.1"});

    // The same name again changes nothing.
    mark = MorvLog::Instance().GetLastIndex();
    ASSERT_TRUE(global->Grid().EnterText(Row(kNetBiosName), QStringLiteral("TDT-RZ2-LAB4-RM")));
    Pump();
    EXPECT_TRUE(listener.IsQuiet());
    EXPECT_TRUE(LoggedSince(mark, "C213").empty());

    // "Please Select" closes the link with its closing word and hides the name.
    Pick(kEquipment, 0);
    EXPECT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x03, 0x00}));
    EXPECT_TRUE(listener.IsQuiet());
    EXPECT_FALSE(Sender().IsConnected());
    EXPECT_EQ(frame->Core().ExternalSender().GetIndex(), -1);
    EXPECT_FALSE(Visible(kNetBiosName));
    EXPECT_EQ(LoggedSince(mark, "C213"), std::vector<std::string>{"C213 Disconnected from TDT-RZ2-LAB4-RM 127.0.0.1"});

    // TDT again connects to the name kept.
    mark = MorvLog::Instance().GetLastIndex();
    Pick(kEquipment, 1);
    EXPECT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x02, 0x00}));
    EXPECT_EQ(Row(kNetBiosName)->Value(), QStringLiteral("TDT-RZ2-LAB4-RM"));
    EXPECT_EQ(LoggedSince(mark, "C214").size(), 1u);

    // A name that does not resolve leaves the link closed, logged with its code.
    mark = MorvLog::Instance().GetLastIndex();
    ASSERT_TRUE(global->Grid().EnterText(Row(kNetBiosName), QStringLiteral("NOWHERE")));
    Pump();
    EXPECT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x03, 0x00}));
    EXPECT_FALSE(Sender().IsConnected());
    EXPECT_EQ(LoggedSince(mark, "C987"), std::vector<std::string>{"C987 Cannot connect to selected node."});
    EXPECT_EQ(LoggedSince(mark, "C213").size(), 1u);
}

// How often the Messages pane shows the text, as its Save Log To File writes it.
int TimesInMessages(CMainFrame& frame, const std::string& text)
{
    auto* pane = dynamic_cast<CMessagesPane*>(frame.FindPane(cmd::kPaneMessages));
    if (pane == nullptr || pane->List() == nullptr) {
        return -1;
    }
    const std::string log = pane->List()->GetLogText();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        ++n;
    }
    return n;
}

TEST_F(GlobalWindowTest, ChoosingTdtAgainShowsOneConnectionAndNoneWhileConnected)
{
    if (frame->FindPane(cmd::kPaneMessages) == nullptr) {
        frame->UpdateCommandUI();
        frame->CommandAction(cmd::kPaneMessages)->trigger();
    }
    ASSERT_TRUE(RunUntil([&] { return TimesInMessages(*frame, "") >= 0; }));
    test::UdpListener listener;
    ASSERT_TRUE(listener.IsOpen());
    Sender().SetPort(listener.Port());
    Sender().SetResolver([](const std::string& name) -> std::optional<uint32_t> {
        return name == "TDT-AGAIN" ? std::optional<uint32_t>(htonl(INADDR_LOOPBACK)) : std::nullopt;
    });
    const std::string connected = "Connected to TDT-AGAIN 127.0.0.1";
    const std::string closed = "Disconnected from TDT-AGAIN 127.0.0.1";
    // The log outlives a window: what it showed before counts as nothing here.
    const int connectedBefore = TimesInMessages(*frame, connected), closedBefore = TimesInMessages(*frame, closed);
    Pick(kEquipment, 1);
    ASSERT_TRUE(global->Grid().EnterText(Row(kNetBiosName), QStringLiteral("TDT-AGAIN")));
    Pump();
    ASSERT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x02, 0x00}));
    ASSERT_TRUE(RunUntil([&] { return TimesInMessages(*frame, connected) == connectedBefore + 1; }));

    // Each step: the equipment picked, then what the pane shows in all and what reached the computer.
    const struct {
        const char* step;
        int pick;
        int connections, disconnections;
        std::optional<Bytes> word;
    } steps[] = {
        {"TDT again while connected", 1, 1, 0, std::nullopt},
        {"Please Select", 0, 1, 1, Bytes{0x55, 0xAA, 0x03, 0x00}},
        {"TDT chosen again", 1, 2, 1, Bytes{0x55, 0xAA, 0x02, 0x00}},
        {"TDT once more while connected", 1, 2, 1, std::nullopt},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        Pick(kEquipment, step.pick);
        if (step.word) {
            EXPECT_EQ(listener.Receive(), *step.word);
        }
        EXPECT_TRUE(listener.IsQuiet());
        Pump();
        EXPECT_EQ(TimesInMessages(*frame, connected) - connectedBefore, step.connections);
        EXPECT_EQ(TimesInMessages(*frame, closed) - closedBefore, step.disconnections);
        EXPECT_EQ(Sender().IsConnected(), step.pick == 1);
        EXPECT_EQ(Visible(kNetBiosName), step.pick == 1);
        EXPECT_EQ(Row(kNetBiosName)->Value(), QStringLiteral("TDT-AGAIN"));
    }
}

class TwoSourceGlobalWindowTest : public GlobalWindowTest {
protected:
    TwoSourceGlobalWindowTest() { openSources = 2; }
};

TEST_F(TwoSourceGlobalWindowTest, SpeedIntervalReachesEverySourceAndRewritesItsBlockOnly)
{
    SettingsStore* store = frame->Core().Store();
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->SaveOverlaySettingsAndIndex(), OverlaySave::WholeFile);
    const std::string path = OverlaySettingsPath(DatabaseExperimentList(ExperimentDb()));
    const std::string before = FileBytes(path);
    ASSERT_FALSE(before.empty());
    global->UpdateAllItems();
    global->UpdateForTrackingMode(kTrackBody);
    Pump();

    auto* slider = dynamic_cast<CKSTCustomSliderItem*>(Row(kSpeedInterval));
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->AcceptsInput());
    slider->Select();
    global->Grid().LayoutInplaceWindows();
    Pump();
    ASSERT_NE(slider->Slider(), nullptr);
    slider->Slider()->setValue(5);
    Pump();
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(EngineOf(i)->GetSpeedWindow(), 0.5, 1e-6) << i;
    }
    // Only the eight bytes of the speed window's value change in the overlay's settings.
    const std::string after = FileBytes(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_GE(DifferentBytes(before, after), 1);
    EXPECT_LE(DifferentBytes(before, after), 8);

    // Arming closes every item (the settings are locked then); disarming opens them again.
    frame->Core().Control().SetArmed(true);
    frame->SourcesChanged();
    EXPECT_FALSE(Row(kSpeedInterval)->AcceptsInput());
    EXPECT_FALSE(Row(kEquipment)->AcceptsInput());
    frame->Core().Control().SetArmed(false);
    frame->SourcesChanged();
    EXPECT_TRUE(Row(kSpeedInterval)->AcceptsInput());
    EXPECT_TRUE(Row(kEquipment)->AcceptsInput());
}

TEST_F(GlobalWindowTest, CameraItemsReachEveryEngine)
{
    CameraSetup setup;
    setup.count = 2;
    setup.rate = 30;
    std::string error;
    ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
    ASSERT_EQ(VideoConfig, kConfigCameras);
    // The configuration is chosen before the window is built in a run of the program; here the
    // cameras came afterwards, so the items are built again for them.
    global->BuildItems();
    frame->Core().Control().ApplyTrackingMode(kTrackBody);
    global->UpdateAllItems();
    global->UpdateForTrackingMode(kTrackBody);
    Pump();

    // The cameras choose their rate here, up to the highest they reach (60 for the simulated ones).
    EXPECT_TRUE(Visible(kFrameRate));
    EXPECT_FALSE(Visible(kFileFrameRate));
    EXPECT_FALSE(Visible(kRecordingRate));
    auto* rates = dynamic_cast<PropertyGridEnumItem*>(Row(kFrameRate));
    ASSERT_NE(rates, nullptr);
    ASSERT_EQ(rates->ConstraintCount(), 7);
    EXPECT_EQ(rates->ConstraintText(6), QStringLiteral("60"));
    EXPECT_EQ(Row(kFrameRate)->Value(), QStringLiteral("30"));
    EXPECT_TRUE(Visible(kComputeWhenArmed));
    EXPECT_TRUE(Visible(kSendWhenArmed));
    EXPECT_TRUE(Visible(kCompression));

    // 60 frames a second: every recorder keeps every frame (never a negative divisor), C162 logged.
    int64_t mark = MorvLog::Instance().GetLastIndex();
    Pick(kFrameRate, 6);
    for (int i = 0; i < 2; ++i) {
        SourceEngine* e = EngineOf(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->recorderFrameRate, e->GetFrameRate()) << i;
        EXPECT_EQ(e->frameDivisor, 0) << i;
    }
    EXPECT_EQ(LoggedSince(mark, "C162").size(), 1u);
    // The cameras run at the new rate: a fifth of a second is 12 frames of each.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(EngineOf(i)->GetFrameRate(), 60) << i;
    }
    ASSERT_TRUE(frame->Core().RunCameras(0.2, true, nullptr));
    for (const CameraRunReport::Camera& c : frame->Core().CameraReport().cameras) {
        EXPECT_EQ(c.delivered, 12u);
    }

    // Check boxes and lists, as a person clicks them.
    const auto click = [&](uint32_t id) {
        PropertyGridItem* item = Row(id);
        ASSERT_NE(item, nullptr);
        item->Select();
        Pump();
        global->Grid().ClickValue(item, QPoint(5, item->ValueRect().height() / 2));
        Pump();
    };
    ASSERT_FALSE(frame->Core().EventOptions().GetComputeWhenArmed());
    click(kComputeWhenArmed);
    EXPECT_TRUE(frame->Core().EventOptions().GetComputeWhenArmed());

    auto* send = dynamic_cast<CKSTCustomCheckBoxItem*>(Row(kSendWhenArmed));
    ASSERT_NE(send, nullptr);
    for (int k = 0; k < 2; ++k) {
        const bool was = send->GetCheck();
        click(kSendWhenArmed);
        ASSERT_NE(send->GetCheck(), was);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(EngineOf(i)->GetSendingCoords(), send->GetCheck() ? 1 : 3) << i;
        }
    }

    // Unchecking the interruption hides its delay at once.
    ASSERT_TRUE(Visible(kInterruptDelay));
    click(kInterruptOnLoss);
    EXPECT_FALSE(frame->Core().EventOptions().GetInterruptOnLoss());
    EXPECT_FALSE(Visible(kInterruptDelay));

    frame->Core().Control().ApplyTrackingMode(kTrackLEDs);
    global->UpdateForTrackingMode(kTrackLEDs);
    Pump();
    Pick(kAnimals, 1); // "Multiple"
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(EngineOf(i)->GetMultipleAnimals()) << i;
    }
    Pick(kAnimals, 0); // "Single"
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(EngineOf(i)->GetMultipleAnimals()) << i;
    }
}

TEST_F(GlobalWindowTest, AFrameRateChangeRefreshesTheShutterItemsAndRestartsThePhotometryGraph)
{
    ASSERT_NO_FATAL_FAILURE(OpenTwoCameras("Stingray"));
    frame->PresentPane(FamilyPaneIds(SourceFamily::Source)[0]);
    frame->PresentPane(CPhotoGraphPane::kTypeId);
    ASSERT_TRUE(RunUntil([&] { return SourcePropertyWindow(0) != nullptr && CPhotoGraphView::Current() != nullptr; }));
    Pump();
    auto* shutter = dynamic_cast<CKSTCustomShutterSliderItem*>(SourcePropertyWindow(0)->FindItem(rec_item::kShutter));
    ASSERT_NE(shutter, nullptr);
    ASSERT_GT(shutter->GetValue(), 10.0f); // half a frame period at 30 fps

    // The camera's exposure moved behind the window's back; the graph was scrolled away from zero.
    CameraOfSource(0)->SetShutter(1000);
    KST_PhotoPlot& plot = CPhotoGraphView::Current()->Plot();
    plot.SetXRange(40000.0, 40000.0 + plot.XSpan(), true);
    ASSERT_GT(plot.XAxis().minimum, 0.0);

    Pick(kFrameRate, 2); // 20 fps
    EXPECT_NEAR(shutter->GetValue(), 1.0f, 0.5f);
    EXPECT_EQ(plot.XAxis().minimum, 0.0);
    EXPECT_EQ(plot.XAxis().maximum, plot.XSpan());
}

// FireFly cameras pace their sync output by frames: a new frame rate hands every one the source's
// interval again, and the shutter item shows what the camera now allows.
TEST_F(GlobalWindowTest, AFrameRateChangeResendsTheStrobeSyncAndRefreshesTheStrobeShutter)
{
    ASSERT_NO_FATAL_FAILURE(OpenTwoCameras(CameraStrobe::kFireflyColor));
    frame->PresentPane(FamilyPaneIds(SourceFamily::Source)[0]);
    ASSERT_TRUE(RunUntil([&] { return SourcePropertyWindow(0) != nullptr; }));
    SourcePropertyWindow(0)->UpdateItemStates();
    Pump();
    auto* shutter =
        dynamic_cast<CKSTCustomShutterSliderItem*>(SourcePropertyWindow(0)->FindItem(rec_item::kStrobeShutter));
    ASSERT_NE(shutter, nullptr);
    {
        platform::ScopedLock lock(EngineOf(1)->Lock());
        SourceSlots[1]->SetSyncPulseInterval2(4);
    }
    const auto before = frame->Core().CameraReport().cameras;
    // The camera's exposure moved behind the window's back.
    StrobeCameraOfSource(0)->SetShutter(2.5);

    Pick(kFrameRate, 2); // 20 fps
    EXPECT_NEAR(shutter->GetValue(), 2.5f, 0.5f);
    const auto after = frame->Core().CameraReport().cameras;
    for (int i = 0; i < 2; ++i) {
        const auto& sent = after[static_cast<size_t>(i)].syncIntervals;
        ASSERT_EQ(sent.size(), before[static_cast<size_t>(i)].syncIntervals.size() + 1) << i;
        EXPECT_EQ(sent.back(), EngineOf(i)->GetSyncPulseIntervalAlt()) << i;
    }
    EXPECT_EQ(after[1].syncIntervals.back(), 4);
}

TEST_F(GlobalWindowTest, RecFolderButtonMovesTheProgramToTheChosenDatabase)
{
    auto press = [&] {
        auto* box = dynamic_cast<CKSTCustom3ButtonBoxItem*>(Row(kRecFolder));
        ASSERT_NE(box, nullptr);
        box->Select();
        global->Grid().LayoutInplaceWindows();
        Pump();
        ASSERT_NE(box->Button(1), nullptr);
        box->Button(1)->click();
        Pump();
    };
    const std::string before = frame->Core().RecordingFolder();
    ASSERT_GE(ExperimentDb().GetCurExperimentIndex(), 0);

    // Cancelled: nothing moves.
    int64_t mark = MorvLog::Instance().GetLastIndex();
    prompts.folders.push_back(std::nullopt);
    press();
    EXPECT_EQ(frame->Core().RecordingFolder(), before);
    EXPECT_TRUE(LoggedSince(mark, "C157").empty());
    EXPECT_GE(ExperimentDb().GetCurExperimentIndex(), 0);

    // Another folder (given without its closing slash) holding one experiment of its own.
    test::TempFolder other{"kst-global-recfolder"};
    ExperimentDb().SetRecordingFolder(other.Path().string() + "/");
    ASSERT_GE(CreateExperimentHere("Elsewhere"), 0);
    ExperimentDb().SetRecordingFolder(data.Path().string() + "/");
    ExperimentDb().ScanDatabase(data.Path().string() + "/");
    ExperimentDb().SetCurExperimentIndex(ExperimentDb().FindExperiment("Maze"));
    ASSERT_GE(ExperimentDb().GetCurExperimentIndex(), 0);

    mark = MorvLog::Instance().GetLastIndex();
    prompts.folders.push_back(other.Path().string());
    press();
    const std::string chosen = other.Path().string() + "/";
    EXPECT_EQ(frame->Core().RecordingFolder(), chosen);
    EXPECT_EQ(Row(kRecFolder)->Value().toStdString(), chosen);
    EXPECT_EQ(LoggedSince(mark, "C157"), std::vector<std::string>{"C157 Recording folder changed to " + chosen});
    if (SourceEngine* e = EngineOf(0)) {
        platform::ScopedLock lock(e->Lock());
        EXPECT_EQ(e->GetRecordingFolder(), chosen);
    }
    // The video file went with the old database.
    EXPECT_FALSE(LoggedSince(mark, "C109").empty());
    // The new database is the list; the factory settings leave none of its experiments selected.
    ASSERT_EQ(ExperimentDb().Experiments().size(), 1u);
    EXPECT_EQ(ExperimentDb().FindExperiment("Elsewhere"), 0);
    EXPECT_EQ(ExperimentDb().GetCurExperimentIndex(), -1);
}

TEST_F(GlobalWindowTest, ALoadedSettingsFileReopensItsLinkButAsksBeforeAnotherComputer)
{
    // A free port of this machine stands in for the processor's, so parallel runs never meet.
    test::UdpListener listener;
    ASSERT_TRUE(listener.IsOpen());
    Sender().SetPort(listener.Port());
    Sender().SetResolver([](const std::string& name) -> std::optional<uint32_t> {
        if (name == "TDT-RIG" || name == "TDT-OTHER") {
            return htonl(INADDR_LOOPBACK);
        }
        return std::nullopt;
    });
    SettingsStore* store = frame->Core().Store();
    ASSERT_NE(store, nullptr);
    const std::string overlay = OverlaySettingsPath(DatabaseExperimentList(ExperimentDb()));
    // The overlay as it stands, kept under another name for the Load Settings command.
    const auto snapshot = [&](const std::string& name) {
        EXPECT_NE(store->SaveOverlaySettingsAndIndex(), OverlaySave::Failed);
        const std::string path = media.File(name);
        std::filesystem::copy_file(overlay, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    };
    const auto load = [&](const std::string& path) {
        prompts.files.push_back(path);
        frame->CommandAction(cmd::kLoadSettings)->trigger();
        Pump();
    };
    const auto enterName = [&](const char* name) {
        ASSERT_TRUE(global->Grid().EnterText(Row(kNetBiosName), QString::fromLatin1(name)));
        Pump();
        while (!listener.IsQuiet()) {
            (void)listener.Receive();
        }
    };

    Pick(kEquipment, 1);
    enterName("TDT-OTHER");
    const std::string other = snapshot("other.vqst");
    enterName("TDT-RIG");
    const std::string rig = snapshot("rig.vqst");

    // The file's own computer with the link closed: connected again, without a question.
    Pick(kEquipment, 0);
    ASSERT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x03, 0x00}));
    int64_t mark = MorvLog::Instance().GetLastIndex();
    const size_t asked = prompts.messages.size();
    load(rig);
    EXPECT_EQ(prompts.messages.size(), asked);
    EXPECT_EQ(frame->Core().ExternalSender().GetIndex(), 0);
    EXPECT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x02, 0x00}));
    EXPECT_EQ(LoggedSince(mark, "C214"), std::vector<std::string>{"C214 Connected to TDT-RIG 127.0.0.1"});
    // Loaded once more with the link open: nothing is sent.
    load(rig);
    EXPECT_TRUE(listener.IsQuiet());

    // Another computer named by a file: refused, the data stay where they go.
    mark = MorvLog::Instance().GetLastIndex();
    prompts.answers.push_back(PromptAnswer::No);
    load(other);
    ASSERT_EQ(prompts.messages.size(), asked + 1);
    EXPECT_EQ(prompts.messages.back().text,
              "The settings file sends tracking data to the TDT computer \"TDT-OTHER\" (now \"TDT-RIG\").\nConnect to it?");
    EXPECT_TRUE(listener.IsQuiet());
    EXPECT_TRUE(Sender().IsConnected());
    EXPECT_EQ(Sender().GetNetBiosName(), "TDT-RIG");
    EXPECT_EQ(LoggedSince(mark, "C659").size(), 1u);
    // What is saved next still names the computer in use.
    const std::string again = snapshot("again.vqst");
    prompts.answers.push_back(PromptAnswer::Yes);
    load(again);
    EXPECT_EQ(prompts.messages.size(), asked + 1);
    EXPECT_TRUE(listener.IsQuiet());

    // Agreed: the link moves, closed at the old computer and opened at the new one.
    mark = MorvLog::Instance().GetLastIndex();
    prompts.answers.push_back(PromptAnswer::Yes);
    load(other);
    EXPECT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x03, 0x00}));
    EXPECT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x02, 0x00}));
    EXPECT_EQ(Sender().GetNetBiosName(), "TDT-OTHER");
    EXPECT_EQ(LoggedSince(mark, "C213"), std::vector<std::string>{"C213 Disconnected from TDT-RIG 127.0.0.1"});
    EXPECT_EQ(LoggedSince(mark, "C214"), std::vector<std::string>{"C214 Connected to TDT-OTHER 127.0.0.1"});
    EXPECT_EQ(Row(kNetBiosName)->Value(), QStringLiteral("TDT-OTHER"));
}

TEST_F(GlobalWindowTest, RestoreFactorySettingsFromTheMenuClosesTheLinkWithItsWord)
{
    // A free port of this machine stands in for the processor's, so parallel runs never meet.
    test::UdpListener listener;
    ASSERT_TRUE(listener.IsOpen());
    Sender().SetPort(listener.Port());
    Sender().SetResolver([](const std::string& name) -> std::optional<uint32_t> {
        return name == "TDT-RIG" ? std::optional<uint32_t>(htonl(INADDR_LOOPBACK)) : std::nullopt;
    });
    Pick(kEquipment, 1);
    ASSERT_TRUE(global->Grid().EnterText(Row(kNetBiosName), QStringLiteral("TDT-RIG")));
    Pump();
    ASSERT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x02, 0x00}));
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    // With files the command is offered while new sessions are added.
    const int previousMode = ExperimentDb().GetMode();
    ExperimentDb().SetMode(2);
    frame->UpdateCommandUI();
    QAction* restore = frame->CommandAction(cmd::kRestoreFactory);
    ASSERT_NE(restore, nullptr);
    ASSERT_TRUE(restore->isEnabled());
    restore->trigger();
    Pump();
    EXPECT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x03, 0x00}));
    EXPECT_TRUE(listener.IsQuiet());
    EXPECT_FALSE(Sender().IsConnected());
    EXPECT_EQ(LoggedSince(mark, "C213"), std::vector<std::string>{"C213 Disconnected from TDT-RIG 127.0.0.1"});
    ExperimentDb().SetMode(previousMode);
}

} // namespace
} // namespace kst
