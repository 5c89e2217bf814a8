// The camera items of the source window on simulated FireFly cameras, which are driven through
// their strobe helpers: each change reaches the camera as the property it takes and is stored in
// the block of the camera's model in the current overlay.
#include "SourceWindowFixture.h"

#include "engine/camera/SourceCameras.h"
#include "equipment/CameraStrobe.h"
#include "settings/records/EngineRecordsHost.h"

namespace kst {
namespace {

using namespace rec_item;

class SourceWindowStrobeTest : public SourceWindowTest {
protected:
    void SetUp() override
    {
        SourceWindowTest::SetUp();
        ASSERT_GE(CreateExperimentHere("FireFly"), 0);
        ASSERT_NO_FATAL_FAILURE(Open(CameraStrobe::kFireflyColor));
    }
    void Open(const char* model)
    {
        CameraSetup setup;
        setup.count = 2;
        setup.rate = 30;
        setup.model = model;
        std::string error;
        ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
        wnd = Present(0);
        ASSERT_NE(wnd, nullptr);
        wnd->UpdateItemStates();
        Pump();
    }
    // What source i's camera took, in order.
    std::vector<StrobePropertyValue> Writes(int source = 0) const
    {
        return frame->Core().CameraReport().cameras.at(static_cast<size_t>(source)).propertyWrites;
    }
    static StrobePropertyValue Whole(StrobeProperty type, uint32_t a, uint32_t b = 0, bool automatic = false)
    {
        StrobePropertyValue v;
        v.type = type;
        v.automatic = automatic;
        v.valueA = a;
        v.valueB = b;
        return v;
    }
    CPropWndRec* wnd = nullptr;
};

TEST_F(SourceWindowStrobeTest, EachItemSendsItsPropertyToTheCameraAndStoresTheColourBlock)
{
    ASSERT_TRUE(Visible(wnd, kStrobeCategory));
    EXPECT_EQ(wnd->FindItem(kCameraCategory), nullptr);
    EXPECT_FALSE(Visible(wnd, kFileCategory));
    EXPECT_EQ(wnd->FindItem(kStrobeCategory)->Caption().toStdString(),
              SourceSlots[0]->GetName() + " (SN " + std::to_string(CameraSerialOfSource(0)) + ")");
    // The ranges are the camera's; a FireFly at 30 fps exposes for at most one frame period.
    EXPECT_EQ(wnd->FindItem(kStrobeGain)->Description(), QStringLiteral("Adjusts camera gain from 0 up to 12."));
    EXPECT_EQ(wnd->FindItem(kStrobeBrightness)->Description(),
              QStringLiteral("Adjusts camera brightness from 1 up to 255."));
    EXPECT_EQ(wnd->FindItem(kStrobeBalanceBlue)->Description(),
              QStringLiteral("Adjusts camera white balance blue value from 0 up to 1023."));
    EXPECT_EQ(wnd->FindItem(kStrobeShutter)->Description(),
              QStringLiteral("Adjusts camera shutter speed from 0.020 up to 33.333 milliseconds."));
    EXPECT_EQ(CameraModelRecordOfSource(0), 1079);
    SaveScreenshot(*wnd, QStringLiteral("source-window-strobe-camera.png"));

    const int blue = StrobeCameraOfSource(0)->GetWhiteBalanceBlue();
    struct Case {
        uint32_t item;
        int position;
        StrobePropertyValue sent;
    };
    // White balance goes as one property: red and blue together.
    const Case cases[] = {
        {kStrobeGain, 7, Whole(StrobeProperty::kGain, 7)},
        {kStrobeBrightness, 200, Whole(StrobeProperty::kBrightness, 200)},
        {kStrobeBalanceRed, 700, Whole(StrobeProperty::kWhiteBalance, 700, static_cast<uint32_t>(blue))},
        {kStrobeBalanceBlue, 300, Whole(StrobeProperty::kWhiteBalance, 700, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const std::string before = SavedOverlay();
        const size_t sent = Writes().size();
        Drag(wnd, c.item, c.position);
        // (A slider row notifies its value and its move: the camera may hear the value twice.)
        const std::vector<StrobePropertyValue> after = Writes();
        ASSERT_GT(after.size(), sent);
        for (size_t k = sent; k < after.size(); ++k) {
            EXPECT_EQ(after[k], c.sent) << k;
        }
        ExpectBlocksRewritten(before);
    }
    // The shutter steps through the table in milliseconds, and the camera takes milliseconds.
    auto* shutter = dynamic_cast<CKSTCustomShutterSliderItem*>(wnd->FindItem(kStrobeShutter));
    ASSERT_NE(shutter, nullptr);
    const std::string before = SavedOverlay();
    Drag(wnd, kStrobeShutter, 5);
    ASSERT_FALSE(Writes().empty());
    const StrobePropertyValue last = Writes().back();
    EXPECT_EQ(last.type, StrobeProperty::kShutter);
    EXPECT_TRUE(last.absolute);
    EXPECT_GT(last.absValue, 0.02f);
    EXPECT_FLOAT_EQ(last.absValue, shutter->GetValue());
    EXPECT_DOUBLE_EQ(StrobeCameraOfSource(0)->GetShutter(), static_cast<double>(shutter->GetValue()));
    ExpectBlocksRewritten(before);
    // The overlay keeps the colour camera's block only.
    const std::string overlay = FileBytes(OverlaySettingsPath(DatabaseExperimentList(ExperimentDb())));
    EXPECT_NE(overlay.find(std::string("KST_") + '\x5f' + '\x27'), std::string::npos) << "block 10079";
    EXPECT_EQ(overlay.find(std::string("KST_") + '\x61' + '\x27'), std::string::npos) << "block 10081";
    // Source 2's camera heard nothing of it.
    EXPECT_TRUE(Writes(1).empty());

    // Copying to all sources gives the other FireFly this one's gain and shutter.
    wnd->OnCopySettingsToAllSources();
    EXPECT_EQ(StrobeCameraOfSource(1)->GetGain(), 7);
    EXPECT_DOUBLE_EQ(StrobeCameraOfSource(1)->GetShutter(), StrobeCameraOfSource(0)->GetShutter());
    EXPECT_NE(StrobeCameraOfSource(1)->GetBrightness(), 200);
}

TEST_F(SourceWindowStrobeTest, AutoBrightnessHidesTheBrightnessAndHandsItBackWhenOff)
{
    ASSERT_TRUE(Visible(wnd, kStrobeBrightness));
    Drag(wnd, kStrobeBrightness, 90);
    ClickCheck(wnd, kStrobeAutoBrightness);
    EXPECT_FALSE(Visible(wnd, kStrobeBrightness));
    EXPECT_EQ(Writes().back(), Whole(StrobeProperty::kBrightness, 90, 0, true));
    wnd->UpdateItemStates();
    EXPECT_FALSE(Visible(wnd, kStrobeBrightness));
    ClickCheck(wnd, kStrobeAutoBrightness);
    EXPECT_TRUE(Visible(wnd, kStrobeBrightness));
    EXPECT_EQ(Writes().back(), Whole(StrobeProperty::kBrightness, 90));
}

TEST_F(SourceWindowStrobeTest, TheMonochromeCameraHasNoWhiteBalanceAndStoresItsOwnBlock)
{
    ASSERT_NO_FATAL_FAILURE(Open(CameraStrobe::kFireflyMono));
    EXPECT_EQ(CameraModelRecordOfSource(0), 1081);
    EXPECT_TRUE(Visible(wnd, kStrobeGain));
    EXPECT_FALSE(Visible(wnd, kStrobeBalanceRed));
    EXPECT_FALSE(Visible(wnd, kStrobeBalanceBlue));
    const std::string before = SavedOverlay();
    Drag(wnd, kStrobeGain, 3);
    EXPECT_EQ(Writes().back(), Whole(StrobeProperty::kGain, 3));
    ExpectBlocksRewritten(before);
    const std::string overlay = FileBytes(OverlaySettingsPath(DatabaseExperimentList(ExperimentDb())));
    EXPECT_NE(overlay.find(std::string("KST_") + '\x61' + '\x27'), std::string::npos) << "block 10081";
    EXPECT_EQ(overlay.find(std::string("KST_") + '\x5f' + '\x27'), std::string::npos) << "block 10079";
}

} // namespace
} // namespace kst
