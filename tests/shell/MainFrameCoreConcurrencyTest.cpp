/*
 * Plays synthetic videos through a whole MainFrameCore session and compares the event times, the
 * output line and the recorded AVI with values computed straight from the scene. The two session
 * tests write their video, open it, apply the set-up, start recording, play, stop and then read
 * the summary, in that order. The last test drives a RecorderLink by hand, setting its flags
 * between frames and watching what it writes. Recorded files are judged by ffprobe and ffmpeg, so
 * both programs must be installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/SourceEngine.h"
#include "equipment/DigitalOutputs.h"
#include "equipment/SimulatedLineDriver.h"
#include "recording/AviReader.h"
#include "recording/AviTestMedia.h"
#include "recording/DynValueBuffer.h"
#include "settings/SettingsMemFile.h"
#include "settings/SettingsRecordSet.h"
#include "shell/DemoMaterial.h"
#include "shell/MainFrameCore.h"
#include "shell/RecorderLink.h"
#include "zones/Zone.h"
#include "zones/ZoneDescription.h"

namespace kst {
namespace {

// Frames counted by ffprobe decoding the whole stream; -1 when it cannot read the file.
int DecodedFrameCount(const std::string& path)
{
    // With -count_frames the stream is really decoded, so the number does not come from the file's
    // header. The csv=p=0 format prints the bare number, which atoi can read.
    const test::ProgramResult r = test::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                                    "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    // atoi gives 0 for text that is not a number, so a readable file without a countable frame
    // yields 0 and still fails a comparison with kDemoFrames.
    return r.exitCode == 0 ? std::atoi(r.output.c_str()) : -1;
}

// Grey levels of one decoded frame.
std::vector<uint8_t> DecodedGreyFrame(const std::string& path, int frame, const test::TempFolder& dir)
{
    const std::string out = dir.File("frame.gray");
    // The comma inside eq() is escaped because ffmpeg separates filters by commas. Frames count
    // from 0. The raw grey output has one byte per pixel and no header, so pixel (x, y) lies at y
    // * width + x.
    const test::ProgramResult r =
        test::RunProgram({"ffmpeg", "-v", "error", "-y", "-i", path, "-vf", "select=eq(n\\," + std::to_string(frame) + ")",
                          "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", out});
    // A failed run gives an empty picture, which the caller must catch by its size before it
    // indexes into it.
    return r.exitCode == 0 ? test::ReadAll(out) : std::vector<uint8_t>{};
}

// What the session has to reproduce, counted in frames; the test turns framesInZone into seconds
// by dividing by 25.
struct Truth {
    int framesInZone = 0;
    int entries = 0;
    std::vector<std::pair<int64_t, int>> lineChanges; // frame, level (the line is low-true)
};

// Walks the scene's known positions without any tracker, testing them against the demo's own zone
// description, and notes a change wherever the animal passes from one side of the zone's border to
// the other.
Truth TruthOfDemo()
{
    const SyntheticVideo video(DemoScene());
    KST_BasicZOI zone(0);
    ZoneDescription d;
    std::string error;
    EXPECT_TRUE(ParseZoneDescription(DemoZoneDescription(), zone, d, error)) << error;
    Truth t;
    // Starting outside means an animal already in the zone at frame 0 would count as one entry,
    // with a line change at frame 0.
    bool inside = false;
    for (int n = 0; n < kDemoFrames; ++n) {
        const SynthPoint p = video.Truth(0, n);
        // The position is cut to whole pixels, and an animal that is not visible counts as
        // outside.
        const bool now = p.visible && zone.ContainsPoint(static_cast<int>(p.x), static_cast<int>(p.y));
        t.framesInZone += now ? 1 : 0;
        if (now != inside) {
            t.entries += now ? 1 : 0;
            // An animal entering at frame 40 and leaving at frame 90 would give {40, 0} and {90,
            // 1}.
            t.lineChanges.push_back({n, now ? 0 : 1});
        }
        inside = now;
    }
    return t;
}

// Level changes of one line as the simulated driver saw them (the first write sets the idle level).
std::vector<std::pair<int64_t, int>> LineChanges(const SimulatedLineDriver& lines, int slot)
{
    std::vector<std::pair<int64_t, int>> out;
    int level = -1;
    for (const auto& [frame, l] : lines.History(slot)) {
        // The -1 marks that nothing has been written yet, and repeated levels are dropped: a
        // history of (0, 1), (5, 1), (9, 0) gives the single change (9, 0).
        if (level >= 0 && l != level) {
            out.push_back({frame, l});
        }
        level = l;
    }
    return out;
}

// Finds the slot by the line's name; -1 means that no output line has it.
int LineSlot(const std::string& name)
{
    for (int l = 0; l < DigitalOutputs::kOutputLineCount; ++l) {
        if (DigitalOutputs::GetLineName(l) == name) {
            return l;
        }
    }
    return -1;
}

TEST(MainFrameCoreConcurrencyTest, DemoEventTimesLineAndRecordingMatchTheTruth)
{
    test::TempFolder dir("kst-demo");
    const std::string video = dir.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), kDemoFrames, video, error)) << error;
    const Truth truth = TruthOfDemo();
    // Guards the comparisons below: if the animal hardly touched the zone, zero counts on both
    // sides could agree without proving anything.
    ASSERT_GT(truth.framesInZone, 10);

    // The set-up travels as a text settings file, as the demo of the run command does.
    const std::string settings = dir.File("demo.vqst");
    {
        // The maker ends with this block, so the playing session knows the zone and the event from
        // the settings file alone.
        MainFrameCore maker;
        ASSERT_TRUE(maker.OpenVideoFiles({video}, error)) << error;
        ASSERT_TRUE(ApplyDemoSetup(maker, error)) << error;
        ASSERT_TRUE(maker.WriteSettingsFile(settings, error)) << error;
    }
    MainFrameCore session;
    ASSERT_TRUE(session.OpenVideoFiles({video}, error)) << error;
    ASSERT_TRUE(session.ApplySettingsFile(settings, error)) << error;
    ASSERT_TRUE(session.StartRecording(dir.File("rec"), error)) << error;
    std::vector<SessionFrameRow> rows;
    ASSERT_TRUE(session.Play(false, [&](const std::vector<SessionFrameRow>& r) {
        rows.insert(rows.end(), r.begin(), r.end());
    }));
    session.StopRecording();
    const SessionSummary s = session.Summary();

    ASSERT_EQ(rows.size(), static_cast<size_t>(kDemoFrames));
    for (size_t n = 0; n < rows.size(); ++n) {
        EXPECT_EQ(rows[n].frame, n);
        EXPECT_TRUE(rows[n].found) << n;
    }
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].count, truth.entries);
    // A frame inside the zone is worth 1/25 s, so 50 such frames would make 2.0 s.
    EXPECT_NEAR(s.events[0].cumulativeTime, truth.framesInZone / 25.0, 1e-9);
    EXPECT_EQ(LineChanges(session.Lines(), LineSlot(kDemoLine)), truth.lineChanges);

    ASSERT_EQ(s.sources.size(), 1u);
    EXPECT_EQ(s.sources[0].framesRecorded, kDemoFrames);
    EXPECT_EQ(s.sources[0].droppedFrames, 0);
    const std::string avi = s.sources[0].videoPath;
    ASSERT_TRUE(std::filesystem::exists(avi)) << avi;
    EXPECT_EQ(DecodedFrameCount(avi), kDemoFrames);
    // The null format decodes the whole file and stores nothing. At log level error an undamaged
    // stream prints nothing, hence the empty output expected below.
    const test::ProgramResult check = test::RunProgram({"ffmpeg", "-v", "error", "-i", avi, "-f", "null", "-"});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.output, "");
    // The recorded picture is the played one: the dark animal where the truth puts it, light arena.
    const std::vector<uint8_t> grey = DecodedGreyFrame(avi, 60, dir);
    // The size must be right before the two pixels are read, since the index assumes rows of 640
    // bytes.
    ASSERT_EQ(grey.size(), 640u * 480u);
    const SynthPoint p = SyntheticVideo(DemoScene()).Truth(0, 60);
    EXPECT_LT(grey[static_cast<size_t>(p.y) * 640 + static_cast<size_t>(p.x)], 80);
    EXPECT_GT(grey[100 * 640 + 100], 170);
    // Each frame's data carries its time, the tracked position (y from the bottom) and the event state.
    AviReader reader(avi);
    ASSERT_TRUE(reader.HasFrameData());
    DynValueBuffer values;
    ASSERT_TRUE(values.DecodeDynHeader({reader.GetDataHeader(), static_cast<size_t>(reader.GetDataHeaderSize())}));
    // The frame size is known once the header has been decoded, so DecodeDynHeader has to come
    // first.
    std::vector<uint8_t> data(static_cast<size_t>(values.GetBufferSize()));
    for (int n : {0, 60, kDemoFrames - 1}) {
        int64_t got = 0;
        ASSERT_EQ(reader.ReadFrameData(data, &got, n), 0) << n;
        ASSERT_TRUE(values.LoadFrame({data.data(), static_cast<size_t>(got)})) << n;
        const SynthPoint q = SyntheticVideo(DemoScene()).Truth(0, n);
        EXPECT_NEAR(values.GetTimestamp(), n / 25.0, 1e-9);
        EXPECT_NEAR(values.GetObjectCoords(0).x, q.x, 1.0f) << n;
        // The scene counts y from the top: an animal at y = 200 is stored as 480 - 200 = 280.
        EXPECT_NEAR(values.GetObjectCoords(0).y, 480.0f - q.y, 1.0f) << n;
        EXPECT_EQ(values.GetZoneEventEntry(0).state, n == 60 ? 1 : 0) << n;
    }
    // The recording carries the settings: common block first, then arena, zone and event in order.
    ASSERT_GT(reader.GetSettingsBlobSize(), 0);
    SettingsMemFile blob({reader.GetSettingsBlob(), static_cast<size_t>(reader.GetSettingsBlobSize())});
    SettingsRecordSet set;
    ASSERT_GT(set.ReadAll(blob), 0);
    std::vector<int> ids;
    for (const auto& r : set.InFileOrder()) {
        ids.push_back(r->Id());
    }
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), 1000);
    // An id that is missing gets the position ids.size(). The strict chain 1022, 1076, 1083, size
    // therefore proves that all three are present as well as in order.
    const auto at = [&](int id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_LT(at(1022), at(1076));
    EXPECT_LT(at(1076), at(1083));
    EXPECT_LT(at(1083), static_cast<long>(ids.size()));
    EXPECT_EQ(ids.back(), 1092);
}

TEST(MainFrameCoreConcurrencyTest, TwoSourcesRecordInLockStepWithoutDrops)
{
    test::TempFolder dir("kst-two");
    SynthScene scene = DemoScene();
    std::string error;
    const std::string a = dir.File("a.avi"), b = dir.File("b.avi");
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(scene), kDemoFrames, a, error)) << error;
    // Moves the start of the second animal, so the two files do not show the same picture.
    scene.objects[0].y0 = 300.0f;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(scene), kDemoFrames, b, error)) << error;

    MainFrameCore session;
    ASSERT_TRUE(session.OpenVideoFiles({a, b}, error)) << error;
    ASSERT_TRUE(ApplyDemoSetup(session, error)) << error;
    ASSERT_TRUE(session.StartRecording(dir.File("rec"), error)) << error;
    std::vector<SessionFrameRow> rows;
    ASSERT_TRUE(session.Play(true, [&](const std::vector<SessionFrameRow>& r) {
        rows.insert(rows.end(), r.begin(), r.end());
    }));
    session.StopRecording();
    const SessionSummary s = session.Summary();

    // Every round tracked frame n in both sources before either went on.
    ASSERT_EQ(rows.size(), 2u * kDemoFrames);
    // Rows alternate between the sources: row 0 is frame 0 of source 0, and row 5 is frame 5 / 2 =
    // 2 of source 5 % 2 = 1.
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].frame, k / 2);
        EXPECT_EQ(rows[k].source, static_cast<int>(k % 2));
    }
    ASSERT_EQ(s.sources.size(), 2u);
    // Both sources record into the same folder, so their file names must differ.
    EXPECT_NE(s.sources[0].videoPath, s.sources[1].videoPath);
    for (const SessionSourceSummary& src : s.sources) {
        EXPECT_EQ(src.framesRecorded, kDemoFrames);
        EXPECT_EQ(src.droppedFrames, 0);
        EXPECT_EQ(DecodedFrameCount(src.videoPath), kDemoFrames) << src.videoPath;
    }
    // Both animals cross the zone at the same frames.
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events[0].count, s.events[1].count);
    EXPECT_DOUBLE_EQ(s.events[0].cumulativeTime, s.events[1].cumulativeTime);
}

// A volume with room to spare, whatever the test machine's disk holds.
class RoomyVolume final : public DiskSpaceProvider {
public:
    bool Query(const std::string&, VolumeSpace& out) override
    {
        // This is 2 to the power of 40 bytes, one tebibyte. The ull suffix matters, because a
        // 32-bit int cannot be shifted by 40.
        out.totalFreeBytes = out.availableBytes = 1ull << 40;
        return true;
    }
};

TEST(MainFrameCoreConcurrencyTest, EngineFlagsDriveTheRecorderStateMachine)
{
    test::TempFolder dir("kst-link");
    // Declared before the link, which is given its address, so that it is destroyed after the
    // link.
    RoomyVolume volume;
    RecorderLink link(0, 64, 48);
    link.Worker().SetDiskSpaceProvider(&volume);
    link.Worker().SetVideoFileNames(dir.File("x.AVI"), "x.AVI", dir.File("x.vqtk"), "x.vqtk");
    link.Worker().SetRecordingFolder(dir.Path().string() + "/");
    link.SetFileRate(25.0);

    EXPECT_EQ(link.RecordFrame(), nullptr) << "no recording set up";
    // Start opens the files after the start flag is set; until StartAtThisFrame the link has a
    // record frame but does not count as started from the file.
    link.SetStartFlag();
    link.Start();
    ASSERT_EQ(link.OpenFilesResult(), 0);
    ASSERT_NE(link.RecordFrame(), nullptr);
    EXPECT_FALSE(link.IsStartedFromFile());
    ASSERT_TRUE(link.StartAtThisFrame());
    EXPECT_TRUE(link.IsStartedFromFile());

    // One frame: time, state, stop handling, then the hand-off when the frame is written.
    auto frame = [&](double t) {
        // Numbers count from 1, and the extra half absorbs rounding in the summed times: 0.0 gives
        // 1, 0.04 gives 2.5, cut to 2.
        link.SetFrameTime(t, static_cast<uint32_t>(t * 25.0 + 1.5));
        const bool writes = link.UpdateRecordingState();
        // HandleStop also runs when no frame is written, since a stop may fall due on just such a
        // frame, as in the last step.
        link.HandleStop();
        if (writes) {
            link.QueueFrame();
        }
        return writes;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool writes;
        bool recording;
    };
    // The flags carry over from step to step, so the order of the rows is part of the test.
    const Step steps[] = {
        {"first frame starts the recording", [] {}, true, true},
        {"hold keeps frames out", [&] { link.SetHold(true); }, false, true},
        {"resume writes again", [&] { link.SetResume(true); }, true, true},
        {"still writing", [] {}, true, true},
        {"end of file: no frames, but the start flag waits for stop-due", [&] { link.ClearStartedFromFile(); }, false,
         true},
        {"stop-due ends it", [&] { link.SetStopDue(); }, false, false},
    };
    double t = 0.0;
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(frame(t), s.writes) << s.what;
        EXPECT_EQ(link.IsRecording(), s.recording) << s.what;
        t += 0.04;
    }
    // Three of the six steps write: the first, the resume and the one after it.
    EXPECT_EQ(link.QueuedFrames(), 3);
    // The writer closes the file once it has written the queued frames.
    for (int i = 0; i < 20000 && link.Worker().IsWriterOpen(); ++i) {
        // The loop allows 20000 waits of at least a millisecond, some twenty seconds, before the
        // assertion below fails.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(link.Worker().IsWriterOpen());
    // Counted after the writer has closed, because a file still being written need not be
    // complete.
    EXPECT_EQ(DecodedFrameCount(dir.File("x.AVI")), 3);
}

} // namespace
} // namespace kst
