#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/MorvLog.h"
#include "recording/AviReader.h"
#include "recording/AviTestMedia.h"
#include "recording/RiffChunks.h"

namespace kst {
namespace {

using test::RecordingPlan;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Where each frame's pair of chunks ("00dc" then "01qr") ends, walking every "movi" list of an
// intact file; a file cut at byte c holds the frames whose pair ends at or before c.
std::vector<size_t> PairEnds(const std::vector<uint8_t>& b) {
    std::vector<size_t> ends;
    for (size_t p = 0; p + 12 <= b.size();) {
        const uint32_t code = riff::GetU32(&b[p]);
        const uint32_t size = riff::GetU32(&b[p + 4]);
        if (code == riff::FourCC("RIFF") || code == riff::FourCC("LIST")) {
            p += 12; // into every list
            continue;
        }
        const size_t next = p + 8 + size + (size & 1);
        if (code == riff::FourCC("01qr")) ends.push_back(p + 8 + size);
        p = next;
    }
    return ends;
}

// Writes the plan's frames; snapshot receives the file's bytes as they are after `snapshotAfter`
// frames, before anything closes it (what a killed program leaves).
std::vector<uint8_t> Record(const std::string& path, const RecordingPlan& plan, int snapshotAfter,
                            std::vector<uint8_t>* snapshot) {
    AviWriter w;
    w.SetSegmentLimit(plan.segmentLimit);
    AviEncoderParams p;
    p.layout = AviInputLayout::Bgr24;
    p.width = plan.width;
    p.height = plan.height;
    p.frameRate = plan.fps;
    EXPECT_TRUE(w.Open(path, p, test::MakeBlob(plan.settingsSize, 1), test::MakeBlob(plan.headerSize, 2),
                       plan.frameDataSize)
                    .Ok());
    for (int i = 0; i < plan.frames; ++i) {
        EXPECT_TRUE(w.WriteFrame(test::MakeBgrFrame(plan.width, plan.height, i),
                                 test::MakeFrameData(plan.frameDataSize, i))
                        .Ok());
        if (i + 1 == snapshotAfter && snapshot) *snapshot = test::ReadAll(path);
    }
    EXPECT_TRUE(w.Close().Ok());
    return test::ReadAll(path);
}

class LogCodes : public MorvLogSubscriber {
public:
    LogCodes() { MorvLog::Instance().Subscribe(this); }
    ~LogCodes() override { MorvLog::Instance().Unsubscribe(this); }
    void OnLogMessage(int, const std::string&, int, const platform::SystemTime&, const std::string& message, int,
                      int64_t) override {
        messages.push_back(message);
    }
    bool Has(const std::string& part) const {
        for (const auto& m : messages)
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> messages;
};

// A recording cut short (the program killed while it writes, or the file cut at any byte) opens with
// every complete frame, its per-frame data and its settings blob, and the log says it was recovered.
TEST(AviRecovery, RecordingCutShortKeepsEveryCompleteFrameAndItsData) {
    test::TempFolder dir;
    RecordingPlan single;
    single.width = kWidth;
    single.height = kHeight;
    single.frames = 300;
    single.settingsSize = 33; // odd: the padded blob must not disturb the walk
    single.frameDataSize = 41;
    RecordingPlan multi = single;
    multi.frames = 120;
    multi.segmentLimit = 60000;

    std::vector<uint8_t> killedSingle, killedMulti;
    const std::vector<uint8_t> intactSingle = Record(dir.File("single.AVI"), single, 287, &killedSingle);
    const std::vector<uint8_t> intactMulti = Record(dir.File("multi.AVI"), multi, 110, &killedMulti);
    {
        AviReader r(dir.File("multi.AVI"));
        ASSERT_GE(r.GetSegmentCount(), 3) << "the killed copy must be several segments long";
    }

    struct Case {
        const char* name;
        const std::vector<uint8_t>* intact;
        std::vector<uint8_t> bytes;
        const std::string intactPath;
    };
    std::vector<Case> cases{
        {"killed after 287 frames", &intactSingle, killedSingle, dir.File("single.AVI")},
        {"cut at 60 %", &intactSingle,
         std::vector<uint8_t>(intactSingle.begin(), intactSingle.begin() + long(intactSingle.size() * 6 / 10)),
         dir.File("single.AVI")},
        {"cut inside the first frame's data", &intactSingle,
         std::vector<uint8_t>(intactSingle.begin(), intactSingle.begin() + long(PairEnds(intactSingle)[0] - 3)),
         dir.File("single.AVI")},
        {"killed in a later segment", &intactMulti, killedMulti, dir.File("multi.AVI")},
        {"cut in a later segment", &intactMulti,
         std::vector<uint8_t>(intactMulti.begin(), intactMulti.begin() + long(intactMulti.size() * 8 / 10)),
         dir.File("multi.AVI")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<size_t> ends = PairEnds(*c.intact);
        int64_t expected = 0;
        while (expected < int64_t(ends.size()) && ends[size_t(expected)] <= c.bytes.size()) ++expected;
        const std::string path = dir.File("cut" + std::to_string(n++) + ".AVI");
        test::WriteAll(path, c.bytes);

        LogCodes log;
        AviReader r(path);
        AviReader whole(c.intactPath);
        ASSERT_TRUE(r.IsRecovered());
        ASSERT_TRUE(r.HasFrameData());
        EXPECT_EQ(r.GetTotalFrames(), expected);
        EXPECT_EQ(r.GetWidth(), kWidth);
        EXPECT_DOUBLE_EQ(r.GetFrameRate(), 30.0);
        EXPECT_TRUE(log.Has(path)) << "the log names the recovered file";
        ASSERT_EQ(r.GetSettingsBlobSize(), 33);
        EXPECT_EQ(std::vector<uint8_t>(r.GetSettingsBlob(), r.GetSettingsBlob() + 33), test::MakeBlob(33, 1));

        std::vector<uint8_t> data(64);
        int64_t got = 0;
        for (int64_t f = 0; f < expected; ++f) {
            ASSERT_EQ(r.ReadFrameData(data, &got, f), 0) << f;
            ASSERT_EQ(got, 41);
            ASSERT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 41), test::MakeFrameData(41, int(f))) << f;
        }
        EXPECT_EQ(r.ReadFrameData(data, &got, expected), 1) << "nothing past the last complete frame";
        // Pictures decode as in the intact file, also those that depend on earlier ones.
        std::vector<uint8_t> a(r.GetFrameBytes()), b(whole.GetFrameBytes());
        for (int64_t f : {int64_t(0), int64_t(13), expected / 2, expected - 1}) {
            if (f < 0 || f >= expected) continue;
            ASSERT_EQ(r.ReadFrame(a, data, &got, f), 0) << f;
            ASSERT_EQ(whole.ReadFrame(b, data, &got, f), 0) << f;
            ASSERT_EQ(a, b) << "frame " << f;
        }
    }

    // A closed file is read through its own indexes; a file cut inside its header is no recording.
    AviReader closed(dir.File("single.AVI"));
    EXPECT_FALSE(closed.IsRecovered());
    EXPECT_EQ(closed.GetTotalFrames(), 300);
    const std::string header = dir.File("header.AVI");
    test::WriteAll(header, std::vector<uint8_t>(intactSingle.begin(), intactSingle.begin() + 200));
    AviReader none(header);
    EXPECT_FALSE(none.HasFrameData());
    EXPECT_EQ(none.GetOpenStatus().header, -1);
}

} // namespace
} // namespace kst
