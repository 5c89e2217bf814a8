// kst-exper from the command line: what a user gets on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "ExperimentTestSupport.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/ExperimentList.h"
#include "zones/Arena.h"
#include "experiments/SessionDataFiles.h"
#include "platform/Clock.h"
#include "platform/NumberText.h"
#include "recording/AviReader.h"
#include "recording/AviTestMedia.h"
#include "shell/DemoMaterial.h"
#include "recording/RecordingNames.h"
#include "settings/SettingsMemFile.h"
#include "settings/SettingsRecordSet.h"

namespace kst {
namespace {

namespace fs = std::filesystem;
using test::FileBytes;
using test::FileSize;
using test::RunTool;

std::string Today() { return FormatRecordingDate(platform::GetLocalTime()); }

std::vector<uint8_t> Scene(const SceneFile& s) { return EncodeSceneFile(s); }

SceneShape Circle(float x, float y, float r)
{
    SceneShape s;
    s.type = 0;
    s.x = x;
    s.y = y;
    s.halfWidth = s.halfHeight = r;
    return s;
}

SceneShape Rectangle(float x, float y, float hw, float hh)
{
    SceneShape s;
    s.type = 2;
    s.x = x;
    s.y = y;
    s.halfWidth = hw;
    s.halfHeight = hh;
    return s;
}

TEST(ExperimentToolTest, NewExperimentHasTheFilesOfFactoryDefaults)
{
    test::TempFolder root("exper");
    ASSERT_EQ(RunTool({"create", root.Path().string(), "Exp1"}), 0);
    const std::string f = root / "Exp1/";
    const std::vector<uint8_t> xf = FileBytes(f + "Exp1.vqxf");
    ASSERT_EQ(xf.size(), 322u);
    EXPECT_EQ(std::vector<uint8_t>(xf.begin(), xf.begin() + 4), (std::vector<uint8_t>{4, 1, 4, 0}));
    EXPECT_EQ(ByteView(xf).I32(4), 0);  // the first experiment's id
    EXPECT_EQ(ByteView(xf).I32(22), 0); // no session yet
    EXPECT_EQ(FileBytes(f + "Exp1.vqif"), (std::vector<uint8_t>{0, 0, 0, 0}));
    const std::vector<uint8_t> ov = FileBytes(f + "Exp1.vqov");
    ASSERT_EQ(ov.size(), 248u);
    EXPECT_EQ(ByteView(ov).I32(0), 1);
    EXPECT_EQ(ByteView(ov).I32(4), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(ov.data() + 8), "Master");
    EXPECT_STREQ(reinterpret_cast<const char*>(ov.data() + 48), "Overlay for recording");
    for (const char* name : {"Exp1.vqst", "Exp1.vqes", "Exp1.vqap"})
        EXPECT_TRUE(fs::is_regular_file(f + "Overlays/0/" + name)) << name;
    EXPECT_EQ(FileBytes(f + "Overlays/0/Exp1.vqes"), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(fs::is_directory(f + "Results"));
    EXPECT_TRUE(fs::is_empty(f + "Results"));
    // Files are read-only between writes; folders never are.
    EXPECT_EQ(fs::status(f + "Exp1.vqxf").permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_NE(fs::status(f).permissions() & fs::perms::owner_write, fs::perms::none);
    // The overlay's settings are a binary settings file of the program.
    const std::vector<uint8_t> st = FileBytes(f + "Overlays/0/Exp1.vqst");
    ASSERT_GT(st.size(), 29u);
    const std::string header(reinterpret_cast<const char*>(st.data()));
    EXPECT_TRUE(header == "Ombrial Application Settings" || header == "Quessan Application Settings") << header;
}

TEST(ExperimentToolTest, AppendedSessionGrowsTheFilesAndTakesTheNextRecordingNumber)
{
    test::TempFolder root("exper");
    const std::string r = root.Path().string();
    ASSERT_EQ(RunTool({"create", r, "Exp", "--variable", "numeric:Dose", "--variable", "text:Strain"}), 0);
    const std::string f = root / "Exp/";
    // Today's files numbered 7 (a video) and 12 (tracking data) are taken; another date's file and
    // a text file of today are not recordings.
    root.Write("Exp/" + Today() + "00007.AVI", "v");
    root.Write("Exp/" + Today() + "00012.vqtk", "t");
    root.Write("Exp/" + Today() + "00020.txt", "x");
    root.Write("Exp/1999010100050.AVI", "v");
    const uint64_t before = FileSize(f + "Exp.vqxf");
    root.Write("rec.avi", "RIFF");
    test::WriteTrackFile(root / "rec.vqtk", 10, 4.5);
    std::string out;
    ASSERT_EQ(RunTool({"append", r, "Exp", root / "rec.avi", "--value", "Dose=2.5", "--value", "Strain=B6"}, &out), 0);
    const std::string name = Today() + "00013";
    EXPECT_NE(out.find(name + ".AVI"), std::string::npos) << out;
    EXPECT_EQ(FileSize(f + "Exp.vqif"), 16u);
    // 266 bytes of a 4.1.4 record, a float and a 30-byte text, one 200-byte comment.
    EXPECT_EQ(FileSize(f + "Exp.vqxf"), before + 266 + 4 + 30 + 200);
    const std::vector<uint8_t> index = FileBytes(f + "Exp.vqif");
    EXPECT_EQ(ByteView(index).I32(0), 1);
    EXPECT_EQ(ByteView(index).I32(4), 1);
    EXPECT_EQ(ByteView(index).U64(8), before);
    EXPECT_EQ(ByteView(FileBytes(f + "Exp.vqxf")).I32(22), 1);
    EXPECT_EQ(FileBytes(f + name + ".AVI"), (std::vector<uint8_t>{'R', 'I', 'F', 'F'}));
    EXPECT_EQ(FileBytes(f + name + ".vqtk"), FileBytes(root / "rec.vqtk"));
    EXPECT_EQ(FileSize(f + "Overlays/0/" + name + ".vqsc"), 4u); // the source has no arena
    EXPECT_EQ(FileSize(f + "Overlays/0/" + name + ".vqcb"), 85u);
    ASSERT_EQ(RunTool({"show", r, "Exp"}, &out), 0);
    EXPECT_NE(out.find("session 1 source 1 photometry -1"), std::string::npos) << out;
    EXPECT_NE(out.find("included 1"), std::string::npos) << out;
    EXPECT_NE(out.find("\"Dose\" = 2.50"), std::string::npos) << out;
    EXPECT_NE(out.find("\"Strain\" = B6"), std::string::npos) << out;
    EXPECT_NE(out.find("next file number 14"), std::string::npos) << out;
}

// kst-run recording while an experiment is current: each recording is a session of it, numbered
// from the experiment's counter and stored as the recorders start.
TEST(ExperimentToolTest, RecordingIntoAnExperimentStoresEachRecordingAsItsNextSession)
{
    test::TempFolder root("exper");
    const std::string r = root.Path().string();
    ASSERT_EQ(RunTool({"create", r, "Exp"}), 0);
    const std::string f = root / "Exp/";
    // A short video of the demo's animal; kst-run gives the source the demo's arena and zone.
    const std::string video = root / "v.avi";
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 12, video, error)) << error;
    root.Write("Exp/" + Today() + "00004.AVI", "v"); // an earlier recording of today
    const uint64_t before = FileSize(f + "Exp.vqxf");
    for (int n : {5, 6}) {
        const test::ProgramResult run =
            test::RunProgram({KST_RUN_TOOL, "--fast", "--demo-setup", "--experiment", r, "Exp", video});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string name = Today() + platform::FormatC("%05d", n);
        EXPECT_NE(run.output.find("recording of source 1: " + f + name + ".AVI"), std::string::npos) << run.output;
        EXPECT_GT(FileSize(f + name + ".AVI"), 1000u) << name; // twelve frames
        // The session's scene holds the demo's arena and zone; its calibration file is complete.
        EXPECT_GT(FileSize(f + "Overlays/0/" + name + ".vqsc"), 4u) << name;
        EXPECT_EQ(FileSize(f + "Overlays/0/" + name + ".vqcb"), 85u) << name;
    }
    // Two index entries and two 4.1.4 records with their default comments.
    EXPECT_EQ(FileSize(f + "Exp.vqif"), 4u + 2u * 12u);
    EXPECT_EQ(FileSize(f + "Exp.vqxf"), before + 2u * (266u + 200u));
    std::string out;
    ASSERT_EQ(RunTool({"show", r, "Exp"}, &out), 0);
    EXPECT_NE(out.find("session 1 source 1 photometry -1"), std::string::npos) << out;
    EXPECT_NE(out.find("session 2 source 1 photometry -1"), std::string::npos) << out;
    EXPECT_NE(out.find("next file number 7"), std::string::npos) << out;

    // An experiment the database does not hold records nothing.
    const test::ProgramResult missing = test::RunProgram(
        {KST_RUN_TOOL, "--fast", "--experiment", r, "Other", video});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.output.find("no experiment \"Other\""), std::string::npos) << missing.output;
}

// A photometry source recorded with one behavioural source is one session: the behavioural
// source's names without a source suffix and the photometry source's "p.AVI" and ".vqpt" beside
// them; the photometry source alone is refused.
TEST(ExperimentToolTest, RecordingAPhotometryPairStoresOneSessionWithThePhotometryNames)
{
    test::TempFolder root("exper");
    const std::string r = root.Path().string();
    ASSERT_EQ(RunTool({"create", r, "Exp"}), 0);
    const std::string f = root / "Exp/";
    const std::string video = root / "v.avi";
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 12, video, error)) << error;
    const uint64_t before = FileSize(f + "Exp.vqxf");
    const test::ProgramResult run = test::RunProgram(
        {KST_RUN_TOOL, "--fast", "--photometry-source", "2", "--experiment", r, "Exp", video, video});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string name = Today() + "00001";
    EXPECT_NE(run.output.find("recording of source 1: " + f + name + ".AVI"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("recording of source 2: " + f + name + "p.AVI"), std::string::npos) << run.output;
    EXPECT_GT(FileSize(f + name + ".AVI"), 1000u);
    EXPECT_GT(FileSize(f + name + "p.AVI"), 1000u);
    EXPECT_FALSE(fs::exists(f + name + "_1.AVI"));
    EXPECT_FALSE(fs::exists(f + name + "_2.AVI"));
    // The photometry recording carries the settings of its source, as the behavioural one does.
    {
        AviReader photometry(f + name + "p.AVI");
        ASSERT_TRUE(photometry.IsFileOpen());
        ASSERT_GT(photometry.GetSettingsBlobSize(), 0);
        SettingsMemFile blob({photometry.GetSettingsBlob(), static_cast<size_t>(photometry.GetSettingsBlobSize())});
        SettingsRecordSet set;
        ASSERT_GT(set.ReadAll(blob), 0);
        EXPECT_EQ(set.InFileOrder().front()->Id(), 1000);
    }
    // One index entry, one record; the behavioural source's scene and calibration.
    EXPECT_EQ(FileSize(f + "Exp.vqif"), 16u);
    EXPECT_EQ(FileSize(f + "Exp.vqxf"), before + 266u + 200u);
    EXPECT_EQ(FileSize(f + "Overlays/0/" + name + ".vqcb"), 85u);
    std::string out;
    ASSERT_EQ(RunTool({"show", r, "Exp", "--sources", "2"}, &out), 0);
    EXPECT_NE(out.find("session 1 source 1 photometry 1 "), std::string::npos) << out;
    EXPECT_NE(out.find("files \"" + name + ".AVI\" \"" + name + ".vqtk\" \"" + name + "p.AVI\" \"" + name +
                       ".vqpt\" \"" + name + ".vqsc\" \"" + name + ".vqcb\""),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("session 2 "), std::string::npos) << out;
    // The "p" recording counts for the next number.
    EXPECT_NE(out.find("next file number 2"), std::string::npos) << out;

    // The photometry video alone is no session.
    const test::ProgramResult alone =
        test::RunProgram({KST_RUN_TOOL, "--fast", "--photometry-source", "1", "--experiment", r, "Exp", video});
    EXPECT_NE(alone.exitCode, 0);
    EXPECT_NE(alone.output.find("Cannnot record session with only photometry video present. Please load behavioral "
                                "video as well."),
              std::string::npos)
        << alone.output;
    EXPECT_EQ(FileSize(f + "Exp.vqif"), 16u);
}

// The photometry source of a recorded pair writes its fibres under the data name the session
// record gives it, and nothing else does: reopening the session finds its fibres there.
TEST(ExperimentToolTest, RecordedPhotometryPairReopensWithItsFibresFromTheFileTheSessionNames)
{
    test::TempFolder root("exper");
    const std::string r = root.Path().string();
    ASSERT_EQ(RunTool({"create", r, "Exp"}), 0);
    const std::string f = root / "Exp/";
    const std::string video = root / "v.avi";
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 12, video, error)) << error;
    // Every source gets the demo's zone: the photometry source measures it as its one fibre.
    const test::ProgramResult run = test::RunProgram(
        {KST_RUN_TOOL, "--fast", "--demo-setup", "--photometry-source", "2", "--experiment", r, "Exp", video, video});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string name = Today() + "00001";
    std::vector<std::string> recorded;
    for (const auto& entry : fs::directory_iterator(f))
        if (entry.is_regular_file() && entry.path().filename().string().starts_with(name))
            recorded.push_back(entry.path().filename().string());
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (std::vector<std::string>{name + ".AVI", name + ".vqpt", name + ".vqtk", name + "p.AVI"}));

    KST_ExperimentList list;
    test::ExperimentSources sources(2);
    SourceSlots[1]->SetRole(kRoleAuxiliary);
    list.ScanDatabase(r);
    ASSERT_EQ(list.Experiments().size(), 1u);
    list.SetCurExperimentIndex(0);
    const KST_Experiment& e = *list.CurrentExperiment();
    ASSERT_EQ(e.sessions.size(), 1u);
    EXPECT_EQ(e.sessions[0]->photometrySource, 1);
    EXPECT_EQ(e.sessions[0]->photometryTrackFile, name + ".vqpt");
    ASSERT_TRUE(list.LoadSessionPhotometryData(0));
    KST_Arena& fibres = sources.Arena(1);
    ASSERT_EQ(fibres.ZoneCount(), 1);
    EXPECT_EQ(fibres.ZoneAt(0)->GetName(), kDemoZoneName);
    EXPECT_EQ(fibres.ZoneAt(0)->GetShortName(), "F1");
    ASSERT_EQ(fibres.ZoneAt(0)->ShapeCount(), 1);
    EXPECT_FLOAT_EQ(fibres.ZoneAt(0)->ShapeAt(0)->x, 320);
    // The frame records behind the head: one per recorded frame, as the source engine reads them.
    ASSERT_TRUE(sources.Engine(1).LoadPhotometryTrackFile(f + e.sessions[0]->photometryTrackFile));
    EXPECT_EQ(sources.Engine(1).PhotometryTrackFrames(), 12);
    sources.Engine(1).ClosePhotometryTrackFile();
}

// kst-exper stores recorded files of a pair as the recording does; a scan with fewer active
// sources than the stored photometry source drops it.
TEST(ExperimentToolTest, AppendingAPhotometryPairNamesThePhotometryFilesAndAScanChecksTheirSource)
{
    test::TempFolder root("exper");
    const std::string r = root.Path().string();
    ASSERT_EQ(RunTool({"create", r, "Exp"}), 0);
    const std::string f = root / "Exp/";
    root.Write("behaviour.avi", "RIFF");
    test::WriteTrackFile(root / "behaviour.vqtk", 10, 4.5);
    root.Write("fibres.avi", "RIFFp");
    root.Write("fibres.vqpt", "head");
    root.Write("Exp/" + Today() + "00003p.AVI", "v"); // an earlier photometry recording of today
    std::string out;
    ASSERT_EQ(RunTool({"append", r, "Exp", root / "behaviour.avi", root / "fibres.avi", "--photometry", "2"}, &out),
              0)
        << out;
    const std::string name = Today() + "00004";
    EXPECT_EQ(FileBytes(f + name + ".AVI"), FileBytes(root / "behaviour.avi"));
    EXPECT_EQ(FileBytes(f + name + ".vqtk"), FileBytes(root / "behaviour.vqtk"));
    EXPECT_EQ(FileBytes(f + name + "p.AVI"), FileBytes(root / "fibres.avi"));
    EXPECT_EQ(FileBytes(f + name + ".vqpt"), FileBytes(root / "fibres.vqpt"));
    EXPECT_EQ(FileSize(f + "Exp.vqif"), 16u);
    struct Case {
        const char* sources;
        const char* expected;
    };
    for (const Case& c : {Case{"2", "session 1 source 1 photometry 1 "}, Case{"1", "session 1 source 1 photometry -1 "}}) {
        ASSERT_EQ(RunTool({"show", r, "Exp", "--sources", c.sources}, &out), 0);
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.sources << "\n" << out;
        EXPECT_NE(out.find("\"" + name + "p.AVI\" \"" + name + ".vqpt\""), std::string::npos) << out;
    }
    // A photometry choice needs exactly two videos.
    EXPECT_NE(RunTool({"append", r, "Exp", root / "behaviour.avi", "--photometry", "1"}, &out), 0);
    EXPECT_NE(RunTool({"append", r, "Exp", root / "behaviour.avi", root / "fibres.avi", "--photometry", "3"}, &out), 0);
    EXPECT_EQ(FileSize(f + "Exp.vqif"), 16u);
}

// Several kst-exper processes on one database at once: the writers wait for each other, each
// takes its own session numbers, and a reader never meets a half-written record.
TEST(ExperimentToolTest, ToolsAppendingToOneDatabaseAtOnceStoreEverySessionUndamaged)
{
    test::TempFolder root("exper");
    const std::string r = root.Path().string();
    ASSERT_EQ(RunTool({"create", r, "Exp"}), 0);
    std::vector<std::string> append = {KST_EXPER_TOOL, "append", r, "Exp"};
    for (int k = 1; k <= 9; ++k) {
        const std::string video = root / ("v" + std::to_string(k) + ".avi");
        root.Write("v" + std::to_string(k) + ".avi", "RIFF");
        test::WriteTrackFile(root / ("v" + std::to_string(k) + ".vqtk"), 3, 0.5);
        append.push_back(video);
    }
    constexpr int kWriters = 3, kRounds = 3;
    std::vector<std::vector<test::ProgramResult>> results(kWriters + 1);
    std::vector<std::thread> runs;
    for (int w = 0; w < kWriters; ++w)
        runs.emplace_back([&, w] {
            for (int k = 0; k < kRounds; ++k) results[static_cast<size_t>(w)].push_back(test::RunProgram(append));
        });
    runs.emplace_back([&] {
        for (int k = 0; k < 12; ++k) results[kWriters].push_back(test::RunProgram({KST_EXPER_TOOL, "list", r}));
    });
    for (std::thread& t : runs) t.join();
    for (const auto& runsOfOne : results)
        for (const test::ProgramResult& run : runsOfOne) {
            EXPECT_EQ(run.exitCode, 0) << run.output;
            for (const char* damage : {"damaged", "C640", "C641", "C652"})
                EXPECT_EQ(run.output.find(damage), std::string::npos) << run.output;
        }
    constexpr int kSessions = kWriters * kRounds * 9;
    std::string out;
    ASSERT_EQ(RunTool({"show", r, "Exp"}, &out), 0);
    std::vector<int> ids;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        int id = 0;
        if (std::sscanf(line.c_str(), "session %d source", &id) == 1) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    std::vector<int> expected(kSessions);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(ids, expected) << out;
    EXPECT_NE(out.find("session counter " + std::to_string(kSessions) + "\n"), std::string::npos) << out;
    // One recording number per append: every video got a name of its own.
    EXPECT_NE(out.find("next file number " + std::to_string(kWriters * kRounds + 1) + "\n"), std::string::npos)
        << out;
    ASSERT_EQ(RunTool({"list", r}, &out), 0);
    EXPECT_NE(out.find("\tExp\t4.1.4\t" + std::to_string(kSessions) + " sessions\t"), std::string::npos) << out;
}

TEST(ExperimentToolTest, ListsExperimentsByIdAndOnlyFoldersNamedLikeTheirFiles)
{
    test::TempFolder root("exper");
    test::WriteExperimentFiles(root.Path().string(), "Alpha", 5);
    test::WriteExperimentFiles(root.Path().string(), "Beta", 2);
    test::WriteExperimentFiles(root.Path().string(), "Gamma", 9);
    // A folder whose files carry another name is not an experiment.
    test::WriteExperimentFiles(root.Path().string(), "Delta", 1);
    fs::rename(root / "Delta", root / "Other");
    std::string out;
    ASSERT_EQ(RunTool({"list", root.Path().string()}, &out), 0);
    EXPECT_EQ(out, "2\tBeta\t4.1.4\t0 sessions\t1 overlays\n"
                   "5\tAlpha\t4.1.4\t0 sessions\t1 overlays\n"
                   "9\tGamma\t4.1.4\t0 sessions\t1 overlays\n");
}

TEST(ExperimentToolTest, ExcludedSessionsAreWrittenById)
{
    test::TempFolder root("exper");
    const std::string r = root.Path().string();
    test::WriteExperimentFiles(r, "Exp", 0, 8);
    ASSERT_EQ(RunTool({"exclude", r, "Exp", "7", "3"}), 0);
    EXPECT_EQ(FileBytes(root / "Exp/Overlays/0/Exp.vqes"),
              (std::vector<uint8_t>{2, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0}));
    // The file is read back on the next exclusion: both stay excluded.
    ASSERT_EQ(RunTool({"exclude", r, "Exp", "1"}), 0);
    EXPECT_EQ(FileBytes(root / "Exp/Overlays/0/Exp.vqes"),
              (std::vector<uint8_t>{3, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0}));
    EXPECT_EQ(RunTool({"exclude", r, "Exp", "42"}), 1); // no such session
}

// Scene files of appended sessions, and the jobs that keep them in step with the live arena.
class ToolSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        r = root.Path().string();
        test::WriteExperimentFiles(r, "Exp", 0);
        root.Write("rec.avi", "RIFF");
        test::WriteTrackFile(root / "rec.vqtk", 3, 1.0);
    }
    // The scene file of recording number n (of source k of several).
    std::string SceneFilePath(int n, int k = 0)
    {
        return root / ("Exp/Overlays/0/" + Today() + test::Format5(n) + (k > 0 ? "_" + std::to_string(k) : "") +
                       ".vqsc");
    }
    test::TempFolder root{"exper"};
    std::string r;
};

TEST_F(ToolSceneTest, SceneFilesHoldTheLiveArena)
{
    SceneFile oneCircle;
    oneCircle.hasArena = 1;
    oneCircle.arenaShapes.push_back(Circle(320, 240, 100));
    test::WriteBytes(root / "circle.vqsc", Scene(oneCircle));
    ASSERT_EQ(RunTool({"append", r, "Exp", root / "rec.avi", "--scene", root / "circle.vqsc"}), 0);
    ASSERT_EQ(RunTool({"append", r, "Exp", root / "rec.avi"}), 0);
    EXPECT_EQ(FileBytes(SceneFilePath(1)), Scene(oneCircle));
    EXPECT_EQ(FileSize(SceneFilePath(1)), 44u);
    EXPECT_EQ(FileBytes(SceneFilePath(2)), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(ToolSceneTest, AddingAZoneRewritesEverySceneAtTheOffsetOfItsOwnArena)
{
    // Three sessions recorded with an arena of a rectangle and a zone; the second session's
    // arena was fitted with a 10-vertex polygon more, so its zone count lies elsewhere.
    SceneFile base;
    base.hasArena = 1;
    base.arenaShapes.push_back(Rectangle(320, 240, 200, 150));
    SceneZone z;
    z.shapes.push_back(Circle(100, 100, 20));
    base.zones.push_back(z);
    test::WriteBytes(root / "base.vqsc", Scene(base));
    ASSERT_EQ(RunTool({"append", r, "Exp", root / "rec.avi", root / "rec.avi", root / "rec.avi", "--scene",
                       root / "base.vqsc"}),
              0);
    SceneFile fitted = base;
    fitted.arenaShapes.push_back(Rectangle(100, 100, 10, 10)); // individually fitted
    fitted.arenaShapes[1].type = 3;
    for (int k = 0; k < 10; ++k) fitted.arenaShapes[1].vertices.push_back({100.0 + k, 100.0 + (k % 2) * 7});
    fitted.arenaShapes[0].x = 330;
    test::WriteBytes(SceneFilePath(1, 2), Scene(fitted));
    // The live arena after the edit: one zone more.
    SceneFile live = base;
    SceneZone added;
    added.number = 1;
    added.shapes.push_back(Rectangle(400, 300, 30, 30));
    live.zones.push_back(added);
    test::WriteBytes(root / "live.vqsc", Scene(live));
    std::string out;
    ASSERT_EQ(RunTool({"job", r, "Exp", "2", "--scene", root / "live.vqsc", "--sources", "3"}, &out), 0);
    EXPECT_EQ(out, "33 %\n66 %\n100 %\n");
    for (int k : {1, 3}) EXPECT_EQ(FileBytes(SceneFilePath(1, k)), Scene(live)) << k;
    SceneFile expected = fitted;
    expected.zones.push_back(added);
    const std::vector<uint8_t> second = FileBytes(SceneFilePath(1, 2));
    EXPECT_EQ(second, Scene(expected));
    // A rectangle and a 10-vertex polygon put zoneCount at 12 + 28 + 176.
    EXPECT_EQ(SceneZoneCountOffset(fitted), 216u);
    EXPECT_EQ(ByteView(second).I32(216), 2);
}

TEST_F(ToolSceneTest, DeletingTheFirstOfThreeZonesKeepsTheOthersByteForByte)
{
    SceneFile base;
    base.hasArena = 1;
    base.arenaShapes.push_back(Circle(320, 240, 200));
    for (int i = 0; i < 3; ++i) {
        SceneZone z;
        z.number = i;
        z.shapes.push_back(Circle(100.0f + 50 * i, 100, 10.0f + i));
        if (i == 2) {
            z.kind = 5;
            z.ledNumber = 1;
            z.markerNumber = -1;
        }
        base.zones.push_back(z);
    }
    test::WriteBytes(root / "base.vqsc", Scene(base));
    ASSERT_EQ(RunTool({"append", r, "Exp", root / "rec.avi", "--scene", root / "base.vqsc"}), 0);
    const std::vector<uint8_t> before = FileBytes(SceneFilePath(1));
    SceneFile live = base;
    live.zones.erase(live.zones.begin());
    test::WriteBytes(root / "live.vqsc", Scene(live));
    ASSERT_EQ(RunTool({"job", r, "Exp", "6", "--zone", "0", "--scene", root / "live.vqsc"}), 0);
    const std::vector<uint8_t> after = FileBytes(SceneFilePath(1));
    // zoneCount 2, then the second and third zone records exactly as they were.
    const size_t at = static_cast<size_t>(SceneZoneCountOffset(base));
    const size_t firstZone = 4 + 4 + 4 + 28;
    ASSERT_EQ(after.size(), before.size() - firstZone);
    EXPECT_EQ(ByteView(after).I32(at), 2);
    EXPECT_TRUE(std::equal(after.begin() + at + 4, after.end(), before.begin() + at + 4 + firstZone));
}

TEST(ExperimentToolTest, DamagedDatabaseIsReadWithoutHarm)
{
    test::TempFolder root("exper");
    const std::string r = root.Path().string();
    test::WriteExperimentFiles(r, "Huge", 0);
    test::WriteExperimentFiles(r, "Escape", 1, 1);
    // A descriptor count of two thousand million.
    std::vector<uint8_t> huge = FileBytes(root / "Huge/Huge.vqxf");
    huge[26] = 0x00;
    huge[27] = 0x94;
    huge[28] = 0x35;
    huge[29] = 0x77;
    test::WriteBytes(root / "Huge/Huge.vqxf", huge);
    // A session whose scene file name climbs out of the experiment folder.
    std::vector<uint8_t> xf = FileBytes(root / "Escape/Escape.vqxf");
    const size_t record = static_cast<size_t>(ByteView(FileBytes(root / "Escape/Escape.vqif")).U64(8));
    const std::string bad = "../x.vqsc";
    std::fill(xf.begin() + static_cast<long>(record) + 186, xf.begin() + static_cast<long>(record) + 226, 0);
    std::copy(bad.begin(), bad.end(), xf.begin() + static_cast<long>(record) + 186);
    test::WriteBytes(root / "Escape/Escape.vqxf", xf);
    root.Write("Escape/x.vqsc", "keep");
    root.Write("Escape/Overlays/x.vqsc", "keep");
    std::string out, err;
    ASSERT_EQ(RunTool({"list", r}, &out, &err), 0);
    EXPECT_EQ(out.find("Huge"), std::string::npos);
    EXPECT_NE(out.find("Escape"), std::string::npos);
    EXPECT_NE(err.find("Experiment \"Huge\" is not listed: impossible descriptor count 2000000000"),
              std::string::npos)
        << err;
    // A job over the sessions does not write through the name.
    SceneFile live;
    live.hasArena = 1;
    test::WriteBytes(root / "live.vqsc", EncodeSceneFile(live));
    ASSERT_EQ(RunTool({"job", r, "Escape", "0", "--scene", root / "live.vqsc"}, &out, &err), 0);
    EXPECT_NE(err.find("session 1 names the file \"../x.vqsc\" outside the experiment folder"), std::string::npos)
        << err;
    EXPECT_EQ(FileBytes(root / "Escape/x.vqsc"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(FileBytes(root / "Escape/Overlays/x.vqsc"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    ASSERT_EQ(RunTool({"show", r, "Escape"}, &out), 0);
    EXPECT_NE(out.find("included 0 missing-scene"), std::string::npos) << out;
}

// A path that is no folder is no database: it is refused with its reason, never read (a FIFO
// would block, /dev/zero never ends) nor listed as an empty database.
TEST(ExperimentToolTest, ListRefusesWhatIsNoDatabaseFolder)
{
    test::TempFolder root("exper");
    const std::string fifo = root / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    root.Write("plain", "x");
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {{root / "missing", "No such file or directory"},
                          {fifo, "not a folder"},
                          {"/dev/zero", "not a folder"},
                          {root / "plain", "not a folder"}};
    for (const Case& c : cases) {
        std::string out, err;
        EXPECT_EQ(RunTool({"list", c.path}, &out, &err), 1) << c.path;
        EXPECT_NE(err.find(c.path + ": " + c.message), std::string::npos) << c.path << ": " << err;
        EXPECT_TRUE(out.empty()) << c.path << ": " << out;
    }
}

// A session id in the index that no longer matches its record (one bit flipped): the session is
// not listed, as the index says, and the listing says so.
TEST(ExperimentToolTest, IndexEntryOfAnotherSessionIsReported)
{
    test::TempFolder root("exper");
    const std::string r = root.Path().string();
    test::WriteExperimentFiles(r, "Exp", 0, 3);
    std::vector<uint8_t> index = FileBytes(root / "Exp/Exp.vqif");
    const int32_t id = ByteView(index).I32(4 + 12); // the second entry's
    index[4 + 12] ^= 0x08;
    test::WriteBytes(root / "Exp/Exp.vqif", index);
    std::string out, err;
    ASSERT_EQ(RunTool({"list", r}, &out, &err), 0);
    EXPECT_NE(out.find("\tExp\t4.1.4\t2 sessions\t"), std::string::npos) << out;
    EXPECT_NE(err.find(platform::FormatC("Experiment \"Exp\": the index names session %d at a record of session %d",
                                         id ^ 0x08, id)),
              std::string::npos)
        << err;
}

// A units change reaches every session's calibration file; a file the job cannot convert (too
// short, missing) is reported with its reason and its session flagged, never passed over unseen.
TEST(ExperimentToolTest, CalibrationUnitsJobReportsTheFilesItCannotConvert)
{
    test::TempFolder root("exper");
    const std::string r = root.Path().string();
    test::WriteExperimentFiles(r, "E", 0, 3);
    const std::string overlay = root / "E/Overlays/0/";
    SessionCalibration own;
    own.units = 1;
    own.numUnits = 10.0;
    test::WriteBytes(overlay + "00001.vqcb", EncodeCalibration(own));
    const std::vector<uint8_t> cut(10, 0);
    test::WriteBytes(overlay + "00002.vqcb", cut);
    std::string out, err;
    ASSERT_EQ(RunTool({"job", r, "E", "10"}, &out, &err), 0) << err;
    // The tool's source measures in centimetres: the first file follows.
    SessionCalibration after;
    ASSERT_TRUE(ParseCalibration(FileBytes(overlay + "00001.vqcb"), after));
    EXPECT_EQ(after.units, 0);
    EXPECT_DOUBLE_EQ(after.numUnits, 25.4);
    EXPECT_EQ(out.find("session 1:"), std::string::npos) << out;
    EXPECT_EQ(FileBytes(overlay + "00002.vqcb"), cut);
    EXPECT_NE(out.find("session 2: data file not written\n"), std::string::npos) << out;
    EXPECT_NE(err.find("session 2's file was left unchanged: " + overlay + "00002.vqcb: not a calibration file (10 bytes)"),
              std::string::npos)
        << err;
    EXPECT_NE(out.find("session 3: data file not written\n"), std::string::npos) << out;
    EXPECT_NE(err.find("session 3's file was left unchanged: " + overlay + "00003.vqcb"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(overlay + "00003.vqcb"));
}

} // namespace
} // namespace kst
