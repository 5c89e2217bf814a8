/*
 * Checks AVI recordings byte by byte and through ffprobe and ffmpeg, which must be runnable here.
 * One group writes complete recordings from a RecordingPlan with test::WriteRecording, then reads
 * header fields at fixed offsets or walks the chunk tree to compare the indexes with the frames.
 * The other group drives AviWriter directly through Open, WriteFrame and Close and looks at the
 * status of each refusal. Full disks are imitated with the process-wide file size limit, so those
 * tests restore the limit and the signal handling before they check the outcome.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <signal.h>
#include <sys/resource.h>

#include "recording/AviWriter.h"
#include "recording/RiffChunks.h"
#include "recording/AviTestMedia.h"

namespace kst {
namespace {

using test::RecordingPlan;

struct ProbeCase {
    const char* name;
    RecordingPlan plan;
    // Must agree with the plan's segment limit: the test compares it with the segment count, so a
    // case meant to split cannot pass unsplit.
    bool multiSegment;
};

// Offsets of fixed header fields in a file of our own making.
constexpr size_t kAvihData = 32;
// The avih data at 32 follows 12 bytes of RIFF header, 12 of LIST header and 8 of chunk header.
// Its 56 bytes end at 88; another LIST header (12) and the strh chunk header (8) give 108. A chunk
// inserted ahead of either would move these offsets.
constexpr size_t kStrhData = 108;

// Without countFrames, nb_frames is the number the file's headers claim; with it, ffprobe reads
// through the stream and reports the frames it really got.
std::string ProbeStream(const std::string& path, bool countFrames) {
    std::vector<std::string> args{"ffprobe", "-v", "error", "-select_streams", "v:0"};
    if (countFrames) args.push_back("-count_frames");
    args.insert(args.end(), {"-show_entries",
                             countFrames ? "stream=nb_read_frames" : "stream=codec_name,width,height,r_frame_rate,nb_frames",
                             "-of", "default=noprint_wrappers=1", path});
    const auto r = test::RunProgram(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of ProbeCase;
// without it a failing case would be printed as raw bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class AviWriterProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(AviWriterProbe, FfmpegReadsTheWholeFile) {
    const ProbeCase& c = GetParam();
    test::TempFolder dir;
    const std::string path = dir.File("rec.AVI");
    int segments = 0;
    std::string error;
    ASSERT_TRUE(test::WriteRecording(path, c.plan, &error, &segments)) << error;
    EXPECT_EQ(segments > 1, c.multiSegment) << segments;

    // The size, rate and frame count come from the defaults of RecordingPlan, which MakePlan
    // leaves alone; changing those defaults breaks these strings.
    EXPECT_EQ(ProbeStream(path, false),
              "codec_name=mpeg4\nwidth=640\nheight=480\nr_frame_rate=30/1\nnb_frames=100\n");
    EXPECT_EQ(ProbeStream(path, true), "nb_read_frames=100\n");
    // Decodes everything and throws the pictures away. At this log level ffmpeg speaks up only for
    // errors, hence the empty output expected below.
    const auto decode = test::RunProgram({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0);
    EXPECT_EQ(decode.output, "");

    const auto bytes = test::ReadAll(path);
    // Stops here on a truncated file, before the fixed offsets below index past its end.
    ASSERT_GT(bytes.size(), 2000u);
    EXPECT_EQ(riff::GetU32(&bytes[kAvihData]), 33333u);                 // microseconds per frame
    EXPECT_EQ(riff::GetU32(&bytes[kAvihData + 12]), 0x910u);            // flags
    EXPECT_EQ(riff::GetU32(&bytes[kStrhData + 20]), 1u);                // scale
    EXPECT_EQ(riff::GetU32(&bytes[kStrhData + 24]), 30u);               // rate
    EXPECT_EQ(riff::GetU32(&bytes[kStrhData + 32]), 100u);              // length of the whole file
    const uint32_t firstSegment = riff::GetU32(&bytes[kAvihData + 16]); // avih: first segment only
    if (c.multiSegment) {
        EXPECT_GT(firstSegment, 0u);
        EXPECT_LT(firstSegment, 100u);
    } else {
        EXPECT_EQ(firstSegment, 100u);
    }
}

RecordingPlan MakePlan(size_t settings, size_t header, size_t data, uint64_t limit) {
    RecordingPlan s;
    s.settingsSize = settings;
    s.headerSize = header;
    s.frameDataSize = data;
    s.segmentLimit = limit;
    return s;
}

// Odd sizes (65, 23, 41) force a pad byte after each such chunk, even ones none. The 150000 limit
// makes the same 100 frames span several segments.
INSTANTIATE_TEST_SUITE_P(
    Files, AviWriterProbe,
    ::testing::Values(ProbeCase{"EvenBlobs", MakePlan(64, 24, 40, AviWriter::kSegmentLimit), false},
                      ProbeCase{"OddBlobsAndOddFrameData", MakePlan(65, 23, 41, AviWriter::kSegmentLimit), false},
                      ProbeCase{"MultiSegment", MakePlan(33, 24, 41, 150000), true}),
    [](const auto& info) { return std::string(info.param.name); });

// Walks the chunks inside [begin, end) and calls f(code, dataPos, size) for each; lists give their type.
template <typename F>
void Walk(const std::vector<uint8_t>& b, size_t begin, size_t end, F&& f) {
    size_t p = begin;
    // Only the 8 byte chunk header has to fit; fewer bytes left over at the end of a list are
    // ignored.
    while (p + 8 <= end) {
        const uint32_t code = riff::GetU32(&b[p]);
        const uint32_t size = riff::GetU32(&b[p + 4]);
        f(code, p + 8, size);
        if (code == riff::FourCC("LIST") || code == riff::FourCC("RIFF")) {
            // Skips the code, the size and the four byte list type to reach the first child. The
            // end is clamped so that a child list cannot run past its parent.
            Walk(b, p + 12, std::min(end, p + 8 + size), f);
        }
        // Chunks start at even offsets, but the stored size leaves out the pad byte: a chunk of 41
        // bytes advances p by 8 + 41 + 1 = 50.
        p += 8 + size + (size & 1);
    }
}

TEST(AviWriter, IndexesDescribeEveryFrameAndItsDataFollows) {
    test::TempFolder dir;
    const std::string path = dir.File("idx.AVI");
    RecordingPlan plan = MakePlan(7, 9, 41, 120000);
    plan.width = 320;
    plan.height = 240;
    plan.frames = 60;
    int segments = 0;
    ASSERT_TRUE(test::WriteRecording(path, plan, nullptr, &segments));
    ASSERT_GE(segments, 2);
    const auto b = test::ReadAll(path);

    // Starting at -1 lets a chunk that never turns up fail the comparisons at the end instead of
    // passing as an empty one.
    int idx1Entries = -1, indxEntries = -1, dmlhFrames = -1, ixFrames = 0;
    std::vector<uint32_t> qrsb, qrln;
    int riffs = 0, frame = 0, sinceKey = 0;
    Walk(b, 0, b.size(), [&](uint32_t code, size_t data, uint32_t size) {
        if (code == riff::FourCC("RIFF")) ++riffs;
        if (code == riff::FourCC("idx1")) idx1Entries = int(size / 16);
        if (code == riff::FourCC("indx")) {
            indxEntries = int(riff::GetU32(&b[data + 4]));
            uint32_t total = 0;
            for (int i = 0; i < indxEntries; ++i) {
                // The entries of indx start 24 bytes into its data and take 16 each: an absolute
                // file position (8), the size of the ix00 chunk (4) and the frames it covers (4).
                const uint64_t ixPos = riff::GetU64(&b[data + 24 + 16 * i]);
                EXPECT_EQ(riff::GetU32(&b[ixPos]), riff::FourCC("ix00"));
                // The size in indx includes the 8 byte chunk header, the one stored in the ix00
                // chunk itself does not.
                EXPECT_EQ(riff::GetU32(&b[data + 24 + 16 * i + 8]), riff::GetU32(&b[ixPos + 4]) + 8);
                total += riff::GetU32(&b[data + 24 + 16 * i + 12]);
            }
            EXPECT_EQ(total, 60u);
        }
        if (code == riff::FourCC("dmlh")) dmlhFrames = int(riff::GetU32(&b[data]));
        if (code == riff::FourCC("QRSB")) qrsb.push_back(size);
        if (code == riff::FourCC("QRLN")) qrln.push_back(size);
        if (code == riff::FourCC("ix00")) {
            const uint32_t n = riff::GetU32(&b[data + 4]);
            const uint64_t base = riff::GetU64(&b[data + 12]);
            EXPECT_EQ(riff::GetU32(&b[base]), riff::FourCC("movi"));
            for (uint32_t i = 0; i < n; ++i) {
                // Offsets in ix00 count from the base, the position of the "movi" code, and point
                // at the frame's bytes rather than its chunk header; that is why the "00dc" code
                // is looked for at pos - 8.
                const uint64_t pos = base + riff::GetU32(&b[data + 24 + 8 * i]);
                const uint32_t sz = riff::GetU32(&b[data + 28 + 8 * i]);
                // The top bit of an entry's size marks a frame that is not a key frame; the lower
                // 31 bits are the size. sinceKey carries over from one segment to the next, so at
                // most 11 such frames may follow each other anywhere in the file.
                const bool key = !(sz & 0x80000000u);
                sinceKey = key ? 0 : sinceKey + 1;
                EXPECT_LT(sinceKey, 12) << "frame " << ixFrames + i;
                EXPECT_EQ(riff::GetU32(&b[pos - 8]), riff::FourCC("00dc"));
                // No pad byte is added because frame chunks have even sizes, which the "00dc"
                // branch checks.
                const size_t dataChunk = pos + (sz & 0x7FFFFFFFu);
                EXPECT_EQ(riff::GetU32(&b[dataChunk]), riff::FourCC("01qr"));
                EXPECT_EQ(riff::GetU32(&b[dataChunk + 4]), 41u);
                const auto expect = test::MakeFrameData(41, int(ixFrames + i));
                EXPECT_TRUE(std::equal(expect.begin(), expect.end(), b.begin() + long(dataChunk + 8)));
                EXPECT_EQ(b[dataChunk + 8 + 41], 0) << "odd data is padded";
            }
            // Added only after the loop, so that ixFrames + i above is the frame's number in the
            // whole file, not in its segment.
            ixFrames += int(n);
        }
        if (code == riff::FourCC("00dc")) {
            EXPECT_EQ(size % 2, 0u);
            ++frame;
        }
    });
    EXPECT_EQ(riffs, segments);
    EXPECT_EQ(frame, 60);
    EXPECT_EQ(ixFrames, 60);
    EXPECT_EQ(indxEntries, segments);
    EXPECT_EQ(dmlhFrames, 60);
    // idx1 has 16 bytes per entry, so its entry count equals the frames of the first segment: the
    // "01qr" chunks are not listed there.
    EXPECT_EQ(idx1Entries, int(riff::GetU32(&b[kAvihData + 16])));
    EXPECT_EQ(qrsb, std::vector<uint32_t>{7}); // true sizes, the pad byte is not counted
    EXPECT_EQ(qrln, std::vector<uint32_t>{9});
}

TEST(AviWriter, FrameRateBecomesScaleRateAndFrameDuration) {
    test::TempFolder dir;
    // A scale of 0 marks a rate whose exact fraction is not pinned; then only the quotient and the
    // upper bound of rate are checked.
    struct Case {
        float fps;
        uint32_t scale, rate, microseconds;
    } cases[] = {
        {30.0f, 1, 30, 33333},
        {25.0f, 1, 25, 40000},
        {29.97f, 100, 2997, 33366},
        {7.5f, 2, 15, 133333},
        {29.8731f, 0, 0, 33475}, // a measured camera rate: scale and rate need only stay within MPEG-4's range
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("rate" + std::to_string(c.fps) + ".AVI");
        AviWriter w;
        AviEncoderParams p;
        p.width = 64;
        p.height = 48;
        p.frameRate = c.fps;
        ASSERT_TRUE(w.Open(path, p, {}, {}, 4).Ok()) << c.fps;
        ASSERT_TRUE(w.WriteFrame(std::vector<uint8_t>(64 * 48 * 2, 128), {}).Ok()) << c.fps;
        ASSERT_TRUE(w.Close().Ok()) << c.fps;
        const auto b = test::ReadAll(path);
        const uint32_t scale = riff::GetU32(&b[kStrhData + 20]);
        const uint32_t rate = riff::GetU32(&b[kStrhData + 24]);
        if (c.scale) {
            EXPECT_EQ(scale, c.scale) << c.fps;
            EXPECT_EQ(rate, c.rate) << c.fps;
        } else {
            EXPECT_LE(rate, 65535u) << c.fps;
            EXPECT_NEAR(double(rate) / scale, c.fps, 0.001) << c.fps;
        }
        // The tolerance of 1 accepts truncation as well as rounding: 29.97 fps gives 1000000 * 100
        // / 2997 = 33366.7, listed as 33366.
        EXPECT_NEAR(double(riff::GetU32(&b[kAvihData])), double(c.microseconds), 1.0) << c.fps;
    }
}

TEST(AviWriter, RefusesParametersItCannotUse) {
    test::TempFolder dir;
    struct Case {
        const char* name;
        int width, height;
        float fps;
        AviError expected;
    } cases[] = {
        {"zero width", 0, 480, 30.0f, AviError::InvalidArgument},
        {"odd width", 641, 480, 30.0f, AviError::InvalidArgument},
        {"huge height", 640, 100000, 30.0f, AviError::InvalidArgument},
        {"zero rate", 640, 480, 0.0f, AviError::InvalidArgument},
        {"NaN rate", 640, 480, std::nanf(""), AviError::InvalidArgument},
    };
    for (const Case& c : cases) {
        AviWriter w;
        AviEncoderParams p;
        p.width = c.width;
        p.height = c.height;
        p.frameRate = c.fps;
        const std::string path = dir.File("bad.AVI");
        const AviStatus s = w.Open(path, p, {}, {}, 8);
        EXPECT_EQ(s.error, c.expected) << c.name;
        EXPECT_FALSE(w.IsOpen()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
    AviWriter w;
    AviEncoderParams p;
    p.width = 64;
    p.height = 48;
    const AviStatus missing = w.Open(dir.File("no/such/folder/x.AVI"), p, {}, {}, 8);
    EXPECT_EQ(missing.error, AviError::FileCreate);
    EXPECT_NE(missing.message.find("no/such/folder"), std::string::npos);
    // The buffer fits a 64x48 frame at two bytes per pixel, so the refusal is about the writer not
    // being open and not about the size.
    std::vector<uint8_t> frame(64 * 48 * 2);
    EXPECT_EQ(w.WriteFrame(frame, {}).error, AviError::NotOpen);
    EXPECT_TRUE(w.Close().Ok());
}

// A recording is always a new file: whatever already holds the name (a file, a device, a link that
// leads nowhere) is refused and left as it was, nothing is written through a link.
TEST(AviWriter, ExistingNamesAreRefusedAndAFullDiskFailsTheOpen) {
    test::TempFolder dir;
    const std::string taken = dir.Write("taken.AVI", "keep");
    const std::string link = dir.File("link.AVI");
    // The link's target does not exist. A plain create would follow the link and make outside.AVI,
    // so the name has to be refused by the link's own presence.
    std::filesystem::create_symlink(dir.File("outside.AVI"), link);
    AviEncoderParams p;
    p.width = 64;
    p.height = 48;
    for (const std::string& name : {taken, link, std::string("/dev/null")}) {
        AviWriter w;
        const AviStatus s = w.Open(name, p, std::vector<uint8_t>(100, 1), {}, 8);
        EXPECT_EQ(s.error, AviError::FileCreate) << name;
        EXPECT_EQ(s.osError, EEXIST) << name;
        EXPECT_NE(s.message.find(name), std::string::npos) << s.message;
        EXPECT_FALSE(w.IsOpen());
    }
    EXPECT_EQ(test::ReadAll(taken).size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("outside.AVI")));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null")) << "a device is never removed";

    // No room even for the header: the open fails as a full disk and leaves no file behind.
    struct sigaction ignore {}, old {};
    // Writing past the limit raises SIGXFSZ, which ends the process by default; ignored, the write
    // fails with an error the writer can report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // Only the soft limit is lowered, because an unprivileged process could not raise a lowered
    // hard limit again.
    limited.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limited);
    AviWriter w;
    const AviStatus s = w.Open(dir.File("full.AVI"), p, std::vector<uint8_t>(100, 1), {}, 8);
    // The limit goes back before the signal handling; the other way round, a write in between
    // could still kill the test run.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(s.error, AviError::DiskFull);
    EXPECT_FALSE(w.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir.File("full.AVI")));
}

// A write that fails mid-recording is reported, later frames are refused, and the frames before
// the failure remain a readable file.
TEST(AviWriter, FailedWriteIsReportedAndEarlierFramesStayReadable) {
    test::TempFolder dir;
    const std::string path = dir.File("full.AVI");
    AviWriter w;
    AviEncoderParams p;
    p.layout = AviInputLayout::Bgr24;
    p.width = 160;
    p.height = 120;
    ASSERT_TRUE(w.Open(path, p, std::vector<uint8_t>(10, 3), std::vector<uint8_t>(6, 4), 16).Ok());

    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = rlim_t(w.GetBytesWritten() + 17000 + 60000); // room for a few frames
    setrlimit(RLIMIT_FSIZE, &limited);

    int written = 0;
    AviStatus s;
    // A default AviStatus counts as success, so the loop starts, and it ends at the first refused
    // frame; 500 is only a stop in case the limit never bites.
    for (int i = 0; i < 500 && s; ++i) {
        s = w.WriteFrame(test::MakeBgrFrame(160, 120, i), test::MakeFrameData(16, i));
        if (s) ++written;
    }
    const AviStatus again = w.WriteFrame(test::MakeBgrFrame(160, 120, 0), test::MakeFrameData(16, 0));
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_EQ(s.error, AviError::DiskFull);
    EXPECT_EQ(again.error, AviError::DiskFull);
    ASSERT_GT(written, 0);
    // The limit is lifted by now, so this DiskFull is the earlier failure, which the writer has
    // kept.
    EXPECT_EQ(w.Close().error, AviError::DiskFull);
    // The frames read back must equal the writes that reported success: none lost, and no
    // half-written one counted.
    EXPECT_EQ(ProbeStream(path, true), "nb_read_frames=" + std::to_string(written) + "\n");
}

} // namespace
} // namespace kst
