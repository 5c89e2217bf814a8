// The session analysis: the parameters of each element computed from a session's track, and the
// analysis run headless through kst-exper over an experiment the program's own writers made.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "experiments/ExperimentTestSupport.h"
#include "experiments/SessionAnalysis.h"
#include "platform/Clock.h"
#include "platform/NumberText.h"
#include "recording/AviTestMedia.h"
#include "recording/RecordingNames.h"
#include "recording/TrackingSideFile.h"
#include "shell/DemoMaterial.h"
#include "support/TrackFixtures.h"

namespace kst {
namespace {

using test::ReadText;

AnalysisElementChoice Choice(int kind, int index)
{
    AnalysisElementChoice s;
    s.kind = kind;
    s.index = index;
    s.selected.fill(true);
    return s;
}

void ExpectValue(double actual, double expected, const std::string& what)
{
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << " = " << actual << ", expected no value";
    } else {
        EXPECT_NEAR(actual, expected, 1e-9) << what;
    }
}

// Arena, zone 1 and the sequence zone 1 -> zone 2, for tracks that cross the zones, lose the
// object, and are cut by the time window; an unselected parameter has no value.
TEST(SessionAnalysisTest, ParametersOfArenaZonesAndSequencesFollowTheTrack)
{
    const SceneFile scene = test::RectScene({{150, 100, 50, 50}, {350, 100, 50, 50}});
    const double none = kNoValue;
    const std::string video = ::testing::TempDir() + "analysis-case.avi";
    ASSERT_TRUE(test::WriteTrackVideo(video));
    struct Case {
        const char* name;
        std::vector<test::TrackPoint> track;
        double from, to;
        std::array<double, 3> arena;    // distance, mean speed, time tracked
        std::array<double, 5> zone;     // time, entries, latency, distance in zone, mean visit
        std::array<double, 5> sequence; // completed, latency, mean duration, starts, success %
    };
    const std::vector<test::TrackPoint> line = test::LineTrack(11, 0, 45, 100); // x 0..450
    const Case cases[] = {
        {"through both zones", line, 0, 60, {450, 45, 10}, {2, 1, 3, 45, 2}, {1, 7, 4, 1, 100}},
        {"lost frames keep the last state",
         {{0, 150, 100}, {1, -1, -1}, {2, -1, -1}, {3, 0, 100}, {4, 150, 100}},
         0, 60, {150, 150, 2}, {3, 2, 0, 0, 1.5}, {0, none, none, 2, 0}},
        {"window from 5 s to 10 s", line, 5, 10, {225, 45, 5}, {0, 0, none, 0, none}, {0, none, none, 0, none}},
    };
    for (const Case& c : cases) {
        AnalysisInput in;
        in.elements = {Choice(0, -1), Choice(1, 0), Choice(2, 0), Choice(0, -1)};
        in.elements[3].selected[1] = false;
        in.sequences = {{0, 1}};
        in.from = c.from;
        in.to = c.to;
        std::vector<TrackSample> samples;
        std::string error;
        const std::string path = ::testing::TempDir() + "analysis-case.vqtk";
        test::WritePositionTrack(path, c.track);
        ASSERT_TRUE(ReadSessionTrack(path, video, samples, error)) << error;
        const SessionParameterValues v = ComputeSessionParameters(in, scene, samples);
        ASSERT_EQ(v.size(), 4u);
        for (int p = 0; p < 3; ++p) ExpectValue(v[0][p], c.arena[p], std::string(c.name) + " arena " + std::to_string(p));
        for (int p = 0; p < 5; ++p) ExpectValue(v[1][p], c.zone[p], std::string(c.name) + " zone " + std::to_string(p));
        for (int p = 0; p < 5; ++p)
            ExpectValue(v[2][p], c.sequence[p], std::string(c.name) + " sequence " + std::to_string(p));
        ExpectValue(v[3][1], none, std::string(c.name) + " unselected mean speed");
        ExpectValue(v[3][0], c.arena[0], std::string(c.name) + " selected distance");
        // Asked to stop, the computation leaves off at once.
        const SessionParameterValues stopped = ComputeSessionParameters(in, scene, samples, [] { return false; });
        ExpectValue(stopped[0][0], none, std::string(c.name) + " stopped");
    }
}

// A damaged or foreign track file is refused with its path, never read past its end.
TEST(SessionAnalysisTest, DamagedTrackFilesAreRefused)
{
    const std::string path = ::testing::TempDir() + "analysis-damaged.vqtk";
    const std::string video = ::testing::TempDir() + "analysis-damaged.avi";
    ASSERT_TRUE(test::WriteTrackVideo(video));
    std::vector<uint8_t> good = test::PositionTrackBytes(test::LineTrack(3, 0, 1, 1));
    std::vector<TrackSample> samples;
    std::string error;
    struct Damage {
        const char* name;
        size_t offset;
        uint8_t value;
        size_t cut;
    };
    for (const Damage& d : {Damage{"count beyond the end", 4, 200, 0}, Damage{"text form", 0, '1', 0},
                            Damage{"object count", 12, 99, 0}, Damage{"cut header", 0, 4, 20}}) {
        std::vector<uint8_t> b = good;
        b[d.offset] = d.value;
        if (d.cut != 0) b.resize(d.cut);
        test::WriteBytes(path, b);
        EXPECT_FALSE(ReadSessionTrack(path, video, samples, error)) << d.name;
        EXPECT_TRUE(samples.empty()) << d.name;
        EXPECT_NE(error.find(path), std::string::npos) << d.name << ": " << error;
    }
}

// kst-exper analyze over three sessions recorded into an experiment with a Dose variable: groups by
// dose, the window, the three CSV files; a wrong variable or interval is refused.
TEST(SessionAnalysisTest, KstExperAnalyzeWritesTheGroupStatisticsOfTheProgramsOwnExperiment)
{
    test::TempFolder root("analysis");
    const std::string r = root.Path().string();
    ASSERT_EQ(test::RunTool({"create", r, "Exp", "--variable", "numeric:Dose"}), 0);
    test::WriteScene(root / "scene.vqsc", test::RectScene({{150, 100, 50, 50}}));
    struct Session {
        const char* dose;
        std::vector<test::TrackPoint> track;
    };
    const Session sessions[] = {{"1", test::LineTrack(11, 0, 30, 100)},
                                {"1", test::LineTrack(11, 0, 60, 100)},
                                {"2", test::LineTrack(11, 150, 0, 100)}};
    int n = 0;
    for (const Session& s : sessions) {
        const std::string base = root / ("rec" + std::to_string(++n));
        ASSERT_TRUE(test::WriteTrackVideo(base + ".avi"));
        test::WritePositionTrack(base + ".vqtk", s.track);
        std::string out;
        ASSERT_EQ(test::RunTool({"append", r, "Exp", base + ".avi", "--scene", root / "scene.vqsc", "--value",
                                 std::string("Dose=") + s.dose},
                                &out),
                  0)
            << out;
    }
    ASSERT_EQ(test::RunTool({"analyze", r, "Exp", "--group", "Dose", "--out", root / "stats.csv", "--per-session",
                             root / "sessions.csv", "--speed", root / "speed.csv"}),
              0);
    const std::string stats = ReadText(root / "stats.csv");
    EXPECT_EQ(stats.substr(0, stats.find('\n')), "Parameter,Group,Mean,Std Dev,N Sessions");
    for (const char* line : {"Arena: Distance Travelled (px),1.00,450,212.132,2\n", "Arena: Distance Travelled (px),2.00,0,0,1\n",
                             "Arena: Mean Speed (px/s),1.00,45,21.2132,2\n", "Zone 1: Time in Zone (s),1.00,2.5,0.707107,2\n",
                             "Zone 1: Time in Zone (s),2.00,10,0,1\n", "Zone 1: Latency to First Entry (s),1.00,3,1.41421,2\n",
                             "Zone 1: Latency to First Entry (s),2.00,0,0,1\n"})
        EXPECT_NE(stats.find(line), std::string::npos) << line << "in\n" << stats;
    const std::string perSession = ReadText(root / "sessions.csv");
    EXPECT_NE(perSession.find("Session,Group,Arena: Distance Travelled (px),Arena: Mean Speed (px/s),Arena: Time "
                              "Tracked (s),Zone 1: Time in Zone (s),Zone 1: Entries,Zone 1: Latency to First Entry "
                              "(s),Zone 1: Distance in Zone (px),Zone 1: Mean Visit Duration (s)\n"),
              std::string::npos)
        << perSession;
    EXPECT_NE(perSession.find("\n1,1.00,300,30,10,3,1,4,60,3\n"), std::string::npos) << perSession;
    EXPECT_NE(perSession.find("\n3,2.00,0,0,10,10,1,0,0,10\n"), std::string::npos) << perSession;
    const std::string speed = ReadText(root / "speed.csv");
    EXPECT_EQ(std::count(speed.begin(), speed.end(), '\n'), 1 + 3 * 11);
    EXPECT_NE(speed.find("Session,Frame,Time (s),Speed (px/s)\n1,0,0.000,\n1,1,1.000,30\n"), std::string::npos) << speed;
    EXPECT_NE(speed.find("\n2,10,10.000,60\n"), std::string::npos) << speed;

    // The window 5 s to 10 s; without a variable one group per session.
    std::string out;
    ASSERT_EQ(test::RunTool({"analyze", r, "Exp", "--from", "5", "--to", "10"}, &out), 0);
    EXPECT_NE(out.find("Arena: Distance Travelled (px),Session 1,150,0,1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Arena: Distance Travelled (px),Session 2,300,0,1\n"), std::string::npos) << out;

    std::string err;
    EXPECT_EQ(test::RunTool({"analyze", r, "Exp", "--group", "Strain"}, &out, &err), 1);
    EXPECT_NE(err.find("no session variable \"Strain\""), std::string::npos) << err;
    EXPECT_EQ(test::RunTool({"analyze", r, "Exp", "--from", "7", "--to", "7"}, &out, &err), 1);
    EXPECT_NE(err.find("--from < --to"), std::string::npos) << err;
}

// The recorder writes the text form of the tracking file with its factory output kind and the
// binary form with kind 5. A session of either form has its duration in the sessions listing, and
// the text form is analysed with its words turned back into pixels of the video's frame: the demo's
// disc starts at x 42 and moves 4 pixels a frame at 25 frames per second; it is in the zone (x 240
// to 400) from frame 50 to frame 89.
TEST(SessionAnalysisTest, SessionsRecordedWithFactorySettingsHaveDurationsAndAreAnalysed)
{
    test::TempFolder root("analysis");
    const std::string r = root.Path().string();
    const std::string video = root / "v.avi";
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), kDemoFrames, video, error)) << error;
    const std::string today = FormatRecordingDate(platform::GetLocalTime());
    struct Recording {
        const char* experiment;
        std::vector<std::string> kind; // the output-kind option, none for the factory kind
        uint8_t firstByte;             // of the tracking file
    };
    const Recording recordings[] = {{"Text", {}, '1'}, {"Binary", {"--output-kind", "5"}, 4}};
    for (const Recording& rec : recordings) {
        ASSERT_EQ(test::RunTool({"create", r, rec.experiment}), 0);
        std::vector<std::string> args = {KST_RUN_TOOL, "--fast", "--demo-setup"};
        args.insert(args.end(), rec.kind.begin(), rec.kind.end());
        args.insert(args.end(), {"--experiment", r, rec.experiment, video});
        const test::ProgramResult run = test::RunProgram(args);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::vector<uint8_t> track =
            test::FileBytes(root / (std::string(rec.experiment) + "/" + today + "00001.vqtk"));
        ASSERT_FALSE(track.empty());
        EXPECT_EQ(track[0], rec.firstByte) << rec.experiment;
        std::string out;
        ASSERT_EQ(test::RunTool({"show", r, rec.experiment}, &out), 0);
        // The last of 140 frames starts at 5.56 s.
        EXPECT_NE(out.find("  duration 00:00:05\n"), std::string::npos) << rec.experiment << "\n" << out;
    }

    std::string out;
    ASSERT_EQ(test::RunTool({"analyze", r, "Text", "--per-session", root / "sessions.csv"}, &out), 0) << out;
    const std::string csv = ReadText(root / "sessions.csv");
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    ASSERT_TRUE(std::getline(lines, line)) << csv;
    std::vector<double> v;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) {
        double x = kNoValue;
        (void)platform::ParseDouble(field, x);
        v.push_back(x);
    }
    ASSERT_EQ(v.size(), 10u) << csv;
    // The window is the first session's whole seconds: frames 0 to 125.
    EXPECT_NEAR(v[2], 4.0 * 125, 2.0) << "distance travelled\n" << csv;
    EXPECT_NEAR(v[3], 100.0, 0.5) << "mean speed\n" << csv;
    EXPECT_NEAR(v[4], 5.0, 0.05) << "time tracked\n" << csv;
    EXPECT_NEAR(v[5], 40 * 0.04, 0.05) << "time in zone\n" << csv;
    EXPECT_EQ(v[6], 1.0) << "entries\n" << csv;
    EXPECT_NEAR(v[7], 50 * 0.04, 1e-6) << "latency\n" << csv;
}

// The duration of a text tracking file is the time of its last whole line, read from the file's
// end; a line cut by a stop in the middle of a write does not count.
TEST(SessionAnalysisTest, TextTrackDurationIsTheTimeOfTheLastWholeLine)
{
    std::string many;
    for (int k = 1; k <= 500; ++k) many += platform::FormatC("%d, %f,%d,%d\n", k, 0.04 * (k - 1), k, 300);
    struct Case {
        const char* name;
        std::string text;
        double duration;
    };
    const Case cases[] = {
        {"two lines", "1, 0.500000,1,2\n2, 1.250000,3,4\n", 1.25},
        {"CR LF", "1, 0.500000\r\n2, 1.500000\r\n", 1.5},
        {"cut last line", "1, 0.500000,1,2\n2, 1.7", 0.5},
        {"one cut line", "1, 0.5", -1.0},
        {"empty", "", -1.0},
        {"not a record", "1, 0.500000,x\n", -1.0},
        {"long file", many, 0.04 * 499},
    };
    const std::string path = ::testing::TempDir() + "text-duration.vqtk";
    for (const Case& c : cases) {
        test::WriteBytes(path, std::vector<uint8_t>(c.text.begin(), c.text.end()));
        EXPECT_NEAR(LastTextTrackingTime(path), c.duration, 1e-9) << c.name;
    }
    // The analysis reads the same lines; without the video's frame size the words mean nothing.
    std::vector<TrackSample> samples;
    std::string error;
    test::WriteBytes(path, std::vector<uint8_t>(many.begin(), many.end()));
    EXPECT_FALSE(ReadSessionTrack(path, ::testing::TempDir() + "no-such-video.avi", samples, error));
    EXPECT_NE(error.find("frame size"), std::string::npos) << error;
}

} // namespace
} // namespace kst
