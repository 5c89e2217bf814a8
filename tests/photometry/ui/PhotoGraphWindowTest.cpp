// The results graph and the visualisation window in the real main window, over one simulated
// camera whose camera the camera layer reports as the photometry model and one zone as its fibre.
// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QImage>
#include <QToolBar>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "events/SourceEventSet.h"
#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentList.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "photometry/ui/CPhotoGraphView.h"
#include "photometry/ui/CPropPanePhotoVisual.h"
#include "shell/DemoMaterial.h"
#include "shell/FactorySettingsFile.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsLoader.h"
#include "shell/ui/CMainFrame.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "support/FactoryExperimentHost.h"
#include "support/RunUntil.h"

namespace kst::test {
namespace {

void SaveScreenshot(QWidget& w, const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    std::filesystem::create_directories(dir.toStdString());
    EXPECT_TRUE(w.grab().toImage().save(dir + QStringLiteral("/") + name));
}

int CountPixels(const QImage& image, const QRect& area, QColor colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour) ++n;
    return n;
}

class PhotoGraphWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are editable with an experiment open.
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
        ExperimentDb().ScanDatabase(root.Path().string() + "/");
        test::FactoryExperimentHost host;
        NewExperimentRequest r;
        r.name = "Photometry";
        r.AddDefaultComments("photometry");
        ASSERT_GE(CreateExperiment(ExperimentDb(), r, host), 0);
        ExperimentDb().ScanDatabase(root.Path().string() + "/");
        savedAuxiliary_ = Services().isAuxiliaryCamera;
        Services().isAuxiliaryCamera = [](int source) { return source == 0; };
        frame = std::make_unique<CMainFrame>(QString::fromStdString(config.Path().string() + "/"));
        frame->Create();
        frame->resize(1280, 860);
        frame->show();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
        ExperimentDb().SetCurExperimentIndex(0);
        ExperimentDb().SetCurrentOverlay(0);
        CameraSetup setup;
        setup.count = 1;
        setup.rate = 30;
        std::string error;
        ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
        ASSERT_EQ(VideoConfig, kConfigCameras);
        ASSERT_GE(frame->Core().AddStaticZone(0, "Fibre", DemoZoneDescription(), error), 0) << error;
    }
    void TearDown() override
    {
        if (frame && frame->Core().CameraSide() != nullptr) frame->Core().CameraSide()->StopCapture();
        frame.reset();
        QApplication::processEvents();
        Services().isAuxiliaryCamera = savedAuxiliary_;
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
    }

    // The simulated cameras deliver frames for that long (as fast as they can when fast is set).
    bool StartCameras(double seconds, bool fast) { return frame->Core().CameraSide()->StartCapture(seconds, fast); }

    template <class Pane>
    Pane* Present(int id, int width, int height)
    {
        frame->PresentPane(id);
        auto* pane = dynamic_cast<Pane*>(frame->FindPane(id));
        EXPECT_NE(pane, nullptr);
        if (pane == nullptr) return nullptr;
        EXPECT_TRUE(RunUntil([&] { return pane->Child() != nullptr; }));
        if (QDockWidget* dock = pane->DockingPane()) {
            dock->setFloating(true);
            dock->resize(width, height);
        }
        QApplication::processEvents();
        return pane;
    }
    CPhotoGraphPane* Graph() { return Present<CPhotoGraphPane>(CPhotoGraphPane::kTypeId, 700, 320); }
    CPropWndPhotoVisual* Visual()
    {
        auto* pane = Present<CPropPanePhotoVisual>(1030, 320, 400);
        return pane != nullptr ? pane->Window() : nullptr;
    }
    static QAction* Command(CPhotoGraphPane* pane, int id)
    {
        for (QAction* a : pane->Toolbar()->actions())
            if (a->data().toInt() == id) return a;
        return nullptr;
    }
    static void Click(CPropWndPhotoVisual* w, int id)
    {
        PropertyGridItem* item = w->Item(id);
        w->Grid().ClickValue(item, QPoint(5, item->ValueRect().height() / 2));
    }

    TempFolder root{"kst-photo-db"};
    TempFolder config{"kst-photo-config"};
    ScriptedUserPrompts prompts;
    ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;

private:
    std::function<bool(int)> savedAuxiliary_;
};

// The live camera's fibre becomes ready and its curve runs across the page in the zone's colour,
// with the cursor; the page moves on by one span when a point passes its end.
TEST_F(PhotoGraphWindowTest, LiveFibreCurveIsDrawnInTheZoneColour)
{
    CPhotoGraphPane* pane = Graph();
    ASSERT_NE(pane, nullptr);
    CPhotoGraphView* view = pane->View();
    ASSERT_NE(view, nullptr);
    KST_PhotoPlot& plot = view->Plot();
    ASSERT_EQ(plot.Series().size(), 1u);
    ASSERT_NE(plot.Cursor(), nullptr);
    // Ready after the longest window (3 s at 30 fps); then points arrive frame by frame.
    ASSERT_TRUE(StartCameras(12.0, false));
    ASSERT_TRUE(RunUntil([&] { return plot.Series()[0]->Count() >= 30; }, 120));
    EXPECT_TRUE(RunUntil([&] { return plot.XAxis().minimum > 0.0; }, 120)) << "the page never moved on";
    // Enough of the new page drawn to see the curve.
    ASSERT_TRUE(RunUntil([&] {
        platform::ScopedLock g(plot.Lock());
        int onPage = 0;
        for (const PlotPoint& p : plot.Series()[0]->Drawn()) onPage += p.x >= plot.XAxis().minimum ? 1 : 0;
        return onPage >= 30;
    }, 120));

    PhotoPlotWindow& w = view->PlotWindow();
    // The window repaints by itself as frames arrive.
    EXPECT_TRUE(RunUntil([&] { return !w.DrawnPointCounts().empty() && w.DrawnPointCounts()[0] > 0; }, 60));
    const QImage image = w.grab().toImage();
    const QColor curve(plot.Series()[0]->colour.red, plot.Series()[0]->colour.green, plot.Series()[0]->colour.blue);
    EXPECT_GT(CountPixels(image, w.PlotArea(), curve), 10) << "no curve pixel in the plot area";
    EXPECT_GT(CountPixels(image, w.PlotArea(), QColor(255, 0, 0)), 3) << "no cursor";
    EXPECT_EQ(w.Title(), QStringLiteral("(F - F0)/F0"));
    EXPECT_EQ(w.TimeLabels(), (QStringList{QStringLiteral("0 s"), QStringLiteral("4 s")}));
    SaveScreenshot(*pane->DockingPane(), QStringLiteral("photo-results-graph-live.png"));
}

// Increase and Decrease X Range in steps of a second; Decrease is disabled at a 1000 ms span.
TEST_F(PhotoGraphWindowTest, XRangeCommandsStopAtOneSecond)
{
    CPhotoGraphPane* pane = Graph();
    ASSERT_NE(pane, nullptr);
    QAction* increase = Command(pane, CPhotoGraphView::kCmdIncreaseXRange);
    QAction* decrease = Command(pane, CPhotoGraphView::kCmdDecreaseXRange);
    ASSERT_NE(increase, nullptr);
    ASSERT_NE(decrease, nullptr);
    EXPECT_TRUE(increase->isVisible());
    EXPECT_EQ(increase->text(), QStringLiteral("Increase X Range"));
    EXPECT_EQ(decrease->text(), QStringLiteral("Decrease X Range"));
    KST_PhotoPlot& plot = pane->View()->Plot();
    increase->trigger();
    EXPECT_EQ(plot.XSpan(), 5000.0);
    pane->View()->PlotWindow().grab();
    EXPECT_EQ(pane->View()->PlotWindow().TimeLabels().value(1), QStringLiteral("5 s"));
    for (const double span : {4000.0, 3000.0, 2000.0, 1000.0}) {
        ASSERT_TRUE(decrease->isEnabled()) << span;
        decrease->trigger();
        EXPECT_EQ(plot.XSpan(), span);
    }
    EXPECT_FALSE(decrease->isEnabled());
    decrease->trigger();
    EXPECT_EQ(plot.XSpan(), 1000.0);
    EXPECT_TRUE(increase->isEnabled());
}

// The manual range set in the visualisation window reaches the graph: −0.5 to 0.5 gives the value
// labels −0.4 … 0.4; a minimum that is not below the maximum is refused and the old one shown.
TEST_F(PhotoGraphWindowTest, ManualRangeFromTheVisualisationWindow)
{
    CPhotoGraphPane* pane = Graph();
    ASSERT_NE(pane, nullptr);
    CPropWndPhotoVisual* w = Visual();
    ASSERT_NE(w, nullptr);
    RecordsHostState::Photometry* v = PhotoVisualOf(frame->Core(), 0);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->autoY);
    QAction* reset = Command(pane, CPhotoGraphView::kCmdResetYRange);
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->isEnabled());
    // The defaults, each in its format; read-only while the automatic range is on.
    EXPECT_EQ(w->Item(CPropWndPhotoVisual::kMinY)->Value(), QStringLiteral("-0.01"));
    EXPECT_EQ(w->Item(CPropWndPhotoVisual::kMaxY)->Value(), QStringLiteral("0.010"));
    EXPECT_TRUE(w->Item(CPropWndPhotoVisual::kMinY)->IsReadOnly());
    EXPECT_FALSE(w->Grid().EnterText(w->Item(CPropWndPhotoVisual::kMinY), QStringLiteral("-0.5")));

    Click(w, CPropWndPhotoVisual::kAutoY);
    EXPECT_FALSE(v->autoY);
    EXPECT_FALSE(pane->View()->Plot().IsAutoYScale());
    EXPECT_FALSE(pane->AutoYCheck()->isChecked());
    pane->UpdateActions();
    EXPECT_FALSE(reset->isEnabled());

    ASSERT_TRUE(w->Grid().EnterText(w->Item(CPropWndPhotoVisual::kMaxY), QStringLiteral("0.5")));
    ASSERT_TRUE(w->Grid().EnterText(w->Item(CPropWndPhotoVisual::kMinY), QStringLiteral("-0.5")));
    EXPECT_FLOAT_EQ(v->minY, -0.5f);
    EXPECT_FLOAT_EQ(v->maxY, 0.5f);
    EXPECT_EQ(w->Item(CPropWndPhotoVisual::kMinY)->Value(), QStringLiteral("-0.50"));
    EXPECT_EQ(w->Item(CPropWndPhotoVisual::kMaxY)->Value(), QStringLiteral("0.500"));
    PhotoPlotWindow& plot = pane->View()->PlotWindow();
    plot.grab();
    EXPECT_EQ(plot.ValueLabels(), (QStringList{QStringLiteral("-0.4"), QStringLiteral("-0.2"), QStringLiteral("0"),
                                               QStringLiteral("0.2"), QStringLiteral("0.4")}));
    SaveScreenshot(*pane->DockingPane(), QStringLiteral("photo-results-graph-manual.png"));
    SaveScreenshot(*w, QStringLiteral("photo-visualisation-window.png"));

    // min = max: refused with the warning, the stored minimum shown again, the graph unchanged.
    ASSERT_TRUE(w->Grid().EnterText(w->Item(CPropWndPhotoVisual::kMinY), QStringLiteral("0.5")));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Y axis minimum value should be less than its maximum value.");
    EXPECT_EQ(w->Item(CPropWndPhotoVisual::kMinY)->Value(), QStringLiteral("-0.50"));
    EXPECT_FLOAT_EQ(v->minY, -0.5f);
    EXPECT_DOUBLE_EQ(pane->View()->Plot().YAxis(0).minimum, -0.5);
    // A maximum not above the minimum is refused the same way.
    ASSERT_TRUE(w->Grid().EnterText(w->Item(CPropWndPhotoVisual::kMaxY), QStringLiteral("-0.5")));
    EXPECT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(w->Item(CPropWndPhotoVisual::kMaxY)->Value(), QStringLiteral("0.500"));

    // The graph's own check box turns the automatic range on again: the window follows, the range
    // starts again from −0.01 to 0.01.
    pane->AutoYCheck()->click();
    EXPECT_TRUE(v->autoY);
    auto* autoItem = dynamic_cast<CKSTCustomCheckBoxItem*>(w->Item(CPropWndPhotoVisual::kAutoY));
    ASSERT_NE(autoItem, nullptr);
    EXPECT_TRUE(autoItem->GetCheck());
    EXPECT_TRUE(w->Item(CPropWndPhotoVisual::kMinY)->IsReadOnly());
    EXPECT_DOUBLE_EQ(pane->View()->Plot().YAxis(0).minimum, -0.01);
    EXPECT_DOUBLE_EQ(pane->View()->Plot().YAxis(0).maximum, 0.01);

    // Every accepted change went into the current overlay's settings file (block 10099): the file
    // reads back with the manual range.
    Click(w, CPropWndPhotoVisual::kAutoY);
    ASSERT_FALSE(v->autoY);
    const std::string path = ExperimentDb().CurrentOverlaySettingsPath();
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    *v = RecordsHostState::Photometry{};
    v->autoY = true;
    ASSERT_TRUE(frame->Core().Loader()->LoadBinarySettings(path, false));
    EXPECT_FALSE(v->autoY);
    EXPECT_FLOAT_EQ(v->minY, -0.5f);
    EXPECT_FLOAT_EQ(v->maxY, 0.5f);
}

// A pane shrunk to its minimum leaves no plot area: the plot paints without a curve and without
// a non-finite coordinate, and grows back to a normal layout.
TEST_F(PhotoGraphWindowTest, ShrunkPlotDrawsNothingAndRecovers)
{
    CPhotoGraphPane* pane = Graph();
    ASSERT_NE(pane, nullptr);
    PhotoPlotWindow& w = pane->View()->PlotWindow();
    KST_PhotoPlot& plot = w.Plot();
    ASSERT_TRUE(StartCameras(6.0, true));
    ASSERT_TRUE(RunUntil([&] { return plot.Series()[0]->Count() >= 3; }, 120));
    const struct {
        QSize size;
        bool area;
    } cases[] = {{QSize(30, 30), true}, {QSize(1, 200), false}, {QSize(300, 1), false}, {QSize(1, 1), false}};
    for (const auto& c : cases) {
        w.ResizePlot(QRect(QPoint(0, 0), c.size));
        EXPECT_TRUE(std::isfinite(plot.XAxis().scale)) << c.size.width() << "x" << c.size.height();
        EXPECT_TRUE(std::isfinite(plot.YAxis(0).scale)) << c.size.width() << "x" << c.size.height();
        w.grab();
        EXPECT_EQ(!w.DrawnPointCounts().empty(), c.area) << c.size.width() << "x" << c.size.height();
    }
    w.ResizePlot(QRect(0, 0, 600, 250));
    w.grab();
    EXPECT_EQ(w.PlotArea(), QRect(60, 25, 480, 200));
    EXPECT_FALSE(w.DrawnPointCounts().empty());
}

// The photometry thresholds of the source's tracking events are dashed lines at their own values,
// each in its event's colour, inside the automatic range.
TEST_F(PhotoGraphWindowTest, EventThresholdsAreDashedLinesAtTheirOwnValues)
{
    SourceEngine* e = frame->Core().Engine(0);
    const struct {
        double threshold;
        uint8_t r, g, b;
    } events[] = {{0.3, 200, 0, 200}, {-0.2, 0, 120, 255}};
    {
        platform::ScopedLock g(e->Lock());
        for (const auto& ev : events) {
            const int i = e->EventSet()->AddTrackingEvent();
            ASSERT_GE(i, 0);
            e->SetEventPhotometryThreshold(i, ev.threshold);
            e->SetEventColor(i, ev.r, ev.g, ev.b);
        }
    }
    CPhotoGraphPane* pane = Graph();
    ASSERT_NE(pane, nullptr);
    KST_PhotoPlot& plot = pane->View()->Plot();
    ASSERT_EQ(plot.Markers().size(), 2u);
    const KST_YAxis& y = plot.YAxis(0);
    PhotoPlotWindow& w = pane->View()->PlotWindow();
    const QImage image = w.grab().toImage();
    for (size_t k = 0; k < 2; ++k) {
        const KST_PhotoPlot::Marker& m = plot.Markers()[k];
        EXPECT_DOUBLE_EQ(m.value, events[k].threshold);
        EXPECT_EQ(m.series->penStyle, kPenDash);
        EXPECT_LT(y.minimum, events[k].threshold);
        EXPECT_GT(y.maximum, events[k].threshold);
        const int row = static_cast<int>(w.PlotArea().bottom() - (events[k].threshold - y.minimum) / y.scale);
        const QColor colour(events[k].r, events[k].g, events[k].b);
        const int on = CountPixels(image, QRect(w.PlotArea().left(), row, w.PlotArea().width(), 1), colour);
        // Dashed: much of the row, not all of it.
        EXPECT_GT(on, w.PlotArea().width() / 4) << k;
        EXPECT_LT(on, w.PlotArea().width() - 10) << k;
    }
    SaveScreenshot(*pane->DockingPane(), QStringLiteral("photo-results-graph-thresholds.png"));
}

// The open graph follows the edits of the fibres and events: a fibre added or deleted gives its
// curve or takes it away, a new colour recolours it; an event gives its dashed line, which moves to
// a new threshold and takes a new colour, and goes with the event.
TEST_F(PhotoGraphWindowTest, TheGraphFollowsTheEditsOfTheFibresAndEvents)
{
    CPhotoGraphPane* pane = Graph();
    ASSERT_NE(pane, nullptr);
    KST_PhotoPlot& plot = pane->View()->Plot();
    ASSERT_EQ(plot.Series().size(), 1u);
    ASSERT_TRUE(plot.Markers().empty());
    SourceEngine* e = frame->Core().Engine(0);
    std::string error;
    ASSERT_GE(frame->Core().AddStaticZone(0, "Second", "rect 100 100 30 30\n", error), 0) << error;
    ASSERT_TRUE(RunUntil([&] { return plot.Series().size() == 2u; }, 30)) << "no curve for the new fibre";
    {
        platform::ScopedLock g(e->Lock());
        e->LiveArena()->ZoneAt(1)->SetOutlineColor(ZoneColor::FromRgb(10, 200, 30, 255));
    }
    EXPECT_TRUE(RunUntil([&] { return plot.Series()[1]->colour == PlotColour{10, 200, 30}; }, 30));
    int event = -1;
    {
        platform::ScopedLock g(e->Lock());
        event = e->EventSet()->AddTrackingEvent();
        ASSERT_GE(event, 0);
        e->SetEventPhotometryThreshold(event, 0.25);
    }
    ASSERT_TRUE(RunUntil([&] { return plot.Markers().size() == 1u; }, 30)) << "no line for the new event";
    EXPECT_DOUBLE_EQ(plot.Markers()[0].value, 0.25);
    {
        platform::ScopedLock g(e->Lock());
        e->SetEventPhotometryThreshold(event, -0.125);
        e->SetEventColor(event, 250, 100, 0);
    }
    EXPECT_TRUE(RunUntil([&] { return plot.Markers()[0].value == -0.125; }, 30));
    EXPECT_TRUE(RunUntil([&] { return plot.Markers()[0].series->colour == PlotColour{250, 100, 0}; }, 30));
    {
        platform::ScopedLock g(e->Lock());
        e->LiveArena()->DeleteZone(1);
        e->EventSet()->DeleteAllEvents();
    }
    EXPECT_TRUE(RunUntil([&] { return plot.Series().size() == 1u && plot.Markers().empty(); }, 30));
}

// Without a photometry source the graph opens empty and its commands change only the plot.
TEST_F(PhotoGraphWindowTest, WithoutAPhotometrySourceThePlotStaysEmpty)
{
    Services().isAuxiliaryCamera = nullptr;
    CPhotoGraphPane* pane = Graph();
    ASSERT_NE(pane, nullptr);
    KST_PhotoPlot& plot = pane->View()->Plot();
    EXPECT_TRUE(plot.Series().empty());
    EXPECT_EQ(plot.Cursor(), nullptr);
    QAction* reset = Command(pane, CPhotoGraphView::kCmdResetYRange);
    QAction* increase = Command(pane, CPhotoGraphView::kCmdIncreaseXRange);
    ASSERT_TRUE(reset != nullptr && increase != nullptr);
    reset->trigger();
    increase->trigger();
    EXPECT_EQ(plot.XSpan(), 5000.0);
    // Live frames of the camera reach no curve.
    ASSERT_TRUE(StartCameras(1.0, true));
    EXPECT_TRUE(RunUntil([&] { return frame->Core().CameraSide()->CaptureFinished(); }, 60));
    QApplication::processEvents();
    EXPECT_TRUE(plot.Series().empty());
    pane->View()->PlotWindow().grab();
    EXPECT_EQ(pane->View()->PlotWindow().TimeLabels().value(1), QStringLiteral("5 s"));
}

} // namespace
} // namespace kst::test
