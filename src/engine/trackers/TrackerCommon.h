#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/CvIncludes.h"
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

namespace kst {
class KST_DrawTools;
class KST_Frame;

namespace trackers {

// What the LED and marker trackers share when they move an object's windows after the search.
struct FollowRules {
    bool singleAnimal = true;
    // Marker windows of a lost marker change only beyond a 20 % difference; LED windows always.
    bool lostSideNeedsChange = false;
    // Markers keep a second copy of each measured velocity.
    bool secondVelocity = false;
};

// The window, velocity and loss bookkeeping of one LED or marker after this frame's search
// (history already pushed, track and marks drawn by the caller): found objects re-centre their
// window; lost ones coast on their own velocity, follow a companion found in this frame (for a
// single animal), and finally search the whole frame. companion is null when there is none;
// largestDistance <= 0 when unknown. Then brings the other resolution in line.
void FollowObject(KST_TrackObject& o, const KST_TrackObject* companion, float largestDistance,
                  const FollowRules& rules, KST_DrawTools& tools, const EngineArena* arena);

} // namespace trackers
} // namespace kst

namespace kst {
class CMrkConnect;
class KST_AvCG;

namespace trackers {

// Mean of the given positions (full resolution) as the averaged centre of gravity; not found at
// (-1, -1) when there are none or the mean lies outside an arena that has shapes.
void UpdateAverageCentre(KST_AvCG& avcg, const std::vector<const KST_TrackObject*>& found, const EngineArena* arena,
                         KST_DrawTools& tools);

// Lines of the connections whose two end points are found objects (objects[i] null: not found).
void DrawConnections(KST_DrawTools& tools, const CMrkConnect* connections,
                     const std::vector<const KST_TrackObject*>& objects);

// The contours of every slot searched at half resolution, moved to full-resolution frame
// coordinates (for "fill all contours").
void ScaleHalfSlotsToFull(KST_DrawTools& tools, int slots);

// The steps of a frame whose positions come from recorded data: history, arena check, track and
// marks, then found-in-the-previous-frame and the previous position.
void ReplayObject(KST_TrackObject& o, KST_DrawTools& tools, const KST_Frame& frame, const EngineArena* arena);

// ReplayObject over one list of objects (the LEDs or the markers of an animal: object(i) for i in
// 0..count-1, null for an inactive one); the dynamic zones bound to a found object follow it.
void ReplayObjects(const std::function<KST_TrackObject*(int)>& object, int count, bool markers, KST_DrawTools& tools,
                   const KST_Frame& frame, EngineArena* arena);

// Largest qualifying outer contours of a slot (min < |area| < max), biggest first, ties in the
// order found, at most keep of them.
std::vector<int> LargestContours(const std::vector<std::vector<cv::Point>>& contours,
                                 const std::vector<cv::Vec4i>& hierarchy, double minArea, double maxArea, int keep);

} // namespace trackers
} // namespace kst
