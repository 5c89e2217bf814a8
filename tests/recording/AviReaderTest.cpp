#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sys/stat.h>

#include "recording/AviReader.h"
#include "recording/AviTestMedia.h"

namespace kst {
namespace {

using test::RecordingPlan;

double MeanError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

struct Sequential {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::vector<uint8_t>> data;
};

Sequential ReadAllInOrder(AviReader& r, size_t dataCapacity) {
    Sequential s;
    std::vector<uint8_t> bgr(r.GetFrameBytes());
    std::vector<uint8_t> data(dataCapacity);
    int64_t size = 0;
    while (r.DecodeNextFrameWithData(bgr, data, &size) == 0) {
        s.frames.push_back(bgr);
        s.data.emplace_back(data.begin(), data.begin() + size);
    }
    return s;
}

class OwnFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempFolder;
        RecordingPlan one;
        one.width = 320;
        one.height = 240;
        one.settingsSize = 33;
        one.frameDataSize = 41;
        ASSERT_TRUE(test::WriteRecording(dir_->File("one.AVI"), one));
        RecordingPlan multi = one;
        multi.segmentLimit = 90000;
        int segments = 0;
        ASSERT_TRUE(test::WriteRecording(dir_->File("multi.AVI"), multi, nullptr, &segments));
        ASSERT_GE(segments, 3);
        // The boundary case that matters: a segment whose first frame depends on the segment before.
        const auto b = test::ReadAll(dir_->File("multi.AVI"));
        int dependentStarts = 0, segment = 0;
        for (size_t p = 0; p + 40 <= b.size(); ++p)
            if (riff::GetU32(&b[p]) == riff::FourCC("ix00") && segment++ > 0 &&
                (riff::GetU32(&b[p + 36]) & 0x80000000u))
                ++dependentStarts;
        ASSERT_GE(dependentStarts, 1);
        // The same file with the base offsets of its later standard indexes damaged: its frames are
        // still all there, and are found where the segments' frame lists hold them.
        auto damaged = b;
        segment = 0;
        for (size_t p = 0; p + 40 <= damaged.size(); ++p)
            if (riff::GetU32(&damaged[p]) == riff::FourCC("ix00") && segment++ > 0)
                riff::PutU64(&damaged[p + 20], segment == 2 ? riff::GetU64(&damaged[p + 20]) + 4096 : 0);
        test::WriteAll(dir_->File("multi-base.AVI"), damaged);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static test::TempFolder* dir_;
};
test::TempFolder* OwnFile::dir_ = nullptr;

TEST_F(OwnFile, HeaderFieldsAndBlobsComeBack) {
    AviReader r(dir_->File("one.AVI"));
    EXPECT_EQ(r.GetOpenStatus().file, 0);
    EXPECT_EQ(r.GetOpenStatus().header, 0);
    EXPECT_EQ(r.GetOpenStatus().decoder, 0);
    ASSERT_TRUE(r.HasFrameData());
    EXPECT_EQ(r.GetWidth(), 320);
    EXPECT_EQ(r.GetHeight(), 240);
    EXPECT_DOUBLE_EQ(r.GetFrameRate(), 30.0);
    EXPECT_EQ(r.GetTotalFrames(), 100);
    int32_t version[4];
    r.GetVersion(version);
    EXPECT_EQ(std::vector<int32_t>(version, version + 4), (std::vector<int32_t>{4, 0, 0, 0}));
    const auto settings = test::MakeBlob(33, 1);
    const auto header = test::MakeBlob(24, 2);
    ASSERT_EQ(r.GetSettingsBlobSize(), 33);
    EXPECT_TRUE(std::equal(settings.begin(), settings.end(), r.GetSettingsBlob()));
    ASSERT_EQ(r.GetDataHeaderSize(), 24);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), r.GetDataHeader()));
}

// Random access gives the same pictures as reading in order, for frames around key frames and on
// both sides of every segment boundary; each picture is the frame written at that number, also
// where the indexes point at the wrong place.
TEST_F(OwnFile, RandomAccessMatchesSequentialDecode) {
    for (const char* name : {"one.AVI", "multi.AVI", "multi-base.AVI"}) {
        SCOPED_TRACE(name);
        AviReader seq(dir_->File(name));
        const Sequential all = ReadAllInOrder(seq, 64);
        ASSERT_EQ(all.frames.size(), 100u);
        for (int i : {0, 37, 99}) {
            const auto original = test::MakeBgrFrame(320, 240, i);
            const double own = MeanError(all.frames[size_t(i)], original);
            EXPECT_LT(own, 12.0) << i;
            if (i < 99) {
                EXPECT_LT(own, MeanError(all.frames[size_t(i) + 1], original)) << i;
            }
        }

        AviReader r(dir_->File(name));
        std::vector<int64_t> order{0, 11, 12, 13, 99, 98, 50, 50, 51};
        for (int64_t n = 0; n < 100; ++n) order.push_back(n);
        std::shuffle(order.begin() + 9, order.end(), std::mt19937(7));
        std::vector<uint8_t> bgr(r.GetFrameBytes());
        std::vector<uint8_t> data(64);
        for (int64_t n : order) {
            int64_t size = -1;
            ASSERT_EQ(r.ReadFrame(bgr, data, &size, n), 0) << n;
            EXPECT_EQ(bgr, all.frames[size_t(n)]) << "frame " << n;
            ASSERT_EQ(size, 41) << n;
            EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 41), test::MakeFrameData(41, int(n))) << n;
        }
        // Reading on after a random access continues with the next frame.
        ASSERT_EQ(r.ReadFrame(bgr, data, nullptr, 40), 0);
        ASSERT_EQ(r.DecodeNextFrameSkipData(bgr), 0);
        EXPECT_EQ(bgr, all.frames[41]);
    }
}

TEST_F(OwnFile, FrameDataAloneAndItsLimits) {
    AviReader r(dir_->File("multi.AVI"));
    std::vector<uint8_t> data(64);
    int64_t size = 0;
    for (int64_t n : {0, 12, 61, 99}) {
        ASSERT_EQ(r.ReadFrameData(data, &size, n), 0);
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + size), test::MakeFrameData(41, int(n)));
    }
    ASSERT_EQ(r.ReadFrameData(data, &size, 20), 0);
    ASSERT_EQ(r.ReadNextFrameData(data, &size), 0);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + size), test::MakeFrameData(41, 21));

    // A caller's buffer smaller than the stored data gets only what fits.
    std::vector<uint8_t> small(10, 0xEE);
    ASSERT_EQ(r.ReadFrameData(small, &size, 5), 0);
    EXPECT_EQ(size, 10);
    const auto expect = test::MakeFrameData(41, 5);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), expect.begin()));

    std::vector<uint8_t> bgr(r.GetFrameBytes());
    for (int64_t n : {int64_t(100), int64_t(1000), int64_t(-1)}) {
        EXPECT_EQ(r.ReadFrame(bgr, data, &size, n), 1) << n;
        EXPECT_EQ(r.ReadFrameData(data, &size, n), 1) << n;
    }
    std::vector<uint8_t> tooSmall(100);
    EXPECT_EQ(r.ReadFrame(tooSmall, data, &size, 0), -1);
    ASSERT_EQ(r.ReadFrameData(data, &size, 98), 0);
    ASSERT_EQ(r.ReadNextFrameData(data, &size), 0);
    EXPECT_EQ(r.ReadNextFrameData(data, &size), 1) << "past the last frame";
}

// The program's own recording is known by what it holds (its settings and data description), not
// by its name: under any extension its frame data are used.
TEST_F(OwnFile, ContentNotExtensionDecidesWhetherFrameDataIsUsed) {
    struct Case {
        const char* name;
        bool aviName;
    } cases[] = {{"lower.avi", true}, {"mixed.Avi", true}, {"other.AVX", false}, {"noextension", false}};
    const auto bytes = test::ReadAll(dir_->File("one.AVI"));
    for (const Case& c : cases) {
        const std::string path = dir_->File(c.name);
        test::WriteAll(path, bytes);
        AviReader r(path);
        EXPECT_TRUE(r.HasFrameData()) << c.name;
        std::vector<uint8_t> bgr(r.GetFrameBytes());
        int frames = 0;
        while (r.DecodeNextFrame(bgr) == 0) ++frames;
        EXPECT_EQ(frames, 100) << c.name;
        EXPECT_EQ(AviReader::IsAviExtension(path), c.aviName) << c.name;
    }
}

// Files written before odd blobs were padded: the next chunk follows the blob's last byte.
TEST_F(OwnFile, UnpaddedOddBlobIsAccepted) {
    auto b = test::ReadAll(dir_->File("one.AVI"));
    const auto at = [&](const char* code) {
        return size_t(std::search(b.begin(), b.end(), code, code + 4) - b.begin());
    };
    const size_t qrdn = at("QRDN") - 8;
    const size_t qrdnEnd = qrdn + 8 + riff::GetU32(&b[qrdn + 4]);
    const size_t qrsb = at("QRSB");
    ASSERT_EQ(riff::GetU32(&b[qrsb + 4]), 33u);
    ASSERT_EQ(b[qrsb + 8 + 33], 0);
    // Drop the pad byte and keep every later offset by a spare byte at the end of the list.
    b.insert(b.begin() + long(qrdnEnd), 0);
    b.erase(b.begin() + long(qrsb + 8 + 33));
    const std::string path = dir_->File("legacy.AVI");
    test::WriteAll(path, b);

    AviReader r(path);
    ASSERT_TRUE(r.HasFrameData());
    ASSERT_EQ(r.GetDataHeaderSize(), 24);
    const auto header = test::MakeBlob(24, 2);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), r.GetDataHeader()));
    std::vector<uint8_t> bgr(r.GetFrameBytes()), data(64);
    int64_t size = 0;
    EXPECT_EQ(r.ReadFrame(bgr, data, &size, 30), 0);
    EXPECT_EQ(size, 41);
}

// A large unknown chunk before the blobs ends the header parse: the file is then read as a foreign one.
TEST_F(OwnFile, LargeUnknownChunkEndsTheHeaderParse) {
    auto b = test::ReadAll(dir_->File("one.AVI"));
    const uint32_t junk = 1000001;
    std::vector<uint8_t> chunk(8 + junk + 1, 0);
    riff::PutU32(chunk.data(), riff::FourCC("XXXX"));
    riff::PutU32(chunk.data() + 4, junk);
    const size_t afterAvih = 24 + 8 + 56;
    b.insert(b.begin() + long(afterAvih), chunk.begin(), chunk.end());
    riff::PutU32(&b[4], riff::GetU32(&b[4]) + uint32_t(chunk.size()));   // RIFF
    riff::PutU32(&b[16], riff::GetU32(&b[16]) + uint32_t(chunk.size())); // hdrl
    const std::string path = dir_->File("bigjunk.AVI");
    test::WriteAll(path, b);
    AviReader r(path);
    EXPECT_EQ(r.GetOpenStatus().header, 0);
    EXPECT_EQ(r.GetSettingsBlobSize(), -1);
    EXPECT_EQ(r.GetDataHeaderSize(), -1);
    EXPECT_FALSE(r.HasFrameData());
}

struct ForeignCase {
    const char* file;
    std::vector<std::string> codecArgs;
};

TEST(AviReaderForeign, FilesOfOtherProgramsPlayInOrderWithoutFrameData) {
    test::TempFolder dir;
    const ForeignCase cases[] = {{"testsrc.avi", {}}, {"testsrc.mp4", {"-pix_fmt", "yuv420p"}}};
    for (const ForeignCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.File(c.file);
        std::vector<std::string> args{"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                                      "-frames:v", "30"};
        args.insert(args.end(), c.codecArgs.begin(), c.codecArgs.end());
        args.push_back(path);
        const auto made = test::RunProgram(args);
        ASSERT_EQ(made.exitCode, 0) << made.output;

        AviReader r(path);
        EXPECT_EQ(r.GetOpenStatus().decoder, 0);
        EXPECT_FALSE(r.HasFrameData());
        EXPECT_EQ(r.GetSettingsBlobSize(), -1);
        EXPECT_EQ(r.GetSettingsBlob(), nullptr);
        EXPECT_EQ(r.GetDataHeaderSize(), -1);
        EXPECT_EQ(r.GetWidth(), 320);
        EXPECT_EQ(r.GetHeight(), 240);
        EXPECT_DOUBLE_EQ(r.GetFrameRate(), 25.0);
        EXPECT_EQ(r.GetTotalFrames(), 30);
        std::vector<uint8_t> bgr(r.GetFrameBytes()), data(16);
        int64_t size = -1;
        EXPECT_EQ(r.ReadFrameData(data, &size, 0), 1);
        int frames = 0;
        while (r.ReadFrame(bgr, data, &size, 0) == 0) {
            EXPECT_EQ(size, 0);
            ++frames;
        }
        EXPECT_EQ(frames, 30);
        EXPECT_EQ(r.DecodeNextFrame(bgr), 1) << "stays at the end";
    }
}

// A fast camera's file keeps its rate: the player keeps its interval at 1 ms or more itself, and
// only a file that states no rate gets the player's fallback.
TEST(AviReaderForeign, HighFrameRateIsKeptForThePlayer) {
    test::TempFolder dir;
    const std::string path = dir.File("fast.avi");
    const auto made = test::RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=1000",
                                        "-frames:v", "5", path});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    AviReader r(path);
    EXPECT_DOUBLE_EQ(r.GetFrameRate(), 1000.0);
}

TEST(AviReaderForeign, MissingOrUnreadableFileReportsItsStatus) {
    test::TempFolder dir;
    AviReader missing(dir.File("none.AVI"));
    EXPECT_FALSE(missing.IsFileOpen());
    EXPECT_EQ(missing.GetOpenStatus().header, -1);
    EXPECT_EQ(missing.GetOpenStatus().decoder, -1);
    std::vector<uint8_t> bgr(16), data(16);
    int64_t size = 0;
    EXPECT_EQ(missing.DecodeNextFrame(bgr), -1);
    EXPECT_EQ(missing.ReadFrame(bgr, data, &size, 0), -1);

    test::WriteAll(dir.File("text.AVI"), std::vector<uint8_t>(1000, 'x'));
    AviReader text(dir.File("text.AVI"));
    EXPECT_TRUE(text.IsFileOpen());
    EXPECT_EQ(text.GetOpenStatus().header, -1);
    EXPECT_EQ(text.GetOpenStatus().decoder, -1);
    EXPECT_FALSE(text.HasFrameData());

    // What is not a regular file is refused at once, never waited on (a FIFO without a writer).
    const std::string fifo = dir.File("pipe.AVI");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& p : {fifo, dir.Path().string(), std::string("/dev/zero")}) {
        AviReader r(p);
        EXPECT_FALSE(r.IsFileOpen()) << p;
        EXPECT_NE(r.GetOpenError().find(p), std::string::npos) << r.GetOpenError();
        EXPECT_EQ(r.GetOpenStatus().decoder, -1) << p;
        EXPECT_EQ(r.DecodeNextFrame(bgr), -1) << p;
    }
}

} // namespace
} // namespace kst
