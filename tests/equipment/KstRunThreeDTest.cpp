// A camera recording with a 3D calibration, through kst-run as a user runs it: the recording's 3D
// data file holds one line per recorded frame, and each camera's recording carries the
// calibration it was made with.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "recording/AviReader.h"
#include "settings/SettingsMemFile.h"
#include "settings/SettingsRecordSet.h"
#include "engine/SyntheticVideo.h"
#include "shell/DemoMaterial.h"
#include "support/TempFolder.h"
#include "threed/CVistrel.h"
#include "threed/CalibrationFile.h"
#include "threed/ReconstructionFiles.h"
#include "threed/SimulatedRig.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> FileEndingIn(const fs::path& folder, const std::string& suffix)
{
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return e.path();
        }
    }
    return std::nullopt;
}

// The calibration of a rig of two cameras with pairwise data, as the 3D property window saves it.
std::string WriteTwoCameraCalibration(const test::TempFolder& dir)
{
    CVistrel manager(640, 480);
    SimulatedRig(2).FillCalibration(manager, 10);
    // Pairwise data for the one pair of cameras.
    manager.SetHasPairwiseCalib(true);
    manager.SetPairMatrix(0, cv::Matx33d(0, 0, 0.1, 0, 0, -0.2, -0.1, 0.2, 0));
    manager.SetCalibrated(true);
    const std::string path = dir.File("rig.zkl");
    EXPECT_TRUE(zkl::SaveCalibration(manager, path));
    return path;
}

TEST(KstRunThreeD, ACalibratedRecordingOfTwoCamerasWritesItsThreeDDataAndCarriesItsCalibration)
{
    test::TempFolder dir("kst-cam3d");
    const std::string zkl = WriteTwoCameraCalibration(dir);
    struct Case {
        const char* name;
        int cameras;
        bool calibrated;
        bool dv3;
    };
    const Case cases[] = {
        {"two calibrated cameras", 2, true, true},
        {"two cameras without a calibration", 2, false, false},
        {"one calibrated camera", 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rec = dir.File(std::string("rec-") + std::to_string(c.cameras) + (c.calibrated ? "c" : "u"));
        std::vector<std::string> args = {"kst-run",      "--cameras", std::to_string(c.cameras), "--camera-scene",
                                         "leds",         "--seconds", "1",  "--rate", "30", "--fast",
                                         "--record",     rec,         "--dvr-setup", "remote", "--disk-reserve", "0"};
        if (c.calibrated) {
            args.insert(args.end(), {"--calibration", zkl});
        }
        const test::ToolResult r = test::RunTool(args, dir.File(""));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::optional<fs::path> avi = FileEndingIn(rec, c.cameras > 1 ? "_1.AVI" : ".AVI");
        ASSERT_TRUE(avi.has_value());
        AviReader video(avi->string());
        ASSERT_TRUE(video.IsFileOpen());
        const int recorded = static_cast<int>(video.GetTotalFrames());
        ASSERT_GT(recorded, 0);

        // The recording's settings carry the calibration of each camera in use, the pairs of the
        // pairwise calibration and the sides.
        ASSERT_GT(video.GetSettingsBlobSize(), 0);
        SettingsMemFile blob(std::span<const uint8_t>(video.GetSettingsBlob(),
                                                      static_cast<size_t>(video.GetSettingsBlobSize())));
        SettingsRecordSet set;
        set.ReadAll(blob);
        EXPECT_EQ(set.GetCount(1056), c.calibrated ? c.cameras : 0);
        EXPECT_EQ(set.GetCount(1059), c.calibrated ? 1 : 0);
        EXPECT_EQ(set.GetCount(1064), c.calibrated ? 1 : 0);

        const std::optional<fs::path> dv3 = FileEndingIn(rec, ".DV3");
        ASSERT_EQ(dv3.has_value(), c.dv3) << r.err;
        if (!c.dv3) {
            continue;
        }
        // One line per frame both cameras recorded, in frame order, each with the three LEDs.
        std::ifstream in(*dv3);
        std::string line;
        std::vector<recon_files::Dv3Line> lines;
        while (std::getline(in, line)) {
            const std::optional<recon_files::Dv3Line> parsed = recon_files::ParseDv3Line(line);
            ASSERT_TRUE(parsed.has_value()) << line;
            lines.push_back(*parsed);
        }
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(static_cast<int>(lines.size()), recorded);
        EXPECT_GE(static_cast<int>(lines.size()), recorded - 2) << "a frame in flight at the start or stop";
        for (size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k].points.size(), 3u) << "line " << k;
            if (k > 0) {
                EXPECT_EQ(lines[k].frame, lines[k - 1].frame + 1) << "line " << k;
            }
        }
    }
}

// Three cameras of a rig look at three LEDs held still in front of the board: each camera's video
// shows them where its lens puts them. The kst-run arguments of such a rig of simulated cameras
// (without a recording folder), its calibration saved as dir/rig.zkl.
struct StillLedRig {
    static constexpr int kCameras = 3;
    std::vector<cv::Vec3d> leds = {{20.0, 20.0, 10.0}, {70.0, 60.0, 25.0}, {30.0, 130.0, 5.0}};
    std::string zkl;
    std::vector<std::string> args;

    explicit StillLedRig(const test::TempFolder& dir)
    {
        SimulatedRig rig(kCameras);
        CVistrel manager(rig.Width(), rig.Height());
        rig.FillCalibration(manager, 10);
        manager.SetCalibrated(true);
        zkl = dir.File("rig.zkl");
        EXPECT_TRUE(zkl::SaveCalibration(manager, zkl));
        args = {"kst-run", "--cameras", std::to_string(kCameras), "--camera-scene", "leds", "--seconds", "1",
                "--rate", "25", "--fast", "--calibration", zkl};
        for (int c = 0; c < kCameras; ++c) {
            SynthScene scene = SyntheticVideo::LedScene(rig.Width(), rig.Height());
            for (size_t i = 0; i < leds.size(); ++i) {
                cv::Point2d px;
                EXPECT_TRUE(rig.Project(c, leds[i], px));
                EXPECT_TRUE(px.x > 10 && px.y > 10 && px.x < rig.Width() - 10 && px.y < rig.Height() - 10) << c;
                SynthObject& o = scene.objects[i];
                o.x0 = static_cast<float>(px.x);
                o.y0 = static_cast<float>(px.y);
                o.orbitRadius = 0.0f;
            }
            const std::string video = dir.File("view" + std::to_string(c) + ".avi");
            std::string error;
            EXPECT_TRUE(WriteSyntheticAvi(SyntheticVideo(scene), 10, video, error)) << error;
            args.insert(args.end(), {"--camera-video", video});
        }
    }

    // The arguments of a recording into folder, after more.
    std::vector<std::string> Recording(const std::string& folder, const std::vector<std::string>& more = {}) const
    {
        std::vector<std::string> out = args;
        out.insert(out.end(), more.begin(), more.end());
        out.insert(out.end(), {"--record", folder, "--dvr-setup", "remote", "--disk-reserve", "0"});
        return out;
    }

    // The recorded video of camera c (from 1) in folder.
    static std::optional<fs::path> Video(const std::string& folder, int c)
    {
        return FileEndingIn(folder, "_" + std::to_string(c) + ".AVI");
    }

    // kst-3d's triangulation of the inputs (one per camera) gives back every LED in every frame, at
    // the distances they have in the world.
    void ExpectTriangulated(const test::TempFolder& dir, const std::vector<std::string>& inputs,
                            const std::string& dv3) const
    {
        std::vector<std::string> triangulate = {"kst-3d", "triangulate", zkl};
        triangulate.insert(triangulate.end(), inputs.begin(), inputs.end());
        triangulate.insert(triangulate.end(), {"--mode", "leds", "-o", dv3});
        const test::ToolResult r = test::RunTool(triangulate, dir.File(""));
        ASSERT_EQ(r.exitCode, 0) << r.err;

        std::ifstream in(dv3);
        std::string line;
        int frames = 0;
        while (std::getline(in, line)) {
            const std::optional<recon_files::Dv3Line> d = recon_files::ParseDv3Line(line);
            ASSERT_TRUE(d.has_value()) << line;
            ASSERT_GE(d->points.size(), leds.size()) << line;
            ++frames;
            for (size_t i = 0; i < leds.size(); ++i) {
                ASSERT_EQ(d->points[i].visible, 1) << "frame " << d->frame << ", LED " << i + 1;
            }
            for (size_t i = 0; i < leds.size(); ++i) {
                const size_t j = (i + 1) % leds.size();
                const cv::Vec3d a(d->points[i].x, d->points[i].y, d->points[i].z);
                const cv::Vec3d b(d->points[j].x, d->points[j].y, d->points[j].z);
                const double truth = cv::norm(leds[i] - leds[j]);
                EXPECT_NEAR(cv::norm(a - b), truth, 0.01 * truth)
                    << "frame " << d->frame << ", LEDs " << i + 1 << "-" << j + 1;
            }
        }
        EXPECT_GE(frames, 20) << r.out;
    }
};

// The recording of the three cameras, exported by the Extractor as DVT files and triangulated by
// kst-3d with the rig's calibration.
TEST(KstRunThreeD, TheExtractorsDvtFilesOfARecordedRigTriangulateToTheRigsDistances)
{
    test::TempFolder dir("kst-rig3d");
    const StillLedRig rig(dir);
    const test::ToolResult run = test::RunTool(rig.Recording(dir.File("rec")), dir.File(""));
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<std::string> dvts;
    for (int c = 1; c <= StillLedRig::kCameras; ++c) {
        const std::optional<fs::path> avi = StillLedRig::Video(dir.File("rec"), c);
        ASSERT_TRUE(avi.has_value()) << c;
        const std::string dvt = dir.File("cam" + std::to_string(c) + ".dvt");
        const test::ToolResult exported = test::RunTool({"kst-extract", avi->string(), "--dvt", dvt}, dir.File(""));
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        dvts.push_back(dvt);
    }
    rig.ExpectTriangulated(dir, dvts, dir.File("rig.dv3"));

    // Exported under the name the Extractor proposes (the video's base + "Dat.dvt") and with no
    // recorder's file beside them, the recorded videos themselves triangulate from those exports.
    std::vector<std::string> videos;
    for (int c = 1; c <= StillLedRig::kCameras; ++c) {
        const fs::path avi = *StillLedRig::Video(dir.File("rec"), c);
        fs::remove(fs::path(avi).replace_extension(".DVT"));
        const std::string proposed = fs::path(avi).replace_extension().string() + "Dat.dvt";
        const test::ToolResult exported = test::RunTool({"kst-extract", avi.string(), "--dvt", proposed}, dir.File(""));
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        videos.push_back(avi.string());
    }
    rig.ExpectTriangulated(dir, videos, dir.File("rig-proposed.dv3"));
}

// The recorder writes its tracking-data file ".DVT" beside each ".AVI"; with the float output kinds
// it holds every camera's points (the coordinate words of the other kinds are source 1's alone).
// The recorded videos given to kst-3d are triangulated from those files, and so they are when the
// files were renamed to lower case, together or the video alone.
TEST(KstRunThreeD, TheRecordersDvtFilesBesideTheRecordedVideosTriangulateToTheRigsDistances)
{
    test::TempFolder dir("kst-rig3d-dvt");
    const StillLedRig rig(dir);
    // A settings file of the cameras, which (as every settings file that loads) has the
    // tracking-data file written beside each recording.
    std::vector<std::string> save = rig.args;
    save.insert(save.end(), {"--save-settings", dir.File("rig.vqst")});
    const test::ToolResult saved = test::RunTool(save, dir.File(""));
    ASSERT_EQ(saved.exitCode, 0) << saved.err;

    struct Naming {
        const char* name;
        const char* video;
        const char* data;
    };
    const Naming namings[] = {{"as recorded", ".AVI", ".DVT"}, {"all lower case", ".avi", ".dvt"},
                              {"the video in lower case", ".avi", ".DVT"}};
    for (const char* kind : {"5", "6"}) {
        SCOPED_TRACE(testing::Message() << "output kind " << kind);
        const std::string folder = dir.File(std::string("rec") + kind);
        const test::ToolResult run =
            test::RunTool(rig.Recording(folder, {"--settings", dir.File("rig.vqst"), "--output-kind", kind}), dir.File(""));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<fs::path> bases;
        for (int c = 1; c <= StillLedRig::kCameras; ++c) {
            const std::optional<fs::path> avi = StillLedRig::Video(folder, c);
            ASSERT_TRUE(avi.has_value()) << c;
            ASSERT_TRUE(fs::is_regular_file(fs::path(*avi).replace_extension(".DVT"))) << *avi;
            bases.push_back(fs::path(*avi).replace_extension());
        }
        fs::path video = ".AVI", data = ".DVT";
        for (const Naming& n : namings) {
            SCOPED_TRACE(n.name);
            std::vector<std::string> videos;
            for (const fs::path& base : bases) {
                fs::rename(fs::path(base).concat(video.string()), fs::path(base).concat(n.video));
                fs::rename(fs::path(base).concat(data.string()), fs::path(base).concat(n.data));
                videos.push_back(fs::path(base).concat(n.video).string());
            }
            video = n.video;
            data = n.data;
            rig.ExpectTriangulated(dir, videos, folder + "/" + n.name + ".dv3");
        }
    }
}

} // namespace
} // namespace kst
