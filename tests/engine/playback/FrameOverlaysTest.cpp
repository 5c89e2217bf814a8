/*
 * Time-code, file-name and board-feedback texts are checked against tables, and the drawn overlays
 * by the pixels they alter. The fixture paints the working frame of source 0 with a pattern
 * computed from the coordinates, lets an overlay draw over it, then takes the bounding rectangle
 * of the pixels that no longer match. The drawing tests run at two frame widths because the box
 * sizes depend on the width. Source 0 is shared global state, so it is built before a test touches
 * it and reset afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PlaybackTestSupport.h"
#include "engine/playback/FrameOverlays.h"

namespace kst {
namespace {

TEST(FrameOverlayTextTest, SecondsAndTimeCodesAreFormatted)
{
    // 3725 is 1 * 3600 + 2 * 60 + 5, hence 01:02:05. A negative count is shown as zero rather than
    // with a sign.
    struct Seconds {
        int s;
        const char* text;
    } seconds[] = {{3725, "01:02:05"}, {36000, "10:00:00"}, {0, "00:00:00"}, {59, "00:00:59"}, {-5, "00:00:00"}};
    for (const Seconds& c : seconds) {
        EXPECT_EQ(FormatSeconds(c.s), c.text) << c.s;
    }
    // Format 1 puts a space after the milliseconds even when the suffix is empty; a suffix brings
    // its own leading space, so two spaces stand before FN. Format 0 prints plain seconds with six
    // decimals and adds the suffix directly.
    struct Code {
        double t;
        int format;
        const char* suffix;
        const char* text;
    } codes[] = {
        {3725.004, 1, " FN=12", "01:02:05.004  FN=12"},
        {3725.004, 1, "", "01:02:05.004 "},
        {0.999, 1, "", "00:00:00.999 "},
        {3725.004, 0, " FN=12", "3725.004000 FN=12"},
        {1.5, 0, "", "1.500000"},
    };
    for (const Code& c : codes) {
        EXPECT_EQ(FormatTimeCode(c.t, c.format, c.suffix), c.text) << c.t << " format " << c.format;
    }
    // A suffix of 300 characters must be cut: the whole text keeps to 100 characters.
    EXPECT_LE(FormatTimeCode(1.0, 1, std::string(300, 'x')).size(), 100u);
}

TEST(FrameOverlayTextTest, BoardFeedbackPrefersTooBright)
{
    // The other 370 pixels stay mid grey and count for neither side. 600 / 1000 exceeds the dark
    // limit of 0.5 and 30 / 1000 the bright limit of 0.02, so one image raises both flags.
    std::vector<uint32_t> pixels(1000, 0x00404040u);
    std::fill(pixels.begin(), pixels.begin() + 600, 0u);           // 60 % black
    std::fill(pixels.begin() + 600, pixels.begin() + 630, 0x00FFFFFFu); // 3 % white
    const Exposure both = MeasureExposure(pixels.data(), pixels.size(), 0.5, 0.02);
    EXPECT_DOUBLE_EQ(both.darkFraction, 0.6);
    EXPECT_DOUBLE_EQ(both.brightFraction, 0.03);
    EXPECT_TRUE(both.tooDark);
    EXPECT_TRUE(both.tooBright);
    Exposure dark = both;
    dark.tooBright = false;
    const Exposure fine{};
    // Exposure is judged before corners: ten corners with both flags set still give the brightness
    // text. Only without a flag does the corner count choose, 5 against 0, between the last two
    // texts.
    struct Case {
        bool found;
        int corners;
        Exposure exposure;
        const char* text;
    } cases[] = {
        {false, 10, both, "Too bright"}, {false, 0, dark, "Too dark"},
        {false, 5, fine, "Cannot find all corners"}, {false, 0, fine, "Wrong or part board"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(BoardFeedbackText(c.found, c.corners, c.exposure), c.text);
    }
    // A board that was found needs no advice, however bad the exposure, so there is no text at
    // all.
    EXPECT_EQ(BoardFeedbackText(true, 0, both), nullptr);
    // With no pixels there is no fraction to compute; the empty image must not pass for a dark
    // one.
    EXPECT_FALSE(MeasureExposure(nullptr, 0, 0.5, 0.02).tooDark);
}

class FrameOverlaysTest : public ::testing::TestWithParam<int> {
protected:
    FrameOverlays overlays;
    void SetUp() override
    {
        test::MakeFileSources(1, GetParam(), 240);
        SourceEngine& e = *EngineOf(0);
        e.timeCodeVisible = true;
        e.timeCodeFormat = 1;
        e.frameNumberVisible = true;
        e.shownFrameNumber = 77;
        Fill();
    }
    void TearDown() override { test::ResetPlaybackWorld(); }
    // The matrix wraps the engine's own buffer without copying, so Fill writes straight into the
    // frame and Changed sees what the overlay drew there.
    cv::Mat Frame()
    {
        SourceEngine& e = *EngineOf(0);
        return cv::Mat(e.FullFrame()->height, e.FullFrame()->width, CV_8UC4, e.WorkingFrame());
    }
    // The bytes wrap at 256, so x = 300 stores 44. Changed repeats the same formula, so the two
    // must be altered together.
    void Fill()
    {
        cv::Mat f = Frame();
        for (int y = 0; y < f.rows; ++y) {
            for (int x = 0; x < f.cols; ++x) {
                f.at<cv::Vec4b>(y, x) = cv::Vec4b(uint8_t(x), uint8_t(y), uint8_t(x + y), 0);
            }
        }
    }
    // The rectangle of pixels that differ from the fill; empty when none do.
    cv::Rect Changed()
    {
        cv::Mat f = Frame();
        // The bounds start inverted, so the first differing pixel sets all four; x1 still at -1
        // means nothing differed. They are inclusive, hence the + 1 in the size.
        int x0 = f.cols, y0 = f.rows, x1 = -1, y1 = -1;
        for (int y = 0; y < f.rows; ++y) {
            for (int x = 0; x < f.cols; ++x) {
                if (f.at<cv::Vec4b>(y, x) != cv::Vec4b(uint8_t(x), uint8_t(y), uint8_t(x + y), 0)) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
            }
        }
        return x1 < 0 ? cv::Rect() : cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }
};

TEST_P(FrameOverlaysTest, TimeCodeStaysInsideItsBoxInEveryCorner)
{
    SourceEngine& e = *EngineOf(0);
    const int w = GetParam();
    // A width of 320 still gets the small box; only wider frames get the large one.
    const cv::Size box = w > 320 ? cv::Size(384, 20) : cv::Size(240, 16);
    ASSERT_EQ(e.Boxes().timeCodeWidth, box.width);
    ASSERT_EQ(e.Boxes().timeCodeHeight, box.height);
    for (int corner = 0; corner < 4; ++corner) {
        // Without a fresh fill the text of the previous corner would remain, and the changed
        // rectangle would span both corners.
        Fill();
        e.timeCodeCorner = corner;
        overlays.DrawTimeCode(e, EngineFrameOverlays::kDisplayed);
        const cv::Rect boxRect(OverlayBoxOrigin(corner, w, 240, box.width, box.height), box);
        const cv::Rect changed = Changed();
        ASSERT_FALSE(changed.empty()) << "corner " << corner;
        // The intersection equals the changed rectangle only when that lies wholly inside the box.
        EXPECT_EQ(changed & boxRect, changed) << "corner " << corner << " drew outside its box";
        EXPECT_GT(changed.width, box.width / 3) << "the text fills a good part of the box";
    }
}

TEST_P(FrameOverlaysTest, FileNameSitsBesideTheTimeCodeInTheSameCorner)
{
    SourceEngine& e = *EngineOf(0);
    const int w = GetParam();
    // Both texts are sent to the same corner, where they would overlap if the file name did not
    // make room.
    e.timeCodeCorner = 1;
    e.fileNameCorner = 1;
    overlays.Of(0).recorderFileName = "session_01.avi";
    overlays.DrawFileName(e, EngineFrameOverlays::kDisplayed);
    const cv::Rect changed = Changed();
    ASSERT_FALSE(changed.empty());
    // The left edge of the time-code box: 640 - 384 = 256, or 320 - 240 = 80. The name must end
    // there and start no further left than its own box width allows.
    const int right = w - e.Boxes().timeCodeWidth;
    EXPECT_LE(changed.x + changed.width, right) << "the file name is left of the time-code box";
    EXPECT_GE(changed.x, right - e.Boxes().fileNameWidth);
    EXPECT_LT(changed.y + changed.height, e.Boxes().fileNameHeight + 1);
}

INSTANTIATE_TEST_SUITE_P(Widths, FrameOverlaysTest, ::testing::Values(320, 640));

TEST(FrameNumberSuffixTest, FollowsTheSourceKindAndDataOutput)
{
    test::MakeFileSources(1, 64, 48);
    SourceEngine& e = *EngineOf(0);
    FrameOverlays overlays;
    e.recordedFrameNumber = 5;
    e.shownFrameNumber = 9;
    // The recorded number is 5 and the shown one 9, so the suffix reveals which was used. A file
    // uses the shown number; a camera with output 0 or 6 the recorded one. With output 3 a camera
    // has no suffix unless a label is set, and then uses the shown number.
    struct Case {
        int kind, output;
        bool visible;
        const char* label;
        const char* suffix;
    } cases[] = {
        {kSourceFile, 1, true, "", " FN=9"},   {kSourceFile, 1, false, "", ""},
        {kSourceCamera, 0, true, "", " FN=5"}, {kSourceCamera, 6, true, "", " FN=5"},
        {kSourceCamera, 3, true, "", ""},      {kSourceCamera, 3, true, "FN", " FN=9"},
    };
    for (const Case& c : cases) {
        e.sourceKind = c.kind;
        e.dataOutputKind = c.output;
        e.frameNumberVisible = c.visible;
        e.frameNumberLabel = c.label;
        EXPECT_EQ(overlays.FrameNumberSuffix(e), c.suffix) << c.kind << "/" << c.output;
    }
    // There is no fixture here to clean up, so the shared sources are reset by hand.
    test::ResetPlaybackWorld();
}

} // namespace
} // namespace kst
