// The settings records reach the program's 3D objects through the records host: a settings file's
// 3D blocks change the triangulation, and the LED and marker records map its points.
#include <gtest/gtest.h>

#include "settings/records/WholeFileWorld.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"

namespace kst {
namespace {

TEST(ThreeDRecordsHost, SettingsFileBlocksReachTheThreeDObjects) {
    test::TempFolder dir("kst3d");
    test::EngineWorld world(2);
    CVistrel manager(640, 480, false);
    CMetr3D metr;
    manager.SetTriangulation(&metr);
    world.host->Set3DObjects(&manager, &metr);
    EXPECT_EQ(world.host->Get3DCalibration(), &manager);
    EXPECT_EQ(world.host->Get3DConnectionList(), &metr.Connections());

    // A text settings file with the reconstruction block and two 3D connections.
    const std::string path = dir.Write("three.vqst",
                                       "KST_1071\t//3D reconstruct settings\n1\t\n0\t\n1\t\n7.5\t\n0.25\t\n1\t\n1\t\n3\t\n4\t\n"
                                       "KST_1061\t//3D Connection 1\n0\t\nhead\t\n1\t\n2\t\n255 0 0\t\n"
                                       "KST_1061\t//3D Connection 2\n1\t\ntail\t\n2\t\n3\t\n0 0 255\t\n");
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    world.host->AttachEventSets();
    world.loader->Families().BeginLoad();
    world.loader->ApplyTextSettings(f, 2, 3);
    world.loader->Families().EndLoad();
    std::fclose(f);
    EXPECT_DOUBLE_EQ(metr.GetRayTolerance(), 7.5);
    EXPECT_DOUBLE_EQ(metr.GetEpipolarTolerance(), 0.25);
    EXPECT_FALSE(metr.GetRecordOnline());
    EXPECT_EQ(metr.GetDataSource(), 1);
    // Pairwise reconstruction needs pairwise data, which this system has not.
    EXPECT_FALSE(metr.GetUsePairwise());
    ASSERT_EQ(metr.Connections().GetCount(), 2);
    EXPECT_EQ(metr.Connections().GetName(1), "tail");
    EXPECT_EQ(world.host->Get3DConnectionList()->GetSecondPoint(1), 2);

    // The LED and marker records choose which points each camera tracks for 3D.
    world.host->Set3DPointMapping(1, 5, true);
    EXPECT_TRUE(metr.IsPointMapped(1, 5));
    world.host->Set3DPointMapping(1, 5, false);
    EXPECT_FALSE(metr.IsPointMapped(1, 5));
}

} // namespace
} // namespace kst
