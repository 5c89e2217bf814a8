#pragma once
#include <string>
#include <vector>

#include "threed/CvCalib.h"

namespace kst {

// The verdict on one calibration snapshot.
struct FrameCheckResult {
    bool found = false;  // every corner of the board was found
    bool good = false;   // its corners are straight enough to calibrate with
    double rawResidual = -1.0;     // straightness of the found corners, pixels
    double refinedResidual = -1.0; // of the sub-pixel refined corners
    std::vector<cv::Point2f> raw;  // as found
    std::vector<cv::Point2f> kept; // refined when they are straight enough, else as found
    std::string verdict;           // for the source's view
};

// Quality threshold of both residuals, pixels.
constexpr double kGoodResidual = 0.5;

// Checks a snapshot (4 bytes per pixel, bottom row first as frame buffers are; turned top row
// first in place) for a chessboard of across x down inner corners.
FrameCheckResult CheckSnapshot(cv::Mat& snapshot, int across, int down);

// Sub-pixel window of a corner set: 0.4 of the smallest distance between two corners, at least 1.
int RefineWindow(const std::vector<cv::Point2f>& corners);

} // namespace kst
