// Live cameras in the real main window: the simulated cameras' frames reach their sources' video
// views, the photometry camera's ready fibres show over its picture as heat maps, and nine large
// cameras share one decimated compositor with each arena in its own view at its own place.
#include "engine/EngineServices.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceEngine.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "equipment/SimulatedCameras.h"
#include "render/CViewsD3DWnd.h"
#include "shell/DemoMaterial.h"
#include "shell/MainFrameCameras.h"
#include "shell/StatusPanes.h"
#include "shell/ui/FrameStatusBar.h"
#include "views/VideoRenderTarget.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "VideoViewFixture.h"

namespace kst {
namespace {

// What a 640 x 480 view of the body scene shows: floor pixels, and the dark disc's pixels and centre.
struct SceneSeen {
    int floor = 0, dark = 0;
    double cx = 0.0, cy = 0.0;
    // The floor and most of the disc (radius 20: 1257 pixels).
    bool ShowsFloorAndDisc() const { return floor > 640 * 480 * 8 / 10 && dark > 600; }
};

SceneSeen LookAtScene(CVideoView& view, const SynthScene& scene)
{
    SceneSeen s;
    const QImage p = view.RenderTarget()->Picture();
    if (p.width() != 640 || p.height() != 480) {
        return s;
    }
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            const QColor c = p.pixelColor(x, y);
            if (c.red() == scene.backgroundRed && c.green() == scene.backgroundGreen && c.blue() == scene.backgroundBlue) {
                ++s.floor;
            } else if (std::max({c.red(), c.green(), c.blue()}) < 80) {
                ++s.dark;
                s.cx += x;
                s.cy += y;
            }
        }
    }
    if (s.dark > 0) {
        s.cx /= s.dark;
        s.cy /= s.dark;
    }
    return s;
}

class CameraViewTest : public VideoViewFixture {
protected:
    void TearDown() override
    {
        if (frame && frame->Core().CameraSide() != nullptr) {
            frame->Core().CameraSide()->StopCapture();
        }
        VideoViewFixture::TearDown();
        Services().isAuxiliaryCamera = savedAuxiliary;
    }
    void OpenCameras(int count, int width, int height)
    {
        CameraSetup setup;
        setup.count = count;
        setup.rate = 30;
        setup.width = width;
        setup.height = height;
        std::string error;
        ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
        ASSERT_EQ(VideoConfig, kConfigCameras);
    }
    std::function<bool(int)> savedAuxiliary = Services().isAuxiliaryCamera;
};

// The camera looks at the dark disc circling on a light floor: its view shows that floor and the
// disc somewhere on the circle the disc runs on.
TEST_F(CameraViewTest, ALiveCameraShowsItsSceneInItsView)
{
    ASSERT_NO_FATAL_FAILURE(OpenCameras(1, 640, 480));
    CVideoView* view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(frame->Core().CameraSide()->StartCapture(600.0, false));
    const SynthScene scene = CameraSceneOf(CameraSceneKind::kBody, 640, 480, 30.0);
    const SynthObject& disc = scene.objects.at(0);

    SceneSeen seen;
    const bool shown = RunUntil([&] {
        seen = LookAtScene(*view, scene);
        return seen.ShowsFloorAndDisc();
    });
    ASSERT_TRUE(shown) << "the camera's picture does not reach its view: " << seen.floor << " floor pixels, "
                       << seen.dark << " dark ones, " << view->RenderTarget()->PresentCount() << " presentations";
    const double fromCentre = std::hypot(seen.cx - disc.x0, seen.cy - disc.y0);
    EXPECT_NEAR(fromCentre, disc.orbitRadius, 4.0) << "the disc at (" << seen.cx << ", " << seen.cy << ")";
    // The pictures go on: the disc moves along its circle.
    const int presented = view->RenderTarget()->PresentCount();
    EXPECT_TRUE(RunUntil([&] { return view->RenderTarget()->PresentCount() > presented + 10; }));
    SaveScreenshot(*view, QStringLiteral("video_pane_live_camera.png"));
}

// The photometry camera measures its fibre while it runs: once the fibre is ready its heat colour
// lies over the camera's grey picture in the live view.
TEST_F(CameraViewTest, TheLivePhotometryCameraShowsItsFibreAsAHeatMap)
{
    Services().isAuxiliaryCamera = [](int source) { return source == 0; };
    ASSERT_NO_FATAL_FAILURE(OpenCameras(1, 640, 480));
    std::string error;
    ASSERT_GE(frame->Core().AddStaticZone(0, "Fibre", DemoZoneDescription(), error), 0) << error;
    CVideoView* view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(frame->Core().CameraSide()->StartCapture(600.0, false));
    // The heat scale's colours are saturated: one channel full, one empty.
    auto centreIsHeat = [&] {
        const QImage p = view->RenderTarget()->Picture();
        if (p.isNull()) {
            return false;
        }
        const QColor c = p.pixelColor(p.width() / 2, p.height() / 2);
        const int hi = std::max({c.red(), c.green(), c.blue()}), lo = std::min({c.red(), c.green(), c.blue()});
        return hi == 255 && lo == 0;
    };
    ASSERT_TRUE(RunUntil([&] { return view->RenderTarget()->PresentCount() > 5; })) << "the camera presents";
    // The fibre's longest window is 3 s of frames.
    const bool heat = RunUntil([&] { return centreIsHeat(); }, 90);
    const QImage p = view->RenderTarget()->Picture();
    ASSERT_TRUE(heat) << "no heat map over the live picture: "
                      << p.pixelColor(p.width() / 2, p.height() / 2).name().toStdString();
    // It stays while the camera goes on: every frame uploads the layer it lies in.
    for (int i = 0; i < 10; ++i) {
        const int count = view->RenderTarget()->PresentCount();
        ASSERT_TRUE(RunUntil([&] { return view->RenderTarget()->PresentCount() > count + 1; })) << "the camera presents";
        ASSERT_TRUE(centreIsHeat()) << "the heat map is gone after presentation " << count;
    }
    // Away from the fibre the camera's own picture shows.
    const QColor corner = p.pixelColor(5, p.height() - 5);
    EXPECT_FALSE(corner.red() == 0 && corner.green() == 0 && corner.blue() == 0) << "the video layer is empty";
    SaveScreenshot(*view, QStringLiteral("video_pane_live_photometry_heat_map.png"));
}

// Nine cameras of 1280 x 1024 share one compositor whose tiles are decimated: each view shows the
// arena circle of its own source, where the circle lies in the frame divided by the decimation.
// The window has video panes for the first eight sources; the ninth has its tile all the same.
TEST_F(CameraViewTest, NineDecimatedViewsDrawEachArenaAtItsPlace)
{
    ASSERT_NO_FATAL_FAILURE(OpenCameras(9, 1280, 1024));
    struct Circle {
        float x, y, r;
    };
    auto circleOf = [](int source) {
        return Circle{200.0f + 100.0f * static_cast<float>(source), 160.0f + 80.0f * static_cast<float>(source), 96.0f};
    };
    std::array<CVideoView*, kSourceFamilyCount> views{};
    for (int i = 0; i < kSourceFamilyCount; ++i) {
        views[static_cast<size_t>(i)] = ShowVideoView(i);
        ASSERT_NE(views[static_cast<size_t>(i)], nullptr) << i;
    }
    // Every view bound to the one compositor, laid out for all nine.
    ASSERT_TRUE(RunUntil([&] {
        return std::all_of(views.begin(), views.end(), [&](CVideoView* v) {
            return v->Renderer() != nullptr && v->Renderer() == views[0]->Renderer();
        });
    }));
    const std::shared_ptr<CViewsD3DWnd> r = views[0]->Renderer();
    const int c = r->Decimation();
    ASSERT_GE(c, 2) << "nine views of 1280 x 1024 are decimated";
    ASSERT_EQ(r->ViewCount(), 9);
    for (int i = 0; i < kSourceFamilyCount; ++i) {
        SourceEngine* e = frame->Core().Engine(i);
        const Circle k = circleOf(i);
        {
            platform::ScopedLock lock(e->Lock());
            KST_Arena* arena = e->LiveArena();
            ASSERT_NE(arena, nullptr);
            arena->AddShape(std::make_unique<KST_CircleShape>(i, k.x, k.y, k.r, k.r, 0.0f, 3));
            arena->RebuildOutline();
        }
        views[static_cast<size_t>(i)]->DrawArenaLayer();
    }
    for (int i = 0; i < kSourceFamilyCount; ++i) {
        SCOPED_TRACE("source " + std::to_string(i + 1));
        const QImage p = views[static_cast<size_t>(i)]->RenderTarget()->Picture();
        ASSERT_EQ(p.width(), r->GetTileWidth());
        ASSERT_EQ(p.height(), r->GetTileHeight());
        // The outline's pixels, in tile coordinates: all on the circle of this source (the video
        // under it is black, the cameras not running), none where another source's circle lies.
        const Circle k = circleOf(i);
        const double cx = k.x / c, cy = k.y / c, radius = k.r / c;
        int outline = 0, astray = 0;
        std::array<int, 4> quadrants{};
        for (int y = 0; y < p.height(); ++y) {
            for (int x = 0; x < p.width(); ++x) {
                if ((p.pixel(x, y) & 0xFFFFFFu) == 0) {
                    continue;
                }
                ++outline;
                ++quadrants[static_cast<size_t>((x < cx ? 0 : 1) + (y < cy ? 0 : 2))];
                if (std::abs(std::hypot(x - cx, y - cy) - radius) > 2.0) {
                    ++astray;
                }
            }
        }
        // A one-pixel outline point-sampled by c keeps only some of its pixels, all round it.
        EXPECT_GT(outline, static_cast<int>(radius)) << "the circle is drawn";
        for (size_t q = 0; q < quadrants.size(); ++q) {
            EXPECT_GT(quadrants[q], 0) << "no outline in quadrant " << q;
        }
        EXPECT_EQ(astray, 0) << "arena pixels off the circle at (" << cx << ", " << cy << ") r " << radius;
    }
    SaveScreenshot(*views[7], QStringLiteral("video_pane_eighth_of_nine_cameras_decimated_arena.png"));
}

// The program started on the machine's camera as one that ran on cameras last: its first
// activation opens the camera and starts the capture (no test starts it), and the close stops it.
class CameraStartWindowTest : public VideoViewFixture {
protected:
    void SetUp() override
    {
        MainFrameCore::Options start;
        start.cameras = 1;
        start.previousConfig = kConfigCameras;
        frame = std::make_unique<CMainFrame>(QString::fromStdString(dir.Path().string() + "/"), start);
        frame->Create();
        frame->resize(1280, 860);
        frame->show();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
    }
};

TEST_F(CameraStartWindowTest, TheProgramStartedOnCamerasShowsTheirLiveScene)
{
    ASSERT_EQ(VideoConfig, kConfigCameras);
    ASSERT_EQ(frame->Core().SourceCount(), 1);
    CVideoView* view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    const CameraSetup setup; // the simulated layer's camera
    const SynthScene scene = CameraSceneOf(setup.scene, setup.width, setup.height, setup.rate);
    SceneSeen seen;
    ASSERT_TRUE(RunUntil([&] {
        seen = LookAtScene(*view, scene);
        return seen.ShowsFloorAndDisc();
    })) << "the camera's picture does not reach its view: " << seen.floor << " floor pixels, " << seen.dark
        << " dark ones";
    const uint64_t delivered = frame->Core().CameraReport().cameras.at(0).delivered;
    const int presented = view->RenderTarget()->PresentCount();
    EXPECT_TRUE(RunUntil([&] {
        return frame->Core().CameraReport().cameras.at(0).delivered > delivered + 10 &&
               view->RenderTarget()->PresentCount() > presented + 10;
    })) << "the frames stop";
    // Once the camera runs the status pane leaves its initialising note.
    KSTStatusTextPane* text = frame->StatusPanes().Text(status_pane::kText);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(RunUntil([&] { return !frame->Core().AreCamerasInitialising(); }));
    EXPECT_TRUE(RunUntil([&] { return text->Text() != QStringLiteral("Initializing cameras. Please wait ..."); }));
    SaveScreenshot(*frame, QStringLiteral("main_window_started_on_cameras.png"));
}

} // namespace
} // namespace kst
