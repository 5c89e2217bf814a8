// Session data files against the live sources: the scene and calibration files written from a
// source's engine and applied to it again, the checks after an overlay is loaded, and the fibres of
// a photometry session.
#include <gtest/gtest.h>

#include "ExperimentTestSupport.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/SessionDataFiles.h"

namespace kst {
namespace {

class SessionDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WriteExperimentFiles(root.Path().string(), "E", 0, 2);
        list.ScanDatabase(root.Path().string());
        list.SetCurExperimentIndex(0);
        list.SetCurrentOverlay(0);
        list.SetCurSessionIndex(0);
    }
    KST_Trial& Session(int i) { return *list.CurrentExperiment()->sessions.at(static_cast<size_t>(i)); }
    std::string Overlay(const std::string& name) { return root / ("E/Overlays/0/" + name); }
    // An arena with a circle, a static zone with a rectangle and a polygon, a dynamic zone.
    void MakeArena(int source)
    {
        sources.AddCircle(source, -1, 320, 240, 200);
        sources.AddZone(source);
        sources.AddRectangle(source, 0, 100, 100, 20, 10);
        sources.AddPolygon(source, 0, {{200, 200}, {260, 205}, {240, 260}, {205, 250}});
        KST_BasicZOI& d = sources.AddZone(source, true);
        d.ledIndex = 1;
        sources.AddCircle(source, 1, 50, 50, 12);
    }

    test::TempFolder root{"scene"};
    test::ExperimentSources sources{2};
    KST_ExperimentList list;
};

TEST_F(SessionDataTest, SceneFileGivesEachSessionItsOwnGeometryBack)
{
    MakeArena(0);
    KST_Trial& s = Session(0);
    s.SetDataFlagA(true);
    ASSERT_TRUE(list.WriteSessionScene(Overlay(s.dataFile), s));
    EXPECT_FALSE(s.DataFlagA()); // a successful write clears both flags
    const std::vector<uint8_t> written = test::FileBytes(Overlay(s.dataFile));
    // 12 + circle 28 + zoneCount 4 + zone 12 + rectangle 28 + polygon 8 + 8 + 64 + zone 20 + circle 28.
    EXPECT_EQ(written.size(), 12u + 28 + 4 + 12 + 28 + 80 + 20 + 28);
    // The user moves shapes of the live arena; reading the session's file puts them back.
    KST_Arena& a = sources.Arena(0);
    a.ShapeAt(0)->x = 10;
    a.ZoneAt(0)->ShapeAt(0)->halfWidth = 3;
    const std::vector<PointD> polygon = a.ZoneAt(0)->ShapeAt(1)->Contour().vertices;
    a.ZoneAt(0)->ReplaceShape(1, FreehandFromOutline(0, 0.0f, 3, {{0, 0}, {30, 0}, {30, 30}, {0, 30}}));
    ASSERT_TRUE(list.ReadSessionScene(Overlay(s.dataFile), s));
    EXPECT_FLOAT_EQ(a.ShapeAt(0)->x, 320);
    EXPECT_FLOAT_EQ(a.ZoneAt(0)->ShapeAt(0)->halfWidth, 20);
    const std::vector<PointD>& back = a.ZoneAt(0)->ShapeAt(1)->Contour().vertices;
    ASSERT_EQ(back.size(), polygon.size());
    for (size_t k = 0; k < back.size(); ++k) {
        EXPECT_NEAR(back[k].x, polygon[k].x, 1e-3);
        EXPECT_NEAR(back[k].y, polygon[k].y, 1e-3);
    }
    EXPECT_FALSE(s.DataFlagA());
    EXPECT_EQ(test::FileBytes(Overlay(s.dataFile)), written);
}

TEST_F(SessionDataTest, SceneThatDoesNotFitAppliesUpToTheFirstDifference)
{
    MakeArena(0);
    KST_Trial& s = Session(0);
    SceneFile f = SceneOf(&sources.Arena(0));
    f.arenaShapes[0].x = 300;
    f.zones[0].shapes[0].type = 1; // an ellipse record where the live zone has a rectangle: passed over
    f.zones[0].shapes[0].x = 1;
    f.zones[0].shapes[1].vertices.push_back({1, 1}); // another vertex count: passed over
    f.zones[1].shapes.push_back(f.zones[1].shapes[0]); // one shape more than the live zone
    f.zones[1].shapes[0].x = 77;
    test::WriteBytes(Overlay(s.dataFile), EncodeSceneFile(f));
    EXPECT_FALSE(list.ReadSessionScene(Overlay(s.dataFile), s));
    KST_Arena& a = sources.Arena(0);
    EXPECT_FLOAT_EQ(a.ShapeAt(0)->x, 300);
    EXPECT_FLOAT_EQ(a.ZoneAt(0)->ShapeAt(0)->x, 100);
    EXPECT_FLOAT_EQ(a.ZoneAt(1)->ShapeAt(0)->x, 50); // the zone that does not fit is not applied
    EXPECT_TRUE(s.DataFlagA());
    EXPECT_FALSE(s.DataWriteFailed());
}

TEST_F(SessionDataTest, ChecksFlagSessionsWhoseFilesAreMissingOrDoNotFit)
{
    MakeArena(0);
    // Session 1 fits; session 2's file holds one zone fewer; then it is missing.
    list.WriteSessionScene(Overlay(Session(0).dataFile), Session(0));
    SceneFile f = SceneOf(&sources.Arena(0));
    f.zones.pop_back();
    test::WriteBytes(Overlay(Session(1).dataFile), EncodeSceneFile(f));
    ExperimentListAccess::SceneCheck arenaOnly = list.CheckSessionScenes(false);
    EXPECT_EQ(arenaOnly.unreadable, 0);
    ExperimentListAccess::SceneCheck c = list.CheckSessionScenes(true);
    EXPECT_EQ(c.unreadable, 1);
    EXPECT_TRUE(Session(1).DataFlagA());
    std::filesystem::remove(Overlay(Session(1).dataFile));
    c = list.CheckSessionScenes(true);
    EXPECT_EQ(c.unreadable, 0);
    EXPECT_EQ(c.missing, 1);
    EXPECT_TRUE(Session(1).DataWriteFailed());
    // A scene that cannot be written is reported as such, never as written.
    EXPECT_FALSE(list.WriteSessionScene(root / "E/none/x.vqsc", Session(0)));
    EXPECT_TRUE(Session(0).DataWriteFailed());
}

TEST_F(SessionDataTest, CalibrationFileHoldsThreeReferenceLengths)
{
    SourceEngine& e = sources.Engine(0);
    e.SetUseCalibration(true);
    e.SetCalibType(1);
    e.SetCalibBarsColor(10, 20, 30);
    e.SetCalibBarEnds(1, 2, 300, 4);
    e.SetCalibNumUnits(12.5);
    e.SetCalibHorizBarEnds(5, 6, 305, 6);
    e.SetCalibNumHorizUnits(20.25);
    e.SetCalibVertBarEnds(9, 10, 9, 410);
    e.SetCalibNumVertUnits(30.75);
    KST_Trial& s = Session(0);
    ASSERT_TRUE(list.WriteSessionCalibration(Overlay(s.dataFile2), s));
    const std::vector<uint8_t> b = test::FileBytes(Overlay(s.dataFile2));
    ASSERT_EQ(b.size(), 85u);
    const ByteView v(b);
    EXPECT_EQ(v.U8(0), 1);
    EXPECT_EQ(v.I32(5), 1);
    EXPECT_EQ(v.U8(9), 30); // the engine's own order: blue, green, red
    EXPECT_EQ(v.I32(21), 300);
    EXPECT_DOUBLE_EQ(v.F64(29), 12.5);
    EXPECT_DOUBLE_EQ(v.F64(53), 20.25);
    EXPECT_EQ(v.I32(73), 410);
    EXPECT_DOUBLE_EQ(v.F64(77), 30.75);
    // A stored type other than 0, 1, 2 leaves the live type and applies everything else.
    std::vector<uint8_t> seven = b;
    seven[5] = 7;
    ByteWriter length;
    length.F64(25.0);
    std::copy(length.bytes().begin(), length.bytes().end(), seven.begin() + 29);
    test::WriteBytes(Overlay(s.dataFile2), seven);
    SourceEngine& other = sources.Engine(0);
    other.SetCalibType(2);
    other.SetCalibNumVertUnits(1.0);
    ASSERT_TRUE(list.ReadSessionCalibration(Overlay(s.dataFile2), s));
    EXPECT_EQ(other.GetCalibType(), 2);
    EXPECT_DOUBLE_EQ(other.GetCalibNumVertUnits(), 30.75);
    EXPECT_DOUBLE_EQ(other.GetCalibNumUnits(), 25.0);
    // A file shorter than 85 bytes is not applied.
    seven.resize(77);
    test::WriteBytes(Overlay(s.dataFile2), seven);
    other.SetCalibNumVertUnits(2.0);
    EXPECT_FALSE(list.ReadSessionCalibration(Overlay(s.dataFile2), s));
    EXPECT_DOUBLE_EQ(other.GetCalibNumVertUnits(), 2.0);
}

TEST_F(SessionDataTest, PerOverlayOperationsFollowTheExperimentsVersion)
{
    MakeArena(0);
    KST_Trial& s = Session(0);
    // No session selected: nothing is written.
    list.SetCurSessionIndex(-1);
    list.OpenSessionData(0);
    EXPECT_FALSE(std::filesystem::exists(Overlay(s.dataFile)));
    list.SetCurSessionIndex(0);
    list.OpenSessionData(0);
    EXPECT_TRUE(std::filesystem::exists(Overlay(s.dataFile)));
    // A 4.1.1 experiment keeps no calibration and its scene in the experiment folder.
    list.CurrentExperiment()->version.build = 1;
    list.SaveSessionCalibration(0);
    EXPECT_FALSE(std::filesystem::exists(Overlay(s.dataFile2)));
    sources.Arena(0).ShapeAt(0)->x = 5;
    list.LoadSessionOverlayData(0);
    EXPECT_FLOAT_EQ(sources.Arena(0).ShapeAt(0)->x, 5);
    list.OpenSessionData(0);
    EXPECT_TRUE(std::filesystem::exists(root / ("E/" + s.dataFile)));
}

TEST_F(SessionDataTest, WindowLayoutDiffersWhenUsedSourcesLackTheirWindows)
{
    list.SetCameraCount(2);
    auto open = [](std::set<int> s) { return [s](int i) { return s.count(i) != 0; }; };
    EXPECT_TRUE(list.ViewsDifferFromCameras(open({0}), open({0})));
    EXPECT_FALSE(list.ViewsDifferFromCameras(open({0, 1}), open({0, 1})));
    list.SetCameraCount(1);
    EXPECT_TRUE(list.ViewsDifferFromCameras(open({0}), open({0, 1})));
}

// The head of a photometry data file as the photometry recording writes it.
std::vector<uint8_t> PhotometryFile(uint16_t layout, int32_t recordSource, int32_t number = 4)
{
    ByteWriter w;
    w.U8(1);
    w.U8(0);
    w.U16(layout);
    w.I32(99);
    w.I32(1);
    ByteWriter r;
    r.I32(recordSource);
    r.I32(0);
    r.I32(number); // the fibre's
    WriteFixedText(r, "Left fibre", 52);
    r.I32(15);
    r.I32(2);
    r.Zeros(3); // outline colour 0, 0, 0
    r.U8(9);
    r.U8(8);
    r.U8(7);
    r.U8(1);
    r.U8(0);
    r.U8(0);
    r.U8(1);
    r.Zeros(2);
    w.Bytes(r.bytes());
    for (double t : {0.5, 1.5, 2.5}) w.F64(t);
    w.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("KST_"), 4));
    w.U16(10025);
    for (int32_t v : {recordSource, 0, 0, 3}) w.I32(v);
    for (float v : {30.0f, 40.0f, 10.0f, 10.0f, 0.0f}) w.F32(v);
    w.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("KST_"), 4));
    w.U16(10001); // a chunk of another kind carries nothing more
    for (int k = 0; k < 100; ++k) w.U8(0); // frame records
    return w.Take();
}

TEST_F(SessionDataTest, PhotometryFibresReplaceTheArenaOfThePhotometrySource)
{
    SourceSlots[1]->SetRole(kRoleAuxiliary);
    KST_Trial& s = Session(0);
    s.photometrySource = 1;
    s.photometryTrackFile = "p.vqpt";
    sources.AddCircle(1, -1, 1, 1, 1);
    // The record names source 0: its shapes still go to the fibre being built on source 1.
    test::WriteBytes(root / "E/p.vqpt", PhotometryFile(1, 0));
    ASSERT_TRUE(list.LoadSessionPhotometryData(0));
    KST_Arena& a = sources.Arena(1);
    EXPECT_EQ(a.ShapeCount(), 0);
    ASSERT_EQ(a.ZoneCount(), 1);
    const KST_BasicZOI& z = *a.ZoneAt(0);
    EXPECT_EQ(z.GetShortName(), "F5");
    EXPECT_EQ(z.labelName, "Fiber 5");
    EXPECT_EQ(z.GetName(), "Left fibre");
    EXPECT_EQ(z.OutlineColor(), ZoneColor::FromRgb(1, 0, 0)); // black is stored as red 1
    EXPECT_EQ(z.FillColor(), ZoneColor::FromRgb(9, 8, 7));
    EXPECT_TRUE(z.hidden);
    EXPECT_EQ(z.timeThreshold, 15);
    ASSERT_EQ(z.ShapeCount(), 1);
    EXPECT_FLOAT_EQ(z.ShapeAt(0)->x, 30);
    EXPECT_EQ(sources.Arena(0).ZoneCount(), 0);
    // Another layout, or a damaged head, leaves the photometry source's arena as it is.
    std::vector<uint8_t> cut = PhotometryFile(1, 1);
    cut.resize(60);
    for (const std::vector<uint8_t>& bad : {PhotometryFile(2, 1), cut}) {
        test::WriteBytes(root / "E/p.vqpt", bad);
        EXPECT_FALSE(list.LoadSessionPhotometryData(0));
        EXPECT_EQ(sources.Arena(1).ZoneCount(), 1);
    }
    // The source engine opening the file reads past the fibres to the first frame record.
    test::WriteBytes(root / "E/p.vqpt", PhotometryFile(1, 1));
    std::FILE* f = std::fopen((root / "E/p.vqpt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 12, SEEK_SET);
    EXPECT_TRUE(SkipPhotometryHeaderRecords(1, f));
    EXPECT_EQ(std::ftell(f), static_cast<long>(test::FileSize(root / "E/p.vqpt")) - 100);
    std::fseek(f, 12, SEEK_SET);
    EXPECT_FALSE(SkipPhotometryHeaderRecords(2, f)); // a second fibre is not there
    EXPECT_EQ(std::ftell(f), 12);
    std::fclose(f);
    // The largest fibre number a file can hold is shown one higher, as any other.
    test::WriteBytes(root / "E/p.vqpt", PhotometryFile(1, 1, INT32_MAX));
    ASSERT_TRUE(list.LoadSessionPhotometryData(0));
    ASSERT_EQ(sources.Arena(1).ZoneCount(), 1);
    EXPECT_EQ(sources.Arena(1).ZoneAt(0)->GetShortName(), "F2147483648");
    EXPECT_EQ(sources.Arena(1).ZoneAt(0)->labelName, "Fiber 2147483648");
    // A name that begins with the extension is no photometry data file.
    s.photometryTrackFile = ".vqpt";
    test::WriteBytes(root / "E/.vqpt", PhotometryFile(1, 1));
    EXPECT_FALSE(list.LoadSessionPhotometryData(0));
}

} // namespace
} // namespace kst
