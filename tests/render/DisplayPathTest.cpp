// The display as the running program feeds it: the main frame installs the engines' renderer, a
// video view registers its window, and playing the demo uploads every frame and presents it on
// the render thread, with the track the tracker drew over it.
#include <gtest/gtest.h>

#include <mutex>

#include "engine/EngineThreads.h"
#include "engine/OneRat.h"
#include "engine/SourceEngine.h"
#include "render/DisplayRenderer.h"
#include "shell/DemoMaterial.h"
#include "shell/MainFrameCore.h"
#include "support/TempFolder.h"
#include "RecordingViewWindow.h"

namespace kst {
namespace {

TEST(DisplayPathTest, PlayingTheDemoPresentsItsFramesInTheView)
{
    test::TempFolder dir("kst-display");
    const std::string video = dir.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 30, video, error)) << error;

    MainFrameCore session;
    ASSERT_TRUE(session.OpenVideoFiles({video}, error)) << error;
    ASSERT_TRUE(ApplyDemoSetup(session, error)) << error;
    SourceEngine* e = session.Engine(0);
    ASSERT_NE(e, nullptr);

    DisplayGeometry g;
    g.tileWidth = g.frameWidth = e->GetFrameWidth();
    g.tileHeight = g.frameHeight = e->GetFrameHeight();
    std::shared_ptr<CViewsD3DWnd> r = session.Display().Ensure(g);
    ASSERT_TRUE(r);
    test::RecordingViewWindow window;
    {
        platform::ScopedLock lock(e->Lock());
        e->viewVisible = true;
        r->SetViewWindow(0, &window);
        r->SetViewEnabled(0, true);
    }
    ASSERT_EQ(r->InitRenderer(0), 0);
    r->SetViewWindowRect(0, 0, 0, 640, 480);
    const uint64_t rendersBefore = EngineThreads::Instance().RenderCount();

    ASSERT_TRUE(session.Play(true, [](const std::vector<SessionFrameRow>&) {}));
    EXPECT_GT(EngineThreads::Instance().RenderCount(), rendersBefore) << "the render thread presented";
    EXPECT_GT(window.presents.load(), 0);

    // What the view shows is the engine's last frame where no overlay lies.
    ASSERT_EQ(r->RenderAndPresent(true), 0);
    std::unique_lock<platform::RecursiveLock> lock(e->Lock());
    const auto* frame = reinterpret_cast<const uint32_t*>(e->WorkingFrame());
    ASSERT_NE(frame[3 * 640] & 0xFFFFFFu, 0u) << "the demo's background is not black";
    for (int x = 0; x < 640; x += 37) {
        EXPECT_EQ(window.Pixel(x, 3), frame[3 * 640 + x]) << x;
    }
    // Over it the animal's track: the demo shows the whole track, so every column the animal
    // crossed along row 240 (x 42 to 158 in 30 frames) holds the body's track colour, opaque.
    uint8_t red = 0, green = 0, blue = 0;
    e->GetBodyTrackColor(red, green, blue);
    const uint32_t track = test::Bgra(red, green, blue) & 0xFFFFFFu;
    auto tracked = [&](int y0, int y1) {
        int columns = 0;
        for (int x = 60; x < 140; ++x) {
            bool hit = false;
            for (int y = y0; y <= y1; ++y) {
                hit = hit || (window.Pixel(x, y) & 0xFFFFFFu) == track;
            }
            columns += hit ? 1 : 0;
        }
        return columns;
    };
    EXPECT_EQ(tracked(238, 242), 80) << "the track is not shown";
    EXPECT_EQ(tracked(100, 200), 0) << "track colour off the animal's path";

    // A restart of the tracking (a mode switch, a shape deleted in the view, settings loaded)
    // clears the shown track and makes the objects forget where they were and how fast they went,
    // so that the next frame finds the animal afresh: no segment from its old place, no jump in its
    // speed.
    KST_TrackObject& body = e->Objects()->body;
    ASSERT_TRUE(body.found && body.foundBefore);
    ASSERT_GT(body.GetSpeed(), 0.0) << "the demo's animal moves";
    e->ResetTracking(true);
    EXPECT_FALSE(body.found);
    EXPECT_FALSE(body.foundBefore);
    EXPECT_EQ(body.framesLost, 0);
    EXPECT_EQ(body.GetSpeed(), 0.0);
    EXPECT_TRUE(body.trackEmpty);
    lock.unlock();
    ASSERT_EQ(r->RenderAndPresent(true), 0);
    EXPECT_EQ(tracked(238, 242), 0) << "the track is still shown";
    r->SetViewWindow(0, nullptr);
}

} // namespace
} // namespace kst
