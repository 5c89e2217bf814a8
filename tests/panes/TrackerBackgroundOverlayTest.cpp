// A background captured from the tracker window goes beside the current overlay's settings file at
// once when its source delivers float values (the photometry device's output kinds): the source's
// frame step reports it to the main window, which stores it. With coordinate words it waits for
// the next save of the whole settings.
#include "TrackerWindowFixture.h"

#include "shell/FrameMessages.h"
#include "shell/SettingsLoader.h"

namespace kst {
namespace {

using namespace tracker_item;

TEST_F(TrackerWindowTest, ACapturedBackgroundOfAFloatOutputSourceIsStoredWithTheOverlayAtOnce)
{
    const std::string overlay = OverlaySettingsPath(DatabaseExperimentList(ExperimentDb()));
    ASSERT_FALSE(overlay.empty());
    const std::string image = SettingsLoader::MakeBackgroundName(overlay, 0);
    auto* box = dynamic_cast<CKSTCustom3ButtonBoxItem*>(Row(kContour, kBackgroundImage));
    ASSERT_NE(box, nullptr);
    const struct {
        int outputKind;
        bool stored;
    } cases[] = {{1, false}, {6, true}, {5, true}};
    uint32_t n = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputKind);
        std::error_code ec;
        std::filesystem::remove(image, ec);
        frame->Core().SetDataOutputKind(c.outputKind);
        MainFrameCore& core = frame->Core();
        const uint64_t captured = core.HandledCount(frame_msg::kBackgroundCaptured);
        const uint64_t stores = core.HandledCount(frame_msg::kStoreBackground);
        box->Select();
        wnd->Grid().LayoutInplaceWindows();
        Pump();
        ASSERT_NE(box->Button(1), nullptr);
        box->Button(1)->click(); // capture: the next frame becomes the background
        Pump();
        Track(n++);
        ASSERT_TRUE(RunUntil([&] { return core.HandledCount(frame_msg::kBackgroundCaptured) > captured; }));
        core.PumpMessages(); // whatever the frame step posted after its capture
        EXPECT_EQ(core.HandledCount(frame_msg::kStoreBackground) - stores, c.stored ? 1u : 0u);
        ASSERT_EQ(std::filesystem::exists(image), c.stored) << image;
        if (c.stored) {
            const std::string bytes = FileBytes(image);
            ASSERT_EQ(bytes.size(), 8u + 640u * 480u * 4u);
            EXPECT_EQ(bytes.substr(0, 8), std::string("\x80\x02\x00\x00\xe0\x01\x00\x00", 8)) << "640 x 480";
        }
    }
}

} // namespace
} // namespace kst
