#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QMouseEvent>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/SourceSlots.h"
#include "engine/playback/PlaybackControls.h"
#include "foundation/MorvLog.h"
#include "platform/PostedMessages.h"
#include "shell/FrameCommands.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "shell/ui/CMainFrame.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"
#include "threed/ReconstructionFiles.h"
#include "threed/ThreeDViewScene.h"
#include "threed/ui/CGLPane.h"
#include "threed/ui/CGLView.h"
#include "threed/ui/CPropWndVistrel.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTInplaceButton.h"
#include "foundation/ui/PropertyGrid.h"

namespace kst {
namespace {

bool RunUntil(const std::function<bool()>& done, int seconds = 30) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > guard) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void SaveArtefact(const QImage& image, const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    std::filesystem::create_directories(dir.toStdString());
    EXPECT_TRUE(image.save(dir + QStringLiteral("/") + name));
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
    QApplication::sendEvent(w, &e);
}

class ScopedVideoConfig {
public:
    explicit ScopedVideoConfig(KST_VIDEO_SRC_CONFIG c) : old_(VideoConfig) { VideoConfig = c; }
    ~ScopedVideoConfig() { VideoConfig = old_; }

private:
    KST_VIDEO_SRC_CONFIG old_;
};

// A .dv3 file of one point: its position per frame, or no position for a frame it was not seen in.
std::string WriteDv3(const test::TempFolder& dir, const std::vector<std::optional<std::array<float, 3>>>& frames) {
    const std::string path = dir.File("scene.dv3");
    std::ofstream out(path);
    int f = 0;
    for (const auto& p : frames) {
        out << recon_files::FormatDv3Head(f, f * 0.04);
        out << (p ? recon_files::FormatDv3Point((*p)[0], (*p)[1], (*p)[2], true)
                  : recon_files::FormatDv3Point(-10000, -10000, -10000, false));
        out << "\n";
        ++f;
    }
    return path;
}

// The pixel (from the top left) of a scene point in millimetres, with the view turned back to no
// rotation: zoom, the projection moved 4 back, a 40° perspective.
QPointF ExpectedPixel(const std::array<float, 3>& mm, float zoom, int w, int h) {
    const double x = zoom * mm[0] / 1000.0, y = zoom * mm[1] / 1000.0, z = zoom * mm[2] / 1000.0 - 4.0;
    const double f = 1.0 / std::tan(20.0 * M_PI / 180.0);
    const double aspect = static_cast<double>(w) / h;
    const double nx = f / aspect * x / -z, ny = f * y / -z;
    return {(nx + 1.0) / 2.0 * w, (1.0 - ny) / 2.0 * h};
}

// Whether a pixel near p (within r) has the colour.
bool ColourNear(const QImage& img, QPointF p, QRgb colour, int r = 1, int tolerance = 8) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int x = static_cast<int>(p.x()) + dx, y = static_cast<int>(p.y()) + dy;
            if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
            const QRgb c = img.pixel(x, y);
            if (std::abs(qRed(c) - qRed(colour)) <= tolerance && std::abs(qGreen(c) - qGreen(colour)) <= tolerance &&
                std::abs(qBlue(c) - qBlue(colour)) <= tolerance)
                return true;
        }
    return false;
}

class ThreeDViewPicture : public ::testing::Test {
protected:
    static constexpr int kSize = 240;
    void SetUp() override {
        view = std::make_unique<CGLView>(&metr);
        view->resize(kSize, kSize);
        view->show();
        ASSERT_TRUE(RunUntil([&] { return view->isVisible(); }));
        if (!view->HasContext()) GTEST_SKIP() << "no OpenGL context on this display (the picture tests run under xvfb-run)";
    }
    // Loads the file, rebuilds the view as loading does and turns the scene back to no rotation.
    QImage Show(const std::string& dv3) {
        EXPECT_EQ(metr.LoadDV3(dv3), Dv3Load::kLoaded);
        view->RebuildScene();
        view->Controller().SetRotation(unitquaternion(quaternion(1.0f, vector3())));
        view->SetSphereRadius(0.01f);
        return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    ScopedVideoConfig config{kConfigFiles};
    test::TempFolder dir{"kst-glview"};
    CMetr3D metr;
    std::unique_ptr<CGLView> view;
};

TEST_F(ThreeDViewPicture, AKnownPointIsDrawnAtItsProjectedPixelWithTheAxes) {
    metr.SetPointColor(0, 255, 255, 0);
    const std::array<float, 3> p{100.0f, 50.0f, 0.0f};
    const QImage img = Show(WriteDv3(dir, {p}));
    SaveArtefact(img, QStringLiteral("threed_view_point.png"));
    // 1.5 × 100 mm: a 0.15 m scene, the zoom its length gives.
    EXPECT_NEAR(view->AxisLength(), 0.15f, 1e-6);
    EXPECT_FLOAT_EQ(view->CurrentZoom(), scene3d::ZoomFor(0.15f));
    const QPointF at = ExpectedPixel(p, view->CurrentZoom(), kSize, kSize);
    EXPECT_TRUE(ColourNear(img, at, qRgb(255, 255, 0))) << at.x() << "," << at.y();
    // The X axis in its colour halfway to the point, and black far from everything.
    const QPointF axis = ExpectedPixel({50.0f, 0.0f, 0.0f}, view->CurrentZoom(), kSize, kSize);
    EXPECT_TRUE(ColourNear(img, axis, qRgb(255, 128, 128), 1, 10)) << axis.x() << "," << axis.y();
    EXPECT_EQ(img.pixel(kSize - 3, kSize - 3) & 0xFFFFFF, 0u);
    // A camera-axes turn shows its guide circle (radius 0.8 in device coordinates) over the scene.
    view->Controller().SetConstraintSet(CBallController::kCameraAxes);
    const QImage guides = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double r = 0.8 * std::sqrt(0.5);
    const QPointF onCircle((1 + r) / 2 * kSize, (1 - r) / 2 * kSize);
    EXPECT_TRUE(ColourNear(guides, onCircle, qRgb(0, 191, 0), 2, 10)) << onCircle.x() << "," << onCircle.y();
    EXPECT_FALSE(ColourNear(img, onCircle, qRgb(0, 191, 0), 2, 10));
    // Rebuilding again and again reuses the first stock list and never exhausts the twenty.
    for (int i = 0; i < 30; ++i) view->RebuildScene();
    EXPECT_EQ(view->UsedStockLists(), 1);
    EXPECT_EQ(view->LastStockSlot(), 0);
}

TEST_F(ThreeDViewPicture, ARecordedTrajectoryWithAGapDrawsTwoOpenStrips) {
    metr.SetPointColor(0, 255, 255, 0);
    metr.SetConnectionColor(0, 0, 255, 255);
    // A corner A → B → C, a gap, then D → E. Drawn as closed loops, C would be joined back to A.
    const std::array<float, 3> a{-100, -80, 0}, b{100, -80, 0}, c{100, 80, 0}, d{-100, 80, 0}, e{-100, 20, 0};
    const QImage img = Show(WriteDv3(dir, {a, b, c, std::nullopt, d, e}));
    SaveArtefact(img, QStringLiteral("threed_view_trajectory.png"));
    ASSERT_TRUE(view->IsRecordedSceneReady());
    EXPECT_EQ(view->TrajectoryListCount(), 1);
    const float z = view->CurrentZoom();
    const auto mid = [](const std::array<float, 3>& p, const std::array<float, 3>& q, float t) {
        return std::array<float, 3>{p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]), p[2] + t * (q[2] - p[2])};
    };
    const QRgb cyan = qRgb(0, 255, 255);
    EXPECT_TRUE(ColourNear(img, ExpectedPixel(mid(a, b, 0.25f), z, kSize, kSize), cyan));
    EXPECT_TRUE(ColourNear(img, ExpectedPixel(mid(b, c, 0.75f), z, kSize, kSize), cyan));
    EXPECT_TRUE(ColourNear(img, ExpectedPixel(mid(d, e, 0.5f), z, kSize, kSize), cyan));
    // Nothing closes the first run, and nothing bridges the gap from C to D.
    EXPECT_FALSE(ColourNear(img, ExpectedPixel(mid(c, a, 0.25f), z, kSize, kSize), cyan, 2));
    EXPECT_FALSE(ColourNear(img, ExpectedPixel(mid(c, d, 0.5f), z, kSize, kSize), cyan, 2));
    // The playback position moves the sphere; a frame beyond the data keeps the one shown.
    view->ShowFrame(2);
    EXPECT_EQ(view->FrameToShow(), 2u);
    view->ShowFrame(6);
    EXPECT_EQ(view->FrameToShow(), 2u);
    const QImage atC = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(ColourNear(atC, ExpectedPixel(c, z, kSize, kSize), qRgb(255, 255, 0)));
}

// The pane through the main window: no OpenGL needed.
class ThreeDViewPane : public ::testing::Test {
protected:
    void SetUp() override {
        frame = std::make_unique<CMainFrame>(QString::fromStdString(dir.Path().string() + "/"));
        frame->Create();
        frame->resize(1000, 700);
        frame->show();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
    }
    void TearDown() override {
        frame.reset();
        QApplication::processEvents();
    }
    test::TempFolder dir{"kst-glpane"};
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(ThreeDViewPane, TheViewCommandOpensThePaneAndLiveFramesReachTheView) {
    ASSERT_EQ(OpenGLView(), nullptr);
    frame->PresentPane(cmd::kPane3DView);
    CMorvPane* pane = frame->FindPane(cmd::kPane3DView);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetTitle(), QStringLiteral("3D View"));
    EXPECT_EQ(pane->GetDefaultSize(), QSize(500, 420));
    ASSERT_TRUE(RunUntil([] { return OpenGLView() != nullptr; }));
    CGLView* view = OpenGLView();
    EXPECT_FALSE(view->IsLiveScene());
    // An online reconstruction step's message turns the live scene on.
    ASSERT_TRUE(platform::Post(frame->Core().MainWindowId(), frame_msg::kThreeDData));
    ASSERT_TRUE(RunUntil([&] { return view->IsLiveScene(); }));
    // A Ctrl-drag turns about a camera axis, a wheel step zooms by a tenth.
    const QPoint centre(view->width() / 2, view->height() / 2);
    const unitquaternion before = view->Controller().GetRotation();
    SendMouse(view, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(view->Controller().GetConstraintSet(), CBallController::kCameraAxes);
    const QPoint up = centre - QPoint(0, view->height() / 3);
    SendMouse(view, QEvent::MouseMove, up, Qt::LeftButton, Qt::ControlModifier);
    SendMouse(view, QEvent::MouseButtonRelease, up, Qt::LeftButton, Qt::ControlModifier);
    const quaternion& after = view->Controller().GetRotation();
    EXPECT_NE(after.w, before.w);
    const float z0 = view->CurrentZoom();
    QWheelEvent wheel(QPointF(centre), view->mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_NEAR(view->CurrentZoom(), z0 * 1.1f, 1e-5);
    // Closing the pane ends the view.
    frame->RemovePane(pane);
    ASSERT_TRUE(RunUntil([] { return OpenGLView() == nullptr; }));
}

TEST_F(ThreeDViewPane, ADv3FileLoadedInThePropertyWindowReachesTheView) {
    ScopedVideoConfig config{kConfigFiles};
    frame->PresentPane(cmd::kPane3DProperties);
    frame->PresentPane(cmd::kPane3DView);
    CMorvPane* props = frame->FindPane(cmd::kPane3DProperties);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->GetTitle(), QStringLiteral("3D Properties"));
    EXPECT_EQ(props->GetDefaultSize(), QSize(300, 500));
    ASSERT_TRUE(RunUntil([] { return VistrelPropertyWindow() != nullptr && OpenGLView() != nullptr; }));
    CPropWndVistrel* wnd = VistrelPropertyWindow();
    wnd->BuildGrid();
    EXPECT_EQ(wnd->Item(1534)->Value(), QStringLiteral("Not ready"));
    prompts.files.push_back(WriteDv3(dir, {std::array<float, 3>{10, 20, 30}, std::array<float, 3>{12, 22, 32}}));
    auto* load = dynamic_cast<CKSTCustom3ButtonBoxItem*>(wnd->Item(1532));
    ASSERT_NE(load, nullptr);
    load->Select();
    wnd->Grid().LayoutInplaceWindows();
    ASSERT_TRUE(RunUntil([&] { return load->Button(1) != nullptr; }));
    load->Button(1)->click();
    ASSERT_EQ(prompts.openRequests.size(), 1u);
    EXPECT_EQ(prompts.openRequests[0].filter, "3D Reconstruction Files (*.dv3)|*.dv3||");
    EXPECT_EQ(wnd->Item(1534)->Value(), QStringLiteral("Ready"));
    EXPECT_EQ(wnd->Item(1534)->BackColor(), QColor(0, 255, 0));
    EXPECT_TRUE(frame->Core().ThreeD().Triangulation().Has3DData());
    // The view rescaled to the data: 1.5 × 32 mm.
    EXPECT_NEAR(OpenGLView()->AxisLength(), 0.048f, 1e-6);
    // The view follows the playback position.
    const uint32_t savedFrame = GlobalFrame.load();
    GlobalFrame.store(1);
    EXPECT_TRUE(RunUntil([] { return OpenGLView()->FrameToShow() == 1u; }));
    GlobalFrame.store(savedFrame);
    // Dropping the reconstruction (a closed file) leaves only the axes to draw.
    frame->Core().ThreeD().Triangulation().Invalidate();
    ASSERT_TRUE(RunUntil([] { return !OpenGLView()->IsRecordedSceneReady(); }));
}

} // namespace
} // namespace kst
