#include "recording/RecorderWorker.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "AviTestMedia.h"
#include "recording/AviReader.h"
#include "recording/RiffChunks.h"

namespace kst {
namespace {

constexpr int kW = 320;
constexpr int kH = 240;
constexpr int kBits = 16;

// Frame n as a bar code: 16 vertical bars, white for a set bit, black for a clear one (UYVY).
void DrawBarCode(uint8_t* uyvy, int n) {
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; x += 2) {
            uint8_t* p = uyvy + (static_cast<size_t>(y) * kW + x) * 2;
            const int bit = (x * kBits) / kW;
            const uint8_t luma = ((n >> bit) & 1) ? 235 : 16;
            p[0] = 128;
            p[1] = luma;
            p[2] = 128;
            p[3] = luma;
        }
}

// Decodes every frame of a file with the ffmpeg program and reads the bar codes back.
std::vector<int> DecodeBarCodes(const test::TempFolder& dir, const std::string& avi) {
    const std::string raw = dir.File("frames.gray");
    auto r = test::RunProgram({"ffmpeg", "-v", "error", "-y", "-i", avi, "-f", "rawvideo", "-pix_fmt", "gray", raw});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const auto bytes = test::ReadAll(raw);
    std::vector<int> codes;
    const size_t frame = static_cast<size_t>(kW) * kH;
    for (size_t off = 0; off + frame <= bytes.size(); off += frame) {
        int code = 0;
        for (int bit = 0; bit < kBits; ++bit) {
            const int x = bit * kW / kBits + kW / kBits / 2;
            if (bytes[off + static_cast<size_t>(kH / 2) * kW + static_cast<size_t>(x)] > 128) code |= 1 << bit;
        }
        codes.push_back(code);
    }
    return codes;
}

int FfprobeFrameCount(const std::string& avi) {
    auto r = test::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                               "stream=nb_read_frames", "-of", "default=nw=1:nk=1", avi});
    return r.exitCode == 0 ? std::atoi(r.output.c_str()) : -1;
}

// The words written after frame number and time on each line of a text side file.
std::vector<std::vector<long>> ReadSideFile(const std::string& path) {
    std::vector<std::vector<long>> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<long> fields;
        std::stringstream ss(line);
        std::string f;
        while (std::getline(ss, f, ',')) fields.push_back(std::atol(f.c_str()));
        lines.push_back(fields);
    }
    return lines;
}

class ScriptedDisk : public DiskSpaceProvider {
public:
    bool Query(const std::string&, VolumeSpace& out) override {
        std::lock_guard<std::mutex> lock(m);
        ++queries;
        if (worker) framesAtQuery.push_back(worker->GetBytesWritten() > 0 ? static_cast<int>(worker->Ring().Writer().GetFrameCount()) : 0);
        if (!readable) return false;
        out = queries == 1 ? first : later;
        return true;
    }
    std::mutex m;
    int queries = 0;
    bool readable = true;
    VolumeSpace first, later;
    RecorderWorker* worker = nullptr;
    std::vector<int> framesAtQuery;
};

struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void Wait() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return open; });
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m);
            open = true;
        }
        cv.notify_all();
    }
    // The worker's writer waits at its first frame until the gate opens.
    void HoldFirstWrite(RecorderWorker& w) {
        w.SetBeforeWriteHook([this] {
            if (writes.fetch_add(1) == 0) Wait();
        });
    }
    std::atomic<int> writes{0};
};

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        worker = std::make_unique<RecorderWorker>(2, kW, kH);
        worker->SetStatusReceiver(receiver.Id());
        worker->SetRecordingFolder(dir.File(""));
        worker->SetVideoFileNames(dir.File("rec.AVI"), "rec.AVI", dir.File("rec.DVT"), "rec.DVT");
        worker->SetOutputKind(1);
        worker->SetWriteSideFile(true);
        worker->Ring().AllocFrameDataSlots(8);
    }

    // One frame step as the engine runs it.
    void Step(int n) {
        worker->SetFrameTime(n / 30.0, n);
        worker->UpdateRecordingState();
        worker->HandleStop();
        worker->PushWord(static_cast<uint16_t>(n));
        if (worker->PrepareFrame()) {
            DrawBarCode(worker->CurrentFrameBuffer(), n);
            std::memset(worker->CurrentFrameData(), n & 0xFF, 8);
            worker->WriteSideRecord();
            worker->QueueFrame();
        }
    }

    // Next status message, waiting as long as the writer needs.
    int NextStatus(int64_t* source = nullptr) {
        platform::PostedMessage m;
        EXPECT_TRUE(receiver.Get(m, 120000));
        EXPECT_EQ(m.msg, kRecorderStatusMessage);
        if (source) *source = m.lParam;
        return static_cast<int>(static_cast<int64_t>(m.wParam));
    }

    void StopAndWait(int nextFrame) {
        worker->Disarm();
        Step(nextFrame);
        int s;
        while ((s = NextStatus()) != kRecorderStopped) {
        }
    }

    test::TempFolder dir;
    platform::MessageReceiver receiver;
    std::unique_ptr<RecorderWorker> worker;
};

TEST_F(RecorderTest, RecordsEveryFrameWithItsSideLine) {
    ASSERT_EQ(worker->Start(), 0);
    worker->Arm();
    for (int n = 1; n <= 300; ++n) {
        // A live source is paced by its camera; here the producer waits for a free slot instead,
        // so every frame finds one whatever the machine's load.
        while (worker->Ring().Pending() >= RecorderFrameRing::kSlots) std::this_thread::yield();
        Step(n);
    }
    int64_t source = -1;
    EXPECT_EQ(NextStatus(&source), kRecorderStarted);
    EXPECT_EQ(source, 2);
    StopAndWait(301);

    const std::string avi = dir.File("rec.AVI");
    EXPECT_EQ(FfprobeFrameCount(avi), 300);
    std::vector<int> codes = DecodeBarCodes(dir, avi);
    ASSERT_EQ(codes.size(), 300u);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(codes[static_cast<size_t>(i)], i + 1) << "frame " << i;

    auto lines = ReadSideFile(dir.File("rec.DVT"));
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines[0][0], 1);            // frame numbers start at 1
    EXPECT_EQ(lines[299][0], 300);
    EXPECT_EQ(lines[41][2], 42);           // the pushed word
    EXPECT_EQ(worker->GetDroppedFrames(), 0);

    struct stat st{};
    ASSERT_EQ(::stat(avi.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
    ASSERT_EQ(::stat(dir.File("rec.DVT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
}

TEST_F(RecorderTest, SlowWriterOnlyLosesCountedFramesInBothFiles) {
    Gate gate;
    gate.HoldFirstWrite(*worker);
    ASSERT_EQ(worker->Start(), 0);
    worker->Arm();
    // The writer holds its first frame: 80 slots fill, every later frame is dropped, never
    // overwritten, and the frame thread never waits.
    for (int n = 1; n <= 150; ++n) Step(n);
    EXPECT_EQ(worker->GetDroppedFrames(), 70);
    EXPECT_EQ(worker->GetPeakQueueDepth(), 80);
    gate.Open();
    for (int n = 151; n <= 220; ++n) Step(n);
    const int dropped = worker->GetDroppedFrames();
    StopAndWait(221);

    std::vector<int> codes = DecodeBarCodes(dir, dir.File("rec.AVI"));
    auto lines = ReadSideFile(dir.File("rec.DVT"));
    ASSERT_EQ(codes.size(), lines.size());
    EXPECT_EQ(static_cast<int>(codes.size()) + dropped, 220);
    for (size_t i = 0; i < codes.size(); ++i) {
        ASSERT_EQ(lines[i][2], codes[i]) << "line " << i;
        if (i > 0) {
            ASSERT_GT(codes[i], codes[i - 1]);
        }
    }
    for (int i = 0; i < 80; ++i) EXPECT_EQ(codes[static_cast<size_t>(i)], i + 1);
}

TEST_F(RecorderTest, OpenFilesResults) {
    ScriptedDisk disk;
    worker->SetDiskSpaceProvider(&disk);
    disk.first.totalFreeBytes = disk.first.availableBytes = RecorderWorker::kReserveBytes + (1ull << 30);
    disk.later = disk.first;

    worker->SetVideoFileNames("", "", "", "");
    EXPECT_EQ(worker->Start(), -1);
    EXPECT_EQ(NextStatus(), kRecorderNoFileName);

    worker->SetVideoFileNames(dir.File("a.AVI"), "a.AVI", dir.File("a.DVT"), "a.DVT");
    worker->SetWriteAvi(false);
    worker->SetWriteSideFile(false);
    EXPECT_EQ(worker->Start(), 4);
    worker->SetWriteAvi(true);

    disk.readable = false;
    EXPECT_EQ(worker->Start(), 5);
    EXPECT_EQ(NextStatus(), kRecorderVolumeUnreadable);
    disk.readable = true;

    // Only the space this user may write counts, not blocks kept for the administrator.
    disk.queries = 0;
    disk.first.totalFreeBytes = RecorderWorker::kReserveBytes + (1ull << 30);
    disk.first.availableBytes = RecorderWorker::kReserveBytes;
    EXPECT_EQ(worker->Start(), 3);
    EXPECT_EQ(NextStatus(), kRecorderNoSpaceAtStart);

    disk.queries = 0;
    disk.first.availableBytes = RecorderWorker::kReserveBytes + (1ull << 30);
    worker->SetVideoFileNames(dir.File("b.AVI"), "b.AVI", dir.File("missing/b.DVT"), "b.DVT");
    worker->SetWriteSideFile(true);
    EXPECT_EQ(worker->Start(), 2);
    EXPECT_FALSE(worker->IsWriterOpen());
}

TEST_F(RecorderTest, DiskLimitsStopAtFirstCheckAfterCommand102) {
    struct Case {
        bool largeFiles;
        uint64_t available;
        uint64_t laterFree;
        uint64_t bytesOffset;
        int status;
    } cases[] = {
        // NTFS-like: the volume's free space reaches the reserve. The room the writer has claimed
        // ahead of its frames (a few MiB) is its own and counts as free, so the volume reports less
        // than the reserve by more than that.
        {true, RecorderWorker::kReserveBytes + (1ull << 30), RecorderWorker::kReserveBytes - (64ull << 20), 0,
         kRecorderDiskFull},
        // FAT-like with less than reserve + 4 GB: the same rule.
        {false, RecorderWorker::kReserveBytes + (1ull << 30), RecorderWorker::kReserveBytes - (64ull << 20), 0,
         kRecorderDiskFull},
        // FAT-like with room for a whole 4 GB file: the byte budget ends the recording.
        {false, RecorderWorker::kReserveBytes + 5000000000ull, RecorderWorker::kReserveBytes + 5000000000ull,
         RecorderWorker::kFatBudgetBytes, kRecorderByteBudgetReached},
    };
    for (const Case& c : cases) {
        test::TempFolder d;
        platform::MessageReceiver rx;
        RecorderWorker w(0, kW, kH);
        ScriptedDisk disk;
        disk.worker = &w;
        disk.first.largeFiles = disk.later.largeFiles = c.largeFiles;
        disk.first.totalFreeBytes = disk.first.availableBytes = c.available;
        disk.later.totalFreeBytes = disk.later.availableBytes = c.laterFree;
        w.SetDiskSpaceProvider(&disk);
        w.SetStatusReceiver(rx.Id());
        w.SetBytesWrittenOffsetForTest(c.bytesOffset);
        w.SetRecordingFolder(d.File(""));
        w.SetVideoFileNames(d.File("r.AVI"), "r.AVI", d.File("r.DVT"), "r.DVT");
        ASSERT_EQ(w.Start(), 0);
        w.Arm();
        platform::PostedMessage m;
        int n = 1;
        int stopStatus = 999;
        for (; n <= 400 && stopStatus == 999; ++n) {
            w.SetFrameTime(n / 30.0, n);
            w.UpdateRecordingState();
            w.HandleStop();
            if (w.PrepareFrame()) {
                DrawBarCode(w.CurrentFrameBuffer(), n);
                w.WriteSideRecord();
                w.QueueFrame();
            }
            // Let the writer catch up so the check's position is exact.
            while (w.Ring().Pending() > 0) std::this_thread::yield();
            while (rx.Get(m, 0)) {
                const int s = static_cast<int>(static_cast<int64_t>(m.wParam));
                if (s != kRecorderStarted) stopStatus = s;
            }
        }
        EXPECT_EQ(stopStatus, c.status);
        ASSERT_GE(disk.framesAtQuery.size(), 2u);
        EXPECT_EQ(disk.framesAtQuery[1], 102);
        EXPECT_FALSE(w.IsArmed());
        // The following frame runs the ordinary stop.
        w.SetFrameTime(n / 30.0, n);
        w.UpdateRecordingState();
        w.HandleStop();
        while (rx.Get(m, 120000) && static_cast<int64_t>(m.wParam) != kRecorderStopped) {
        }
        EXPECT_EQ(FfprobeFrameCount(d.File("r.AVI")), 102);
    }
}

TEST_F(RecorderTest, BinarySideFile) {
    worker->SetOutputKind(5);
    worker->SetWriteSideFile(false); // kinds 5 and 6 write the binary file in any case
    worker->BinaryHeader().trackingCode = 1;
    worker->BinaryHeader().objectCount = 3;
    worker->BinaryHeader().objectFlags = {1, 1, 1};
    ASSERT_EQ(worker->Start(), 0);
    worker->Arm();
    for (int n = 1; n <= 5; ++n) {
        worker->SetFrameTime(n * 0.04, n);
        worker->UpdateRecordingState();
        worker->HandleStop();
        for (int k = 0; k < 6; ++k) worker->PushValue(static_cast<float>(n * 10 + k));
        if (worker->PrepareFrame()) {
            DrawBarCode(worker->CurrentFrameBuffer(), n);
            worker->WriteSideRecord();
            worker->QueueFrame();
        }
    }
    StopAndWait(6);
    const auto bytes = test::ReadAll(dir.File("rec.DVT"));
    ASSERT_EQ(bytes.size(), 32u + 5u * (12u + 24u));
    const uint8_t header[32] = {4, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(std::memcmp(bytes.data(), header, 32), 0);
    // Record 2: frame number 2 (first record is 0), time 0.12, first value 30.
    const uint8_t* rec = bytes.data() + 32 + 2 * 36;
    EXPECT_EQ(rec[0], 2);
    double t;
    std::memcpy(&t, rec + 4, 8);
    EXPECT_DOUBLE_EQ(t, 0.12);
    float v;
    std::memcpy(&v, rec + 12, 4);
    EXPECT_EQ(v, 30.0f);
}

TEST_F(RecorderTest, TextKindZeroMasksWordsAndDropsAreCountedFromGaps) {
    worker->SetOutputKind(0);
    ASSERT_EQ(worker->Start(), 0);
    worker->Arm();
    const double times[] = {0.0, 1 / 30.0, 2 / 30.0, 4.5 / 30.0};
    for (int i = 0; i < 4; ++i) {
        worker->SetFrameTime(times[i], i + 1);
        worker->UpdateRecordingState();
        worker->HandleStop();
        worker->PushWord(0x4123);
        if (worker->PrepareFrame()) {
            DrawBarCode(worker->CurrentFrameBuffer(), i);
            worker->WriteSideRecord();
            worker->QueueFrame();
        }
    }
    EXPECT_EQ(worker->GetDroppedFrames(), 2); // a gap of 2.5 periods: round(2.5) - 1
    StopAndWait(5);
    auto lines = ReadSideFile(dir.File("rec.DVT"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0][2], 291);
}

// Frames drawn in 4-byte pixels reach the file as drawn and in their order, whether the writer
// converted them (a spare frame was free) or the frame thread did (the writer held its first frame
// until every spare waited for it); a frame nobody drew into repeats the one before, and after a
// release the next frame starts from zeros again.
TEST_F(RecorderTest, FourBytePixelFramesKeepTheirPixelsAndOrderWhicheverThreadConvertsThem) {
    auto drawBgrx = [](uint8_t* bgrx, int n) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint8_t* p = bgrx + (static_cast<size_t>(y) * kW + x) * 4;
                const uint8_t v = ((n >> ((x * kBits) / kW)) & 1) ? 255 : 0;
                p[0] = p[1] = p[2] = v;
                p[3] = static_cast<uint8_t>(n); // the unused byte never shows
            }
    };
    Gate gate;
    gate.HoldFirstWrite(*worker);
    ASSERT_EQ(worker->Start(), 0);
    worker->Arm();
    std::vector<int> expected;
    const int frames = 60;
    for (int n = 1; n <= frames + 1; ++n) {
        worker->SetFrameTime(n / 30.0, n);
        worker->UpdateRecordingState();
        worker->HandleStop();
        if (n == frames + 1) worker->ReleaseSourceFrames();
        if (worker->PrepareFrame()) {
            if (n == frames + 1) {
                ASSERT_NE(worker->SourceFrame(false), nullptr);
                expected.push_back(0);
            } else if (n % 7 == 0) {
                expected.push_back(expected.back()); // nothing drawn: the frame before again
            } else {
                uint8_t* frame = worker->SourceFrame(n % 2 == 0);
                ASSERT_NE(frame, nullptr);
                drawBgrx(frame, n);
                expected.push_back(n);
            }
            worker->WriteSideRecord();
            worker->QueueFrame();
        }
        if (n == 20) gate.Open();
    }
    EXPECT_EQ(worker->GetDroppedFrames(), 0);
    StopAndWait(frames + 2);
    EXPECT_EQ(DecodeBarCodes(dir, dir.File("rec.AVI")), expected);
}

// The 80 frame slots (about 12 MB at 320 x 240) exist only while a recording has its files open.
TEST_F(RecorderTest, FrameSlotsExistOnlyWhileRecording) {
    EXPECT_EQ(worker->GetRingBytes(), 0u);
    ASSERT_EQ(worker->Start(), 0);
    EXPECT_GE(worker->GetRingBytes(), size_t(RecorderFrameRing::kSlots) * kW * kH * 2);
    worker->Arm();
    for (int n = 1; n <= 5; ++n) Step(n);
    StopAndWait(6);
    EXPECT_EQ(worker->GetRingBytes(), 0u);
    EXPECT_EQ(FfprobeFrameCount(dir.File("rec.AVI")), 5);

    // A new recording right after the stop gets its slots again; one without video needs none.
    worker->SetVideoFileNames(dir.File("again.AVI"), "again.AVI", dir.File("again.DVT"), "again.DVT");
    ASSERT_EQ(worker->Start(), 0);
    EXPECT_GT(worker->GetRingBytes(), 0u);
    worker->Arm();
    Step(1);
    StopAndWait(2);
    EXPECT_EQ(worker->GetRingBytes(), 0u);
    worker->SetWriteAvi(false);
    worker->SetVideoFileNames(dir.File("data.AVI"), "data.AVI", dir.File("data.DVT"), "data.DVT");
    ASSERT_EQ(worker->Start(), 0);
    EXPECT_EQ(worker->GetRingBytes(), 0u);
}

// While a recording runs, its side file on disk holds whole lines (or records) only, all but at most
// the last half second of them, and a binary file's header counts the records it holds: what a
// kill or a power cut leaves is a readable file.
TEST_F(RecorderTest, SideFileOnDiskIsWholeAndAtMostHalfASecondBehind) {
    for (const int kind : {1, 5}) {
        SCOPED_TRACE(kind);
        test::TempFolder d;
        platform::MessageReceiver rx;
        platform::SimulatedClock clock;
        RecorderWorker w(0, kW, kH);
        w.SetClock(&clock);
        w.SetStatusReceiver(rx.Id());
        w.SetRecordingFolder(d.File(""));
        w.SetVideoFileNames(d.File("s.AVI"), "s.AVI", d.File("s.DVT"), "s.DVT");
        w.SetOutputKind(kind);
        w.SetWriteSideFile(true);
        w.BinaryHeader().objectCount = 1;
        ASSERT_EQ(w.Start(), 0);
        w.Arm();
        constexpr size_t kRecord = 12 + 2 * 4;
        for (int n = 1; n <= 90; ++n) {
            clock.Advance(1000000 / 30);
            w.SetFrameTime(n / 30.0, n);
            w.UpdateRecordingState();
            w.HandleStop();
            if (kind == 1) w.PushWord(static_cast<uint16_t>(n));
            else {
                w.PushValue(float(n));
                w.PushValue(float(-n));
            }
            if (w.PrepareFrame()) {
                DrawBarCode(w.CurrentFrameBuffer(), n);
                w.WriteSideRecord();
                w.QueueFrame();
            }
            const auto bytes = test::ReadAll(d.File("s.DVT"));
            size_t records = 0;
            if (kind == 1) {
                ASSERT_TRUE(bytes.empty() || bytes.back() == '\n') << "frame " << n;
                records = size_t(std::count(bytes.begin(), bytes.end(), '\n'));
            } else {
                ASSERT_GE(bytes.size(), 32u);
                ASSERT_EQ((bytes.size() - 32) % kRecord, 0u) << "frame " << n;
                records = (bytes.size() - 32) / kRecord;
                EXPECT_EQ(riff::GetU32(&bytes[4]), records) << "frame " << n;
            }
            ASSERT_LE(records, size_t(n));
            // At 30 frames per second: the lines of the last half second and the frame in hand.
            ASSERT_GE(records + 16, size_t(n)) << "more than half a second of the file not on disk";
        }
        w.Disarm();
        w.SetFrameTime(91 / 30.0, 91);
        w.UpdateRecordingState();
        w.HandleStop();
        platform::PostedMessage m;
        while (rx.Get(m, 120000) && static_cast<int64_t>(m.wParam) != kRecorderStopped) {
        }
        const auto bytes = test::ReadAll(d.File("s.DVT"));
        if (kind == 1) EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 90);
        else EXPECT_EQ(riff::GetU32(&bytes[4]), 90u);
    }
}

// A write that fails while recording (here the file-size limit, as a full disk reports it) stops
// that source with its reason; the video file keeps every frame written before the failure with
// its data, even when not even its indexes fit any more, and the side file has no cut line.
TEST_F(RecorderTest, WriteFailureStopsTheSourceWithItsReasonAndLeavesReadableFiles) {
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 120000;
    setrlimit(RLIMIT_FSIZE, &limited);

    ASSERT_EQ(worker->Start(), 0);
    worker->Arm();
    int stop = 0;
    int n = 1;
    for (; n <= 3000 && stop == 0; ++n) {
        Step(n);
        while (worker->Ring().Pending() > 0) std::this_thread::yield();
        platform::PostedMessage m;
        while (receiver.Get(m, 0))
            if (static_cast<int64_t>(m.wParam) != kRecorderStarted) stop = static_cast<int>(static_cast<int64_t>(m.wParam));
    }
    EXPECT_EQ(stop, kRecorderDiskFull);
    EXPECT_FALSE(worker->IsArmed());
    Step(n); // the next frame runs the ordinary stop
    while (NextStatus() != kRecorderStopped) {
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_EQ(worker->GetStopReason(), kRecorderDiskFull);
    EXPECT_NE(worker->GetStopReasonText().find(dir.File("rec.AVI")), std::string::npos) << worker->GetStopReasonText();
    EXPECT_NE(worker->GetStopReasonText().find(std::strerror(EFBIG)), std::string::npos) << worker->GetStopReasonText();

    AviReader r(dir.File("rec.AVI"));
    ASSERT_TRUE(r.HasFrameData());
    const int64_t frames = r.GetTotalFrames();
    ASSERT_GT(frames, 5);
    std::vector<uint8_t> data(8);
    int64_t got = 0;
    for (int64_t f = 0; f < frames; ++f) {
        ASSERT_EQ(r.ReadFrameData(data, &got, f), 0) << f;
        ASSERT_EQ(data, std::vector<uint8_t>(8, uint8_t((f + 1) & 0xFF))) << f;
    }
    std::vector<uint8_t> bgr(r.GetFrameBytes());
    EXPECT_EQ(r.ReadFrame(bgr, data, &got, frames - 1), 0);
    const auto side = test::ReadAll(dir.File("rec.DVT"));
    ASSERT_FALSE(side.empty());
    EXPECT_EQ(side.back(), '\n');
    EXPECT_GE(std::count(side.begin(), side.end(), '\n'), frames);
}

TEST(RecorderLifecycleTest, DestroyWhileRecordingIsClean) {
    test::TempFolder dir;
    auto w = std::make_unique<RecorderWorker>(0, kW, kH);
    w->SetRecordingFolder(dir.File(""));
    w->SetVideoFileNames(dir.File("x.AVI"), "x.AVI", dir.File("x.DVT"), "x.DVT");
    ASSERT_EQ(w->Start(), 0);
    w->Arm();
    for (int n = 1; n <= 40; ++n) {
        w->SetFrameTime(n / 30.0, n);
        w->UpdateRecordingState();
        w->HandleStop();
        if (w->PrepareFrame()) {
            DrawBarCode(w->CurrentFrameBuffer(), n);
            w->QueueFrame();
        }
    }
    w.reset(); // queued frames are written, the file is closed, the writer thread joined
    EXPECT_EQ(FfprobeFrameCount(dir.File("x.AVI")), 40);
}

} // namespace
} // namespace kst
