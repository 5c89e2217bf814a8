#pragma once
#include <string>
#include <vector>

namespace kst {

// A file source as the offline reconstruction sees it.
struct OfflineSource {
    int source = 0;       // slot index = camera index of the calibration
    std::string videoPath;
    std::string dvtPath;  // the source's 2D text file (DvtPathFor(videoPath) in the program)
    int trackingMode = 0; // 1 object contour, 2 LEDs, 3 and 4 colour markers
    bool validVideo = false;
    int frameWidth = 640;
    int frameHeight = 480; // DVT and per-frame positions count y from the bottom
};

// What the 3D code reads of the sources. The main frame installs one over the source slots and
// the camera interface; tools install their own. Without one every camera that has a pose counts
// as in use and the tracking mode is markers.
class ThreeDSourceView {
public:
    virtual ~ThreeDSourceView() = default;
    // Required.
    virtual int GetTrackingMode() const = 0;
    // Camera active in camera mode, file open in file mode.
    virtual bool IsSourceInUse(int source) const = 0;
    // Optional: the camera of the source is active (calibration runs on cameras only).
    virtual bool IsCameraActive(int source) const { return IsSourceInUse(source); }
    // Optional: the first camera the camera interface reports, -1 none.
    virtual int GetFirstCamera() const;
    // Optional: whether the first camera's engine wants the 3D view refreshed after a live frame.
    virtual bool WantsViewRefresh() const { return true; }
    // Optional: the file sources in use, in slot order (offline reconstruction).
    virtual std::vector<OfflineSource> GetFileSources() const { return {}; }
};

} // namespace kst
