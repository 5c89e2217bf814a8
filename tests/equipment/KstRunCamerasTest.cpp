#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "equipment/SimulatedCameras.h"
#include "recording/AviReader.h"
#include "settings/SettingsMemFile.h"
#include "settings/SettingsRecordSet.h"
#include "shell/DemoMaterial.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

namespace fs = std::filesystem;
using test::CameraLines;

struct Row {
    int frame = 0, source = 0;
    double time = 0.0;
    bool found = false;
    double x = 0.0, y = 0.0;
};

// The per-frame lines of kst-run's output.
std::vector<Row> Rows(const std::string& out)
{
    std::vector<Row> rows;
    std::stringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        Row r;
        int found = 0;
        if (std::sscanf(line.c_str(), "%d,%d,%lf,%d,%lf,%lf", &r.frame, &r.source, &r.time, &found, &r.x, &r.y) == 6) {
            r.found = found != 0;
            rows.push_back(r);
        }
    }
    return rows;
}


int AviFrames(const fs::path& folder, const std::string& suffix)
{
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            AviReader r(e.path().string());
            return r.IsFileOpen() ? static_cast<int>(r.GetTotalFrames()) : -1;
        }
    }
    return -2;
}

// Each scene through two simulated cameras: every frame of both cameras reaches its engine, and the
// tracker of the scene finds the first object where the scene put it.
TEST(KstRunCameras, EachSceneIsTrackedOnEveryFrameOfEveryCamera)
{
    for (const std::string scene : {"body", "leds", "markers", "colour-markers"}) {
        SCOPED_TRACE(scene);
        test::TempFolder dir("kst-cam");
        const test::ToolResult r =
            test::RunTool({"kst-run", "--cameras", "2", "--camera-scene", scene, "--seconds", "1", "--fast"},
                          dir.File(""));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("C947 "), std::string::npos) << "the cameras were found at start-up";
        const auto cameras = CameraLines(r.out);
        ASSERT_EQ(cameras.size(), 2u) << r.out;
        for (const auto& [k, c] : cameras) {
            EXPECT_EQ(c.first, 25) << "camera " << k;
            EXPECT_EQ(c.second, 0) << "camera " << k;
        }
        CameraSceneKind kind{};
        ASSERT_TRUE(ParseCameraScene(scene, kind));
        const SyntheticVideo truth(CameraSceneOf(kind, 640, 480, 25));
        const std::vector<Row> rows = Rows(r.out);
        ASSERT_EQ(rows.size(), 50u);
        std::map<int, int> perSource;
        for (const Row& row : rows) {
            ++perSource[row.source];
            const SynthPoint p = truth.Truth(0, row.frame);
            EXPECT_TRUE(row.found) << "frame " << row.frame << " source " << row.source;
            EXPECT_NEAR(row.x, p.x, 2.0) << "frame " << row.frame;
            EXPECT_NEAR(row.y, p.y, 2.0) << "frame " << row.frame;
            EXPECT_NEAR(row.time, row.frame / 25.0, 1e-3);
        }
        EXPECT_EQ(perSource[1], 25);
        EXPECT_EQ(perSource[2], 25);
    }
}

// A recording of two paced cameras, the second losing frame 5 on its link: each camera's recording
// holds exactly the frames it delivered, and the lost one is reported as a frame the recording lacks.
TEST(KstRunCameras, RecordingHoldsEveryDeliveredFrameOfEachCamera)
{
    test::TempFolder dir("kst-cam");
    const std::string rec = dir.File("rec");
    const test::ToolResult r = test::RunTool({"kst-run", "--cameras", "2", "--camera-scene", "leds", "--seconds", "1",
                                              "--rate", "30", "--drop", "2:5", "--record", rec, "--disk-reserve", "0"},
                                             dir.File(""));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("source 2: 1 frames were not recorded (dropped)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("source 1:"), std::string::npos) << r.err;
    const auto cameras = CameraLines(r.out);
    ASSERT_EQ(cameras.size(), 2u) << r.out;
    EXPECT_EQ(cameras.at(1), std::make_pair(30, 0));
    EXPECT_EQ(cameras.at(2), std::make_pair(29, 1));
    EXPECT_EQ(AviFrames(rec, "_1.AVI"), 30);
    EXPECT_EQ(AviFrames(rec, "_2.AVI"), 29);
}

// The camera record of each recording (Stingray, 1007) stores the format the camera delivered:
// width and height at bytes 8 and 12, whatever size the cameras were opened at.
TEST(KstRunCameras, EachRecordingsCameraRecordHoldsTheCamerasFrameFormat)
{
    test::TempFolder dir("kst-cam");
    const std::string video = dir.File("small.avi");
    SynthScene small = SyntheticVideo::LedScene(320, 240);
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(small), 5, video, error)) << error;
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        int width, height;
    };
    const Case cases[] = {
        {"the scene", {}, 640, 480},
        {"a video file of 320 x 240", {"--camera-video", video}, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rec = dir.File(std::string("rec-") + std::to_string(c.width));
        std::vector<std::string> args = {"kst-run",  "--cameras", "2",   "--camera-scene", "leds",
                                         "--seconds", "0.5",      "--fast", "--record",     rec, "--disk-reserve", "0"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const test::ToolResult r = test::RunTool(args, dir.File(""));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const char* suffix : {"_1.AVI", "_2.AVI"}) {
            std::string path;
            for (const auto& e : fs::directory_iterator(rec)) {
                const std::string name = e.path().filename().string();
                if (name.size() > 6 && name.compare(name.size() - 6, 6, suffix) == 0) path = e.path().string();
            }
            ASSERT_FALSE(path.empty()) << suffix;
            AviReader avi(path);
            ASSERT_GT(avi.GetSettingsBlobSize(), 0) << path;
            SettingsMemFile blob(std::span<const uint8_t>(avi.GetSettingsBlob(),
                                                          static_cast<size_t>(avi.GetSettingsBlobSize())));
            SettingsRecordSet set;
            set.ReadAll(blob);
            ASSERT_EQ(set.GetCount(1007), 1) << path;
            const ByteView v = set.GetRecord(1007, 0)->PayloadView();
            ASSERT_GE(v.size(), 16u);
            EXPECT_EQ(v.I32(8), c.width) << path;
            EXPECT_EQ(v.I32(12), c.height) << path;
        }
    }
}

struct Word {
    unsigned word = 0;
    unsigned long long ticks = 0;
    bool operator==(const Word&) const = default;
};

// "word,ticks" lines (hexadecimal word) as kst-run and the test module write them.
std::vector<Word> Words(const std::string& text)
{
    std::vector<Word> words;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        Word w;
        if (std::sscanf(line.c_str(), "%x,%llu", &w.word, &w.ticks) == 2) {
            words.push_back(w);
        }
    }
    return words;
}

// Three LEDs on one camera with the older system's client: every frame's six words arrive, tagged
// slot by slot, each x, y pair stamped t0 + frame time x 40000 and t0 + ... + 1, with the values of the
// tracked position (x scaled to 0..1023, y counted from the bottom). The device-client module gets
// the very same words through its entry point.
TEST(KstRunCameras, EveryFramesWordsReachTheClientStampedFromTimeZero)
{
    test::TempFolder dir("kst-cam");
    constexpr unsigned long long kTimeZero = 1ull << 33; // above 32 bits: the high part is carried
    const std::vector<std::string> run = {"kst-run", "--cameras", "1", "--camera-scene", "leds", "--seconds", "1",
                                          "--fast", "--time-zero", std::to_string(kTimeZero)};
    std::vector<std::string> older = run;
    older.insert(older.end(), {"--client", "older", "--words", dir.File("older.csv")});
    const test::ToolResult r = test::RunTool(older, dir.File(""));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("acquisition client: older system (simulated client library), 150 words delivered"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("words sent to the acquisition system: 150,"), std::string::npos) << r.out;
    const std::vector<Word> words = Words(test::ReadTextFile(dir.File("older.csv")));
    const std::vector<Row> rows = Rows(r.out);
    ASSERT_EQ(rows.size(), 25u);
    ASSERT_EQ(words.size(), 6u * 25u);
    const unsigned tags[6] = {0x5400, 0x5800, 0x5C00, 0x6000, 0x6400, 0x6800};
    for (size_t n = 0; n < rows.size(); ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const unsigned long long t = kTimeZero + static_cast<unsigned long long>(n) * 40000ull / 25ull;
        for (size_t k = 0; k < 6; ++k) {
            const Word& w = words[6 * n + k];
            EXPECT_EQ(w.word & 0xFC00u, tags[k]) << k;
            EXPECT_EQ(w.ticks, t + k % 2) << k;
        }
        const double x = words[6 * n].word & 0x3FFu, y = words[6 * n + 1].word & 0x3FFu;
        EXPECT_NEAR(x, rows[n].x * 1023.0 / 639.0, 1.0);
        EXPECT_NEAR(y, (480.0 - rows[n].y) * 1023.0 / 639.0, 1.0);
    }

    const std::string log = dir.File("device.csv");
    ASSERT_EQ(setenv("KST_TEST_DEVICE_CLIENT_LOG", log.c_str(), 1), 0);
    std::vector<std::string> device = run;
    device.insert(device.end(), {"--client", "device", KST_TEST_DEVICE_CLIENT});
    const test::ToolResult d = test::RunTool(device, dir.File(""));
    unsetenv("KST_TEST_DEVICE_CLIENT_LOG");
    ASSERT_EQ(d.exitCode, 0) << d.err;
    EXPECT_NE(d.out.find("acquisition client: newer system (device-client module), 150 words delivered"),
              std::string::npos)
        << d.out;
    EXPECT_EQ(Words(test::ReadTextFile(log)), words);
}

// The acquisition system is joined only through what may be trusted: a module its group may rewrite
// is refused, logged with its reason, and nothing is sent; without a client application the reason
// is logged too.
TEST(KstRunCameras, AnUnsafeModuleOrNoClientApplicationLeavesTheProgramUnconnected)
{
    test::TempFolder dir("kst-cam");
    const std::string module = dir.File("client.so");
    fs::copy_file(KST_TEST_DEVICE_CLIENT, module);
    fs::permissions(module, fs::perms::group_write, fs::perm_options::add);
    const test::ToolResult r = test::RunTool(
        {"kst-run", "--cameras", "1", "--seconds", "0.2", "--fast", "--client", "device", module, "--time-zero", "7"},
        dir.File(""));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("C502 Device client not loaded: module refused: " + module + ": writable by its group"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("C981 Kestrio has not been connected as a Trivanta Client"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("acquisition client: none, 0 words delivered"), std::string::npos) << r.out;

    const test::ToolResult none =
        test::RunTool({"kst-run", "--cameras", "1", "--seconds", "0.2", "--fast"}, dir.File(""));
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_NE(none.err.find("C979 Kestrio has not been connected as a Client since Pralvex is not running"),
              std::string::npos)
        << none.err;
}

// "camera k strobe: ..." and "camera k sync output: N frames ..." of the summary.
std::string StrobeLine(const std::string& out, int k)
{
    const std::string head = "camera " + std::to_string(k) + " strobe: ";
    const size_t at = out.find(head);
    return at == std::string::npos ? "(none)" : out.substr(at + head.size(), out.find('\n', at) - at - head.size());
}

int RecordLevelFrames(const std::string& out, int k)
{
    const std::string head = "camera " + std::to_string(k) + " sync output: ";
    const size_t at = out.find(head);
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + head.size());
}

int RecordedFrames(const std::string& out, int source)
{
    const std::string head = "source " + std::to_string(source) + ": ";
    for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
        int played = 0, tracked = 0, recorded = 0;
        if (std::sscanf(out.c_str() + at + head.size(), "%d frames played, %d tracked, %d recorded", &played, &tracked,
                        &recorded) == 3) {
            return recorded;
        }
    }
    return -1;
}

// The cameras' own outputs follow the recording: in the standalone set-up each camera's strobe goes
// on (pin 1, polarity 1, 10 ms) when its recording starts and off when it stops; under remote
// control the acquisition system triggers the cameras and the strobes are left alone. A recording
// that spans the whole run has the recording level on exactly its frames (a remote start lands
// between two frames of a running camera, so there only its presence is checked); without a
// recording neither output moves.
TEST(KstRunCameras, StrobesAndTheRecordingLevelFollowTheRecording)
{
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        bool records;
        bool wholeRun;
        const char* strobe;
    };
    const std::string on = "pin 1 on (polarity 1, 10.0 ms), pin 1 off";
    const Case cases[] = {
        {"standalone", {"--record", "rec"}, true, true, on.c_str()},
        {"remote, started at frame 5", {"--record", "rec", "--dvr-setup", "remote", "--remote", "start:5"}, true,
         false, "no writes"},
        {"no recording", {}, false, true, "no writes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder dir("kst-cam");
        std::vector<std::string> args = {"kst-run", "--cameras", "2", "--camera-scene", "leds", "--seconds", "1",
                                         "--rate", "30", "--disk-reserve", "0"};
        for (const std::string& a : c.extra) {
            args.push_back(a == "rec" ? dir.File("rec") : a);
        }
        const test::ToolResult r = test::RunTool(args, dir.File(""));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (int k = 1; k <= 2; ++k) {
            SCOPED_TRACE("camera " + std::to_string(k));
            EXPECT_EQ(StrobeLine(r.out, k), c.strobe) << r.out;
            const int recorded = c.records ? RecordedFrames(r.out, k) : 0;
            if (c.records) {
                EXPECT_GT(recorded, 0) << r.out;
            }
            if (c.wholeRun) {
                EXPECT_EQ(RecordLevelFrames(r.out, k), recorded) << r.out;
            } else {
                EXPECT_GT(RecordLevelFrames(r.out, k), 0) << r.out;
            }
        }
    }
}

// The I/O board's request word tells the board a recording is about to start: raised when the
// recording's files are opened ahead of its start (arming for the acquisition system, and again for
// the next recording once one stopped), cleared when the recorders start. A standalone recording
// opens its files as it starts, so the word is never raised; without a recording it is never
// touched. The board is told only when the word changes, whatever the number of cameras.
TEST(KstRunCameras, TheBoardsRequestIsRaisedWhileARecordingWaitsAndClearedAtItsStart)
{
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        const char* requests;
        int recorded; // frames each camera recorded; -1 some
    };
    const std::vector<std::string> remote = {"--record", "rec", "--dvr-setup", "remote"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> a = remote;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    const Case cases[] = {
        {"remote, started and stopped", with({"--remote", "start:5", "--remote", "stop:15"}), "0x0001, 0x0000, 0x0001",
         -1},
        {"remote, armed and never started", with({"--remote", "start:1000"}), "0x0001", 0},
        {"standalone", {"--record", "rec"}, "no writes", 30},
        {"no recording", {}, "no writes", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder dir("kst-cam");
        // Paced cameras: the acquisition system's commands land while the cameras run.
        std::vector<std::string> args = {"kst-run", "--cameras", "2", "--camera-scene", "leds", "--seconds", "1",
                                         "--rate", "30", "--disk-reserve", "0"};
        for (const std::string& a : c.extra) {
            args.push_back(a == "rec" ? dir.File("rec") : a);
        }
        const test::ToolResult r = test::RunTool(args, dir.File(""));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("I/O board request word: ") + c.requests + "\n"), std::string::npos) << r.out;
        for (int k = 1; k <= 2; ++k) {
            const int recorded = std::max(RecordedFrames(r.out, k), 0);
            if (c.recorded < 0) {
                EXPECT_GT(recorded, 0) << "camera " << k << "\n" << r.out;
                EXPECT_LT(recorded, 30) << "camera " << k << "\n" << r.out;
            } else {
                EXPECT_EQ(recorded, c.recorded) << "camera " << k << "\n" << r.out;
            }
        }
    }
}

// A settings file's frame rate reaches the cameras, lowered to the highest rate the camera layer
// offers (60, or the rate the cameras already run at when that is higher), and stays after the
// file is applied: the settings written afterwards carry it.
TEST(KstRunCameras, ASettingsFilesRateIsHeldToWhatTheCamerasOffer)
{
    test::TempFolder dir("kst-cam");
    ASSERT_EQ(test::RunTool({"kst-run", "--make-demo", dir.File("demo")}, dir.File("")).exitCode, 0);
    const std::string demo = test::ReadTextFile(dir.File("demo/demo.vqst"));
    const std::string key = "\t//Camera framerate";
    const size_t at = demo.find(key);
    ASSERT_NE(at, std::string::npos);
    const size_t lineStart = demo.rfind('\n', at) + 1;
    struct Case {
        int fileRate, cameraRate, kept;
    };
    for (const Case c : {Case{50, 25, 50}, Case{100, 25, 60}, Case{100, 90, 90}}) {
        SCOPED_TRACE(std::to_string(c.fileRate) + " fps on cameras at " + std::to_string(c.cameraRate));
        const std::string settings = dir.File("rate.vqst"), saved = dir.File("saved.vqst");
        {
            std::FILE* f = std::fopen(settings.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            const std::string text = demo.substr(0, lineStart) + std::to_string(c.fileRate) + demo.substr(at);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        const test::ToolResult r =
            test::RunTool({"kst-run", "--cameras", "1", "--rate", std::to_string(c.cameraRate), "--seconds", "0.2",
                           "--fast", "--settings", settings, "--save-settings", saved},
                          dir.File(""));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(test::ReadTextFile(saved).find("\n" + std::to_string(c.kept) + key), std::string::npos);
    }
}

// Armed for remote control, the leading camera's words wait in per-frame slots: arming asks the
// newer system for its time zero and file name, and once the server's time zero arrives every
// recorded frame's six words go out as one slot, stamped from the frame's time in consecutive
// ticks. Both clients get exactly the recorded frames' words; only the newer system is asked.
TEST(KstRunCameras, ArmedForRemoteControlEachRecordedFramesWordsGoOutAsOneSlot)
{
    struct Case {
        const char* name;
        std::vector<std::string> client;
        const char* requests;
    };
    const Case cases[] = {
        {"older", {"--client", "older"}, "acquisition requests: time zero 0, file name 0"},
        {"newer", {"--client", "device", KST_TEST_DEVICE_CLIENT}, "acquisition requests: time zero 1, file name 1"},
    };
    constexpr unsigned long long kTimeZero = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder dir("kst-cam");
        const std::string log = dir.File("words.csv");
        std::vector<std::string> args = {"kst-run", "--cameras", "1", "--camera-scene", "leds", "--seconds", "1",
                                         "--fast", "--record", dir.File("rec"), "--disk-reserve", "0", "--dvr-setup",
                                         "remote", "--remote", "start:5", "--time-zero", std::to_string(kTimeZero)};
        args.insert(args.end(), c.client.begin(), c.client.end());
        if (c.client[1] == "older") {
            args.insert(args.end(), {"--words", log});
        } else {
            ASSERT_EQ(setenv("KST_TEST_DEVICE_CLIENT_LOG", log.c_str(), 1), 0);
        }
        const test::ToolResult r = test::RunTool(args, dir.File(""));
        unsetenv("KST_TEST_DEVICE_CLIENT_LOG");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(c.requests), std::string::npos) << r.out;
        const int recorded = RecordedFrames(r.out, 1);
        ASSERT_GT(recorded, 0) << r.out;
        const std::vector<Word> words = Words(test::ReadTextFile(log));
        ASSERT_EQ(words.size(), 6u * static_cast<size_t>(recorded));
        // The recording's times start at its first frame: its first word carries the time zero
        // itself, the next one tick later.
        EXPECT_EQ(words[0].ticks, kTimeZero);
        for (size_t slot = 0; slot < words.size() / 6; ++slot) {
            SCOPED_TRACE("slot " + std::to_string(slot));
            const unsigned long long base = words[6 * slot].ticks;
            EXPECT_GE(base, kTimeZero);
            for (size_t k = 0; k < 6; ++k) {
                EXPECT_EQ(words[6 * slot + k].ticks, base + k);
            }
            if (slot > 0) {
                // One frame at 25 fps is 1600 ticks; the stamp is the truncated product.
                const unsigned long long step = base - words[6 * (slot - 1)].ticks;
                EXPECT_GE(step, 1599u);
                EXPECT_LE(step, 1601u);
            }
        }
    }
}

// Three LEDs on a 400 x 300 picture, going once round their circles in `frames` frames, the second
// file's the other way round from another start: the files of two cameras are told apart by
// position, and a file started again after its last frame goes on without a jump the tracker would
// have to search for (while a frame repeated or skipped would be off by a step).
SynthScene LedFileScene(int k, int frames)
{
    SynthScene s = SyntheticVideo::LedScene(400, 300);
    const float step = 6.2831853f / static_cast<float>(frames);
    for (size_t i = 0; i < s.objects.size(); ++i) {
        SynthObject& o = s.objects[i];
        o.radius = 7.0f;
        o.orbitRadius = 30.0f + 15.0f * static_cast<float>(i);
        o.phase = 1.3f * static_cast<float>(k) + 2.1f * static_cast<float>(i);
        o.angularStep = k == 0 ? step : -step;
    }
    return s;
}

// Cameras that look at video files: each camera's frames are those of its own file, at the file's
// size, from the first frame again once the last has been delivered; through the same capture and
// tracking path as the scene. One file serves every camera. A file that cannot be read stops the run
// before a camera starts, saying which.
TEST(KstRunCameras, EachCameraDeliversTheFramesOfItsVideoFile)
{
    constexpr int kFileFrames = 20;
    test::TempFolder dir("kst-cam");
    std::vector<SyntheticVideo> truth;
    std::vector<std::string> files;
    for (int k = 0; k < 2; ++k) {
        truth.emplace_back(LedFileScene(k, kFileFrames));
        files.push_back(dir.File("camera" + std::to_string(k + 1) + ".avi"));
        std::string error;
        ASSERT_TRUE(WriteSyntheticAvi(truth.back(), kFileFrames, files.back(), error)) << error;
    }
    struct Case {
        const char* name;
        std::vector<std::string> videos;
        int fileOfCamera[2];
    };
    const Case cases[] = {
        {"a file per camera", {"--camera-video", files[0], "--camera-video", files[1]}, {0, 1}},
        {"one file for both", {"--camera-video", files[1]}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"kst-run", "--cameras", "2", "--camera-scene", "leds", "--seconds", "1.2",
                                         "--fast"};
        args.insert(args.end(), c.videos.begin(), c.videos.end());
        const test::ToolResult r = test::RunTool(args, dir.File(""));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto cameras = CameraLines(r.out);
        ASSERT_EQ(cameras.size(), 2u) << r.out;
        EXPECT_EQ(cameras.at(1), std::make_pair(30, 0));
        EXPECT_EQ(cameras.at(2), std::make_pair(30, 0));
        const std::vector<Row> rows = Rows(r.out);
        ASSERT_EQ(rows.size(), 60u) << r.out;
        for (const Row& row : rows) {
            SCOPED_TRACE("frame " + std::to_string(row.frame) + " camera " + std::to_string(row.source));
            ASSERT_GE(row.source, 1);
            ASSERT_LE(row.source, 2);
            const SynthPoint p = truth[static_cast<size_t>(c.fileOfCamera[row.source - 1])].Truth(0, row.frame % kFileFrames);
            EXPECT_TRUE(row.found);
            EXPECT_NEAR(row.x, p.x, 2.0);
            EXPECT_NEAR(row.y, p.y, 2.0);
        }
    }

    const test::ToolResult missing = test::RunTool({"kst-run", "--cameras", "2", "--camera-scene", "leds", "--seconds",
                                                    "1", "--fast", "--camera-video", files[0], "--camera-video",
                                                    dir.File("gone.avi")},
                                                   dir.File(""));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("C312 Camera 2: the video file \"" + dir.File("gone.avi") + "\" cannot be read"),
              std::string::npos)
        << missing.err;
    EXPECT_EQ(Rows(missing.out).size(), 0u);
}

TEST(KstRunCameras, BadCameraArgumentsAreRefused)
{
    test::TempFolder dir("kst-cam");
    const std::vector<std::vector<std::string>> cases = {
        {"kst-run", "--cameras", "0"},
        {"kst-run", "--cameras", "10"},
        {"kst-run", "--cameras", "2x"},
        {"kst-run", "--cameras", "1", "--camera-scene", "cats"},
        {"kst-run", "--cameras", "1", "--seconds", "-1"},
        {"kst-run", "--cameras", "1", "--rate", "0"},
        {"kst-run", "--cameras", "1", "--drop", "1"},
        {"kst-run", "--cameras", "1", "video.avi"},
        {"kst-run", "--cameras", "1", "--client", "newest"},
        {"kst-run", "--cameras", "1", "--time-zero", "1099511627776"},
        {"kst-run", "--camera-video", "a.avi"},
        {"kst-run", "--cameras", "3", "--camera-video", "a.avi", "--camera-video", "b.avi"},
    };
    for (const auto& args : cases) {
        const test::ToolResult r = test::RunTool(args, dir.File(""));
        EXPECT_EQ(r.exitCode, 2) << args.back() << "\n" << r.err;
    }
}

} // namespace
} // namespace kst
