/*
 * Checks the picture that the kst-avi tool extracts from a video by finding a dark disc in it and
 * comparing its centre with the position the synthetic scene computes for that frame. The same
 * frame is then taken from a recording that kst-run made of the video, against the same position.
 * ReadPpm loads the tool's output and DarkCentre measures it; the exit codes for bad requests come
 * last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/SyntheticVideo.h"
#include "recording/AviTestMedia.h"
#include "shell/DemoMaterial.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace kst {
namespace {

using test::Tool;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // No bounds check. At(300, 220) in a picture 320 wide is byte 3 * (220 * 320 + 300) = 212100;
    // the cast keeps the product out of int.
    const uint8_t* At(int x, int y) const { return rgb.data() + 3 * (static_cast<size_t>(y) * width + x); }
};

bool ReadPpm(const std::string& path, Picture& p)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> p.width >> p.height >> maxValue;
    // Takes the single whitespace byte that ends the header. Left in place, it would shift every
    // colour value by one byte.
    in.get();
    if (magic != "P6" || maxValue != 255 || p.width <= 0 || p.height <= 0) return false;
    p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
    in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
    // A file with too few pixel bytes is refused; surplus bytes at its end go unnoticed.
    return in.gcount() == static_cast<std::streamsize>(p.rgb.size());
}

// Centre of the dark pixels (the disc on its light ground).
bool DarkCentre(const Picture& p, double& cx, double& cy)
{
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = p.At(x, y);
            // Dark means an average below 110 per channel, a sum under 330; the ground, near 220
            // per channel, sums to about 660.
            if (c[0] + c[1] + c[2] < 3 * 110) {
                sx += x, sy += y, n += 1;
            }
        }
    }
    // Without a dark pixel there is no mean to divide out, and cx and cy stay untouched.
    if (n == 0) return false;
    cx = sx / n;
    cy = sy / n;
    return true;
}

// kst-avi frame hands out a frame as a source is given it: the picture upright, in its colours,
// for a file of another program and for the program's own recording of it.
TEST(KstAviFrameTest, AFrameIsWrittenAsTheSourcesReaderGivesIt)
{
    test::TempFolder dir("kst-avi-frame");
    SynthScene scene = SyntheticVideo::DarkDiscScene(320, 240);
    scene.frameRate = 25.0;
    // DarkCentre averages all dark pixels, so a second disc would pull the measured centre off the
    // true one.
    scene.objects.resize(1);
    scene.objects[0].x0 = 60.0f;
    scene.objects[0].y0 = 50.0f; // near the top
    scene.objects[0].vx = 6.0f;
    scene.objects[0].vy = 3.0f;
    const SyntheticVideo video(scene);
    const std::string avi = dir.File("disc.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(video, 20, avi, error)) << error;

    const std::string out = dir.File("f7.ppm");
    const test::ToolRun r = test::RunTool(Tool("kst-avi"), {"frame", "7", avi, out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("frame 7: 320x240 written to " + out), std::string::npos) << r.out;
    Picture p;
    ASSERT_TRUE(ReadPpm(out, p));
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    double cx = 0, cy = 0;
    ASSERT_TRUE(DarkCentre(p, cx, cy));
    const SynthPoint truth = video.Truth(0, 7);
    // The tolerance leaves room for compression blurring the disc's edge, yet a picture turned
    // upside down would miss by far.
    EXPECT_NEAR(cx, truth.x, 1.5);
    EXPECT_NEAR(cy, truth.y, 1.5);
    const uint8_t* ground = p.At(300, 220);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ground[k], 220, 6) << k;

    // The program's own recording of the file, frame for frame.
    const std::string rec = dir.File("rec");
    const test::ToolRun run = test::RunTool(Tool("kst-run"), {"--fast", "--record", rec, avi});
    ASSERT_EQ(run.status, 0) << run.err;
    // Takes the bare file name, from the last slash to the end of the line, out of what kst-run
    // printed about the recording, and puts it behind the folder used here.
    const std::string recorded = rec + "/" + [&] {
        const size_t at = run.out.find("recording of source 1: ");
        const size_t from = run.out.rfind('/', run.out.find('\n', at));
        return run.out.substr(from + 1, run.out.find('\n', at) - from - 1);
    }();
    const std::string out2 = dir.File("r7.ppm");
    const test::ToolRun r2 = test::RunTool(Tool("kst-avi"), {"frame", "7", recorded, out2});
    ASSERT_EQ(r2.status, 0) << r2.err << run.out;
    Picture q;
    ASSERT_TRUE(ReadPpm(out2, q));
    double rx = 0, ry = 0;
    ASSERT_TRUE(DarkCentre(q, rx, ry));
    EXPECT_NEAR(rx, truth.x, 1.5);
    EXPECT_NEAR(ry, truth.y, 1.5);

    // A frame the file does not hold, and a file that is no video.
    EXPECT_EQ(test::RunTool(Tool("kst-avi"), {"frame", "20", avi, out}).status, 1);
    // The temporary stream closes at the end of this statement, so the four bytes are on disk
    // before the tool runs.
    std::ofstream(dir.File("not.avi")) << "RIFF";
    EXPECT_EQ(test::RunTool(Tool("kst-avi"), {"frame", "0", dir.File("not.avi"), out}).status, 1);
    // A frame number that does not parse is a usage error, status 2; a well-formed request that
    // cannot be met gives 1, like frame 20 of a file holding 0 to 19.
    EXPECT_EQ(test::RunTool(Tool("kst-avi"), {"frame", "x", avi, out}).status, 2);
}

} // namespace
} // namespace kst
