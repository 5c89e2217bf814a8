// The photometry data file of a recording: what the writer puts down is what the reader gives
// back, and a damaged or cut file never hands out a value that was not recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "photometry/PhotometryTrackFile.h"
#include "support/TempFolder.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "zones/Zone.h"

namespace kst::test {
namespace {

// Reads the whole file in binary mode, so no byte is translated. A file that cannot be opened
// comes back as an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held; binary mode keeps the damaged bytes exactly as the test built
// them.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives each test an arena with two circular fibres and a temporary folder for the recording. The
// fibre order in the arena is the order of the zones in the head and of the values in each frame.
class PhotometryTrackFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"Left fibre", "Right fibre"}) {
            auto zone = std::make_unique<KST_BasicZOI>(0);
            zone->name = name;
            // ZoneCount is read before the zone is added, so the fibres get ids 3 and 4, and by
            // the same count centres at x = 40 and 100.
            zone->id = static_cast<int>(arena.ZoneCount()) + 3;
            zone->timeThreshold = 12;
            zone->SetOutlineColor(ZoneColor::FromRgb(200, 20, 10, 255));
            zone->AddShape(std::make_unique<KST_CircleShape>(0, 40.0f + 60.0f * arena.ZoneCount(), 50.0f, 15.0f, 15.0f,
                                                             0.0f, 3));
            ASSERT_TRUE(arena.AddZone(std::move(zone)));
        }
    }
    // Three frames of two fibres: the first before the fibres were ready, the second with only
    // the left fibre ready.
    std::string WriteThreeFrames()
    {
        const std::string path = dir.File("rec.vqpt");
        PhotometryTrackWriter w;
        std::string error;
        // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void.
        EXPECT_TRUE(w.Open(path, PhotometryHeadOf(&arena, {{0.2, 0.75, 3.0}, {0.3, 1.0, 4.0}}), error)) << error;
        // An empty list still records the frame, with both fibres marked as not valid.
        EXPECT_TRUE(w.Append(1, 0.0, {}));
        EXPECT_TRUE(w.Append(2, 0.04, {{10.0f, 9.0f, 0.111f, true}, {}}));
        EXPECT_TRUE(w.Append(3, 0.08, {{11.0f, 9.5f, 0.158f, true}, {20.0f, 19.0f, 0.0526f, true}}));
        EXPECT_TRUE(w.Close());
        return path;
    }

    KST_Arena arena{0, "Arena"};
    TempFolder dir{"kst-vqpt"};
};

TEST_F(PhotometryTrackFileTest, WhatIsWrittenIsReadBackWithTheFibresOfTheHead)
{
    const std::string path = WriteThreeFrames();
    PhotometryTrackReader r;
    std::string error;
    ASSERT_TRUE(r.Open(path, error)) << error;
    EXPECT_EQ(r.Head().layoutVersion, 1);
    EXPECT_EQ(r.Head().headerValue, 3) << "the frame count is written into the head at the end";
    ASSERT_EQ(r.FibreCount(), 2);
    const PhotometryZone& left = r.Head().zones[0];
    EXPECT_EQ(left.name, "Left fibre");
    EXPECT_EQ(left.number, 3);
    EXPECT_EQ(left.threshold, 12);
    // Only red, green and blue are kept; the alpha of 255 is not in the head.
    EXPECT_EQ(left.outline, (std::array<uint8_t, 3>{200, 20, 10}));
    EXPECT_EQ(left.windows, (std::array<double, 3>{0.2, 0.75, 3.0}));
    ASSERT_EQ(left.shapes.size(), 1u);
    EXPECT_EQ(left.shapes[0].id, 10025);
    EXPECT_FLOAT_EQ(left.shapes[0].x, 40.0f);
    EXPECT_FLOAT_EQ(r.Head().zones[1].shapes[0].x, 100.0f);
    ASSERT_EQ(r.Frames(), 3);
    // The frame records sit right behind the head, 12 × (fibres + 1) bytes each.
    EXPECT_EQ(std::filesystem::file_size(path), EncodePhotometryHead(r.Head()).size() + 3 * 36);

    // k counts from 0, while the frame numbers given to Append start at 1.
    struct Row {
        int64_t k;
        double time;
        bool leftValid, rightValid;
        float leftRatio, rightRatio;
    };
    for (const Row& row : {Row{0, 0.0, false, false, 0, 0}, Row{1, 0.04, true, false, 0.111f, 0},
                           Row{2, 0.08, true, true, 0.158f, 0.0526f}}) {
        // Starts at a time no frame has, so a Read that left it alone would fail even for the
        // frame at 0.0.
        double t = -1;
        std::vector<PhotometryFrameValues> v;
        ASSERT_TRUE(r.Read(row.k, t, v)) << row.k;
        EXPECT_DOUBLE_EQ(t, row.time);
        // The first frame was appended without values, yet it reads back with one entry per fibre.
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0].valid, row.leftValid) << row.k;
        EXPECT_EQ(v[1].valid, row.rightValid) << row.k;
        // The ratio is compared only for a valid fibre; nothing is promised about the numbers of
        // one that was not ready.
        if (row.leftValid) {
            EXPECT_FLOAT_EQ(v[0].ratio, row.leftRatio);
        }
        if (row.rightValid) {
            EXPECT_FLOAT_EQ(v[1].ratio, row.rightRatio);
        }
    }
    double t = 0;
    std::vector<PhotometryFrameValues> v;
    EXPECT_FALSE(r.Read(3, t, v));
    EXPECT_FALSE(r.Read(-1, t, v));

    // A recording's data file is never written over.
    PhotometryTrackWriter again;
    EXPECT_FALSE(again.Open(path, PhotometryHeadOf(&arena, {}), error));
    EXPECT_EQ(ReadAll(path).size(), std::filesystem::file_size(path));
    // The extension is replaced whatever its case. In the next path the only dot belongs to the
    // folder, so the extension is added instead.
    EXPECT_EQ(PhotometryTrackPathFor("/data/2026121600001.AVI"), "/data/2026121600001.vqpt");
    EXPECT_EQ(PhotometryTrackPathFor("/data.d/rec"), "/data.d/rec.vqpt");
}

// A cut file keeps only the records it holds whole; a file whose recording did not end cleanly
// (frame count 0 in the head) counts what it holds; a head of another layout or a cut head is
// refused.
TEST_F(PhotometryTrackFileTest, DamagedFilesGiveOnlyWholeRecordedFrames)
{
    const std::vector<uint8_t> good = ReadAll(WriteThreeFrames());
    // The head's length varies with its zones, so it is found by taking the three 36-byte records
    // off the end.
    const size_t head = good.size() - 3 * 36;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool opens;
        int64_t frames;
    };
    // The last record keeps 31 of its 36 bytes, so two frames remain although the head still says
    // three.
    std::vector<uint8_t> cut(good.begin(), good.end() - 5);
    std::vector<uint8_t> unclean = good;
    // Bytes 4 to 7 hold the frame count; with zero there, the reader has to work the count out
    // from the file size.
    unclean[4] = unclean[5] = unclean[6] = unclean[7] = 0;
    std::vector<uint8_t> claimsMore = good;
    // The lowest byte comes first, so the head now claims 200 frames where the file holds 3.
    claimsMore[4] = 200;
    std::vector<uint8_t> otherLayout = good;
    otherLayout[2] = 2;
    // Ends 10 bytes before the head does, so not even the zones are complete.
    std::vector<uint8_t> cutHead(good.begin(), good.begin() + static_cast<long>(head) - 10);
    std::vector<uint8_t> hugeFibreCount = good;
    // The fibre count at bytes 8 to 11 becomes 0x7f0000ff, over two thousand million. The file is
    // far too short for that many zones, and Open has to refuse it.
    hugeFibreCount[8] = 0xff;
    hugeFibreCount[11] = 0x7f;
    const Case cases[] = {{"last record cut", cut, true, 2},      {"frame count 0", unclean, true, 3},
                          {"head claims more", claimsMore, true, 3}, {"layout 2", otherLayout, false, 0},
                          {"head cut", cutHead, false, 0},         {"fibre count", hugeFibreCount, false, 0}};
    for (const Case& c : cases) {
        const std::string path = dir.File(std::string(c.what) + ".vqpt");
        WriteAll(path, c.bytes);
        PhotometryTrackReader r;
        std::string error;
        EXPECT_EQ(r.Open(path, error), c.opens) << c.what;
        // A refused file reports 0 frames, so the Read below asks it for frame 0 and must fail
        // too.
        EXPECT_EQ(r.Frames(), c.frames) << c.what;
        double t = 0;
        std::vector<PhotometryFrameValues> v;
        // c.frames is the first index past the whole records: with the last record cut, frame 2 is
        // there in part but must not be given out.
        EXPECT_FALSE(r.Read(c.frames, t, v)) << c.what << ": a frame the file does not hold whole";
    }
}

} // namespace
} // namespace kst::test
