#pragma once

#include <cstdint>

#include "engine/CvIncludes.h"
#include "engine/TrackImages.h"

namespace kst {

class EngineArena;
class KST_TrackObject;
struct TrackGeometry;

// Small pieces the three trackers share.
namespace trackers {

// First byte of region r of image m, and its row step, for the stripe operations.
inline uint8_t* At(cv::Mat& m, const cv::Rect& r) { return m.ptr<uint8_t>(r.y) + r.x * m.elemSize(); }
inline int Step(const cv::Mat& m) { return static_cast<int>(m.step); }

// The geometry's search window clipped to the image set; empty when it lies outside.
cv::Rect WindowOf(const TrackGeometry& g, const KST_TrackImages& set);
void SetRoi(const cv::Rect& r, std::initializer_list<RoiImage*> images);

// Mask building common to the LED and marker trackers, after the mask holds its match values:
// optional erosions then dilations, the arena mask, and the copy into the contour-search image.
void OpenCloseAndCopy(KST_TrackImages& set, RoiImage& mask, const cv::Rect& r, int erodeDilate, bool arenaMask);

bool VelocityKnown(const TrackGeometry& g);
// Frame interval of an object, one frame when none is set (velocities stay finite).
double IntervalOf(const KST_TrackObject& o);
void SetPositionBoth(KST_TrackObject& o, float fullX, float fullY);

} // namespace trackers
} // namespace kst
