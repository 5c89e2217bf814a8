#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>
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
#include "recording/SourceControl.h"
#include "settings/SettingsMemFile.h"
#include "settings/SettingsRecordSet.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameCommands.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "shell/SettingsLoader.h"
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
#include "support/RunUntil.h"

namespace kst {
namespace {

using test::RunUntil;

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

// The settings a recording stores for a source: its view-info record and 3D connections.
struct StoredConnection {
    int id;
    const char* name;
    int first, second;
};
std::unique_ptr<SettingsRecordSet> RecordingSettingsOf(int source, const std::vector<StoredConnection>& connections) {
    SettingsMemFile mem;
    const auto put32 = [](std::vector<uint8_t>& p, size_t at, int32_t v) {
        for (size_t k = 0; k < 4; ++k) p[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
    };
    auto view = SettingsRecord::MakeFixed(1004);
    put32(view->Payload(), 0, source);
    view->Write(mem);
    for (const StoredConnection& c : connections) {
        auto r = SettingsRecord::MakeFixed(1061);
        std::vector<uint8_t>& p = r->Payload();
        p.assign(68, 0);
        put32(p, 0, c.id);
        for (size_t k = 0; c.name[k] != 0 && k < 51; ++k) p[4 + k] = static_cast<uint8_t>(c.name[k]);
        put32(p, 56, c.first);
        put32(p, 60, c.second);
        p[64] = 255;
        r->Write(mem);
    }
    auto set = std::make_unique<SettingsRecordSet>();
    mem.Seek(0);
    set->ReadAll(mem);
    return set;
}

TEST_F(ThreeDViewPane, TheMainFrameKeepsBothThreeDWindowsInStepWithItsSettingsAndData) {
    ScopedVideoConfig config{kConfigFiles};
    std::string error;
    const std::string video = dir.File("demo.avi");
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 4, video, error)) << error;
    MainFrameCore& core = frame->Core();
    ASSERT_TRUE(core.OpenVideoFiles({video}, error)) << error;
    frame->PresentPane(cmd::kPane3DProperties);
    frame->PresentPane(cmd::kPane3DView);
    ASSERT_TRUE(RunUntil([] { return VistrelPropertyWindow() != nullptr && OpenGLView() != nullptr; }));
    CPropWndVistrel* wnd = VistrelPropertyWindow();
    CGLView* view = OpenGLView();
    CMrkConnect& connections = core.ThreeD().Triangulation().Connections();
    ASSERT_EQ(connections.GetCount(), 0);
    ASSERT_NE(core.Loader(), nullptr);

    // A recording of another source is refused before anything changes; one of this source
    // brings its connections, and the window is built again with a row for each.
    EXPECT_FALSE(core.Loader()->ApplyVideoFileSettings(0, *RecordingSettingsOf(1, {{1, "Nose-Tail", 0, 1}}), {4, 2, 0, 1}));
    EXPECT_EQ(connections.GetCount(), 0);
    ASSERT_NE(wnd->Item(1508), nullptr) << "a refused recording leaves the window as it was";
    ASSERT_TRUE(core.Loader()->ApplyVideoFileSettings(
        0, *RecordingSettingsOf(0, {{1, "Nose-Tail", 0, 1}, {2, "Tail-Back", 1, 2}}), {4, 2, 0, 1}));
    ASSERT_EQ(connections.GetCount(), 2);
    ASSERT_NE(wnd->Item(1541), nullptr) << "the window is built again after the recording's settings";
    EXPECT_EQ(wnd->Item(1541)->Value(), QStringLiteral("2"));
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(wnd->Item(1542, i), nullptr) << i;
        EXPECT_EQ(wnd->Item(1542, i)->Value(), QString::fromStdString(connections.GetName(i))) << i;
    }
    EXPECT_EQ(wnd->Item(1542, 1)->Value(), QStringLiteral("Tail-Back"));

    // Resetting the 3D state builds the window again too: a connection added behind its back
    // gets its rows.
    connections.AddConnection();
    core.Reset3DState();
    EXPECT_NE(wnd->Item(1542, 2), nullptr);

    // A settings file brings its own connections: the window shows exactly those once applied.
    const std::string settings = dir.File("three.vqst");
    ASSERT_TRUE(core.WriteSettingsFile(settings, error)) << error;
    connections.RemoveAll();
    wnd->Refresh();
    ASSERT_EQ(wnd->Item(1542, 0), nullptr);
    ASSERT_TRUE(core.ApplySettingsFile(settings, error)) << error;
    ASSERT_EQ(connections.GetCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_NE(wnd->Item(1542, i), nullptr) << i;
    EXPECT_EQ(wnd->Item(1542, 3), nullptr);
    EXPECT_EQ(wnd->Item(1542, 1)->Value(), QStringLiteral("Tail-Back"));

    // Closing the file drops the reconstruction made from it: the view keeps only its axes at once.
    const std::string dv3 = WriteDv3(dir, {std::array<float, 3>{10, 20, 30}, std::array<float, 3>{12, 22, 32}});
    ASSERT_EQ(core.ThreeD().Triangulation().LoadDV3(dv3), Dv3Load::kLoaded);
    view->RebuildScene();
    ASSERT_TRUE(view->IsRecordedSceneReady());
    core.CloseViewFile(0);
    EXPECT_FALSE(core.ThreeD().Triangulation().Has3DData());
    EXPECT_FALSE(view->IsRecordedSceneReady());
    EXPECT_FALSE(view->IsLiveScene());
    EXPECT_EQ(wnd->Item(1534)->Value(), QStringLiteral("Not ready"));
}

TEST_F(ThreeDViewPane, ThePropertyWindowLocksWhileArmedFollowsTheThemeAndOffersItsMenu) {
    ScopedVideoConfig config{kConfigCameras};
    frame->PresentPane(cmd::kPane3DProperties);
    ASSERT_TRUE(RunUntil([] { return VistrelPropertyWindow() != nullptr; }));
    CPropWndVistrel* wnd = VistrelPropertyWindow();
    wnd->BuildGrid();
    // Start and the next-pair buttons are what a calibration leaves enabled; arming locks them too.
    const std::vector<int> buttons{1507, 1514, 1521};
    for (const int code : buttons) ASSERT_NE(wnd->Item(code), nullptr) << code;
    const auto enabled = [&](int code) { return wnd->Item(code)->AcceptsInput(); };
    ASSERT_TRUE(enabled(1507));
    frame->Core().Control().SetArmed(true);
    EXPECT_TRUE(RunUntil([&] { return !enabled(1507); }));
    for (const int code : buttons) EXPECT_FALSE(enabled(code)) << code;
    wnd->BuildGrid();
    EXPECT_FALSE(enabled(1507)) << "a rebuilt window stays locked while armed";
    frame->Core().Control().SetArmed(false);
    EXPECT_TRUE(RunUntil([&] { return enabled(1507); }));

    // The grid's theme follows the main frame's: 6 with theme 4, else 2.
    for (const auto& [frameTheme, gridTheme] : std::vector<std::pair<int, int>>{{4, 6}, {6, 2}, {2, 2}}) {
        frame->ApplyTheme(frameTheme);
        EXPECT_EQ(wnd->Grid().Theme(), gridTheme) << frameTheme;
    }

    // A right click shows one entry, whose command this window leaves to the source windows.
    QWidget* viewport = wnd->Grid().Tree()->viewport();
    const QPoint at(10, 10);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &click);
    ASSERT_TRUE(RunUntil([&] { return wnd->ContextMenu() != nullptr && wnd->ContextMenu()->isVisible(); }));
    const QList<QAction*> actions = wnd->ContextMenu()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Copy Settings to All Sources"));
    EXPECT_EQ(actions[0]->data().toInt(), 33143);
    wnd->ContextMenu()->close();
    EXPECT_TRUE(RunUntil([&] { return wnd->ContextMenu() == nullptr; }));
}

} // namespace
} // namespace kst
