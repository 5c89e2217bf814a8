/*
 * Checks that colours survive being recorded to AVI and decoded again. Known pictures go through
 * AviWriter, three frames each, either as BGR or as UYVY computed from a BGR colour. CheckDecoded
 * then decodes the file with both the ffmpeg program and AviReader, and compares every frame with
 * the original picture by mean and largest byte error. Using two decoders helps to place a fault:
 * a wrong file tends to show in both, a wrong reader only in its own frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "recording/AviReader.h"
#include "recording/AviWriter.h"
#include "recording/AviTestMedia.h"

namespace kst {
namespace {

constexpr int kW = 320;
constexpr int kH = 240;

struct Bgr {
    uint8_t b, g, r;
};

std::vector<uint8_t> Solid(Bgr c) {
    std::vector<uint8_t> f(size_t(kW) * kH * 3);
    for (size_t i = 0; i < f.size(); i += 3) {
        f[i] = c.b;
        f[i + 1] = c.g;
        f[i + 2] = c.r;
    }
    return f;
}

// Red rises left to right, blue top to bottom, green along the diagonal.
std::vector<uint8_t> Gradient() {
    std::vector<uint8_t> f(size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &f[(size_t(y) * kW + x) * 3];
            // Each ramp is divided by its last index so that it ends at exactly 255: blue at y =
            // 239, red at x = 319, and green in the corner where x + y = 558.
            p[0] = uint8_t(y * 255 / (kH - 1));
            p[1] = uint8_t((x + y) * 255 / (kW + kH - 2));
            p[2] = uint8_t(x * 255 / (kW - 1));
        }
    return f;
}

// UYVY of a solid colour, BT.601 studio range, as a camera delivers it to the recorder.
std::vector<uint8_t> SolidUyvy(Bgr c) {
    const double r = c.r, g = c.g, b = c.b;
    const auto clip = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    // For pure red this gives y = 16 + 65.535, rounded to 82, with u = 90 and v = 240.
    const uint8_t y = clip(16 + 0.257 * r + 0.504 * g + 0.098 * b);
    const uint8_t u = clip(128 - 0.148 * r - 0.291 * g + 0.439 * b);
    const uint8_t v = clip(128 + 0.439 * r - 0.368 * g - 0.071 * b);
    std::vector<uint8_t> f(size_t(kW) * kH * 2);
    // Four bytes carry two pixels, each with its own y but sharing one u and v, hence 2 bytes a
    // pixel.
    for (size_t i = 0; i < f.size(); i += 4) {
        f[i] = u;
        f[i + 1] = y;
        f[i + 2] = v;
        f[i + 3] = y;
    }
    return f;
}

struct Error {
    double mean = 0;
    int max = 0;
};

// Works byte by byte, so the mean is per colour component, not per pixel. The first argument must
// hold at least as many bytes as the second.
Error Compare(const uint8_t* got, const std::vector<uint8_t>& want) {
    Error e;
    for (size_t i = 0; i < want.size(); ++i) {
        const int d = std::abs(int(got[i]) - int(want[i]));
        e.mean += d;
        e.max = std::max(e.max, d);
    }
    e.mean /= double(want.size());
    return e;
}

// Values are in blue, green, red order, so the 255 in last place makes red.
const Bgr kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0};

// Each picture is written three times, so that key and predicted frames are both checked.
void CheckDecoded(const std::vector<std::vector<uint8_t>>& pictures, const std::string& path) {
    // FFmpeg's own decoder.
    const std::string raw = path + ".bgr";
    const auto r = test::RunProgram({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgr24", raw});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto ff = test::ReadAll(raw);
    const size_t frameBytes = size_t(kW) * kH * 3;
    // A lost or extra frame fails here, before the loop below indexes into this buffer by frame
    // number.
    ASSERT_EQ(ff.size(), frameBytes * pictures.size() * 3);

    AviReader reader(path);
    ASSERT_TRUE(reader.HasFrameData());
    std::vector<uint8_t> bgr(reader.GetFrameBytes());
    for (size_t n = 0; n < pictures.size() * 3; ++n) {
        const auto& want = pictures[n / 3];
        // Frames 0 to 8 belong to the first three pictures, which callers must pass as solid
        // colours. Frames 9 to 11 get the looser limits, meant for a gradient.
        const bool solid = n / 3 < 3;
        ASSERT_EQ(reader.ReadFrame(bgr, {}, nullptr, int64_t(n)), 0);
        // Each decoder is held against the original picture, not against the other, so an error
        // common to both still fails.
        for (const auto& [who, got] : {std::pair<const char*, const uint8_t*>{"reader", bgr.data()}, std::pair<const char*, const uint8_t*>{"ffmpeg", ff.data() + n * frameBytes}}) {
            const Error e = Compare(got, want);
            EXPECT_LT(e.mean, solid ? 3.0 : 4.0) << who << " frame " << n;
            EXPECT_LT(e.max, solid ? 12 : 60) << who << " frame " << n;
        }
    }
}

TEST(AviColour, EngineFramesKeepTheirColours) {
    test::TempFolder dir;
    const std::string path = dir.File("colours.AVI");
    const std::vector<std::vector<uint8_t>> pictures{Solid(kRed), Solid(kGreen), Solid(kBlue), Gradient()};
    AviWriter w;
    AviEncoderParams p;
    p.layout = AviInputLayout::Bgr24;
    p.width = kW;
    p.height = kH;
    p.bitRate = 4000000;
    ASSERT_TRUE(w.Open(path, p, test::MakeBlob(8, 1), test::MakeBlob(8, 2), 4).Ok());
    for (const auto& pic : pictures)
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(w.WriteFrame(pic, test::MakeFrameData(4, k)).Ok());
    // Closing can fail as well, and the file is decoded only once it is complete.
    ASSERT_TRUE(w.Close().Ok());
    CheckDecoded(pictures, path);
}

TEST(AviColour, RecorderUyvyFramesKeepTheirColours) {
    test::TempFolder dir;
    const std::string path = dir.File("uyvy.AVI");
    AviWriter w;
    AviEncoderParams p; // the recorder's layout
    p.width = kW;
    p.height = kH;
    ASSERT_TRUE(w.Open(path, p, test::MakeBlob(8, 1), test::MakeBlob(8, 2), 4).Ok());
    // The writer gets UYVY but the result is compared with plain BGR, so a different matrix or
    // value range on the way back would shift the colours.
    for (Bgr c : {kRed, kGreen, kBlue})
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(w.WriteFrame(SolidUyvy(c), test::MakeFrameData(4, k)).Ok());
    // Mid grey in place of the gradient: a UYVY gradient would only restate the conversion.
    const std::vector<uint8_t> grey = Solid(Bgr{128, 128, 128});
    // With equal components the colour weights cancel, so u and v are 128 and y is 16 + 0.859 *
    // 128, rounded to 126. This fourth picture falls under the looser limits.
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(w.WriteFrame(SolidUyvy(Bgr{128, 128, 128}), test::MakeFrameData(4, k)).Ok());
    ASSERT_TRUE(w.Close().Ok());
    CheckDecoded({Solid(kRed), Solid(kGreen), Solid(kBlue), grey}, path);
}

} // namespace
} // namespace kst
