// The video pane in the real main window: the demo plays in it through the compositor, its zone and
// arena are drawn over the video, and screenshots of the pane are kept as test artefacts.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include "render/CViewsD3DWnd.h"
#include "render/DisplayRenderer.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameCommands.h"
#include "engine/playback/PlaybackClock.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/ui/CMainFrame.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "views/CVideoPane.h"
#include "views/CVideoView.h"
#include "views/VideoRenderTarget.h"
#include "shell/FrameExperimentFixture.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "VideoViewFixture.h"

namespace kst {
namespace {

// How many frame columns of [x0, x1) hold a pixel that passes the test in the rows y - 3 .. y + 3
// (frame coordinates) of an image that shows the frame at sx, sy image pixels per frame pixel.
int ColumnsWhere(const QImage& image, int x0, int x1, int y, const std::function<bool(QColor)>& test, float sx = 1.0f,
                 float sy = 1.0f)
{
    int columns = 0;
    for (int x = x0; x < x1; ++x) {
        bool hit = false;
        const int px = static_cast<int>(std::lround(static_cast<float>(x) * sx));
        for (int dy = -3; dy <= 3 && !hit; ++dy) {
            const int py = static_cast<int>(std::lround(static_cast<float>(y + dy) * sy));
            hit = px >= 0 && py >= 0 && px < image.width() && py < image.height() && test(image.pixelColor(px, py));
        }
        columns += hit ? 1 : 0;
    }
    return columns;
}

// The compositor's own picture: the track colour exactly.
int ColumnsInColour(const QImage& image, QRgb colour, int x0, int x1, int y)
{
    return ColumnsWhere(image, x0, x1, y, [colour](QColor c) { return (c.rgb() & 0xFFFFFFu) == (colour & 0xFFFFFFu); });
}

QRgb BodyTrackColour(SourceEngine& e)
{
    platform::ScopedLock lock(e.Lock());
    uint8_t r = 0, g = 0, b = 0;
    e.GetBodyTrackColor(r, g, b);
    return qRgb(r, g, b);
}

TEST_F(VideoViewFixture, TheDemoPlaysInTheVideoPaneWithItsZoneOverTheVideo)
{
    OpenDemo();
    CVideoView* view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(RunUntil([&] { return view->RenderTarget()->PresentCount() > 5; })) << "the render thread presents";

    // The demo's set-up with an arena circle, then the demo from its start again.
    frame->Core().OnStopFile();
    frame->Core().SetFilePosition(0);
    frame->Core().Playback().Clock().Rewind();
    std::string error;
    ASSERT_TRUE(ApplyDemoSetup(frame->Core(), error)) << error;
    SourceEngine* e = frame->Core().Engine(0);
    {
        platform::ScopedLock lock(e->Lock());
        e->LiveArena()->AddShape(std::make_unique<KST_CircleShape>(0, 320.0f, 240.0f, 200.0f, 200.0f, 0.0f, 3));
    }
    view->DrawArenaLayer();
    ASSERT_TRUE(frame->Core().OnPlaybackFile());
    const int shown = view->RenderTarget()->PresentCount();
    ASSERT_TRUE(RunUntil([&] { return view->RenderTarget()->PresentCount() > shown + 40; }));
    QApplication::processEvents();
    SaveScreenshot(*view, QStringLiteral("video_pane_demo_zone_arena_track.png"));
    {
        // What the screenshot holds is opaque and shows the animal: the demo's dark disc (radius
        // 20, 1257 pixels) on its light floor, not hidden by anything over the video.
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int transparent = 0, dark = 0;
        for (int y = 0; y < view->DisplayHeight(); ++y) {
            for (int x = 0; x < view->DisplayWidth(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                transparent += c.alpha() != 255 ? 1 : 0;
                dark += c.alpha() == 255 && std::max({c.red(), c.green(), c.blue()}) < 100 ? 1 : 0;
            }
        }
        EXPECT_EQ(transparent, 0) << "the screenshot is see-through";
        EXPECT_GT(dark, 1000) << "the animal does not show in the screenshot";
        // The whole track (the demo's setting) lies on the animal's path along row 240, where it
        // crossed the arena circle before the zone, and nowhere off it. The view scales the picture
        // smoothly, so the 1-pixel line of the demo's green track colour (1, 255, 1) reaches the
        // screenshot mixed with the grey floor: still plainly green.
        ASSERT_EQ(BodyTrackColour(*e) & 0xFFFFFFu, 0x01FF01u);
        auto green = [](QColor c) { return c.green() - std::max(c.red(), c.blue()) > 60; };
        EXPECT_GT(ColumnsWhere(shot, 135, 185, 240, green, view->ScaleX(), view->ScaleY()), 40)
            << "the track does not show in the screenshot";
        EXPECT_EQ(ColumnsWhere(shot, 135, 185, 140, green, view->ScaleX(), view->ScaleY()), 0);
    }

    const QImage picture = view->RenderTarget()->Picture();
    ASSERT_EQ(picture.width(), 640);
    {
        // The compositor shows the track layer opaque, in the track colour itself.
        const QRgb track = BodyTrackColour(*e);
        EXPECT_EQ(ColumnsInColour(picture, track, 135, 185, 240), 50) << "the track is not in the picture";
        EXPECT_EQ(ColumnsInColour(picture, track, 135, 185, 140), 0);
    }
    {
        // Where the zone's left edge runs the arena layer lies over the video; far from it the
        // (unchanging) background shows as decoded.
        platform::ScopedLock lock(e->Lock());
        const auto* decoded = reinterpret_cast<const uint32_t*>(e->WorkingFrame());
        EXPECT_NE(picture.pixel(240, 240) & 0xFFFFFFu, decoded[240 * 640 + 240] & 0xFFFFFFu);
        EXPECT_EQ(picture.pixel(5, 5) & 0xFFFFFFu, decoded[5 * 640 + 5] & 0xFFFFFFu);
    }

    // The render target keeps the frame's aspect ratio inside the view's client area.
    struct Fit {
        int cx, cy, width, height;
    };
    for (const Fit& f : {Fit{1000, 300, 400, 300}, Fit{400, 1000, 400, 300}, Fit{640, 480, 640, 480}}) {
        view->FitToClient(f.cx, f.cy);
        EXPECT_EQ(view->DisplayWidth(), f.width) << f.cx << "x" << f.cy;
        EXPECT_EQ(view->DisplayHeight(), f.height) << f.cx << "x" << f.cy;
        EXPECT_EQ(view->RenderTarget()->width(), f.width);
        EXPECT_FLOAT_EQ(view->ScaleX(), static_cast<float>(f.width) / 640.0f);
    }
}

// "Whole" shows every segment the animal ran; "Part" only the segments of its last "Points to show"
// positions, which end at the animal and leave the start of its path bare.
TEST_F(VideoViewFixture, TheWholeTrackAndThePartialTrackReachThePicture)
{
    OpenDemo();
    CVideoView* view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(RunUntil([&] { return view->RenderTarget()->PresentCount() > 5; }));
    SourceEngine* e = frame->Core().Engine(0);
    std::string error;
    ASSERT_TRUE(ApplyDemoSetup(frame->Core(), error)) << error;
    const QRgb track = BodyTrackColour(*e);
    struct Case {
        bool whole;
        int pointsToShow;
        bool arenaCircle; // an arena besides the zone: the partial track is drawn only inside it
    };
    for (const Case& c : {Case{true, 60, false}, Case{false, 10, false}, Case{false, 10, true}}) {
        SCOPED_TRACE(::testing::Message() << (c.whole ? "whole" : "part") << ", arena " << c.arenaCircle);
        frame->Core().OnStopFile();
        frame->Core().SetFilePosition(0);
        frame->Core().Playback().Clock().Rewind();
        {
            platform::ScopedLock lock(e->Lock());
            e->SetShowWholeTrack(c.whole);
            e->SetTrackPointsToShow(c.pointsToShow);
            while (e->LiveArena()->ShapeCount() > 0) {
                e->LiveArena()->RemoveShape(0);
            }
            if (c.arenaCircle) {
                e->LiveArena()->AddShape(std::make_unique<KST_CircleShape>(0, 320.0f, 240.0f, 230.0f, 230.0f, 0.0f, 3));
            }
            e->ClearTrackLayer(true); // a new run: no track of the last one
        }
        view->DrawArenaLayer();
        ASSERT_TRUE(frame->Core().OnPlaybackFile());
        // The animal (4 pixels a frame from x 42) back at the start, then well past the end of a
        // 10-point tail from x 135.
        auto animalAt = [&](float from, float to) {
            return RunUntil([&] {
                platform::ScopedLock lock(e->Lock());
                const KST_WholeBody& body = e->Objects()->body;
                return body.found && body.full.x > from && body.full.x < to;
            });
        };
        ASSERT_TRUE(animalAt(0.0f, 130.0f));
        ASSERT_TRUE(animalAt(280.0f, 400.0f));
        frame->Core().OnPauseFile();
        int x = 0;
        {
            platform::ScopedLock lock(e->Lock());
            x = static_cast<int>(e->Objects()->body.full.x);
        }
        view->ApplyLayerCoefficients(); // presents the layers as they are now
        const QImage picture = view->RenderTarget()->Picture();
        ASSERT_EQ(picture.width(), 640);
        // Just behind the animal (clear of its centre-of-gravity cross) both show the track; far
        // behind it only the whole track does.
        EXPECT_GE(ColumnsInColour(picture, track, x - 32, x - 14, 240), 16);
        EXPECT_EQ(ColumnsInColour(picture, track, 135, 185, 240), c.whole ? 50 : 0);
    }
}

TEST_F(VideoViewFixture, ClosingTheLastVideoPaneDropsTheCompositorAndReopeningBuildsItAgain)
{
    OpenDemo();
    CVideoView* view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(RunUntil([&] { return frame->Core().Display().Current() != nullptr; }));
    frame->RemovePane(frame->FindPane(FamilyPaneIds(SourceFamily::Video)[0]));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the docking pane goes
    EXPECT_EQ(CVideoView::ViewOf(0), nullptr);
    EXPECT_EQ(frame->Core().Display().Current(), nullptr);
    view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(RunUntil([&] { return view->RenderTarget()->PresentCount() > 0; }));
}

// A settings file loaded while the view shows another arena: the view draws the loaded arena and
// keeps nothing selected of the one that went.
TEST_F(VideoViewFixture, LoadedSettingsRedrawTheViewsArenaAndDropItsSelection)
{
    OpenDemo();
    CVideoView* view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(RunUntil([&] { return view->RenderTarget()->PresentCount() > 2; }));
    frame->Core().OnStopFile();
    test::SelectedExperiment experiment(frame->Core());
    SourceEngine* e = frame->Core().Engine(0);
    struct Circle {
        float x, y, r;
    };
    const Circle saved{200.0f, 200.0f, 60.0f}, other{450.0f, 300.0f, 60.0f};
    auto setArena = [&](const Circle& c) {
        platform::ScopedLock lock(e->Lock());
        KST_Arena* arena = e->LiveArena();
        ASSERT_NE(arena, nullptr);
        arena->RemoveAllShapes();
        arena->AddShape(std::make_unique<KST_CircleShape>(0, c.x, c.y, c.r, c.r, 0.0f, 3));
        arena->RebuildOutline();
    };
    // How many of 36 points of the circle show something over the video within two pixels.
    auto drawnAround = [&](const Circle& c) {
        const QImage p = view->RenderTarget()->Picture();
        platform::ScopedLock lock(e->Lock());
        const auto* decoded = reinterpret_cast<const uint32_t*>(e->WorkingFrame());
        int drawn = 0;
        for (int k = 0; k < 36; ++k) {
            const double a = k * 3.14159265358979 / 18.0;
            const int x0 = static_cast<int>(std::lround(c.x + c.r * std::cos(a)));
            const int y0 = static_cast<int>(std::lround(c.y + c.r * std::sin(a)));
            bool over = false;
            for (int y = y0 - 2; y <= y0 + 2; ++y) {
                for (int x = x0 - 2; x <= x0 + 2; ++x) {
                    over = over || (p.pixel(x, y) & 0xFFFFFFu) != (decoded[y * 640 + x] & 0xFFFFFFu);
                }
            }
            drawn += over ? 1 : 0;
        }
        return drawn;
    };
    ASSERT_NO_FATAL_FAILURE(setArena(saved));
    frame->Core().OnSaveSettings();
    ASSERT_NO_FATAL_FAILURE(setArena(other));
    view->Edit().arenaShape = 0; // the user's selection in the view
    view->DrawArenaLayer();
    ASSERT_EQ(view->RenderTarget()->Picture().width(), 640);
    // The picture is compared with the engine's newest frame: a frame that arrived after the last
    // presentation differs from it everywhere until the next one is shown.
    ASSERT_TRUE(RunUntil([&] { return drawnAround(other) >= 32 && drawnAround(saved) <= 3; }));

    ASSERT_TRUE(frame->Core().LoadSettingsFile(experiment.OverlayPath(), false));
    EXPECT_TRUE(RunUntil([&] { return drawnAround(saved) >= 32 && drawnAround(other) <= 3; }))
        << "the view shows " << drawnAround(saved) << " points of the loaded arena and " << drawnAround(other)
        << " of the one replaced";
    EXPECT_EQ(view->Edit().arenaShape, -1) << "a selection of the replaced arena";
}

} // namespace
} // namespace kst

namespace kst {
namespace {

// The view shown at other sizes than the frame's: what it paints is the compositor's picture
// scaled smoothly to the view, as the window system's own smooth scaling draws it (the paint
// scales it straight into the image it paints into), whole or when only a part of it is painted;
// and a view whose size changed since the last picture still shows the whole picture.
TEST_F(VideoViewFixture, AViewOfAnotherSizeShowsThePictureSmoothlyScaled)
{
    OpenDemo();
    CVideoView* view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(RunUntil([&] { return view->RenderTarget()->PresentCount() > 20; }));
    struct Size {
        int width, height;
    };
    for (const Size s : {Size{960, 720}, Size{480, 360}, Size{700, 525}, Size{640, 480}}) {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
        // The fit clears the video until the next frame: a few frames played at the new size first,
        // so that the picture compared holds the video (a black one would match any scaling).
        ASSERT_TRUE(frame->Core().OnPlaybackFile());
        view->FitToClient(s.width, s.height);
        ASSERT_EQ(view->RenderTarget()->width(), s.width);
        const int fitted = view->RenderTarget()->PresentCount();
        ASSERT_TRUE(RunUntil([&] { return view->RenderTarget()->PresentCount() > fitted + 3; }));
        frame->Core().OnPauseFile();
        view->ApplyLayerCoefficients(); // presents the picture as it is now
        QImage picture, shown;
        ASSERT_TRUE(RunUntil([&] {
            // A frame still on its way when the file paused may come between: then again.
            picture = view->RenderTarget()->Picture();
            shown = view->RenderTarget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return view->RenderTarget()->Picture() == picture;
        }));
        ASSERT_EQ(picture.width(), 640);
        ASSERT_NE(picture, [&] {
            QImage f = picture.copy();
            f.fill(picture.pixel(0, 0));
            return f;
        }()) << "the picture holds no video";
        ASSERT_EQ(shown.size(), QSize(s.width, s.height));
        QImage expected(s.width, s.height, QImage::Format_RGB32);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(expected.rect(), picture);
        }
        int worst = 0;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // The view's linear filter rounds its weights apart from the window system's at a
        // few pixels (up to two levels, by where the file paused); a nearest-pixel or a stale
        // picture differs by far more at every edge.
        EXPECT_LE(worst, 3) << "the painted view is not the picture smoothly scaled";
        // A paint of only a part of the view, placed where that part starts: the same pixels.
        const QRect part(s.width / 3, s.height / 4, s.width - s.width / 3 - 7, s.height / 2);
        const QImage partly = view->RenderTarget()->grab(part).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(partly.size(), part.size());
        int differ = 0;
        for (int y = 0; y < part.height(); ++y) {
            for (int x = 0; x < part.width(); ++x) {
                differ += partly.pixel(x, y) != shown.pixel(part.left() + x, part.top() + y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differ, 0) << "the view painted in part is not its own picture there";
        // Painted at twice its size (a screen of two device pixels a pixel): the same picture, each
        // pixel doubled.
        QImage doubled(s.width * 2, s.height * 2, QImage::Format_RGB32);
        doubled.fill(Qt::magenta);
        {
            QPainter p(&doubled);
            p.scale(2, 2);
            view->RenderTarget()->render(&p);
        }
        differ = 0;
        for (int y = 0; y < s.height; y += 3) {
            for (int x = 0; x < s.width; x += 3) {
                differ += doubled.pixel(2 * x + 1, 2 * y + 1) != shown.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differ, 0) << "the view painted at twice its size is not its picture";
    }
    // Resized after the last picture: the picture still fills the view until the next one.
    view->RenderTarget()->resize(800, 600);
    const QImage stretched = view->RenderTarget()->grab().toImage();
    EXPECT_EQ(stretched.size(), QSize(800, 600));
    const QImage picture = view->RenderTarget()->Picture();
    EXPECT_EQ(stretched.pixel(799, 599) & 0xFFFFFFu, picture.pixel(639, 479) & 0xFFFFFFu);
}

} // namespace
} // namespace kst
