/*
 * Checks how display layers are blended into a frame and which of them PresentFrame uploads.
 * Blending is tested on small byte buffers, while uploads go to a renderer that records its calls
 * by name and order.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../EngineStandIns.h"

namespace kst {
namespace {

TEST(DisplayLayersTest, CompositeLayerBlendsOnlyWhereTheLayerDraws)
{
    std::array<uint8_t, 16> blend{};
    blend.fill(255);
    // Two rows of one block with a skip of 16 bytes between them.
    std::vector<uint8_t> frame(48, 100);
    std::vector<uint8_t> layer(32, 0);
    layer[0] = 200;  // 100 - 255 saturates to 0, + 200
    layer[17] = 30;  // second row
    // The counts are one 16-byte block per row, 16 bytes skipped in the frame, and two rows. The
    // layer has no gaps, so its byte 17 lands on frame byte 32 + 1.
    SourceEngine::CompositeLayer(frame.data(), layer.data(), 1, 16, 2, blend.data());
    EXPECT_EQ(frame[0], 200);
    EXPECT_EQ(frame[1], 100);    // zero layer byte: unchanged
    EXPECT_EQ(frame[16], 100);   // skipped bytes untouched
    EXPECT_EQ(frame[32 + 1], 30);
    EXPECT_EQ(frame[32], 100);

    blend.fill(10);
    std::vector<uint8_t> bright(16, 250), top(16, 20);
    SourceEngine::CompositeLayer(bright.data(), top.data(), 1, 0, 1, blend.data());
    EXPECT_EQ(bright[5], 255); // 250 - 10 + 20 saturates at 255
}

// Logs each call as text in order of arrival and draws nothing; clearing initialized makes it pose
// as a renderer that is not ready.
class RecordingRenderer final : public EngineRenderer {
public:
    bool IsInitialized() const override { return initialized; }
    int UploadOverlay(int source, const uint8_t*, int, int) override
    {
        calls.push_back("overlay" + std::to_string(source));
        return 0;
    }
    int UploadLayer(int, int layer, const uint8_t*, int, int) override
    {
        calls.push_back("layer" + std::to_string(layer));
        return 0;
    }
    void PresentFrame(SourceEngine&) override { calls.push_back("frame"); }
    bool initialized = true;
    std::vector<std::string> calls;
};

TEST(DisplayLayersTest, PresentFrameUploadsTheLayersTheSettingsShow)
{
    test::StandInWorld world;
    SourceCount = 1;
    CreateSourceSlot(0, 0, 0, 64, 48);
    SourceEngine* e = EngineOf(0);
    e->PresentFrame(); // no renderer yet: nothing happens

    RecordingRenderer renderer;
    // The services keep a bare pointer to this local object, so it is cleared below before the
    // renderer goes out of scope.
    Services().renderer = &renderer;
    using Calls = std::vector<std::string>;
    struct Case {
        int mode;
        bool connect, whole;
        Calls expected;
    };
    // Layer 0 stands for the whole track and layer 1 for the track without that setting. Layer 2
    // is used when nothing is tracked, or when neither track points nor their connections are
    // shown.
    for (const Case& c : {Case{kTrackBody, true, true, {"frame", "layer0", "overlay0"}},
                          Case{kTrackBody, true, false, {"frame", "layer1", "overlay0"}},
                          Case{kTrackNone, true, true, {"frame", "layer2", "overlay0"}},
                          Case{kTrackLEDs, false, true, {"frame", "layer2", "overlay0"}}}) {
        renderer.calls.clear();
        e->SetTrackingMode(c.mode);
        e->SetConnectTrackPoints(c.connect);
        e->SetShowTrackPoints(false);
        e->SetShowWholeTrack(c.whole);
        e->PresentFrame();
        EXPECT_EQ(renderer.calls, c.expected) << c.mode << c.connect << c.whole;
    }
    renderer.calls.clear();
    renderer.initialized = false;
    e->PresentFrame();
    EXPECT_TRUE(renderer.calls.empty());
    Services().renderer = nullptr;

    e->geometryChanged = true;
    // Taking the flag also clears it, so one change is reported once.
    EXPECT_TRUE(e->TakeGeometryChanged());
    EXPECT_FALSE(e->TakeGeometryChanged());
}

} // namespace
} // namespace kst
