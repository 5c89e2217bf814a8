// kst-3d from its command line: pictures of the rig in, a calibration file out; a calibration and
// DVT files in, a DV3 file out.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/CalibrationFile.h"
#include "threed/ReconstructionFiles.h"
#include "threed/SimulatedRig.h"
#include "settings/SettingsBytes.h"
#include "threed/ThreeDTool.h"

namespace kst {
namespace {

// What one in-process run of the tool leaves behind: its exit code and the text it sent to each
// stream.
struct ToolRun {
    int code = 0;
    std::string out, err;
};

// Calls the tool's entry point directly with string streams, so no child process is started and a
// failed check can print the captured error text.
ToolRun Tool(std::vector<std::string> args) {
    std::ostringstream out, err;
    ToolRun r;
    r.code = RunThreeDTool(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// A picture as a binary PPM, which the video reader opens like any picture file.
void WritePpm(const std::string& path, const cv::Mat& bgra) {
    // Binary mode keeps pixel bytes that happen to equal a newline from being translated on
    // platforms that do so.
    std::ofstream o(path, std::ios::binary);
    // The single newline after 255 ends the header; the next byte is already pixel data, so
    // nothing may be added here.
    o << "P6\n" << bgra.cols << " " << bgra.rows << "\n255\n";
    for (int y = 0; y < bgra.rows; ++y)
        for (int x = 0; x < bgra.cols; ++x) {
            // The picture is stored blue, green, red, alpha while PPM wants red, green, blue: the
            // channels go out as 2, 1, 0 and alpha is dropped.
            const cv::Vec4b p = bgra.at<cv::Vec4b>(y, x);
            o.put(static_cast<char>(p[2])).put(static_cast<char>(p[1])).put(static_cast<char>(p[0]));
        }
}

// Runs calibrate, load and dump on one file in turn, so the later checks depend on the calibration
// having been written by the first step.
TEST(ThreeDTool, CalibratesFromPicturesAndReportsTheFile) {
    test::TempFolder dir("kst3d");
    SimulatedRig rig(2);
    std::vector<std::string> args = {"calibrate", "--snapshots", "6", "-o", dir / "rig.zkl"};
    // Seven board poses seen by two cameras give 14 pictures. They are passed capture by capture,
    // camera 0 before camera 1, and the shortened run below relies on that order.
    for (int capture = 0; capture <= 6; ++capture) {
        rig.SetBoardPose(SimulatedRig::BoardPose(capture));
        for (int c = 0; c < 2; ++c) {
            const std::string path = dir / ("cap" + std::to_string(capture) + "_" + std::to_string(c) + ".ppm");
            WritePpm(path, rig.Render(c));
            args.push_back(path);
        }
    }
    const ToolRun calibrated = Tool(args);
    ASSERT_EQ(calibrated.code, 0) << calibrated.err;
    EXPECT_NE(calibrated.out.find("pair A-B: fundamental matrix"), std::string::npos) << calibrated.out;
    EXPECT_NE(calibrated.out.find("calibrated\n"), std::string::npos);

    const ToolRun loaded = Tool({"load", dir / "rig.zkl", "--cameras", "2"});
    EXPECT_EQ(loaded.code, 0) << loaded.err;
    // Only the leading digits are compared, so a focal length such as 82.5 or 823 passes and small
    // calibration error does not matter.
    EXPECT_NE(loaded.out.find("camera B: focal 82"), std::string::npos) << loaded.out;
    // A file made for two cameras is refused when three are asked for; the message must begin with
    // its code.
    const ToolRun three = Tool({"load", dir / "rig.zkl", "--cameras", "3"});
    EXPECT_EQ(three.code, 1);
    EXPECT_EQ(three.err.substr(0, 5), "C988 ");

    const ToolRun dump = Tool({"dump", dir / "rig.zkl"});
    EXPECT_EQ(dump.code, 0);
    EXPECT_NE(dump.out.find("27: 1070 settings: board 8 x 5, square 24.88 mm, 6 snapshots"), std::string::npos)
        << dump.out;
    EXPECT_NE(dump.out.find("1057 camera 1 extrinsics: 7 rows"), std::string::npos);

    // Too few pictures: the calibration cannot finish and leaves no file behind.
    args.resize(args.size() - 4);
    // Dropping four paths removed the last two captures of both cameras, leaving five for the six
    // snapshots asked for. Index 4 is the value after -o, so this run gets an output name of its
    // own and cannot be confused with the good file.
    args[4] = dir / "short.zkl";
    const ToolRun shortRun = Tool(args);
    EXPECT_EQ(shortRun.code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "short.zkl"));
}

// Both forms of a camera's 2D data: the text lines of 10-bit words and the recorder's binary side
// file of pixel values (output kinds 5 and 6), y counted the same way in both.
TEST(ThreeDTool, TriangulatesDvtFilesWithACalibration) {
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        test::TempFolder dir("kst3d");
        SimulatedRig rig(2);
        RigSourceView view(2);
        CVistrel m(640, 480, false);
        m.SetSourceView(&view);
        rig.FillCalibration(m, 10);
        m.SetCalibrated(true);
        ASSERT_TRUE(zkl::SaveCalibration(m, dir / "truth.zkl"));
        // World positions on the board, in millimetres. Both must be in view of both cameras in
        // all three frames, or the count of reconstructed points below changes.
        const std::vector<cv::Vec3d> markers = {{12.5, 40.0, 22.0}, {30.0, 95.5, 8.0}};
        std::vector<std::string> dvts;
        for (int c = 0; c < 2; ++c) {
            dvts.push_back(dir / ("cam" + std::to_string(c) + ".dvt"));
            // The stream closes at the end of each pass of the camera loop, so both files are
            // complete before the tool opens them.
            std::ofstream out(dvts.back(), std::ios::binary);
            ByteWriter file;
            // The binary header comes to 32 bytes: 4 for this byte and its padding, 12 for the
            // three counts and 16 zeros. Each record then takes 28: frame, time and two floats per
            // marker.
            file.U8(4);
            file.Zeros(3);
            file.U32(3);               // records
            file.I32(2);               // colour markers
            file.I32(static_cast<int32_t>(markers.size()));
            file.Zeros(16);
            for (int f = 1; f <= 3; ++f) {
                std::vector<float> xy;
                file.I32(f - 1); // the binary form counts frames from 0
                file.F64(0.04 * f);
                for (const cv::Vec3d& w : markers) {
                    cv::Point2d p;
                    // The markers move 1 mm along world x per frame, so a frame mixed up with its
                    // neighbour misses the 0.01 tolerance. In frame 3 the first marker is at
                    // (15.5, 40, 22) and must come back as x 40, y 15.5, z 22.
                    rig.Project(c, w + cv::Vec3d(f, 0, 0), p);
                    // Text coordinates are pixels divided by the scale for a 640 wide picture; the
                    // binary record below takes the pixels undivided.
                    xy.push_back(static_cast<float>(p.x / recon_files::DvtScale(640)));
                    xy.push_back(static_cast<float>((480.0 - p.y) / recon_files::DvtScale(640))); // y from the bottom
                    file.F32(static_cast<float>(p.x));
                    file.F32(static_cast<float>(480.0 - p.y));
                }
                if (!binary) out << recon_files::FormatDvtLine(f, 0.04 * f, xy) << "\n";
            }
            // The binary buffer is filled in both passes but reaches the disk only here; the text
            // pass has already written its lines.
            if (binary)
                out.write(reinterpret_cast<const char*>(file.bytes().data()),
                          static_cast<std::streamsize>(file.bytes().size()));
        }
        const ToolRun r = Tool({"triangulate", dir / "truth.zkl", dvts[0], dvts[1], "-o", dir / "out.dv3"});
        ASSERT_EQ(r.code, 0) << r.err;
        // Each frame has 12 point places, so 3 frames make 36, of which the two markers fill 6.
        EXPECT_NE(r.out.find("3 frames, 6 of 36 points reconstructed"), std::string::npos) << r.out;
        std::ifstream in(dir / "out.dv3");
        std::string line;
        for (int f = 1; f <= 3; ++f) {
            ASSERT_TRUE(std::getline(in, line));
            const auto d = recon_files::ParseDv3Line(line);
            ASSERT_TRUE(d.has_value()) << line;
            ASSERT_EQ(d->points.size(), 12u);
            for (size_t i = 0; i < markers.size(); ++i) {
                const cv::Vec3d w = markers[i] + cv::Vec3d(f, 0, 0);
                EXPECT_EQ(d->points[i].visible, 1);
                EXPECT_NEAR(d->points[i].x, w[1], 0.01); // x = m.y
                EXPECT_NEAR(d->points[i].y, w[0], 0.01); // y = m.x
                EXPECT_NEAR(d->points[i].z, w[2], 0.01);
            }
            // Point 2 is the first place without a marker; it stays in the line but is flagged as
            // not reconstructed.
            EXPECT_EQ(d->points[2].visible, 0);
        }
        const ToolRun dump = Tool({"dump", dir / "out.dv3"});
        EXPECT_NE(dump.out.find("1: frame 1, time 0.040000, 12 points, 2 reconstructed"), std::string::npos) << dump.out;
        {
            // On a full disk the earlier output stays as it was and the tool says why.
            std::ifstream before(dir / "out.dv3", std::ios::binary);
            const std::string earlier{std::istreambuf_iterator<char>(before), {}};
            ToolRun full;
            {
                // Three lines of 12 points with four fields each need well over 100 bytes, so the
                // output cannot fit. The result is declared outside this scope to outlive the
                // limit.
                test::FileSizeLimit limit(100);
                full = Tool({"triangulate", dir / "truth.zkl", dvts[0], dvts[1], "-o", dir / "out.dv3"});
            }
            EXPECT_EQ(full.code, 1);
            EXPECT_NE(full.err.find(dir / "out.dv3" + ": File too large"), std::string::npos) << full.err;
            std::ifstream after(dir / "out.dv3", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), earlier);
        }
        // One data file is a wrong command line, code 2; a calibration that cannot be opened is a
        // failed run, code 1.
        EXPECT_EQ(Tool({"triangulate", dir / "truth.zkl", dvts[0]}).code, 2);
        EXPECT_EQ(Tool({"triangulate", dir / "missing.zkl", dvts[0], dvts[1]}).code, 1);
    }
}

} // namespace
} // namespace kst
