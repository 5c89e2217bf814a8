// The frame overlays a settings file asks for are burnt into the recorded frames: the time code box
// of frame 10 carries that frame's time and " FN=11", and nothing outside the box changes.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/playback/FrameOverlays.h"
#include "recording/AviReader.h"
#include "recording/DynValueBuffer.h"
#include "shell/DemoMaterial.h"
#include "shell/MainFrameCore.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

constexpr int kFrames = 16;
constexpr int kFrame = 10;

struct Recorded {
    cv::Mat frame; // BGR of frame kFrame
    double time = 0.0;
    OverlayBoxes boxes;
    int corner = 0, format = 0;
    std::array<uint8_t, 4> colour{};
};

// Records the video with the set-up written into a settings file and applied to a fresh run, as
// kst-run --settings does, and reads frame kFrame and its stored time back.
Recorded RecordWith(const test::TempFolder& dir, const std::string& video, const std::string& name, bool overlays)
{
    std::string error;
    const std::string settings = dir.File(name + ".vqst");
    {
        MainFrameCore maker;
        EXPECT_TRUE(maker.OpenVideoFiles({video}, error)) << error;
        SourceEngine& e = *maker.Engine(0);
        platform::ScopedLock g(e.Lock());
        e.SetTimecodeVisible(overlays);
        e.SetFrameNumberVisible(overlays);
        e.SetTimecodeLocation(3); // bottom right
        EXPECT_TRUE(maker.WriteSettingsFile(settings, error)) << error;
    }
    Recorded out;
    MainFrameCore session;
    EXPECT_TRUE(session.OpenVideoFiles({video}, error)) << error;
    EXPECT_TRUE(session.ApplySettingsFile(settings, error)) << error;
    {
        SourceEngine& e = *session.Engine(0);
        platform::ScopedLock g(e.Lock());
        out.boxes = e.Boxes();
        out.corner = e.GetTimecodeLocation() - 1;
        out.format = e.GetTimecodeFormat() - 1;
        out.colour = e.timeCodeColor;
    }
    EXPECT_TRUE(session.StartRecording(dir.File("rec_" + name), error)) << error;
    EXPECT_TRUE(session.Play(true, [](const std::vector<SessionFrameRow>&) {}));
    session.StopRecording();

    AviReader reader(session.Summary().sources.at(0).videoPath);
    DynValueBuffer values;
    EXPECT_TRUE(reader.HasFrameData() &&
                values.DecodeDynHeader({reader.GetDataHeader(), static_cast<size_t>(reader.GetDataHeaderSize())}));
    std::vector<uint8_t> data(static_cast<size_t>(std::max(values.GetBufferSize(), 1)));
    out.frame = cv::Mat(480, 640, CV_8UC3);
    int64_t got = 0;
    EXPECT_EQ(reader.ReadFrame({out.frame.data, out.frame.total() * 3}, data, &got, kFrame), 0);
    EXPECT_TRUE(values.LoadFrame({data.data(), static_cast<size_t>(got)}));
    out.time = values.GetTimestamp();
    return out;
}

// The time code box the overlay code draws for that time and suffix, composited over a frame, and
// where its text lies.
struct Candidate {
    cv::Mat frame;
    cv::Mat text; // 255 on the text's pixels
    cv::Rect box;
};

Candidate WithBox(const Recorded& r, const cv::Mat& bgr, const std::string& suffix)
{
    Candidate c;
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    const std::string text = FormatTimeCode(r.time, r.format, suffix);
    const OverlayFont& font = kMediumFont; // a 640-wide frame
    cv::Mat box(r.boxes.timeCodeHeight, r.boxes.timeCodeWidth, CV_8UC4, cv::Scalar::all(0));
    const int x = (r.boxes.timeCodeWidth - StretchedTextSize(text, font).width) / 2 - 2;
    PutStretchedText(box, text, cv::Point(x, r.boxes.timeCodeHeight - 3), font,
                     cv::Scalar(r.colour[0], r.colour[1], r.colour[2], 255));
    const cv::Point at = OverlayBoxOrigin(r.corner, 640, 480, r.boxes.timeCodeWidth, r.boxes.timeCodeHeight);
    CompositeBox(bgra, box, at);
    c.box = cv::Rect(at, box.size()) & cv::Rect(0, 0, 640, 480);
    cv::cvtColor(bgra, c.frame, cv::COLOR_BGRA2BGR);
    cv::Mat drawn;
    cv::cvtColor(box, drawn, cv::COLOR_BGRA2GRAY);
    c.text = cv::Mat(480, 640, CV_8U, cv::Scalar(0));
    c.text(c.box).setTo(255, drawn(cv::Rect(0, 0, c.box.width, c.box.height)) > 0);
    return c;
}

double LumaDifference(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask)
{
    cv::Mat ga, gb, d;
    cv::cvtColor(a, ga, cv::COLOR_BGR2GRAY);
    cv::cvtColor(b, gb, cv::COLOR_BGR2GRAY);
    cv::absdiff(ga, gb, d);
    return cv::mean(d, mask)[0];
}

double MeanDifference(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask)
{
    cv::Mat d;
    cv::absdiff(a, b, d);
    const cv::Scalar m = cv::mean(d, mask);
    return (m[0] + m[1] + m[2]) / 3.0;
}

TEST(RecordedOverlaysTest, TheTimeCodeBoxOfFrameTenCarriesItsTimeAndFrameNumberEleven)
{
    test::TempFolder dir("kst-overlays");
    const std::string video = dir.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), kFrames, video, error)) << error;
    const Recorded plain = RecordWith(dir, video, "plain", false);
    const Recorded marked = RecordWith(dir, video, "marked", true);
    ASSERT_GT(marked.boxes.timeCodeWidth, 0);
    ASSERT_GT(marked.boxes.timeCodeHeight, 0);

    // Frame numbers 10, 11 and 12 (and none) drawn for the frame's own time. Where a candidate's
    // text and that of number 11 differ, the recorded picture is the one of number 11 (compared in
    // brightness: the recording's colour is subsampled, which smears thin coloured strokes).
    const Candidate eleven = WithBox(marked, plain.frame, " FN=11");
    for (const char* suffix : {" FN=10", " FN=12", ""}) {
        const Candidate other = WithBox(marked, plain.frame, suffix);
        cv::Mat where;
        cv::bitwise_xor(eleven.text, other.text, where);
        ASSERT_GT(cv::countNonZero(where), 0) << suffix;
        const double near = LumaDifference(marked.frame, eleven.frame, where);
        const double far = LumaDifference(marked.frame, other.frame, where);
        EXPECT_GT(far, 4.0 * near) << "\"" << suffix << "\" fits the recorded box as well as \" FN=11\"";
    }

    // Outside the box (and the encoder's blocks it touches) the recording is the plain one.
    cv::Mat outside(480, 640, CV_8U, cv::Scalar(255));
    const cv::Rect b = eleven.box;
    outside(cv::Rect(b.x - 16, b.y - 16, b.width + 32, b.height + 32) & cv::Rect(0, 0, 640, 480)).setTo(0);
    EXPECT_LT(MeanDifference(marked.frame, plain.frame, outside), 0.5);
}

} // namespace
} // namespace kst
