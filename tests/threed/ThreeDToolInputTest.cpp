// kst-3d given what is not a whole calibration or reconstruction file: the program itself, each
// input under a time limit.
#include <gtest/gtest.h>

#include <fstream>

#include "settings/SettingsBytes.h"
#include "support/BadInputs.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/CalibrationFile.h"
#include "threed/SimulatedRig.h"

namespace kst {
namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The calibration file header followed by one record of 32-bit fields.
std::vector<uint8_t> HeaderAndRecord(int32_t id, std::initializer_list<int32_t> fields) {
    ByteWriter w;
    for (char c : zkl::kHeader) w.U8(static_cast<uint8_t>(c));
    w.I32(id);
    for (int32_t f : fields) w.I32(f);
    return w.Take();
}

TEST(ThreeDToolInput, DumpAndLoadRefuseEveryDamagedFileByNameAndNeverHang) {
    test::TempFolder dir("kst3d-input");
    SimulatedRig rig(2);
    RigSourceView view(2);
    CMetr3D metr;
    CVistrel manager(640, 480, false);
    manager.SetSourceView(&view);
    manager.SetTriangulation(&metr);
    rig.FillCalibration(manager, 10);
    manager.SetCalibrated(true);
    ASSERT_TRUE(zkl::SaveCalibration(manager, dir / "good.zkl"));
    const std::vector<uint8_t> good = ReadBytes(dir / "good.zkl");

    const std::vector<std::vector<uint8_t>> absurd = {
        HeaderAndRecord(zkl::kSettings, {0x7fffffff, 5, 0x41c70a3d, 6, 3, 3, 0, 0}),
        HeaderAndRecord(zkl::kReferenceTables, {0x7fffffff}),
        HeaderAndRecord(zkl::kExtrinsics, {INT32_MIN}),
        HeaderAndRecord(zkl::kSides, {-1}),
    };
    const std::string tool = std::string(KST_TOOLS_DIR) + "/kst-3d";
    for (const test::BadInput& input : test::MakeBadInputs(dir, good, ".zkl", absurd, zkl::kHeader.size())) {
        for (const char* command : {"dump", "load"}) {
            SCOPED_TRACE(command);
            test::CheckBadInputRun(input, test::RunTool(tool, {command, input.path}, 60));
        }
    }
    // Text that holds no 3D line at all, and a reconstruction file with one line of something else.
    const std::string prose = dir.Write("notes.dv3", "Dear reader,\nthis is no reconstruction.\n");
    const std::string mixed = dir.Write("mixed.dv3", "1,0.04,1,2,3,1\nnot a line\n");
    for (const std::string& path : {prose, mixed}) {
        const test::ToolRun r = test::RunTool(tool, {"dump", path}, 60);
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_NE(r.err.find(path + ": "), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace kst
