// The tracker window of a source in the real main window: its layout per tracking mode, and edits
// that reach the source's tracker and the current overlay's settings file.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"
#include "engine/SyntheticVideo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QSlider>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentList.h"
#include "foundation/PackedItemIds.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/CPropWndTracker.h"
#include "recording/SourceControl.h"
#include "settings/SettingsBinaryFile.h"
#include "shell/DemoMaterial.h"
#include "shell/FactorySettingsFile.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsExperiments.h"
#include "shell/SettingsStore.h"
#include "shell/ui/CMainFrame.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

using namespace tracker_item;

bool RunUntil(const std::function<bool()>& done, int seconds = 60)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > guard) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void Pump()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void SaveScreenshot(QWidget& w, const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    std::filesystem::create_directories(dir.toStdString());
    EXPECT_TRUE(w.grab().toImage().save(dir + QStringLiteral("/") + name));
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int DifferentBytes(const std::string& a, const std::string& b)
{
    int n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        n += a[i] != b[i];
    }
    return n;
}

// A grey disc only 50 levels darker than the background: the default threshold misses it.
SynthScene LowContrastScene()
{
    SynthScene s;
    s.width = 640;
    s.height = 480;
    s.backgroundRed = s.backgroundGreen = s.backgroundBlue = 220;
    SynthObject o;
    o.kind = SynthObject::kBody;
    o.red = o.green = o.blue = 170;
    o.radius = 20.0f;
    o.x0 = 240.0f;
    o.y0 = 200.0f;
    o.vx = 2.0f;
    s.objects.push_back(o);
    return s;
}

class TrackerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExperimentDb().SetRecordingFolder(data.Path().string() + "/");
        frame = std::make_unique<CMainFrame>(QString::fromStdString(config.Path().string() + "/"));
        frame->Create();
        frame->resize(1280, 860);
        frame->show();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
        video = media.File("low.avi");
        std::string error;
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(LowContrastScene()), 10, video, error)) << error;
        ASSERT_TRUE(frame->Core().OpenFileInSource(0, video, error)) << error;
        // Tracker settings are editable with an experiment and a file that is tracked again.
        ASSERT_GE(CreateExperimentHere("Maze"), 0);
        SourceEngine* e = EngineOf(0);
        ASSERT_NE(e, nullptr);
        {
            platform::ScopedLock lock(e->Lock());
            e->retrack = true;
        }
        SetMode(kTrackBody);
        const int id = FamilyPaneIds(SourceFamily::Tracking)[0];
        frame->PresentPane(id);
        if (CMorvPane* pane = frame->FindPane(id); pane != nullptr && pane->DockingPane() != nullptr) {
            pane->DockingPane()->setFloating(true);
            pane->DockingPane()->resize(340, 900);
        }
        ASSERT_TRUE(RunUntil([&] { return TrackerPropertyWindow(0) != nullptr; }));
        wnd = TrackerPropertyWindow(0);
        wnd->UpdateForTrackingMode(kTrackBody);
        Pump();
    }
    void TearDown() override
    {
        frame.reset();
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
        QApplication::processEvents();
    }

    int CreateExperimentHere(const std::string& name)
    {
        class Host final : public ExperimentCreationHost {
        public:
            void CloseVideoFiles() override {}
            bool StoreFactorySettings(const std::string& path) override { return WriteBinarySettingsFile(path, nullptr); }
            void SetCurrentSettingsFile(const std::string&) override {}
        } host;
        NewExperimentRequest r;
        r.name = name;
        r.AddDefaultComments("");
        const int index = CreateExperiment(ExperimentDb(), r, host);
        if (index >= 0) {
            ExperimentDb().SetCurExperimentIndex(index);
            ExperimentDb().SetCurrentOverlay(0);
        }
        return index;
    }

    void SetMode(int mode)
    {
        frame->Core().Control().ApplyTrackingMode(mode);
        if (wnd != nullptr) {
            wnd->UpdateForTrackingMode(mode);
            Pump();
        }
    }

    PropertyGridItem* Row(uint32_t group, uint32_t code, int index = 0) const { return wnd->Item(group, code, index); }
    bool Visible(uint32_t group, uint32_t code, int index = 0) const
    {
        PropertyGridItem* i = Row(group, code, index);
        if (i == nullptr) {
            return false;
        }
        for (PropertyGridItem* p = i; p != nullptr; p = p->Parent()) {
            if (p->IsHidden()) {
                return false;
            }
        }
        return true;
    }
    std::set<uint32_t> VisibleCategories() const
    {
        std::set<uint32_t> out;
        for (int k = 0; k < wnd->Grid().TopLevelCount(); ++k) {
            PropertyGridItem* c = wnd->Grid().TopLevel(k);
            if (!c->IsHidden()) {
                out.insert(ItemIdGroup(c->GetID()));
            }
        }
        return out;
    }
    // The user drags a slider row's slider to a position.
    void Drag(uint32_t group, uint32_t code, int position, int index = 0)
    {
        auto* s = dynamic_cast<CKSTCustomSliderItem*>(Row(group, code, index));
        ASSERT_NE(s, nullptr) << code;
        s->Select();
        wnd->Grid().LayoutInplaceWindows();
        Pump();
        ASSERT_NE(s->Slider(), nullptr) << code;
        s->Slider()->setValue(position);
        Pump();
    }
    struct Found {
        bool found = false;
        float x = 0, y = 0;
    };
    // The body as the tracker finds it in frame n, processed now.
    Found Track(uint32_t n)
    {
        SourceEngine* e = EngineOf(0);
        platform::ScopedLock lock(e->Lock());
        e->FrameStep(n, false);
        const auto& b = e->Objects()->body;
        return {b.found, b.full.x, b.full.y};
    }

    test::TempFolder config{"kst-tracker-config"};
    test::TempFolder data{"kst-tracker-data"};
    test::TempFolder media{"kst-tracker-media"};
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;
    CPropWndTracker* wnd = nullptr;
    std::string video;
};

TEST_F(TrackerWindowTest, EachTrackingModeShowsItsOwnCategoriesAndItems)
{
    struct Case {
        int mode;
        std::set<uint32_t> categories;
        QString visualCaption;
        bool defaultColors, threshold, hsv, contourSwatches, avCG;
    };
    const std::vector<Case> cases = {
        {kTrackNone, {kNoMode}, QString(), false, false, false, false, false},
        {kTrackBody, {kContour, kVisual}, QStringLiteral("Whole Body Visualizations"), false, false, false, true, false},
        {kTrackLEDs, {kLedProps, kLedColors, kLedConnections, kVisual}, QStringLiteral("LED Visualizations"), false,
         false, false, false, true},
        {kTrackMarkers, {kMarkerProps, kMarkerColors, kMoreMarkerColors, kMarkerConnections, kVisual},
         QStringLiteral("Marker Visualizations"), true, true, false, false, true},
        {kTrackMarkersExt, {kMarkerProps, kMarkerColors, kMoreMarkerColors, kMarkerConnections, kVisual},
         QStringLiteral("Marker Visualizations"), false, false, true, false, true},
        {kTrackMarkers, {kMarkerProps, kMarkerColors, kMoreMarkerColors, kMarkerConnections, kVisual},
         QStringLiteral("Marker Visualizations"), true, true, false, false, true}, // back from 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetMode(c.mode);
        EXPECT_EQ(VisibleCategories(), c.categories);
        if (!c.visualCaption.isEmpty()) {
            EXPECT_EQ(Row(kVisual, kVisual)->Caption(), c.visualCaption);
        }
        EXPECT_EQ(Visible(kMarkerProps, kDefaultColors), c.defaultColors);
        for (int i : {0, 6, 11}) {
            EXPECT_EQ(Visible(MarkerGroup(i), kMarkerThreshold, i), c.threshold) << i;
            EXPECT_EQ(Visible(MarkerGroup(i), kAdjustHsv, i), c.hsv) << i;
            EXPECT_EQ(Visible(MarkerGroup(i), kMarkerHTol, i), c.hsv) << i;
            EXPECT_EQ(Visible(MarkerGroup(i), kMarkerIntersects, i), c.hsv) << i;
        }
        for (uint32_t code : {kConnectPointsColor, kCGColor, kContourColor, kFillColor}) {
            EXPECT_EQ(Visible(kVisual, code), c.contourSwatches) << code;
        }
        for (uint32_t code : {kConnectPoints, kCG, kContourPlain, kFillPlain}) {
            EXPECT_EQ(Visible(kVisual, code), c.mode != kTrackNone && !c.contourSwatches) << code;
        }
        EXPECT_EQ(Visible(kVisual, kAvCG), c.avCG);
        EXPECT_EQ(Visible(kVisual, kAvCGLed, 2), c.mode == kTrackLEDs);
        EXPECT_EQ(Visible(kVisual, kAvCGMarker, 11), c.mode == kTrackMarkers || c.mode == kTrackMarkersExt);
        if (c.mode == kTrackBody) {
            EXPECT_TRUE(Visible(kContour, kObjectVsBackground));
            EXPECT_FALSE(Visible(kContour, kCloseContour));
            EXPECT_FALSE(Visible(kContour, kDetailFilter));
        }
        SaveScreenshot(*wnd, QStringLiteral("tracker-window-mode-%1.png").arg(c.mode));
    }
    // Hidden categories are hidden whatever their rows say; mode 0 leaves only the notice.
    SetMode(kTrackNone);
    EXPECT_FALSE(Visible(kContour, kThreshold));
    EXPECT_TRUE(Visible(kNoMode, kNoMode));
}

TEST_F(TrackerWindowTest, LoweringTheThresholdFindsAFaintObjectOnTheNextFrameAndRewritesItsBlock)
{
    SettingsStore* store = frame->Core().Store();
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->SaveOverlaySettingsAndIndex(), OverlaySave::WholeFile);
    const std::string path = OverlaySettingsPath(DatabaseExperimentList(ExperimentDb()));
    const std::string before = FileBytes(path);
    ASSERT_FALSE(before.empty());

    const SyntheticVideo truth(LowContrastScene());
    EXPECT_FALSE(Track(2).found) << "the default threshold should miss the faint disc";
    ASSERT_TRUE(Row(kContour, kThreshold)->AcceptsInput());
    Drag(kContour, kThreshold, 100);
    EXPECT_EQ(EngineOf(0)->GetBodyThreshold(), 100);
    const Found body = Track(3);
    ASSERT_TRUE(body.found);
    EXPECT_NEAR(body.x, truth.Truth(0, 3).x, 1.5);
    EXPECT_NEAR(body.y, truth.Truth(0, 3).y, 1.5);

    const std::string after = FileBytes(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(DifferentBytes(before, after), 1);
}

TEST_F(TrackerWindowTest, ContourTreatmentAndBackgroundRowsFollowTheEngine)
{
    auto* treatment = dynamic_cast<PropertyGridEnumItem*>(Row(kContour, kContourTreatment));
    ASSERT_NE(treatment, nullptr);
    ASSERT_TRUE(wnd->Grid().PickChoice(treatment, 3)); // Advanced Filter
    Pump();
    EXPECT_EQ(EngineOf(0)->GetContourTreatment(), 3);
    EXPECT_TRUE(Visible(kContour, kCloseContour));
    EXPECT_FALSE(Visible(kContour, kDetailFilter));
    EXPECT_EQ(Row(kContour, kCloseContour)->Caption(), QStringLiteral("\t     Advanced Filter"));
    ASSERT_TRUE(wnd->Grid().PickChoice(treatment, 1)); // Close Contour keeps the same level slider
    Pump();
    EXPECT_EQ(Row(kContour, kCloseContour)->Caption(), QStringLiteral("\t     Close Contour"));
    ASSERT_TRUE(wnd->Grid().PickChoice(treatment, 2)); // Detail Filter
    Pump();
    EXPECT_TRUE(Visible(kContour, kDetailFilter));
    EXPECT_FALSE(Visible(kContour, kCloseContour));

    // Without a background image "Use Background" cannot be checked; with one it hides the
    // object-versus-background choice while it is on.
    EXPECT_FALSE(Row(kContour, kUseBackground)->AcceptsInput());
    EXPECT_EQ(Row(kContour, kBackgroundImage)->Value(), QStringLiteral("No image"));
    auto* box = dynamic_cast<CKSTCustom3ButtonBoxItem*>(Row(kContour, kBackgroundImage));
    ASSERT_NE(box, nullptr);
    box->Select();
    wnd->Grid().LayoutInplaceWindows();
    Pump();
    ASSERT_NE(box->Button(1), nullptr);
    box->Button(1)->click(); // capture: the next frame becomes the background
    Pump();
    Track(4);
    ASSERT_TRUE(RunUntil([&] { return Row(kContour, kBackgroundImage)->Value() == QStringLiteral("Ready"); }));
    EXPECT_TRUE(Row(kContour, kUseBackground)->AcceptsInput());
    auto* use = dynamic_cast<CKSTCustomCheckBoxItem*>(Row(kContour, kUseBackground));
    use->Select();
    Pump();
    wnd->Grid().ClickValue(use, QPoint(5, use->ValueRect().height() / 2));
    Pump();
    EXPECT_TRUE(EngineOf(0)->GetUseBackground());
    EXPECT_FALSE(Visible(kContour, kObjectVsBackground));
    // Delete: subtraction off, "Use Background" cleared and disabled.
    box->Select();
    wnd->Grid().LayoutInplaceWindows();
    Pump();
    box->Button(3)->click();
    Pump();
    EXPECT_FALSE(EngineOf(0)->GetUseBackground());
    EXPECT_FALSE(EngineOf(0)->HasBackgroundImage());
    EXPECT_EQ(Row(kContour, kBackgroundImage)->Value(), QStringLiteral("No Image"));
    EXPECT_FALSE(Row(kContour, kUseBackground)->AcceptsInput());
    EXPECT_TRUE(Visible(kContour, kObjectVsBackground));
}

TEST_F(TrackerWindowTest, AnotherSourceRecordingOrLockedSettingsLockTheTrackerRows)
{
    ASSERT_TRUE(Row(kContour, kThreshold)->AcceptsInput());
    // Without an experiment the settings are locked; a refresh then locks the rows.
    ExperimentDb().SetCurExperimentIndex(-1);
    wnd->UpdateItemStates();
    EXPECT_FALSE(Row(kContour, kThreshold)->AcceptsInput());
    EXPECT_FALSE(Row(kContour, kMotionMeasure)->AcceptsInput());
    EXPECT_FALSE(Row(kVisual, kFillAll)->AcceptsInput());
    EXPECT_TRUE(Row(kVisual, kTrackPortion)->AcceptsInput()); // the drawing choices stay editable
    EXPECT_TRUE(Row(kVisual, kCGSize)->AcceptsInput());
    EXPECT_FALSE(EngineOf(0)->GetFillAllContours());
    wnd->UnlockItems();
    EXPECT_TRUE(Row(kContour, kThreshold)->AcceptsInput());
    EXPECT_FALSE(Row(kContour, kUseBackground)->AcceptsInput()); // still no background image
}

} // namespace
} // namespace kst
