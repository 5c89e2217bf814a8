// The 3D reconstruction files: DV3 lines read back by their field count, the DVT 2D input and the
// offline reconstruction of a session from it.
#include <gtest/gtest.h>

#include <fstream>

#include "recording/AviWriter.h"
#include "recording/DynValueBuffer.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/ReconstructionFiles.h"
#include "threed/SimulatedRig.h"

namespace kst {
namespace {

using recon_files::ParseDv3Line;

TEST(ReconstructionFiles, Dv3LinesAreReadByTheirFieldCount) {
    struct Case {
        const char* line;
        int points; // -1: refused
    };
    const Case cases[] = {
        {"12,0.400000,1.000000,2.000000,3.000000,1", 1},
        {"12,0.400000,1.000000,2.000000,3.000000,1,-10000.000000,-10000.000000,-10000.000000,0\r", 2},
        {"3,,1.5,2.5,3.5,1", 1},  // offline without a file source: the time is left empty
        {"12,0.400000", 0},
        {"12,0.400000,1.0,2.0,3.0", -1}, // a point cut short
        {"12,0.4,1.0,2.0,3.0,1,5.0", -1},
        {"x,0.4,1.0,2.0,3.0,1", -1},
        {"12,0.4,1.0,nan,3.0,1", -1},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseDv3Line(c.line);
        if (c.points < 0) {
            EXPECT_FALSE(parsed.has_value()) << c.line;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.line;
        EXPECT_EQ(static_cast<int>(parsed->points.size()), c.points) << c.line;
    }
    const auto p = ParseDv3Line("12,0.400000,1.000000,2.000000,3.000000,1");
    EXPECT_EQ(p->frame, 12);
    EXPECT_DOUBLE_EQ(p->time, 0.4);
    EXPECT_EQ(p->points[0].visible, 1);
    EXPECT_FLOAT_EQ(p->points[0].z, 3.0f);
}

TEST(ReconstructionFiles, DvtCoordinatesScaleWithTheSourceWidth) {
    // 10-bit coordinates span the frame: 1023 is its last pixel whatever its width.
    EXPECT_DOUBLE_EQ(recon_files::DvtScale(640) * 1023, 639.0);
    EXPECT_DOUBLE_EQ(recon_files::DvtScale(1280) * 1023, 1279.0);
    EXPECT_NEAR(recon_files::DvtScale(640) * 100, 62.46, 0.01);
    EXPECT_EQ(recon_files::DvtPathFor("/data/20240101001.avi"), "/data/20240101001.dvt");
    const auto d = recon_files::ParseDvtLine("5, 0.200000,100.000000,50.500000");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->frame, 5);
    ASSERT_EQ(d->values.size(), 2u);
    EXPECT_FALSE(recon_files::ParseDvtLine("5, 0.2,100.0").has_value()); // an x without its y
}

// File sources whose 2D data are DVT files written from the rig's projections, y counted from the
// bottom as the recorder stores it.
class DvtSources final : public ThreeDSourceView {
public:
    int GetTrackingMode() const override { return 3; }
    bool IsSourceInUse(int s) const override { return s < static_cast<int>(sources.size()); }
    std::vector<OfflineSource> GetFileSources() const override { return sources; }
    std::vector<OfflineSource> sources;
};

struct Session {
    Session(int cameras, const test::TempFolder& dir) : rig(cameras), manager(640, 480, false) {
        for (int c = 0; c < cameras; ++c) {
            OfflineSource s;
            s.source = c;
            s.videoPath = dir / ("cam" + std::to_string(c) + ".avi");
            s.dvtPath = recon_files::DvtPathFor(s.videoPath);
            s.trackingMode = 3;
            s.validVideo = true;
            view.sources.push_back(s);
        }
        manager.SetSourceView(&view);
        manager.SetTriangulation(&metr);
        metr.SetSourceView(&view);
        metr.SetDataSource(1);
        rig.FillCalibration(manager, 10);
        manager.SetCalibrated(true);
        for (int c = 0; c < cameras; ++c)
            for (int p = 0; p < 3; ++p) metr.SetPointMapping(c, p, true);
    }
    // Frames of three markers moving along a line; camera `off` reports point 2 shifted in frame 2.
    void WriteDvt(int frames, int off = -1, float shift = 0.0f) {
        const double toDvt = 1.0 / recon_files::DvtScale(640);
        for (const OfflineSource& s : view.sources) {
            std::ofstream out(s.dvtPath);
            for (int f = 1; f <= frames; ++f) {
                std::vector<float> xy;
                for (int p = 0; p < 3; ++p) {
                    cv::Point2d px;
                    rig.Project(s.source, World(f, p), px);
                    if (s.source == off && f == 2 && p == 2) px.x += shift;
                    // As the Extractor writes them: y from the frame's bottom.
                    xy.push_back(static_cast<float>(px.x * toDvt));
                    xy.push_back(static_cast<float>((480.0 - px.y) * toDvt));
                }
                out << recon_files::FormatDvtLine(f, f * 0.04, xy) << "\r\n";
            }
        }
    }
    static cv::Vec3d World(int f, int p) { return {10.0 + 3 * f + 20 * p, 30.0 + 5 * p - 2 * f, 15.0 + 10 * p}; }

    SimulatedRig rig;
    DvtSources view;
    CMetr3D metr;
    CVistrel manager;
};

TEST(ReconstructionFiles, OfflineSessionFromDvtFilesComesBackWithinAHundredthOfAMillimetre) {
    test::TempFolder dir("kst3d");
    Session s(3, dir);
    s.WriteDvt(5);
    ASSERT_TRUE(s.metr.CanReconstruct());
    ASSERT_TRUE(s.metr.LoadSourceData());
    EXPECT_EQ(s.metr.CommonFrameCount(), 5);
    const std::string out = dir / "session.dv3";
    ASSERT_TRUE(s.metr.ReconstructOffline(out));
    ASSERT_TRUE(s.metr.Has3DData());
    // Read back the way the program loads its own files.
    CMetr3D reader;
    ASSERT_EQ(reader.LoadDV3(out), Dv3Load::kLoaded);
    ASSERT_EQ(reader.Frames3D().size(), 5u);
    for (int f = 1; f <= 5; ++f) {
        const Frame3D& fr = reader.Frames3D()[static_cast<size_t>(f - 1)];
        EXPECT_EQ(fr.frame, f);
        EXPECT_NEAR(fr.time, f * 0.04, 1e-6);
        for (int p = 0; p < 3; ++p) {
            const cv::Vec3d w = Session::World(f, p);
            const Point3DResult& m = fr.points[static_cast<size_t>(p)];
            ASSERT_TRUE(m.visible);
            EXPECT_NEAR(m.x, w[1], 0.01);
            EXPECT_NEAR(m.y, w[0], 0.01);
            EXPECT_NEAR(m.z, w[2], 0.01);
        }
    }
    // Points 3 .. 11 of a marker session had no data: not reconstructed.
    EXPECT_FALSE(reader.Frames3D()[0].points[3].visible);
    EXPECT_EQ(reader.Frames3D()[0].points[3].x, CMetr3D::kNoPair);
    // Loaded by a program whose selection matches the file's columns, unselected points stay out.
    s.metr.SetPointMapping(0, 3, true);
    s.metr.SetPointMapping(1, 3, true);
    EXPECT_EQ(s.metr.LoadDV3(out), Dv3Load::kLoaded);
}

TEST(ReconstructionFiles, OneStrayPairIsDroppedFromAnOfflineMean) {
    test::TempFolder dir("kst3d");
    Session s(4, dir);
    // Camera D places point 2 of frame 2 a few pixels off: its three pairs still pass the 5 mm
    // ray test with a wide tolerance, and the outlier rule drops the worst of them.
    s.WriteDvt(3, 3, 2.5f);
    s.metr.SetRayTolerance(1.0);
    ASSERT_TRUE(s.metr.LoadSourceData());
    ASSERT_TRUE(s.metr.ReconstructOffline(dir / "stray.dv3"));
    const Point3DResult& p = s.metr.Frames3D()[1].points[2];
    ASSERT_TRUE(p.visible);
    const cv::Vec3d w = Session::World(2, 2);
    EXPECT_NEAR(p.y, w[0], 0.5);
    EXPECT_NEAR(p.x, w[1], 0.5);
}

TEST(ReconstructionFiles, DamagedInputIsRefused) {
    test::TempFolder dir("kst3d");
    Session s(2, dir);
    s.WriteDvt(2);
    { std::ofstream(s.view.sources[1].dvtPath, std::ios::app) << "3, 0.12,1.0\n"; }
    EXPECT_TRUE(s.metr.CanReconstruct());
    EXPECT_FALSE(s.metr.LoadSourceData()) << "one damaged source fails the session";
    // A DV3 file without points on its first line is not loaded.
    const std::string empty = dir.Write("empty.dv3", "1,0.04\n2,0.08\n");
    EXPECT_EQ(s.metr.LoadDV3(empty), Dv3Load::kNoPoints);
    const std::string mixed = dir.Write("mixed.dv3", "1,0.04,1,2,3,1\n2,0.08,1,2,3,1,4,5,6,1\n");
    EXPECT_EQ(s.metr.LoadDV3(mixed), Dv3Load::kBadLine);
    EXPECT_FALSE(s.metr.Has3DData());
    // Without a DVT file beside a video there is nothing to reconstruct from.
    std::filesystem::remove(s.view.sources[0].dvtPath);
    EXPECT_FALSE(s.metr.CanReconstruct());
}

// A recording's per-frame tracking data serve as the 2D input when the source is an AVI file of
// the program's own kind: positions stored with y from the frame's bottom, (0, 0) for a point not
// found.
TEST(ReconstructionFiles, OfflineSessionFromTheRecordingsPerFrameData) {
    test::TempFolder dir("kst3d");
    Session s(2, dir);
    s.metr.SetDataSource(0);
    for (const OfflineSource& src : s.view.sources) {
        DynValueBuffer values;
        values.AddTimestampEntry();
        values.AddFrameNumberEntry();
        values.AddObjectEntries(12);
        values.MakeBuffers4DynValues();
        const std::vector<uint8_t> header = values.BuildHeader();
        AviWriter writer;
        AviEncoderParams params;
        params.layout = AviInputLayout::Bgr24;
        params.frameRate = 25.0f;
        params.width = 640;
        params.height = 480;
        const std::vector<uint8_t> settings(16, 0);
        ASSERT_TRUE(writer.Open(src.videoPath, params, settings, header, static_cast<size_t>(values.GetBufferSize())).Ok());
        const std::vector<uint8_t> picture(640 * 480 * 3, 90);
        for (int f = 1; f <= 3; ++f) {
            values.SetTimestamp(f * 0.04);
            values.SetFrameNumber(f);
            for (int p = 0; p < 12; ++p) {
                cv::Point2d px(0, 0);
                if (p < 3 && !(src.source == 1 && f == 2 && p == 1)) s.rig.Project(src.source, Session::World(f, p), px);
                values.SetObjectCoords({static_cast<float>(px.x), px.x > 0 ? static_cast<float>(480.0 - px.y) : 0.0f}, p);
            }
            std::vector<uint8_t> data(static_cast<size_t>(values.GetBufferSize()));
            ASSERT_TRUE(values.StoreFrame(data));
            ASSERT_TRUE(writer.WriteFrame(picture, data).Ok());
        }
        ASSERT_TRUE(writer.Close().Ok());
    }
    ASSERT_TRUE(s.metr.LoadSourceData());
    ASSERT_TRUE(s.metr.ReconstructOffline(dir / "avi.dv3"));
    ASSERT_EQ(s.metr.Frames3D().size(), 3u);
    for (int f = 1; f <= 3; ++f)
        for (int p = 0; p < 3; ++p) {
            const Point3DResult& r = s.metr.Frames3D()[static_cast<size_t>(f - 1)].points[static_cast<size_t>(p)];
            if (f == 2 && p == 1) {
                EXPECT_EQ(r.x, CMetr3D::kNoPair); // camera B did not find it in that frame
                continue;
            }
            ASSERT_TRUE(r.visible) << f << " " << p;
            EXPECT_NEAR(r.x, Session::World(f, p)[1], 0.01);
            EXPECT_NEAR(r.z, Session::World(f, p)[2], 0.01);
        }
}

} // namespace
} // namespace kst
