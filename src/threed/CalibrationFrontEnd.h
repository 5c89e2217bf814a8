#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "threed/CvCalib.h"

namespace kst {

// What the calibration workers show in the sources' views and ask of the main frame's calibration
// timer. The workers run on their own threads: an implementation that owns windows posts to them.
// Every operation is optional.
class CalibrationFrontEnd {
public:
    virtual ~CalibrationFrontEnd() = default;
    // The quality verdict of a snapshot ("Good", "Too bright", "Too dark", "Wrong or part board",
    // "Cannot find all corners"), shown while quality prompts are on.
    virtual void ShowVerdict(int /*source*/, const std::string& /*verdict*/) {}
    // "Low accuracy": the board was found but its corners are not straight enough.
    virtual void ShowLowAccuracy(int /*source*/) {}
    // The detected corners, drawn while "show detected corners" is on.
    virtual void DrawCorners(int /*source*/, std::span<const cv::Point2f> /*corners*/) {}
    // The verdict display of the source is done with.
    virtual void ClearVerdict(int /*source*/) {}
    // Restart the calibration timer with a new period.
    virtual void RestartTimer(uint32_t /*periodMs*/) {}
};

} // namespace kst
