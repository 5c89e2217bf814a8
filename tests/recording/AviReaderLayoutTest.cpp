#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "AviTestMedia.h"
#include "recording/AviReader.h"

namespace kst {
namespace {

// Every frame of a file in file order, each into a span of exactly the picture's size. The
// converter is a library the sanitizer does not watch: bytes after the span tell of a write past it.
std::vector<std::vector<uint8_t>> DecodeAll(AviReader& reader, bool* overrun)
{
    constexpr size_t kGuard = 256;
    constexpr uint8_t kMark = 0x5A;
    std::vector<std::vector<uint8_t>> frames;
    for (;;) {
        const size_t bytes = reader.GetFrameBytes();
        std::vector<uint8_t> picture(bytes + kGuard, kMark);
        if (reader.DecodeNextFrame(std::span<uint8_t>(picture.data(), bytes)) != 0) {
            return frames;
        }
        for (size_t i = bytes; i < picture.size(); ++i) {
            *overrun = *overrun || picture[i] != kMark;
        }
        picture.resize(bytes);
        frames.push_back(std::move(picture));
    }
}

// The same frames left unconverted by the reader and converted by a converter of their own (as
// the read-ahead's conversion stage does on its thread), with the same guard.
std::vector<std::vector<uint8_t>> DecodeAllUnconverted(AviReader& reader, bool* overrun)
{
    constexpr size_t kGuard = 256;
    constexpr uint8_t kMark = 0x5A;
    std::vector<std::vector<uint8_t>> frames;
    PictureConverter converter;
    DecodedPicture decoded;
    for (;;) {
        if (reader.DecodeNextPicture(decoded) != 0) {
            return frames;
        }
        const size_t bytes = reader.GetFrameBytes();
        std::vector<uint8_t> picture(bytes + kGuard, kMark);
        EXPECT_EQ(converter.Convert(decoded, std::span<uint8_t>(picture.data(), bytes), reader.GetWidth(),
                                    reader.GetHeight(), reader.BytesPerPixel()),
                  0);
        for (size_t i = bytes; i < picture.size(); ++i) {
            *overrun = *overrun || picture[i] != kMark;
        }
        picture.resize(bytes);
        frames.push_back(std::move(picture));
    }
}

// The pictures in the engine's 4-byte layout are the 3-byte ones with a zero fourth byte, bit for
// bit, for our own recordings and for other programs' files; widths the converter would overrun
// (not a multiple of 16: 360 and 648 wide 4:2:0 pictures lose up to 8 pixels past their last row)
// keep the 3-byte layout and stay within their buffer. Pictures left unconverted by the reader
// and converted apart are the same bytes.
TEST(AviReaderLayoutTest, TheEngineLayoutIsTheThreeByteLayoutWidenedAndNoPictureIsOverrun)
{
    test::TempFolder dir("kst-layout");
    struct Case {
        std::string name;
        int width, height;
        std::string codec; // empty: our own recording (MPEG-4)
        bool engineLayout;
    } cases[] = {
        {"own640.avi", 640, 480, "", true},
        {"own360.avi", 360, 240, "", false},
        {"mpeg4_648.avi", 648, 96, "mpeg4", false},
        {"mpeg4_336.avi", 336, 96, "mpeg4", true},
        {"mjpeg_320.avi", 320, 96, "mjpeg", true},
        {"h264_360.avi", 360, 96, "libx264", false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.name);
        if (c.codec.empty()) {
            test::RecordingPlan plan;
            plan.width = c.width;
            plan.height = c.height;
            plan.frames = 6;
            ASSERT_TRUE(test::WriteRecording(path, plan)) << c.name;
        } else {
            ASSERT_EQ(test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc=size=" + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                            ":rate=25",
                                        "-frames:v", "6", "-pix_fmt", c.codec == "mjpeg" ? "yuvj422p" : "yuv420p",
                                        "-c:v", c.codec, path})
                          .exitCode,
                      0)
                << c.name;
        }
        bool overrun = false;
        AviReader plain(path);
        const auto three = DecodeAll(plain, &overrun);
        ASSERT_EQ(three.size(), 6u) << c.name;
        AviReader engine(path);
        EXPECT_EQ(engine.UseEngineLayout(), c.engineLayout) << c.name;
        EXPECT_EQ(engine.BytesPerPixel(), c.engineLayout ? 4 : 3) << c.name;
        const auto pictures = DecodeAll(engine, &overrun);
        ASSERT_EQ(pictures.size(), 6u) << c.name;
        EXPECT_FALSE(overrun) << c.name;
        AviReader apart(path);
        apart.UseEngineLayout();
        EXPECT_EQ(DecodeAllUnconverted(apart, &overrun), pictures) << c.name;
        EXPECT_FALSE(overrun) << c.name;
        for (size_t f = 0; f < pictures.size(); ++f) {
            if (!c.engineLayout) {
                EXPECT_EQ(pictures[f], three[f]) << c.name << " frame " << f;
                continue;
            }
            std::vector<uint8_t> widened(three[f].size() / 3 * 4);
            for (size_t p = 0; p < three[f].size() / 3; ++p) {
                for (size_t k = 0; k < 3; ++k) {
                    widened[4 * p + k] = three[f][3 * p + k];
                }
            }
            EXPECT_EQ(pictures[f], widened) << c.name << " frame " << f;
        }
    }
}

} // namespace
} // namespace kst
