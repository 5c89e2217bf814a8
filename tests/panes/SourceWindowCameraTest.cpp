// The camera items of the source window on the simulated cameras: each change reaches the camera's
// driver with the value the driver takes.
#include "SourceWindowFixture.h"

#include "engine/camera/SourceCameras.h"

namespace kst {
namespace {

using namespace rec_item;

class SourceWindowCameraTest : public SourceWindowTest {
protected:
    void SetUp() override
    {
        SourceWindowTest::SetUp();
        // Camera settings are open to edits once an experiment is selected.
        ASSERT_GE(CreateExperimentHere("Cameras"), 0);
        CameraSetup setup;
        setup.count = 2;
        setup.rate = 30;
        std::string error;
        ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
        wnd = Present(0);
        ASSERT_NE(wnd, nullptr);
    }
    // The driver calls of source 0 made since the log was last cleared.
    std::vector<CameraCall>& Calls() { return SimulatedDriverOfSource(0)->calls; }
    CPropWndRec* wnd = nullptr;
};

TEST_F(SourceWindowCameraTest, EachCameraItemSendsItsFeatureToTheDriver)
{
    ASSERT_TRUE(Visible(wnd, kCameraCategory));
    EXPECT_FALSE(Visible(wnd, kFileCategory));
    EXPECT_EQ(wnd->FindItem(kCameraCategory)->Caption().toStdString(),
              SourceSlots[0]->GetName() + " (SN " + std::to_string(CameraSerialOfSource(0)) + ")");
    // A Stingray at 30 fps: exposures up to one frame period, 33.333 ms.
    EXPECT_EQ(wnd->FindItem(kShutter)->Description(),
              QStringLiteral("Adjusts camera shutter speed from 0.032 up to 33.333 milliseconds."));
    SaveScreenshot(*wnd, QStringLiteral("source-window-camera.png"));

    struct Case {
        uint32_t item;
        int position;
        int feature;
        int32_t value;
    };
    // The shutter slider steps through the table in milliseconds; the driver takes microseconds.
    auto* shutter = dynamic_cast<CKSTCustomShutterSliderItem*>(wnd->FindItem(kShutter));
    ASSERT_NE(shutter, nullptr);
    const Case cases[] = {
        {kShutter, 5, kFeatureShutter, 0},
        {kGain, 400, kFeatureGain, 400},
        {kBrightness, 77, kFeatureBrightness, 77},
        {kBalanceRed, 300, kFeatureWhiteBalanceCR, 300},
        {kBalanceBlue, 120, kFeatureWhiteBalanceCB, 120},
        {kSharpness, 3, kFeatureSharpness, 3},
        {kSaturation, 250, kFeatureSaturation, 250},
        {kHue, 90, kFeatureHue, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Calls().clear();
        Drag(wnd, c.item, c.position);
        ASSERT_FALSE(Calls().empty());
        EXPECT_EQ(Calls().back().op, "Set");
        EXPECT_EQ(Calls().back().id, c.feature);
        if (c.item == kShutter) {
            const float ms = shutter->GetValue();
            EXPECT_GT(ms, 0.032f);
            EXPECT_EQ(Calls().back().value, static_cast<int32_t>(std::lround(ms * 1000.0)));
            EXPECT_EQ(CameraOfSource(0)->GetShutter(), Calls().back().value);
        } else {
            EXPECT_EQ(Calls().back().value, c.value);
        }
    }
    // The gamma list shows "0" and "1"; the camera receives 0 and 1 from list values 1 and 2.
    Calls().clear();
    Pick(wnd, kGamma, 1);
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().back(), (CameraCall{"Set", kFeatureGamma, 1, 0}));
    // Source 2's camera heard nothing of it.
    for (const CameraCall& call : SimulatedDriverOfSource(1)->calls) {
        EXPECT_NE(call.op, "Set");
    }
}

TEST_F(SourceWindowCameraTest, AutoWhiteBalanceHidesTheManualBalanceAndKeepsTheirValuesFromTheCamera)
{
    ASSERT_TRUE(Visible(wnd, kBalanceRed));
    Calls().clear();
    ClickCheck(wnd, kAutoWhiteBalance);
    EXPECT_FALSE(Visible(wnd, kBalanceRed));
    EXPECT_FALSE(Visible(wnd, kBalanceBlue));
    // Red first, then blue, both automatic.
    const std::vector<CameraCall> automatic = {{"Set", kFeatureWhiteBalanceCR, kFeatureAutomatic, 0},
                                               {"Set", kFeatureWhiteBalanceCB, kFeatureAutomatic, 0}};
    EXPECT_EQ(Calls(), automatic);
    // A refresh from the camera keeps them hidden.
    wnd->UpdateItemStates();
    EXPECT_FALSE(Visible(wnd, kBalanceRed));
    Calls().clear();
    ClickCheck(wnd, kAutoWhiteBalance);
    EXPECT_TRUE(Visible(wnd, kBalanceRed));
    EXPECT_TRUE(Visible(wnd, kBalanceBlue));
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].value, CameraOfSource(0)->GetWhiteBalanceCR());
    EXPECT_EQ(Calls()[1].value, CameraOfSource(0)->GetWhiteBalanceCB());
}

TEST_F(SourceWindowCameraTest, CopySettingsGivesEveryOtherCameraThisCamerasValuesAndRefreshesItsWindow)
{
    CPropWndRec* second = Present(1);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(wnd->OffersContextMenu());
    EXPECT_TRUE(wnd->CanCopySettingsToAllSources());
    Drag(wnd, kGain, 512);
    Drag(wnd, kHue, 11);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    wnd->OnCopySettingsToAllSources();
    EXPECT_EQ(CameraOfSource(1)->GetGain(), 512);
    EXPECT_EQ(CameraOfSource(1)->GetHue(), 11);
    EXPECT_EQ(CameraOfSource(1)->GetShutter(), CameraOfSource(0)->GetShutter());
    EXPECT_EQ(dynamic_cast<CKSTCustomSliderItem*>(second->FindItem(kGain))->GetValue(), 512.0f);
    EXPECT_EQ(LoggedText(mark, "C199"), "Camera settings for camera 1 have been applied to all available cameras");
}

} // namespace
} // namespace kst
