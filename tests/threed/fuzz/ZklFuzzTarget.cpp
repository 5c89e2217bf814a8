#include "ZklFuzzTarget.h"

#include <cstdlib>
#include <span>
#include <string_view>

#include "threed/CVistrel.h"
#include "threed/CalibrationFile.h"
#include "threed/ThreeDSourceView.h"

namespace kst::fuzz {

namespace {

class TwoCameras final : public ThreeDSourceView {
public:
    int GetTrackingMode() const override { return 3; }
    bool IsSourceInUse(int source) const override { return source < 2; }
};

void Require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

void FuzzCalibrationFile(const uint8_t* data, size_t size) {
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
            Require(manager.Camera(c).Rows() <= CVistrel::kMaxFrames + 2);
            if (manager.Camera(c).hasIntrinsics) (void)zkl::EncodeCameraRecords(manager, c);
        }
        Require(manager.CountReferencePositions() <= CVistrel::kCameras);
    } else {
        Require(!manager.IsCalibrated());
    }
    (void)zkl::DescribeRecords(bytes);
    manager.ReleaseCalibrationData();
    manager.Reset(640, 480);
    (void)zkl::ReadOldCalibration(manager, std::string_view(reinterpret_cast<const char*>(data), size));
}

} // namespace kst::fuzz
