#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "threed/CVistrel.h"

namespace kst {

// Where a calibration without live cameras gets its snapshots: the picture a source's camera takes
// for a request (4 bytes per pixel, top row first, the manager's frame size). index counts the
// pictures of that kind: rounds of the reference, main-reference and chain steps; a camera's own
// snapshots; the trials of the current camera pair.
class StillFrames {
public:
    virtual ~StillFrames() = default;
    // False when there is no further picture: the calibration cannot go on.
    virtual bool Frame(int source, SnapshotKind kind, int index, cv::Mat& bgra) = 0;
};

struct StillCalibrationResult {
    bool ended = false;   // the workers reported an end
    int outcome = -1;     // 1 finished, 2 a camera without reference frame, 0 failed
    bool ranOut = false;  // the pictures ran out before the end
    bool timedOut = false;
    int frames = 0;       // pictures delivered
    std::vector<std::string> statusTexts; // what the status item showed, step by step
};

// Runs a whole calibration through the main frame's calibration steps and the four workers, the
// timer ticking as fast as the workers take the pictures: the calibration tool and tests use it in
// place of cameras. The sources in use are the view's cameras. Writes the calibration file.
StillCalibrationResult RunStillCalibration(CVistrel& manager, const ThreeDSourceView& view, StillFrames& frames,
                                           const std::string& calibrationFile, uint32_t timeoutMs = 120000);

} // namespace kst
