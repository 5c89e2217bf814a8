// The frame the video view shows after the video edit view's slider and step buttons moved through
// a recording of this program: the decoded frame of that index, pixel for pixel.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>

#include <cstdint>
#include <string>
#include <vector>

#include "panes/CVideoEditPane.h"
#include "recording/AviReader.h"
#include "recording/AviTestMedia.h"
#include "render/CViewsD3DWnd.h"
#include "views/VideoRenderTarget.h"
#include "VideoViewFixture.h"

namespace kst {
namespace {

class VideoEditFrameTest : public VideoViewFixture {
protected:
    // Frame n (0-based) as the file's reader decodes it, blue-green-red.
    static std::vector<uint8_t> Decoded(const std::string& path, int n, int width, int height)
    {
        AviReader reader(path);
        std::vector<uint8_t> bgr(static_cast<size_t>(width) * height * 3);
        std::vector<uint8_t> data(4096);
        int64_t size = 0;
        EXPECT_EQ(reader.ReadFrame(bgr, data, &size, n), 0) << n;
        return bgr;
    }
    // Whether the view's last picture is that frame (each picture pixel the top-left pixel of its
    // block when the tiles are decimated).
    static bool Shows(const VideoRenderTarget& target, const std::vector<uint8_t>& bgr, int width, int height, int d)
    {
        const QImage p = target.Picture();
        if (p.isNull() || p.width() * d < width || p.height() * d < height) {
            return false;
        }
        for (int y = 0; y * d < height; ++y) {
            for (int x = 0; x * d < width; ++x) {
                const QRgb c = p.pixel(x, y);
                const uint8_t* f = &bgr[(static_cast<size_t>(y * d) * width + static_cast<size_t>(x * d)) * 3];
                if (qBlue(c) != f[0] || qGreen(c) != f[1] || qRed(c) != f[2]) {
                    return false;
                }
            }
        }
        return true;
    }
};

TEST_F(VideoEditFrameTest, TheSliderAndTheStepsShowTheDecodedFrameOfTheirIndex)
{
    test::TempFolder media("kst-video-edit");
    test::RecordingPlan plan;
    plan.frames = 8;
    plan.fps = 25.0f;
    const std::string path = media.File("recorded.avi");
    std::string error;
    ASSERT_TRUE(test::WriteRecording(path, plan, &error)) << error;
    // Opened in the source as the File menu does before it looks at the stored settings: the test
    // file's settings blob is filler that names no source, which the menu's open would refuse.
    ASSERT_TRUE(frame->Core().OpenFileInSource(0, path, error)) << error;
    ASSERT_TRUE(frame->Core().OnPlaybackFile());
    frame->Core().OnStopFile();
    CVideoView* view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(frame->ExecuteCommand(cmd::kPaneVideoEdit));
    ASSERT_TRUE(RunUntil([] { return CVideoEditView::Current() != nullptr; }));
    CVideoEditView* edit = CVideoEditView::Current();
    ASSERT_TRUE(RunUntil([&] { return edit->Slider()->maximum() == plan.frames && edit->Slider()->isEnabled(); }));
    // Only the video layer is seen: the overlays are made invisible.
    const std::shared_ptr<CViewsD3DWnd> renderer = view->Renderer();
    ASSERT_NE(renderer, nullptr);
    renderer->SetArenaCoefficient(1.0f);
    renderer->SetTrackCoefficient(1.0f);
    renderer->SetContourCoefficient(1.0f);
    const int d = renderer->Decimation();

    const auto showsFrame = [&](int index) {
        const std::vector<uint8_t> expected = Decoded(path, index, plan.width, plan.height);
        return RunUntil([&] { return Shows(*view->RenderTarget(), expected, plan.width, plan.height, d); }, 20);
    };
    EXPECT_EQ(edit->Slider()->value(), 1);
    edit->Slider()->setValue(6);
    EXPECT_TRUE(showsFrame(5)) << "the slider at 6 shows the sixth frame";
    edit->Button(CVideoEditView::kStepBackward)->click();
    EXPECT_EQ(edit->Slider()->value(), 5);
    EXPECT_TRUE(showsFrame(4));
    edit->Button(CVideoEditView::kStepForward)->click();
    edit->Button(CVideoEditView::kStepForward)->click();
    EXPECT_EQ(edit->Slider()->value(), 7);
    EXPECT_TRUE(showsFrame(6));
    edit->Slider()->setValue(2);
    EXPECT_TRUE(showsFrame(1));
}

} // namespace
} // namespace kst
