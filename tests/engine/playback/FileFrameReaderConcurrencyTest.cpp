#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlaybackTestSupport.h"
#include "engine/AlignedBuffer.h"
#include "engine/playback/FileFrameReader.h"
#include "recording/AviReader.h"

namespace kst {
namespace {

// A file's frames as one reader gives them, read one by one by number (the program's own
// recordings) or in file order (any other file), with each frame's data block.
struct Reference {
    std::vector<std::vector<uint8_t>> pictures; // 4 bytes a pixel, the fourth 0
    std::vector<std::vector<uint8_t>> data;
};

Reference ReadReference(const std::string& path)
{
    Reference ref;
    AviReader reader(path);
    std::vector<uint8_t> bgr(reader.GetFrameBytes());
    std::vector<uint8_t> data(65536);
    for (int64_t n = 0;; ++n) {
        int64_t size = 0;
        if (reader.ReadFrame(bgr, data, &size, n) != 0) {
            break;
        }
        std::vector<uint8_t> wide(bgr.size() / 3 * 4, 0);
        for (size_t p = 0; p < bgr.size() / 3; ++p) {
            std::copy_n(&bgr[p * 3], 3, &wide[p * 4]);
        }
        ref.pictures.push_back(std::move(wide));
        ref.data.emplace_back(data.begin(), data.begin() + size);
    }
    return ref;
}

struct FileCase {
    const char* name;
    bool own;   // a recording of the program's writer (frames by number, with data)
    int width;  // 328: not a whole number of the converter's runs, read in 3 bytes and widened
    int height; // 1088 (with 1920): pictures so large that only two are read ahead
};

class FileFrameReaderConcurrencyTest : public ::testing::TestWithParam<FileCase> {
protected:
    test::TempFolder dir;

    void SetUp() override { test::MakeFileSources(1, GetParam().width, GetParam().height); }
    void TearDown() override
    {
        test::ResetPlaybackWorld();
        SetFilePlaySpeed(0);
    }

    std::string MakeFile(int frames)
    {
        const std::string path = dir.File("clip.avi");
        if (GetParam().own) {
            test::RecordingPlan plan;
            plan.width = GetParam().width;
            plan.height = GetParam().height;
            plan.frames = frames;
            EXPECT_TRUE(test::WriteRecording(path, plan));
        } else {
            EXPECT_TRUE(test::MakeTestSource(path, GetParam().width, GetParam().height, frames));
        }
        return path;
    }
};

// The decode and conversion stages read ahead while the engine's thread takes frame after frame
// into its working block: whatever the engine asks next (the following frame, a jump either way,
// the same frame again, a frame while paused), it gets exactly that frame and that frame's data,
// and a file closed while the stages work ends them cleanly.
TEST_P(FileFrameReaderConcurrencyTest, EveryFrameTakenIsTheFrameAskedForWhileTheStagesReadAhead)
{
    const std::string path = MakeFile(40);
    const Reference ref = ReadReference(path);
    ASSERT_EQ(ref.pictures.size(), 40u);
    SourceEngine& e = *EngineOf(0);
    platform::ScopedLock g(e.Lock());
    e.videoFilePath = path;
    ASSERT_TRUE(OpenVideoFile(e));
    FileFrameReader* reader = FileFrameReaderOf(e);
    ASSERT_NE(reader, nullptr);
    const int w = GetParam().width;
    const int h = GetParam().height;
    AlignedBuffer block(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);

    struct Step {
        uint32_t frame;
        int state;
    };
    std::vector<Step> steps;
    for (uint32_t n = 0; n < 12; ++n) {
        steps.push_back({n, kPlaying});
    }
    for (uint32_t n : {25u, 26u, 3u, 3u, 4u}) {
        steps.push_back({n, kPlaying});
    }
    steps.push_back({5, kStopped});
    steps.push_back({6, kStopped});
    for (uint32_t n = 7; n < 40; ++n) {
        steps.push_back({n, kPlaying});
    }
    steps.push_back({0, kPlaying});
    steps.push_back({1, kPlaying});

    for (const Step& s : steps) {
        PlayState = s.state;
        ASSERT_TRUE(reader->ReadFrameInto(s.frame, block, w, h)) << "frame " << s.frame;
        EXPECT_TRUE(std::equal(ref.pictures[s.frame].begin(), ref.pictures[s.frame].end(), block.Data()))
            << "frame " << s.frame;
        if (GetParam().own) {
            const std::vector<uint8_t>& data = reader->FrameData();
            ASSERT_GE(data.size(), ref.data[s.frame].size());
            EXPECT_TRUE(std::equal(ref.data[s.frame].begin(), ref.data[s.frame].end(), data.begin()))
                << "the data block of frame " << s.frame;
        }
    }
    EXPECT_EQ(reader->FailedFrames(), 0);
    // Frame 2 is being read ahead (and more behind it) as the file closes.
    e.CloseVideoFile(false);
    EXPECT_EQ(FileFrameReaderOf(e), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, FileFrameReaderConcurrencyTest,
                         ::testing::Values(FileCase{"Foreign", false, 320, 240},
                                           FileCase{"ForeignWidened", false, 328, 240},
                                           FileCase{"ForeignLarge", false, 1920, 1088},
                                           FileCase{"OwnRecording", true, 320, 240}),
                         [](const ::testing::TestParamInfo<FileCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace kst
