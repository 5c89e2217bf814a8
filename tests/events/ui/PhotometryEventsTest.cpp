// The tracking events of the photometry source (one simulated camera that the camera layer reports
// as the photometry model, one zone as its fibre) and the results graph's threshold lines.
#include "EventWindowsFixture.h"

#include "engine/EngineServices.h"
#include "photometry/ui/CPhotoGraphView.h"
#include "shell/MainFrameCameras.h"

namespace kst::test {
namespace {

class PhotometryEvents : public EventWindowsFixture {
protected:
    void SetUp() override {
        savedAuxiliary_ = Services().isAuxiliaryCamera;
        Services().isAuxiliaryCamera = [](int source) { return source == 0; };
        EventWindowsFixture::SetUp();
        if (HasFatalFailure()) return;
        CameraSetup setup;
        setup.count = 1;
        setup.rate = 30;
        std::string error;
        ASSERT_TRUE(Core().OpenCameras(setup, error)) << error;
        ASSERT_GE(Core().AddStaticZone(0, "Fibre", DemoZoneDescription(), error), 0) << error;
    }
    void TearDown() override {
        EventWindowsFixture::TearDown();
        Services().isAuxiliaryCamera = savedAuxiliary_;
    }
    void ClickSwatch(CTrackEventsPropWnd* w, int e) {
        auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(w->Item(e, 2));
        ASSERT_NE(c, nullptr);
        c->Select();
        QApplication::processEvents();
        const QRect value = c->ValueRect();
        ASSERT_FALSE(value.isEmpty());
        w->Grid().ClickValue(c, c->SwatchRectFor(value).center() - value.topLeft());
        QApplication::processEvents();
    }

    std::function<bool(int)> savedAuxiliary_;
};

// Each event of the photometry source is a dashed line of the open results graph: adding an
// event adds its line, a threshold typed in the events window moves it (inside the automatic
// range), a colour chosen there recolours it, and deleting the event removes its line only.
TEST_F(PhotometryEvents, ThresholdsAndColoursEditedInTheEventsWindowMoveAndRecolourTheGraphsLines) {
    frame->PresentPane(CPhotoGraphPane::kTypeId);
    auto* graph = dynamic_cast<CPhotoGraphPane*>(frame->FindPane(CPhotoGraphPane::kTypeId));
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(RunUntil([&] { return graph->View() != nullptr; }));
    KST_PhotoPlot& plot = graph->View()->Plot();
    ASSERT_TRUE(plot.Markers().empty());

    CTrackEventsPropPane* pane = Pane(0);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetTitle(), QStringLiteral("Photo Events"));
    CTrackEventsPropWnd* w = pane->Window();
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    ASSERT_EQ(Core().Engine(0)->GetEventCount(), 2);
    ASSERT_EQ(plot.Markers().size(), 2u);

    ASSERT_TRUE(Type(w, 1, 35, QStringLiteral("0.25")));
    EXPECT_FLOAT_EQ(Core().Engine(0)->GetEventPhotometryThreshold(1), 0.25f);
    EXPECT_DOUBLE_EQ(plot.Markers()[1].value, 0.25);
    EXPECT_GT(plot.YAxis(0).maximum, 0.25);

    prompts.colors.push_back(0x00FF8040u); // red 0x40, green 0x80, blue 0xFF
    ClickSwatch(w, 0);
    const PlotColour expected{0x40, 0x80, 0xFF};
    EXPECT_EQ(plot.Markers()[0].series->colour, expected);
    EXPECT_NE(plot.Markers()[1].series->colour, expected);

    w->SelectEvent(0);
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdDeleteEvent));
    ASSERT_EQ(Core().Engine(0)->GetEventCount(), 1);
    ASSERT_EQ(plot.Markers().size(), 1u);
    EXPECT_DOUBLE_EQ(plot.Markers()[0].value, 0.25);
    EXPECT_GT(plot.YAxis(0).maximum, 0.25);
}

} // namespace
} // namespace kst::test
