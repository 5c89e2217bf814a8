// The calibration items of the source windows of two tracking sources: units and use shared by
// every tracking source, the bar type of one source, typed reference lengths, and the bars dragged
// on the video view.
#include "SourceWindowFixture.h"
#include "support/RightClick.h"

#include <QMouseEvent>

#include <cmath>

#include "platform/NumberText.h"
#include "views/CVideoView.h"

namespace kst {
namespace {

using namespace rec_item;

class SourceWindowCalibrationTest : public SourceWindowTest {
protected:
    void SetUp() override
    {
        SourceWindowTest::SetUp();
        const std::string video = Video("arena.avi", 640, 480, 25.0, 4);
        std::string error;
        for (int s = 0; s < 2; ++s) {
            ASSERT_TRUE(frame->Core().OpenFileInSource(s, video, error)) << error;
        }
        ASSERT_GE(CreateExperimentHere("Calibrated"), 0);
        for (int s = 0; s < 2; ++s) {
            // Files tracked again: their settings are open to edits.
            SourceEngine* e = EngineOf(s);
            platform::ScopedLock lock(e->Lock());
            e->retrack = true;
        }
        first = Present(0);
        second = Present(1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        first->UpdateItemStates();
        second->UpdateItemStates();
        Pump();
    }
    template <class T>
    static T Read(int source, T (SourceEngine::*get)() const)
    {
        SourceEngine* e = EngineOf(source);
        platform::ScopedLock lock(e->Lock());
        return (e->*get)();
    }
    static std::string Text(CPropWndRec* w, uint32_t id) { return w->FindItem(id)->Value().toStdString(); }
    static std::string Factor(const char* format, double v) { return platform::FormatC(format, v); }
    // A drag shows the factor with two decimals; a refresh of the window, which a loaded machine
    // may deliver right after it, shows the same factor with five.
    static bool ShowsCmFactor(const std::string& text, double v)
    {
        return text == Factor("%.2f cm/pixel", v) || text == Factor("%.5f cm/pixel", v);
    }

    CVideoView* ShowVideoView(int source)
    {
        const int id = FamilyPaneIds(SourceFamily::Video)[static_cast<size_t>(source)];
        frame->PresentPane(id);
        if (CMorvPane* pane = frame->FindPane(id); pane != nullptr && pane->DockingPane() != nullptr) {
            pane->DockingPane()->setFloating(true);
            pane->DockingPane()->resize(660, 520);
        }
        CVideoView* view = nullptr;
        Until([&] {
            view = CVideoView::ViewOf(source);
            return view != nullptr && view->Renderer() != nullptr && view->isVisible() && view->DisplayWidth() > 100;
        });
        return view;
    }
    // A mouse event on the view at frame pixel (x, y).
    static void Mouse(CVideoView* view, QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        // The first window pixel that the view converts to frame pixel (x, y) (its scale is above 1).
        const QPointF at(std::ceil(x * view->ScaleX() - 1e-3), std::ceil(y * view->ScaleY() - 1e-3));
        EXPECT_EQ(view->ToFrameX(static_cast<int>(at.x())), x);
        EXPECT_EQ(view->ToFrameY(static_cast<int>(at.y())), y);
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress || type == QEvent::MouseMove ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent e(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
        Pump();
    }
    static void Drag(CVideoView* view, int x0, int y0, int x1, int y1)
    {
        Mouse(view, QEvent::MouseButtonPress, x0, y0);
        Mouse(view, QEvent::MouseMove, (x0 + x1) / 2, (y0 + y1) / 2);
        Mouse(view, QEvent::MouseMove, x1, y1);
        Mouse(view, QEvent::MouseButtonRelease, x1, y1);
    }

    static std::array<int, 4> OneBar(int source)
    {
        SourceEngine* e = EngineOf(source);
        platform::ScopedLock lock(e->Lock());
        std::array<int, 4> b{};
        e->GetCalibBarEnds(b[0], b[1], b[2], b[3]);
        return b;
    }

    CPropWndRec* first = nullptr;
    CPropWndRec* second = nullptr;
};

TEST_F(SourceWindowCalibrationTest, InchesInOneSourceConvertEveryTrackingSourceAndBothWindows)
{
    ASSERT_TRUE(Visible(first, kCalibrationCategory));
    ASSERT_TRUE(first->FindItem(kUnits)->AcceptsInput());
    EXPECT_EQ(first->FindItem(kOneBarActual)->Caption(), QStringLiteral("Actual (cm)"));
    const double before[2] = {Read(0, &SourceEngine::GetCalibNumUnits), Read(1, &SourceEngine::GetCalibNumUnits)};
    Pick(first, kUnits, 1); // "in."
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        CPropWndRec* w = s == 0 ? first : second;
        EXPECT_EQ(Read(s, &SourceEngine::GetCalibUnits), 1);
        EXPECT_NEAR(Read(s, &SourceEngine::GetCalibNumUnits), before[s] / 2.54, 1e-9);
        for (uint32_t id : {kOneBarActual, kHorizActual, kVertActual}) {
            EXPECT_EQ(w->FindItem(id)->Caption(), QStringLiteral("Actual (in.)")) << id;
        }
        EXPECT_EQ(Text(w, kGlobalFactor), Factor("%.2f in./pixel", Read(s, &SourceEngine::GetHorizScale)));
        EXPECT_EQ(Text(w, kVertFactor), Factor("%.2f in./pixel", Read(s, &SourceEngine::GetVertScale)));
        EXPECT_EQ(Text(w, kOneBarActual), Factor("%.2f", before[s] / 2.54));
        EXPECT_EQ(dynamic_cast<PropertyGridEnumItem*>(w->FindItem(kUnits))->GetEnum(), 2);
    }
    SaveScreenshot(*first, QStringLiteral("source-window-calibration-inches.png"));
    // Back to centimetres: the factor texts carry five decimals after a change of units.
    Pick(second, kUnits, 0);
    EXPECT_EQ(Read(0, &SourceEngine::GetCalibUnits), 0);
    EXPECT_NEAR(Read(0, &SourceEngine::GetCalibNumUnits), before[0], 1e-9);
    EXPECT_EQ(Text(first, kGlobalFactor), Factor("%.5f cm/pixel", Read(0, &SourceEngine::GetHorizScale)));
    EXPECT_EQ(first->FindItem(kOneBarActual)->Caption(), QStringLiteral("Actual (cm)"));
}

TEST_F(SourceWindowCalibrationTest, UseTypeAndLengthsFollowTheUserAndRefreshesLeaveTheCaption)
{
    ClickCheck(first, kUseCalibration);
    EXPECT_TRUE(Read(0, &SourceEngine::GetUseCalibration));
    EXPECT_TRUE(Read(1, &SourceEngine::GetUseCalibration));
    EXPECT_TRUE(dynamic_cast<CKSTCustomCheckBoxItem*>(second->FindItem(kUseCalibration))->GetCheck());
    // Only the window the user changed renames its category, and a refresh keeps it.
    EXPECT_EQ(first->FindItem(kCalibrationCategory)->Caption(), QStringLiteral("Calibrated"));
    EXPECT_EQ(second->FindItem(kCalibrationCategory)->Caption(), QStringLiteral("Calibration"));
    first->UpdateItemStates();
    second->UpdateItemStates();
    EXPECT_EQ(first->FindItem(kCalibrationCategory)->Caption(), QStringLiteral("Calibrated"));
    EXPECT_EQ(second->FindItem(kCalibrationCategory)->Caption(), QStringLiteral("Calibration"));

    // Two bars in source 1 only.
    Pick(first, kType, 1);
    EXPECT_EQ(Read(0, &SourceEngine::GetCalibType), 1);
    EXPECT_EQ(Read(1, &SourceEngine::GetCalibType), 0);
    for (uint32_t id : {kGlobalFactor, kOneBarVideo, kOneBarActual}) {
        EXPECT_FALSE(Visible(first, id)) << id;
    }
    for (uint32_t id : {kHorizFactor, kHorizVideo, kHorizActual, kVertFactor, kVertVideo, kVertActual}) {
        EXPECT_TRUE(Visible(first, id)) << id;
    }
    EXPECT_TRUE(Visible(second, kGlobalFactor));
    // A typed length sets its bar's factor: 64 cm over the 320-pixel horizontal bar.
    EXPECT_EQ(Text(first, kHorizVideo), "320");
    ASSERT_TRUE(first->Grid().EnterText(first->FindItem(kHorizActual), QStringLiteral("64")));
    Pump();
    EXPECT_NEAR(Read(0, &SourceEngine::GetHorizScale), 0.2, 1e-6);
    EXPECT_TRUE(ShowsCmFactor(Text(first, kHorizFactor), 0.2)) << Text(first, kHorizFactor);
    // Beyond the item's range: held at 1000.
    ASSERT_TRUE(first->Grid().EnterText(first->FindItem(kHorizActual), QStringLiteral("5000")));
    Pump();
    EXPECT_EQ(Read(0, &SourceEngine::GetCalibNumHorizUnits), 1000.0);
    EXPECT_TRUE(ShowsCmFactor(Text(first, kHorizFactor), 1000.0 / 320)) << Text(first, kHorizFactor);
}

TEST_F(SourceWindowCalibrationTest, BarsDraggedOnTheViewKeepTheirLengthAtTheEdgeAndAZeroLengthBarIsRefused)
{
    CVideoView* view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    first->UpdateItemStates();
    ClickSwatch(first, kOneBarVideo);
    ASSERT_EQ(first->AdjustedBar(), 1);
    EXPECT_EQ(view->Edit().bars.size(), 1u) << "the bar is drawn over the video";
    {
        SourceEngine* e = EngineOf(0);
        platform::ScopedLock lock(e->Lock());
        EXPECT_TRUE(e->freeze) << "the video stands still while the bar is adjusted";
    }
    // End 2 of the bar (160, 240)-(480, 240) dragged to (480, 120).
    Drag(view, 480, 240, 480, 120);
    EXPECT_EQ(OneBar(0), (std::array<int, 4>{160, 240, 480, 120}));
    const int length = Read(0, &SourceEngine::GetCalibBarLength);
    EXPECT_EQ(Text(first, kOneBarVideo), std::to_string(length));
    EXPECT_TRUE(ShowsCmFactor(Text(first, kGlobalFactor), Read(0, &SourceEngine::GetHorizScale)))
        << Text(first, kGlobalFactor);

    // The whole bar dragged far to the left stops with its outer end on the edge.
    Drag(view, 320, 180, 20, 180);
    const std::array<int, 4> atEdge = OneBar(0);
    EXPECT_EQ(std::min(atEdge[0], atEdge[2]), 0);
    EXPECT_EQ(Read(0, &SourceEngine::GetCalibBarLength), length);

    // End 2 dropped onto end 1: a bar of no length measures nothing and is refused.
    const double factor = Read(0, &SourceEngine::GetHorizScale);
    Mouse(view, QEvent::MouseButtonPress, atEdge[2], atEdge[3]);
    Mouse(view, QEvent::MouseMove, atEdge[0], atEdge[1]);
    Mouse(view, QEvent::MouseButtonRelease, atEdge[0], atEdge[1]);
    EXPECT_EQ(OneBar(0), atEdge);
    EXPECT_EQ(Read(0, &SourceEngine::GetHorizScale), factor);
    EXPECT_TRUE(std::isfinite(Read(0, &SourceEngine::GetVertScale)));
    EXPECT_TRUE(ShowsCmFactor(Text(first, kGlobalFactor), factor)) << Text(first, kGlobalFactor);

    // The right button ends the adjustment: the video runs again, the bar goes from the view.
    test::RightClick(view, QPoint(10, 10));
    EXPECT_EQ(first->AdjustedBar(), 0);
    EXPECT_TRUE(view->Edit().bars.empty());
    SourceEngine* e = EngineOf(0);
    platform::ScopedLock lock(e->Lock());
    EXPECT_FALSE(e->freeze);
}

TEST_F(SourceWindowCalibrationTest, TimecodeOverlaysAreSharedByTheTrackingSourcesAndStoredForEach)
{
    const std::string before = SavedOverlay();
    // The time-code format chosen in source 1 is every tracking source's, in both windows.
    Pick(first, kTimecodeFormat, 1);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(Read(s, &SourceEngine::GetTimecodeFormat), 2) << s;
    }
    EXPECT_EQ(dynamic_cast<PropertyGridEnumItem*>(second->FindItem(kTimecodeFormat))->GetEnum(), 2);
    ExpectBlocksRewritten(before);

    // "In Video" of the time code on: "Frame Number" opens in this window and the other one.
    ClickCheck(first, kTimecodeInVideo);
    for (int s = 0; s < 2; ++s) {
        EXPECT_TRUE(Read(s, &SourceEngine::IsTimecodeVisible)) << s;
    }
    EXPECT_TRUE(first->FindItem(kFrameNumber)->AcceptsInput());
    EXPECT_TRUE(second->FindItem(kFrameNumber)->AcceptsInput());
    ClickCheck(second, kTimecodeInVideo);
    EXPECT_FALSE(Read(0, &SourceEngine::IsTimecodeVisible));
    EXPECT_FALSE(first->FindItem(kFrameNumber)->AcceptsInput());

    // What the recorder writes is the source's own.
    const std::string beforeOutputs = SavedOverlay();
    ClickCheck(first, kAviFile);
    EXPECT_FALSE(Read(0, &SourceEngine::IsOutputAvi));
    EXPECT_TRUE(Read(1, &SourceEngine::IsOutputAvi));
    ExpectBlocksRewritten(beforeOutputs);
    // The file-name group follows at the next refresh (whether one came already depends on the
    // machine's pace, so only the state after a refresh is checked).
    first->UpdateItemStates();
    EXPECT_FALSE(Visible(first, kFileNameGroup));
    EXPECT_FALSE(Visible(first, kTimecodeFormat));
}

TEST_F(SourceWindowCalibrationTest, UnitsAreStoredForEveryTrackingSource)
{
    const std::string before = SavedOverlay();
    Pick(first, kUnits, 1);
    ExpectBlocksRewritten(before);
    // The unit already set changes nothing and stores nothing.
    const std::string again = SavedOverlay();
    Pick(first, kUnits, 1);
    EXPECT_TRUE(FileBytes(OverlaySettingsPath(DatabaseExperimentList(ExperimentDb()))) == again);
}

TEST(SourceWindowGeometry, PointNearSegment)
{
    struct Case {
        float px, py, ax, ay, bx, by;
        bool near;
    };
    const Case cases[] = {
        {50, 103, 0, 100, 100, 100, true},  // beside the middle
        {50, 105, 0, 100, 100, 100, false}, // too far aside
        {-3, 100, 0, 100, 100, 100, false}, // beyond an end along the bar
        {7, 9, 5, 5, 5, 5, true},           // a bar of no length: near its end
        {10, 5, 5, 5, 5, 5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPointNearSegment(c.px, c.py, c.ax, c.ay, c.bx, c.by), c.near) << c.px << "," << c.py;
    }
}

} // namespace
} // namespace kst
