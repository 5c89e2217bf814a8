#pragma once
#include <optional>
#include <vector>

#include "threed/CVistrel.h"
#include "threed/CalibrationSounds.h"
#include "threed/FrameCheck.h"

namespace kst {

// The image work of a calibration, one step per completed snapshot wait: the caller (a calibration
// worker) holds the step's calibration lock. Steps judge the snapshots, fill the corner stores,
// compute each camera's calibration and each pair's fundamental matrix, write them to the
// calibration file being written, and raise the next request for the calibration timer.
class CalibrationSteps {
public:
    explicit CalibrationSteps(CVistrel& m) : m_(m) {}

    void ReferenceStep();
    void MainReferenceStep();
    void PairStep();
    void CameraStep();
    void PairwiseTrial();

    // The fundamental matrix of two cameras from their corner sets (set i of one camera seen
    // together with set i of the other), on undistorted pixel positions. Nothing when the estimate
    // finds no matrix.
    static std::optional<cv::Matx33d> EstimatePairMatrix(const CameraCalibration& a, const CameraCalibration& b,
                                                         const std::vector<CVistrel::Corners>& setsA,
                                                         const std::vector<CVistrel::Corners>& setsB);

    // Ends the procedure (last pair done, or a failure): phases and requests cleared, snapshots
    // released, the stop request raised; the calibration file is completed, or dropped after a
    // failure so that no partial calibration stands at its path.
    void StopCalibration(bool complete);

private:
    FrameCheckResult Check(int camera);
    void Play(SoundCue cue);
    // Arms the request's worker set for the sources it now waits for, then raises the request:
    // armed first, so no snapshot delivered for it can be reset away.
    void Request(CVistrel::Flag request);
    void ChooseNextPair();
    void RejectPair();
    void RejectPairwise();
    void FinishPair();
    bool CalibrateCamera(int camera);
    bool WriteCameraRecords(int camera);
    int NextUsedCamera(int after) const;
    int NextUsedPair(int from) const;
    void RestartTimer();

    CVistrel& m_;
};

} // namespace kst
