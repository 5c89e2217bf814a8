#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "recording/AviReader.h"
#include "recording/AviTestMedia.h"
#include "recording/RiffChunks.h"
#include "recording/DynValueBuffer.h"

extern char** environ;

namespace kst {
namespace {

namespace fs = std::filesystem;
using test::FfprobeFrames;
using test::Tool;

// The size of one frame's data as the recording's data description gives it.
int64_t FrameDataSize(const AviReader& r) {
    DynValueBuffer layout;
    if (r.GetDataHeaderSize() <= 0 ||
        !layout.DecodeDynHeader(std::span<const uint8_t>(r.GetDataHeader(), size_t(r.GetDataHeaderSize()))))
        return -1;
    return layout.GetBufferSize();
}

std::string OnlyFile(const fs::path& dir, const std::string& extension) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == extension) return e.path().string();
    return {};
}

// The lines of a text side file: each must be whole; their frame numbers.
std::vector<long> SideFileFrames(const std::string& path, bool* whole) {
    const std::vector<uint8_t> bytes = test::ReadAll(path);
    *whole = bytes.empty() || bytes.back() == '\n';
    std::vector<long> frames;
    std::stringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(in, line)) frames.push_back(std::atol(line.c_str()));
    return frames;
}

// The demonstration video and its settings file, made once by kst-run itself.
class KstRunRecording : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo_ = new test::TempFolder("kst-demo");
        const test::ProgramResult r = test::RunProgram({Tool("kst-run"), "--make-demo", demo_->File("")});
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    static void TearDownTestSuite() {
        delete demo_;
        demo_ = nullptr;
    }
    static std::string Video() { return demo_->File("demo.avi"); }
    static std::string Settings() { return demo_->File("demo.vqst"); }
    static test::TempFolder* demo_;
};
test::TempFolder* KstRunRecording::demo_ = nullptr;

// A recording onto a file system that fills up: kst-run says why the recording stopped and ends with
// a failure; the video opens in the program's reader (closed, with its indexes) and in ffprobe with
// every frame written before the disk was full, and the side file has no cut line. The small file
// system is a tmpfs in a private mount namespace.
TEST_F(KstRunRecording, FullDiskStopsWithItsReasonAndLeavesReadableFiles) {
    test::TempFolder out("kst-full");
    const std::string mount = out.File("mnt");
    const std::string kept = out.File("kept");
    fs::create_directories(mount);
    fs::create_directories(kept);
    const std::string script = "mount -t tmpfs -o size=96k tmpfs \"$1\" || exit 77; "
                               "\"$2\" --fast --disk-reserve 0 --record \"$1\" --settings \"$3\" \"$4\" > /dev/null; "
                               "rc=$?; cp \"$1\"/* \"$5\"/; exit $rc";
    const test::ProgramResult r = test::RunProgram({"unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script,
                                                    "sh", mount, Tool("kst-run"), Settings(), Video(), kept});
    if (r.exitCode == 77 || r.output.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << r.output;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("kst-run: source 1: the recording stopped early: the disk is full ("), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(std::strerror(ENOSPC)), std::string::npos) << r.output;

    const std::string avi = OnlyFile(kept, ".AVI");
    ASSERT_FALSE(avi.empty());
    AviReader reader(avi);
    ASSERT_TRUE(reader.HasFrameData());
    EXPECT_FALSE(reader.IsRecovered()) << "the file was finished with its indexes";
    const int64_t frames = reader.GetTotalFrames();
    EXPECT_GT(frames, 10);
    EXPECT_LT(frames, 140);
    EXPECT_EQ(FfprobeFrames(avi), frames);
    std::vector<uint8_t> data(65536), bgr(reader.GetFrameBytes());
    int64_t got = 0;
    EXPECT_EQ(reader.ReadFrame(bgr, data, &got, frames - 1), 0);
    EXPECT_EQ(got, FrameDataSize(reader));
    EXPECT_GT(got, 0);

    bool whole = false;
    const std::vector<long> lines = SideFileFrames(OnlyFile(kept, ".vqtk"), &whole);
    EXPECT_TRUE(whole) << "the side file ends in a cut line";
    EXPECT_GE(int64_t(lines.size()), frames);
}

// A recording onto an ext4 file system (with blocks kept for the administrator) that a normal user
// fills, with a little room left: the recording stops with its reason, the side file has a line for
// every frame of the video, and once stopped the files hold exactly the space the disk lost (no claim
// left past their ends). ext4 keeps what a claim that fails found room for, which a tmpfs does not.
// Needs root for the loop mount; elsewhere the test is skipped.
TEST_F(KstRunRecording, LowDiskOnExt4StopsWithWholeFilesAndGivesBackItsRoom) {
    test::TempFolder out("kst-ext4");
    // Noise compresses badly: a few dozen frames fill the room left.
    const std::string noise = out.File("noise.avi");
    const test::ProgramResult made =
        test::RunProgram({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                          "nullsrc=s=320x240:r=30,geq=lum='random(1)*255':cb=128:cr=128", "-frames:v", "120", "-c:v",
                          "mpeg4", "-q:v", "2", noise});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // $1 image, $2 mount point, $3 bytes left, $4 kst-run, $5 settings, $6 video, $7 folder for the files.
    const std::string script =
        "[ \"$(id -u)\" = 0 ] && command -v mkfs.ext4 setpriv fallocate > /dev/null || exit 77; truncate -s 16M \"$1\" && mkfs.ext4 -q -F -m 5 \"$1\" || exit 77; "
        "mount -o loop \"$1\" \"$2\" || exit 77; "
        "fallocate -l $(( $(df -B1 --output=avail \"$2\" | tail -1) - $3 )) \"$2/filler\" && "
        "mkdir \"$2/rec\" && chown 65534:65534 \"$2/rec\" || { umount \"$2\"; exit 78; }; "
        "before=$(df -B1 --output=avail \"$2\" | tail -1); "
        "setpriv --reuid 65534 --regid 65534 --clear-groups \"$4\" --fast --disk-reserve 0 --record \"$2/rec\" "
        "--settings \"$5\" \"$6\" > /dev/null 2> \"$7/stderr\"; rc=$?; "
        "after=$(df -B1 --output=avail \"$2\" | tail -1); "
        "echo \"lost $((before - after)) held $(( $(stat -c '%b * %B + ' \"$2\"/rec/*) 0 ))\"; "
        "cp \"$2\"/rec/* \"$7\"/; umount \"$2\"; exit $rc";
    for (const int64_t left : {int64_t(1536) << 10, int64_t(1229) << 10}) {
        SCOPED_TRACE("bytes left: " + std::to_string(left));
        test::TempFolder dir("kst-ext4-run");
        fs::create_directories(dir.File("mnt"));
        fs::create_directories(dir.File("kept"));
        const test::ProgramResult r =
            test::RunProgram({"sh", "-c", script, "sh", dir.File("image"), dir.File("mnt"), std::to_string(left),
                              Tool("kst-run"), Settings(), noise, dir.File("kept")});
        if (r.exitCode == 77)
            GTEST_SKIP() << "no loop-mounted ext4 here (needs root, a loop device, mkfs.ext4 and setpriv): " << r.output;
        const std::string stderrText = [&] {
            const std::vector<uint8_t> b = test::ReadAll(dir.File("kept/stderr"));
            return std::string(b.begin(), b.end());
        }();
        EXPECT_EQ(r.exitCode, 1) << r.output << stderrText;
        EXPECT_NE(stderrText.find("kst-run: source 1: the recording stopped early: the disk is full ("),
                  std::string::npos)
            << stderrText;
        long long lost = -1, held = -2;
        ASSERT_EQ(std::sscanf(r.output.c_str(), "lost %lld held %lld", &lost, &held), 2) << r.output;
        EXPECT_EQ(lost, held) << "space claimed past the ends of the files stayed taken";

        const std::string avi = OnlyFile(dir.File("kept"), ".AVI");
        ASSERT_FALSE(avi.empty());
        AviReader reader(avi);
        ASSERT_TRUE(reader.HasFrameData());
        EXPECT_FALSE(reader.IsRecovered()) << "the file was finished with its indexes";
        const int64_t frames = reader.GetTotalFrames();
        EXPECT_GT(frames, 10);
        EXPECT_LT(frames, 120);
        EXPECT_EQ(FfprobeFrames(avi), frames);
        bool whole = false;
        const std::vector<long> lines = SideFileFrames(OnlyFile(dir.File("kept"), ".vqtk"), &whole);
        EXPECT_TRUE(whole) << "the side file ends in a cut line";
        ASSERT_GE(int64_t(lines.size()), frames) << "frames of the video have no line in the side file";
        for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], long(i) + 1) << "line " << i;
    }
}

// A volume with the reserve and a little more free records until the reserve is really reached: the
// room the writer claims ahead of its frames is its own, not space the recording has used up. The
// demonstration's 140 small frames fit in the 2 MiB above the 10 GiB reserve (a tmpfs takes memory
// only for what is written).
TEST_F(KstRunRecording, RoomClaimedAheadDoesNotCountAsUsed) {
    test::TempFolder out("kst-reserve");
    const std::string mount = out.File("mnt");
    fs::create_directories(mount);
    const std::string script = "mount -t tmpfs -o size=10242M tmpfs \"$1\" || exit 77; "
                               "\"$2\" --fast --record \"$1\" --settings \"$3\" \"$4\"";
    const test::ProgramResult r = test::RunProgram({"unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script,
                                                    "sh", mount, Tool("kst-run"), Settings(), Video()});
    if (r.exitCode == 77 || r.output.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("stopped early"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("source 1: 140 frames played, 140 tracked, 140 recorded"), std::string::npos) << r.output;
}

// A name from the acquisition system that earlier files already have (the video's, the side file's
// or both, under different suffixes): the new recording's files all take the first suffix free for
// every one of them, the older files stay as they were, and the log names the files used.
TEST_F(KstRunRecording, ReceivedNameTakesOneFreeSuffixForTheWholeRecording) {
    const struct {
        std::vector<std::string> existing;
        std::string stem;
    } cases[] = {
        {{}, "A"},
        {{"A.AVI"}, "A_1"},
        {{"A.vqtk"}, "A_1"},
        {{"A.AVI", "A_1.vqtk"}, "A_2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        test::TempFolder dir("kst-received");
        const std::string rec = dir.File("rec");
        fs::create_directories(rec);
        for (const std::string& name : c.existing) test::WriteAll(rec + "/" + name, {'o', 'l', 'd'});
        const test::ProgramResult r = test::RunProgram({Tool("kst-run"), "--fast", "--disk-reserve", "0", "--record", rec,
                                                        "--settings", Settings(), "--name", "A.AVI", Video()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        for (const std::string& name : c.existing)
            EXPECT_EQ(test::ReadAll(rec + "/" + name), (std::vector<uint8_t>{'o', 'l', 'd'})) << name;
        EXPECT_EQ(FfprobeFrames(rec + "/" + c.stem + ".AVI"), 140);
        bool whole = false;
        EXPECT_EQ(SideFileFrames(rec + "/" + c.stem + ".vqtk", &whole).size(), 140u);
        EXPECT_NE(r.output.find("C181 Temporary AVI file"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("renamed to \"" + rec + "/" + c.stem + ".AVI\""), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("C183 Temporary data file"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("renamed to \"" + rec + "/" + c.stem + ".vqtk\""), std::string::npos) << r.output;
        // Every frame waited in the writer's queue: the summary's peak, which outlives the close of
        // the video, is at least one.
        const size_t peak = r.output.find("peak queue ");
        ASSERT_NE(peak, std::string::npos) << r.output;
        EXPECT_GE(std::atoi(r.output.c_str() + peak + 11), 1) << r.output;
    }
}

// Files whose rate is no whole number: the time kst-run gives each frame is its number divided by
// the file's exact rate, so after a minute the last frame is still within a millisecond of
// n * 1001 / 30000 (or / 15000), where the whole rate (29 or 14) would be seconds off.
TEST_F(KstRunRecording, FrameTimesOfFilesAtNonWholeRatesFollowTheExactRate) {
    test::TempFolder dir("kst-rates");
    const struct {
        const char* rate;
        double denominator;
    } cases[] = {{"30000/1001", 30000.0}, {"15000/1001", 15000.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string video = dir.File(std::to_string(int(c.denominator)) + ".avi");
        const test::ProgramResult made =
            test::RunProgram({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                              std::string("testsrc=s=160x120:r=") + c.rate, "-t", "62", "-c:v", "mpeg4", "-q:v", "8",
                              video});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const test::ProgramResult r = test::RunProgram({Tool("kst-run"), "--fast", "--demo-setup", video});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::stringstream rows(r.output);
        std::string line, last;
        while (std::getline(rows, line))
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) && line.find(",1,") != std::string::npos)
                last = line;
        unsigned frame = 0;
        double seconds = -1.0;
        ASSERT_EQ(std::sscanf(last.c_str(), "%u,1,%lf,", &frame, &seconds), 2) << last;
        EXPECT_GT(frame, unsigned(c.denominator / 1001 * 61)) << "the last frame of a file of over a minute";
        const double exact = frame * 1001.0 / c.denominator;
        EXPECT_NEAR(seconds, exact, 1e-3 * std::max(1.0, exact / 60.0)) << last;
    }
}

// A recording with one header field damaged (a chunk size of its header lists, a frame count, the
// stream's type or codec, where its index points) still has all its frames: kst-run plays every one,
// says what it read around and succeeds, rather than reading "0 frames"; kst-extract reads every
// frame's data from it as from the intact file; and the program knows its own recording by what it
// holds, whatever its name ends in.
TEST_F(KstRunRecording, OneDamagedHeaderFieldKeepsEveryFrameOfARecording) {
    test::TempFolder dir("kst-header");
    const test::ProgramResult made = test::RunProgram(
        {Tool("kst-run"), "--fast", "--record", dir.File("rec"), "--settings", Settings(), Video()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string recording = OnlyFile(dir.File("rec"), ".AVI");
    const std::vector<uint8_t> original = test::ReadAll(recording);
    const auto at = [&](const char* code) {
        const std::string c(code);
        const auto it = std::search(original.begin(), original.end(), c.begin(), c.end());
        return size_t(it - original.begin());
    };
    const std::string intactCsv = dir.File("intact.csv");
    const test::ProgramResult intact = test::RunProgram({Tool("kst-extract"), recording, "--csv", intactCsv});
    ASSERT_EQ(intact.exitCode, 0) << intact.output;
    const size_t base = at("ix00") + 8 + 12; // the standard index's base offset (64 bits)
    ASSERT_LT(base + 8, original.size());
    const uint32_t baseLow = riff::GetU32(&original[base]);
    const char* const readAsVideo = "its format and its chunks are a video stream's, which is read.";
    const char* const decodedAs = "; its frames are decoded as \"FMP4\".";
    const char* const indexAround = "does not point at all its frames; they are read where its frame lists hold them.";
    const struct {
        const char* what;
        size_t field;
        uint32_t value;
        const char* message; // a line kst-run logs for it, or nullptr
        bool ffprobe;        // ffprobe decodes every frame too (it finds no video stream, or loses
                             // frames, in the others)
    } cases[] = {
        {"data description size 0", at("QRLN") + 4, 0, nullptr, false},
        {"OpenDML list size 0", at("odml") - 4, 0, nullptr, true},
        {"OpenDML list size past its list", at("odml") - 4, 0xFFFFFFFFu, nullptr, true},
        {"OpenDML header size 0", at("dmlh") + 4, 0, nullptr, true},
        {"OpenDML header size past its list", at("dmlh") + 4, 0xFFFFFFFFu, nullptr, true},
        {"OpenDML frame count 0", at("dmlh") + 8, 0, nullptr, true},
        {"segment frame count 0 in the super index", at("indx") + 8 + 24 + 12, 0, nullptr, true},
        {"standard index count 0", at("ix00") + 8 + 4, 0, nullptr, true},
        {"stream type 0", at("strh") + 8, 0, readAsVideo, false},
        {"stream type of letters", at("strh") + 8, riff::FourCC("XXXX"), readAsVideo, false},
        {"stream codec 0", at("strh") + 12, 0, decodedAs, true},
        {"stream codec unknown", at("strh") + 12, riff::FourCC("XXXX"), decodedAs, true},
        {"stream codec of another decoder", at("strh") + 12, riff::FourCC("MJPG"), decodedAs, true},
        {"format compression unknown", at("strf") + 8 + 16, riff::FourCC("XXXX"), nullptr, false},
        {"index base 0", base, 0, indexAround, true},
        {"index base 1000 bytes on", base, baseLow + 1000, indexAround, true},
        {"index base past 4 GiB", base + 4, 1, indexAround, false},
        {"one index entry past the end of the file", at("ix00") + 32 + 8 * 37, 0x7FFFFFF0u, indexAround, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.field + 4, original.size());
        std::vector<uint8_t> b = original;
        riff::PutU32(&b[c.field], c.value);
        const std::string damaged = dir.File("damaged.AVI");
        fs::remove(damaged);
        test::WriteAll(damaged, b);
        if (c.ffprobe) {
            EXPECT_EQ(FfprobeFrames(damaged), 140);
        }
        const test::ProgramResult r = test::RunProgram({Tool("kst-run"), "--fast", damaged});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("source 1: 140 frames played"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("could not be read"), std::string::npos) << r.output;
        if (c.message != nullptr) {
            EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        }
        if (c.field == at("QRLN") + 4) continue; // without its data description no data is extracted
        const std::string csv = dir.File("damaged.csv");
        const test::ProgramResult x = test::RunProgram({Tool("kst-extract"), damaged, "--csv", csv});
        EXPECT_EQ(x.exitCode, 0) << x.output;
        EXPECT_EQ(test::ReadAll(csv), test::ReadAll(intactCsv));
    }

    // Its own recording under another name: still a recording with its per-frame data.
    const std::string renamed = dir.File("recording.dat");
    test::WriteAll(renamed, original);
    AviReader reader(renamed);
    EXPECT_TRUE(reader.HasFrameData());
    EXPECT_EQ(reader.GetTotalFrames(), 140);
}

// A file of another program whose header states 0xFFFFFFFF frames: kst-run plays the frames the file
// holds and says what the header stated, and kst-extract writes one row per frame, with the file's
// index and without it.
TEST_F(KstRunRecording, AForeignFileStatingImpossiblyManyFramesPlaysWhatItHolds) {
    test::TempFolder dir("kst-foreign");
    const std::string made = dir.File("made.avi");
    const test::ProgramResult m = test::RunProgram({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                                                    "testsrc=s=160x120:r=10", "-frames:v", "50", "-c:v", "mpeg4", made});
    ASSERT_EQ(m.exitCode, 0) << m.output;
    std::vector<uint8_t> b = test::ReadAll(made);
    const std::string strh = "strh", idx1 = "idx1";
    const size_t s = size_t(std::search(b.begin(), b.end(), strh.begin(), strh.end()) - b.begin());
    ASSERT_LT(s + 44, b.size());
    riff::PutU32(&b[s + 8 + 32], 0xFFFFFFFFu); // the stream header's length
    for (const bool index : {true, false}) {
        SCOPED_TRACE(index ? "with its index" : "without its index");
        std::vector<uint8_t> file = b;
        if (!index) {
            const auto i = std::find_end(file.begin(), file.end(), idx1.begin(), idx1.end());
            ASSERT_NE(i, file.end());
            std::copy_n("JUNK", 4, i);
        }
        const std::string path = dir.File(index ? "indexed.avi" : "plain.avi");
        test::WriteAll(path, file);
        const test::ProgramResult r = test::RunProgram({Tool("kst-run"), "--fast", path});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("source 1: 50 frames played"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("states 4294967295 frames"), std::string::npos) << r.output;
        const std::string csv = dir.File(index ? "indexed.csv" : "plain.csv");
        const test::ProgramResult x = test::RunProgram({Tool("kst-extract"), path, "--csv", csv});
        EXPECT_EQ(x.exitCode, 0) << x.output;
        bool whole = false;
        EXPECT_EQ(SideFileFrames(csv, &whole).size(), 51u) << "a header and a row per frame";
    }
}

// kill -9 of a recording kst-run: the program's reader opens the video with every complete frame and
// its per-frame data, a replay plays them, and the side file holds all but at most the last second of
// its lines, each whole.
TEST_F(KstRunRecording, KilledRecordingKeepsEveryCompleteFrame) {
    test::TempFolder rec("kst-killed");
    const std::vector<std::string> args{Tool("kst-run"), "--record", rec.File(""), "--settings", Settings(), Video()};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Killed once about 40 frames of the 140 are on disk (the demo plays at 25 frames per second).
    std::string avi;
    for (int i = 0; i < 6000; ++i) {
        avi = OnlyFile(rec.Path(), ".AVI");
        struct stat st {};
        if (!avi.empty() && ::stat(avi.c_str(), &st) == 0 && st.st_size > 40000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "kst-run ended before it was killed";
    ASSERT_FALSE(avi.empty());
    // What the file holds on disk past its size, rounded to its blocks: the room its writer claimed.
    const auto pastEnd = [&] {
        struct stat st {};
        if (::stat(avi.c_str(), &st) != 0) return int64_t(-1);
        const int64_t block = st.st_blksize > 0 ? int64_t(st.st_blksize) : 4096;
        return int64_t(st.st_blocks) * 512 - (int64_t(st.st_size) + block - 1) / block * block;
    };
    const bool claimed = pastEnd() > 0; // not on a file system that cannot claim room

    AviReader reader(avi);
    ASSERT_TRUE(reader.HasFrameData());
    EXPECT_TRUE(reader.IsRecovered());
    if (claimed) {
        EXPECT_LE(pastEnd(), 0) << "reading the recording back left its writer's claim on the disk";
    }
    ASSERT_GT(FrameDataSize(reader), 0);
    const int64_t frames = reader.GetTotalFrames();
    ASSERT_GT(frames, 20);
    ASSERT_LT(frames, 140) << "the recording was not cut short";
    std::vector<uint8_t> data(65536);
    int64_t got = 0;
    for (int64_t f = 0; f < frames; ++f) {
        ASSERT_EQ(reader.ReadFrameData(data, &got, f), 0) << f;
        ASSERT_EQ(got, FrameDataSize(reader)) << f;
    }
    bool whole = false;
    const std::vector<long> lines = SideFileFrames(OnlyFile(rec.Path(), ".vqtk"), &whole);
    EXPECT_TRUE(whole) << "the side file ends in a cut line";
    EXPECT_GE(int64_t(lines.size()) + 25, frames) << "more than the last second of the side file is lost";
    for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], long(i) + 1) << "line " << i;

    // The replay plays every frame that was recovered, and nothing is reported lost.
    const test::ProgramResult replay = test::RunProgram({Tool("kst-run"), "--fast", avi});
    EXPECT_EQ(replay.exitCode, 0) << replay.output;
    EXPECT_NE(replay.output.find("source 1: " + std::to_string(frames) + " frames played"), std::string::npos)
        << replay.output;
}

// A recording that lost some of its frames' pictures plays the rest, names the frames it lost and
// ends with a failure.
TEST_F(KstRunRecording, FramesLostToADamagedFileAreCountedAndFailTheRun) {
    test::TempFolder dir("kst-damaged");
    const test::ProgramResult made =
        test::RunProgram({Tool("kst-run"), "--fast", "--record", dir.File("rec"), "--settings", Settings(), Video()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string avi = OnlyFile(dir.File("rec"), ".AVI");
    std::vector<uint8_t> b = test::ReadAll(avi);
    // The group of pictures 36..47 overwritten with zeros, chunk headers and all (the frames of a
    // group depend on its first; 48 begins the next): the index still points at it, but neither the
    // index nor a walk of the frames finds those pictures any more.
    size_t ix = 0;
    for (size_t p = 0; p + 8 < b.size(); ++p)
        if (riff::GetU32(&b[p]) == riff::FourCC("ix00")) ix = p;
    ASSERT_GT(ix, 0u);
    const uint64_t base = riff::GetU64(&b[ix + 8 + 12]);
    for (int k = 36; k < 48; ++k) {
        const uint8_t* entry = &b[ix + 32 + 8 * size_t(k)];
        const size_t chunk = size_t(base + riff::GetU32(entry)) - 8;
        const size_t size = riff::GetU32(entry + 4) & 0x7FFFFFFFu;
        ASSERT_LE(chunk + 8 + size, b.size());
        std::fill_n(b.begin() + long(chunk), 8 + size, uint8_t(0));
    }
    const std::string damaged = dir.File("damaged.AVI");
    test::WriteAll(damaged, b);
    EXPECT_EQ(FfprobeFrames(damaged), 128) << "the frames are lost to any reader";

    const test::ProgramResult r = test::RunProgram({Tool("kst-run"), "--fast", damaged});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("kst-run: source 1: 12 of 140 frames of \"" + damaged + "\" could not be read"),
              std::string::npos)
        << r.output;
}

// Putting the output lines to rest at the start and end of a run reaches the lines no event of the
// demo uses: they have no task, and the headless log says nothing of a refused line.
TEST_F(KstRunRecording, LinesNoEventUsesAreNotReportedRefused) {
    const test::ProgramResult r = test::RunProgram({Tool("kst-run"), "--fast", "--settings", Settings(), Video()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("C422"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("refused"), std::string::npos) << r.output;
}

} // namespace
} // namespace kst
