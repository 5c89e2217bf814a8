// The video pane in the real main window: the demo plays in it through the compositor, its zone and
// arena are drawn over the video, and screenshots of the pane are kept as test artefacts.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>

#include <chrono>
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
#include "zones/Arena.h"
#include "VideoViewFixture.h"

namespace kst {
namespace {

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

    const QImage picture = view->RenderTarget()->Picture();
    ASSERT_EQ(picture.width(), 640);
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

} // namespace
} // namespace kst
