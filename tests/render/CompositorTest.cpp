// The compositor pixel by pixel: the blend of the four layers, the tiles of the views and their
// decimation, what a view shows after clears, and the error boxes of the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "render/CViewsD3DWnd.h"
#include "render/LayerBlend.h"
#include "support/ScriptedUserPrompts.h"
#include "RecordingViewWindow.h"

namespace kst {
namespace {

using test::Bgra;
using test::Blue;
using test::Green;
using test::Red;

std::vector<uint32_t> Uniform(int w, int h, uint32_t value) { return std::vector<uint32_t>(static_cast<size_t>(w) * h, value); }
const uint8_t* Bytes(const std::vector<uint32_t>& v) { return reinterpret_cast<const uint8_t*>(v.data()); }

// A red disc of radius r at (cx, cy) on a transparent layer.
std::vector<uint32_t> Disc(int w, int h, int cx, int cy, int r, uint32_t colour)
{
    std::vector<uint32_t> layer = Uniform(w, h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                layer[static_cast<size_t>(y) * w + x] = colour;
            }
        }
    }
    return layer;
}

// One compositor of views x views tiles of tw x th with a recording window per view, ready to present.
struct Display {
    Display(int views, int side, int tw, int th, int decimation = 1) : renderer(views, side), windows(static_cast<size_t>(views))
    {
        EXPECT_TRUE(renderer.SetTileSize(tw, th));
        renderer.SetDecimation(decimation);
        for (int i = 0; i < views; ++i) {
            renderer.SetViewWindow(i, &windows[static_cast<size_t>(i)]);
            renderer.SetViewEnabled(i, true);
        }
        EXPECT_EQ(renderer.InitRenderer(0), 0);
        for (int i = 0; i < views; ++i) {
            renderer.SetViewWindowRect(i, 0, 0, tw, th);
        }
    }
    CViewsD3DWnd renderer;
    std::vector<test::RecordingViewWindow> windows;
};

TEST(CompositorTest, GreyVideoUnderARedArenaCircleAtHalfStrength)
{
    Display d(1, 1, 640, 480);
    const auto video = Uniform(640, 480, Bgra(100, 100, 100));
    const auto arena = Disc(640, 480, 320, 240, 60, Bgra(255, 0, 0));
    ASSERT_EQ(d.renderer.UploadVideo(0, Bytes(video), 640, 480), 0);
    ASSERT_EQ(d.renderer.UploadArena(0, Bytes(arena), 640, 480), 0);
    EXPECT_FLOAT_EQ(d.renderer.ArenaCoefficient(), 0.5f) << "start value";
    ASSERT_EQ(d.renderer.RenderAndPresent(true), 0);
    const uint32_t inside = d.windows[0].Pixel(320, 240);
    EXPECT_NEAR(Red(inside), 177, 1);
    EXPECT_NEAR(Green(inside), 50, 1);
    EXPECT_NEAR(Blue(inside), 50, 1);
    EXPECT_EQ(d.windows[0].Pixel(10, 10), Bgra(100, 100, 100));

    // 1 makes the arena invisible, 0 opaque.
    d.renderer.SetArenaCoefficient(1.0f);
    ASSERT_EQ(d.renderer.RenderAndPresent(false), 0);
    EXPECT_EQ(d.windows[0].Pixel(320, 240), Bgra(100, 100, 100));
    d.renderer.SetArenaCoefficient(0.0f);
    ASSERT_EQ(d.renderer.RenderAndPresent(false), 0);
    EXPECT_EQ(d.windows[0].Pixel(320, 240), Bgra(255, 0, 0));
}

TEST(CompositorTest, TheBlendFollowsTheLayerOrderWhereverALayerIsPresent)
{
    // Pixel by pixel against the rule: arena over the video, the track over that, the contour on top.
    const uint32_t s = Bgra(100, 150, 200, 255), a = Bgra(255, 0, 0, 255), t = Bgra(0, 255, 0, 255),
                   c = Bgra(0, 0, 255, 255);
    struct Case {
        bool arena, track, contour;
        float kA, kT, kC;
    };
    const Case cases[] = {
        {false, false, false, 0.5f, 0.3f, 0.2f}, {true, false, false, 0.5f, 0.3f, 0.2f},
        {false, true, false, 0.5f, 0.3f, 0.2f},  {false, false, true, 0.5f, 0.3f, 0.2f},
        {true, true, false, 0.5f, 0.3f, 0.2f},   {true, false, true, 0.5f, 0.3f, 0.2f},
        {false, true, true, 0.5f, 0.3f, 0.2f},   {true, true, true, 0.5f, 0.3f, 0.2f},
        {true, true, true, 0.0f, 0.0f, 0.0f},    {true, true, true, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& k : cases) {
        const uint32_t av = k.arena ? a : Bgra(0, 0, 0, 255); // black with alpha counts as absent
        const uint32_t tv = k.track ? t : 0, cv = k.contour ? c : 0;
        // Five pixels: four blended together and one on its own, both ways give the same.
        const std::vector<uint32_t> sv(5, s), avv(5, av), tvv(5, tv), cvv(5, cv);
        std::vector<uint32_t> out(5, 0);
        BlendWeights w{BlendWeight(k.kA), BlendWeight(k.kT), BlendWeight(k.kC)};
        BlendLayers(Bytes(sv), Bytes(tvv), Bytes(avv), Bytes(cvv), 20, reinterpret_cast<uint8_t*>(out.data()), 20, 5, 1, w);
        for (int ch = 0; ch < 4; ++ch) {
            auto at = [ch](uint32_t p) { return static_cast<double>((p >> (8 * ch)) & 0xFF); };
            double e = at(s);
            if (k.arena) e = e * k.kA + at(a) * (1 - k.kA);
            if (k.track) e = e * k.kT + at(t) * (1 - k.kT);
            if (k.contour) e = e * k.kC + at(c) * (1 - k.kC);
            for (int p = 0; p < 5; ++p) {
                EXPECT_NEAR(at(out[static_cast<size_t>(p)]), e, 1.0)
                    << k.arena << k.track << k.contour << " k " << k.kA << " channel " << ch << " pixel " << p;
            }
        }
    }
    // Dark grey (1, 1, 1) is present: at coefficient 0 it replaces the video.
    const uint32_t grey1 = Bgra(1, 1, 1, 0), zero = 0;
    uint32_t out = 0;
    BlendLayers(reinterpret_cast<const uint8_t*>(&s), reinterpret_cast<const uint8_t*>(&zero),
                reinterpret_cast<const uint8_t*>(&grey1), reinterpret_cast<const uint8_t*>(&zero), 4,
                reinterpret_cast<uint8_t*>(&out), 4, 1, 1, BlendWeights{0, 0, 0});
    EXPECT_EQ(out, grey1);
}

TEST(CompositorTest, ViewsOwnTheirTilesColumnByColumn)
{
    // Nine views: n = 3 and view 4 in the middle. Five views: n = 3, views 3 and 4 in column 1.
    CViewsD3DWnd nine(9, 3);
    ASSERT_TRUE(nine.SetTileSize(80, 60));
    int left = 0, top = 0;
    nine.TileRect(4, left, top);
    EXPECT_EQ(left, 80);
    EXPECT_EQ(top, 60);
    CViewsD3DWnd five(5, 3);
    ASSERT_TRUE(five.SetTileSize(80, 60));
    five.TileRect(3, left, top);
    EXPECT_EQ(left, 80);
    EXPECT_EQ(top, 0);
    five.TileRect(4, left, top);
    EXPECT_EQ(left, 80);
    EXPECT_EQ(top, 60);

    // Before the device exists nothing is written; out-of-range views change nothing.
    const auto frame = Uniform(80, 60, Bgra(1, 2, 3));
    EXPECT_EQ(five.UploadVideo(0, Bytes(frame), 80, 60), 1);
    EXPECT_EQ(five.ClearLayerTile(RenderLayer::kTrack, 0), 1);
    test::RecordingViewWindow w;
    five.SetViewWindow(5, &w);
    EXPECT_FALSE(five.HasViewWindow(5));
}

TEST(CompositorTest, TilesNotAMultipleOfEightKeepTheirNeighboursIntact)
{
    // 180-pixel tiles: uploads and clears write exactly their own tile.
    Display d(4, 2, 180, 20);
    for (int v = 0; v < 4; ++v) {
        const auto frame = Uniform(180, 20, Bgra(10 * (v + 1), 0, 0));
        ASSERT_EQ(d.renderer.UploadVideo(v, Bytes(frame), 180, 20), 0);
    }
    d.renderer.ClearViewVideo(1);
    ASSERT_EQ(d.renderer.RenderAndPresent(true), 0);
    for (int v = 0; v < 4; ++v) {
        const uint32_t expected = v == 1 ? 0 : Bgra(10 * (v + 1), 0, 0);
        EXPECT_EQ(d.windows[static_cast<size_t>(v)].Pixel(0, 0), expected) << v;
        EXPECT_EQ(d.windows[static_cast<size_t>(v)].Pixel(179, 19), expected) << v;
    }
    // A caller's image smaller than the tile is refused, not read past its end.
    const auto small = Uniform(100, 20, Bgra(1, 1, 1));
    EXPECT_EQ(d.renderer.UploadVideo(0, Bytes(small), 100, 20), 2);
}

TEST(CompositorTest, DecimatedUploadsTakeTheTopLeftPixelOfEachBlock)
{
    // c = 2 and a 1280 x 960 frame: the tile holds pixels (0, 0), (2, 0), ... of rows 0, 2, ...
    Display d(1, 1, 640, 480, 2);
    std::vector<uint32_t> frame(1280u * 960u);
    for (int y = 0; y < 960; ++y) {
        for (int x = 0; x < 1280; ++x) {
            frame[static_cast<size_t>(y) * 1280 + x] = Bgra(x % 256, y % 256, (x / 256) * 16 + y / 256);
        }
    }
    ASSERT_EQ(d.renderer.UploadVideo(0, Bytes(frame), 1280, 960), 0);
    ASSERT_EQ(d.renderer.RenderAndPresent(true), 0);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {5, 7}, {639, 479}, {300, 200}}) {
        EXPECT_EQ(d.windows[0].Pixel(x, y), frame[static_cast<size_t>(2 * y) * 1280 + 2 * x]) << x << "," << y;
    }
}

TEST(CompositorTest, ClearedOverlaysAndDisabledViewsShowWhatTheyShould)
{
    Display d(2, 2, 64, 48);
    const auto video = Uniform(64, 48, Bgra(100, 100, 100));
    const auto red = Uniform(64, 48, Bgra(255, 0, 0));
    for (int v = 0; v < 2; ++v) {
        d.renderer.UploadVideo(v, Bytes(video), 64, 48);
        d.renderer.UploadTrack(v, Bytes(red), 64, 48);
        d.renderer.UploadContour(v, Bytes(red), 64, 48);
    }
    ASSERT_EQ(d.renderer.RenderAndPresent(true), 0);
    EXPECT_EQ(d.windows[0].Pixel(5, 5), Bgra(255, 0, 0)) << "track and contour are opaque at the start values";
    d.renderer.ClearViewOverlays(0);
    d.renderer.SetViewEnabled(1, false);
    const int before = d.windows[1].presents.load();
    ASSERT_EQ(d.renderer.RenderAndPresent(true), 0);
    EXPECT_EQ(d.windows[0].Pixel(5, 5), Bgra(100, 100, 100));
    EXPECT_EQ(d.windows[1].presents.load(), before) << "a disabled view is not presented";

    // An unregistered window is never called again.
    d.renderer.SetViewWindow(0, nullptr);
    const int presented = d.windows[0].presents.load();
    d.renderer.RenderAndPresent(true);
    EXPECT_EQ(d.windows[0].presents.load(), presented);
}

// An overlay line that moves from frame to frame (a track redrawn, a contour following the animal)
// shows only where it is now, whether the layer images trade places (every view uploaded) or the
// uploaded tiles are copied (one view of two), and over as many frames as the images take turns.
TEST(CompositorTest, AMovingOverlayShowsOnlyWhereItIsNow)
{
    const uint32_t grey = Bgra(100, 100, 100), green = Bgra(0, 255, 0);
    for (const int views : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << views << " views");
        Display d(views, 2, 64, 48);
        const auto video = Uniform(64, 48, grey);
        for (int v = 0; v < views; ++v) {
            d.renderer.UploadVideo(v, Bytes(video), 64, 48);
        }
        for (const RenderLayer layer : {RenderLayer::kTrack, RenderLayer::kContour, RenderLayer::kArena}) {
            SCOPED_TRACE(static_cast<int>(layer));
            d.renderer.SetArenaCoefficient(0.0f);
            for (const int row : {5, 20, 33, 47, 5, 0, 20}) {
                auto line = Uniform(64, 48, 0);
                std::fill_n(line.begin() + static_cast<ptrdiff_t>(row) * 64, 64, green);
                line[10 * 64 + 3] = Bgra(0, 0, 0, 255); // black with alpha: absent, as the blend has it
                ASSERT_EQ(d.renderer.Upload(layer, 0, Bytes(line), 64, 48), 0);
                ASSERT_EQ(d.renderer.RenderAndPresent(true), 0);
                for (int y = 0; y < 48; ++y) {
                    EXPECT_EQ(d.windows[0].Pixel(31, y), y == row ? green : grey) << "row " << y << ", line at " << row;
                }
                EXPECT_EQ(d.windows[0].Pixel(3, 10), grey);
            }
            d.renderer.ClearLayerTile(layer, 0);
        }
    }
}

// A window that keeps its own pictures, as the video view's picture widget does.
class KeepingWindow final : public RenderViewWindow {
public:
    void Present(const uint8_t*, int, int, int) override { ++presents; }
    bool BeginPicture(int tw, int th, int sw, int sh, ViewPicture& p) override
    {
        tile.assign(static_cast<size_t>(tw) * th, 0);
        p.tile = reinterpret_cast<uint8_t*>(tile.data());
        p.tileStrideBytes = tw * 4;
        asked = {sw, sh};
        if (sw != tw || sh != th) {
            shown.assign(static_cast<size_t>(sw) * sh, 0);
            p.shown = reinterpret_cast<uint8_t*>(shown.data());
            p.shownStrideBytes = sw * 4;
        }
        return true;
    }
    bool KeepsPictures() const override { return true; }
    void PublishPicture() override { ++published; }
    std::pair<int, int> asked{0, 0};
    std::vector<uint32_t> tile, shown;
    int presents = 0, published = 0;
};

// The blend goes straight into the window's picture, every pixel opaque (the decoded frame's fourth
// byte is 0), with the picture at the window's size beside it: a flat picture stays flat when
// scaled, and the edge of a sharp one lands where the window's size puts it.
TEST(CompositorTest, AWindowThatKeepsItsPicturesGetsTheBlendAndItsOwnSize)
{
    CViewsD3DWnd r(1, 1);
    ASSERT_TRUE(r.SetTileSize(64, 48));
    KeepingWindow window;
    r.SetViewWindow(0, &window);
    r.SetViewEnabled(0, true);
    ASSERT_EQ(r.InitRenderer(0), 0);
    r.SetViewWindowRect(0, 0, 0, 96, 72);
    // Left half dark, right half light, the fourth byte 0 as decoded.
    std::vector<uint32_t> video(64u * 48u);
    for (size_t i = 0; i < video.size(); ++i) {
        video[i] = i % 64 < 32 ? Bgra(20, 20, 20, 0) : Bgra(220, 220, 220, 0);
    }
    auto track = Uniform(64, 48, 0);
    track[24 * 64 + 10] = Bgra(0, 255, 0);
    ASSERT_EQ(r.UploadVideo(0, Bytes(video), 64, 48), 0);
    ASSERT_EQ(r.UploadTrack(0, Bytes(track), 64, 48), 0);
    ASSERT_EQ(r.RenderAndPresent(true), 0);
    EXPECT_EQ(window.published, 1);
    EXPECT_EQ(window.presents, 0) << "the picture was also copied";
    EXPECT_EQ(window.asked, (std::pair{96, 72}));
    EXPECT_EQ(window.tile[24 * 64 + 10], Bgra(0, 255, 0));
    EXPECT_EQ(window.tile[0], Bgra(20, 20, 20));
    EXPECT_EQ(window.tile[63], Bgra(220, 220, 220));
    ASSERT_EQ(window.shown.size(), 96u * 72u);
    for (int y = 0; y < 72; y += 7) {
        const uint32_t* row = window.shown.data() + static_cast<size_t>(y) * 96;
        EXPECT_EQ(row[0], Bgra(20, 20, 20)) << y;
        EXPECT_EQ(row[95], Bgra(220, 220, 220)) << y;
        // Source column 31.5 (between the halves) lands at 47.5: output columns 47 and 48 mix.
        EXPECT_EQ(row[46], Bgra(20, 20, 20)) << y;
        EXPECT_GT(Red(row[47]), 20) << y;
        EXPECT_LT(Red(row[48]), 220) << y;
        EXPECT_EQ(row[49], Bgra(220, 220, 220)) << y;
    }
    // At the tile's own size no second picture is made.
    r.SetViewWindowRect(0, 0, 0, 64, 48);
    ASSERT_EQ(r.RenderAndPresent(true), 0);
    EXPECT_EQ(window.published, 2);
    EXPECT_EQ(window.asked, (std::pair{64, 48}));
    r.SetViewWindow(0, nullptr);
}

TEST(CompositorTest, CreatingWithoutAWindowIsFatalAndShownOnce)
{
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    KSTD3D::ClearFatalErrorForTesting();
    CViewsD3DWnd renderer(2, 2);
    ASSERT_TRUE(renderer.SetTileSize(64, 48));
    test::RecordingViewWindow other;
    renderer.SetViewWindow(1, &other);
    EXPECT_EQ(renderer.InitRenderer(0), render_error::kNoWindow);
    EXPECT_FALSE(renderer.IsInitialized());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "No window to render to was supplied.\n\n\nDirect3D cannot continue.");
    EXPECT_EQ(prompts.messages[0].caption, "Direct3D");
    EXPECT_EQ(other.closed.load(), 1) << "a fatal error closes the registered views";
    // A second fatal error in the same process shows nothing.
    EXPECT_EQ(renderer.ShowError(render_error::kResetFailed, KSTD3D::ErrorKind::kFatal), render_error::kResetFailed);
    EXPECT_EQ(prompts.messages.size(), 1u);
    KSTD3D::ClearFatalErrorForTesting();
}

} // namespace
} // namespace kst
