/*
 * Feeds arbitrary bytes to the calibration readers and aborts when a rule about the loaded state
 * is broken. Each input goes through the binary reader, the record describer and the reader of the
 * older text form, with the shared manager emptied before each of the two loads. A separate
 * function writes three starting inputs to a folder: two binary calibrations of different kinds
 * and one older text file.
 */
#include "ZklFuzzTarget.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>

#include "threed/CVistrel.h"
#include "threed/CalibrationFile.h"
#include "threed/SimulatedRig.h"
#include "threed/ThreeDSourceView.h"

namespace kst::fuzz {

namespace {

class TwoCameras final : public ThreeDSourceView {
public:
    int GetTrackingMode() const override { return 3; }
    bool IsSourceInUse(int source) const override { return source < 2; }
};

// Unlike assert, this still stops the process in builds with NDEBUG.
void Require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

void FuzzCalibrationFile(const uint8_t* data, size_t size) {
    // Declared before the manager, which is given its address, so it is destroyed after it at
    // exit.
    static TwoCameras view;
    // One manager for every input (without worker threads): each load starts from a reset.
    static CVistrel manager(640, 480, false);
    manager.SetSourceView(&view);
    manager.ReleaseCalibrationData();
    manager.Reset(640, 480);
    const std::span<const uint8_t> bytes(data, size);
    const zkl::LoadReport binary = zkl::ReadCalibration(manager, bytes);
    if (binary.result == zkl::LoadResult::kLoaded) {
        // No count read from the file sized anything beyond what a calibration can hold.
        for (int c = 0; c < CVistrel::kCameras; ++c) {
            // The row count comes from the file, so it is checked before the encoder walks the
            // rows.
            Require(manager.Camera(c).Rows() <= CVistrel::kMaxFrames + 2);
            if (manager.Camera(c).hasIntrinsics) (void)zkl::EncodeCameraRecords(manager, c);
        }
        Require(manager.CountReferencePositions() <= CVistrel::kCameras);
    } else {
        // A refused file must not leave the manager claiming to be calibrated, even if some
        // records were read first.
        Require(!manager.IsCalibrated());
    }
    (void)zkl::DescribeRecords(bytes);
    // Cleared again so that the text reader does not start from what the binary load left.
    manager.ReleaseCalibrationData();
    manager.Reset(640, 480);
    (void)zkl::ReadOldCalibration(manager, std::string_view(reinterpret_cast<const char*>(data), size));
}

int WriteSeeds(const char* folder) {
    const std::filesystem::path dir(folder);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    SimulatedRig rig(3);
    CVistrel single(640, 480, false);
    rig.FillCalibration(single, 10);
    single.SetPairMatrix(0, cv::Matx33d::eye());
    single.SetPairMatrix(2, cv::Matx33d::eye());
    single.SetHasPairwiseCalib(true);
    CVistrel chain(640, 480, false);
    chain.SetCalibType(1);
    chain.SetCalibFrameCount(3);
    rig.FillCalibration(chain, 3);
    chain.SetReferenceTables({0, 1, 2, -1, -1, -1, -1, -1, -1}, {0, 1, 2, -1, -1, -1, -1, -1, -1});
    // A row is six values, three of rotation and three of translation, so camera 1 gets five rows;
    // values added by the resize are zero.
    chain.MutableCamera(1).extrinsics.resize(5 * 6);
    if (!zkl::SaveCalibration(single, (dir / "single.zkl").string())) return 1;
    if (!zkl::SaveCalibration(chain, (dir / "chain.zkl").string())) return 1;
    const std::string older = "Morvane calibration file 3D\n8x5\n24.88\n1\n3\n3\n1\n0\nCamera calib param\n"
                              "1 Camera\n1\t0\t320\t0\t1\t240\t0\t0\t1\n0\t0\t0\t0\n"
                              "0\t0\t0\t0\t0\t500\t0\t0\t0\t0\t0\t500\n0\t0\n0\n1 KST_1059\n1\t0\t0\t0\t1\t0\t0\t0\t1\n"
                              "KST_1064\n2\n1\t0\n";
    std::ofstream out(dir / "older.zkl", std::ios::binary);
    out << older;
    // Closing flushes the buffer, so a late write error shows in the stream state tested next.
    out.close();
    return out ? 0 : 1;
}

} // namespace kst::fuzz
