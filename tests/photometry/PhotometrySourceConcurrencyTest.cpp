#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/SyntheticVideo.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

constexpr int kFrames = 204, kStepFrame = 150;
constexpr uint8_t kBaseline = 100, kStepped = 120;

// A photometry video: one bright fibre end on a dark background, its level stepping up by 20 %
// at frame 150, and a second fibre that stays dark.
SynthScene FibreScene()
{
    SynthScene s;
    s.width = 320;
    s.height = 240;
    s.frameRate = 30.0;
    s.backgroundRed = s.backgroundGreen = s.backgroundBlue = 0;
    SynthObject before;
    before.red = before.green = before.blue = kBaseline;
    before.radius = 40.0f;
    before.x0 = 100.0f;
    before.y0 = 120.0f;
    before.lastFrame = kStepFrame - 1;
    SynthObject after = before;
    after.red = after.green = after.blue = kStepped;
    after.firstFrame = kStepFrame;
    after.lastFrame = -1;
    s.objects = {before, after};
    return s;
}

// The camera layer reports the first source's camera as the photometry model for the test's span.
class PhotometryCameraAtSourceZero {
public:
    PhotometryCameraAtSourceZero() : saved_(Services().isAuxiliaryCamera)
    {
        Services().isAuxiliaryCamera = [](int source) { return source == 0; };
    }
    ~PhotometryCameraAtSourceZero() { Services().isAuxiliaryCamera = saved_; }

private:
    std::function<bool(int)> saved_;
};

// The photometry video played by the main frame: each tracked frame measures the fibres, the
// window is told of their results, and the step's ratio, the baseline and the readiness come out
// as the windows' lengths say.
TEST(PhotometrySourceConcurrencyTest, PlayedPhotometryVideoGivesBaselineRatioAndReadiness)
{
    test::TempFolder dir("kst-photometry");
    const std::string video = dir.File("fibres.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(FibreScene()), kFrames, video, error)) << error;

    // The fibres travel as zones of a text settings file.
    const std::string settings = dir.File("fibres.vqst");
    {
        MainFrameCore maker;
        ASSERT_TRUE(maker.OpenVideoFiles({video}, error)) << error;
        ASSERT_EQ(maker.AddStaticZone(0, "F1", "circle 100 120 25", error), 0) << error;
        ASSERT_EQ(maker.AddStaticZone(0, "F2", "circle 250 120 20", error), 1) << error;
        ASSERT_TRUE(maker.WriteSettingsFile(settings, error)) << error;
    }
    PhotometryCameraAtSourceZero camera;
    MainFrameCore session;
    std::vector<uint64_t> kinds;
    session.Messages().On(frame_msg::kPhotometryGraph, [&](const platform::PostedMessage& m) {
        EXPECT_EQ(m.lParam, 0);
        kinds.push_back(m.wParam);
    });
    ASSERT_TRUE(session.OpenVideoFiles({video}, error)) << error;
    ASSERT_TRUE(session.ApplySettingsFile(settings, error)) << error;
    ASSERT_TRUE(session.Play(true, [](const std::vector<SessionFrameRow>&) {}));
    session.PumpMessages();

    SourceEngine* e = session.Engine(0);
    ASSERT_NE(e, nullptr);
    platform::ScopedLock g(e->Lock());
    EnginePhotometry* photo = e->Photometry();
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(photo->FibreCount(), 2);
    PhotometryFibreResult bright, dark;
    ASSERT_TRUE(photo->GetFibreResult(0, bright));
    ASSERT_TRUE(photo->GetFibreResult(1, dark));
    // The video is compressed: levels come back within a grey level or so.
    EXPECT_NEAR(bright.f, kStepped, 1.5);
    EXPECT_NEAR(bright.f0, kBaseline, 1.5);
    const double step = static_cast<double>(kStepped) / kBaseline - 1.0;
    EXPECT_NEAR(bright.ratio, bright.f / bright.f0 - 1.0, 0.01 * step);
    // Against the nominal step only as closely as the compressed levels allow (a grey level or so).
    EXPECT_NEAR(bright.ratio, step, 0.1 * step);
    EXPECT_TRUE(bright.ready);
    EXPECT_EQ(bright.readyAt, 90u);
    EXPECT_FALSE(dark.ready);
    EXPECT_FALSE(photo->AllFibresReady(e->Arena()));
    // One message per frame from the frame at which the bright fibre became ready.
    EXPECT_EQ(kinds.size(), static_cast<size_t>(kFrames - 90 + 1));
}

// A source whose camera is not the photometry camera measures nothing, zones or not.
TEST(PhotometrySourceConcurrencyTest, TrackingSourceMeasuresNoFibres)
{
    test::TempFolder dir("kst-photometry");
    const std::string video = dir.File("fibres.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(FibreScene()), 40, video, error)) << error;
    MainFrameCore session;
    int messages = 0;
    session.Messages().On(frame_msg::kPhotometryGraph, [&](const platform::PostedMessage&) { ++messages; });
    ASSERT_TRUE(session.OpenVideoFiles({video}, error)) << error;
    ASSERT_EQ(session.AddStaticZone(0, "Z1", "circle 100 120 25", error), 0) << error;
    ASSERT_TRUE(session.Play(true, [](const std::vector<SessionFrameRow>&) {}));
    session.PumpMessages();
    EXPECT_EQ(messages, 0);
    SourceEngine* e = session.Engine(0);
    platform::ScopedLock g(e->Lock());
    ASSERT_NE(e->Photometry(), nullptr);
    EXPECT_EQ(e->Photometry()->FibreCount(), 0);
}

} // namespace
} // namespace kst
