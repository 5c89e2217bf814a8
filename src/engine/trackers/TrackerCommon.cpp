#include "engine/trackers/TrackerCommon.h"

#include "engine/StripeOps.h"
#include "engine/TrackObject.h"

namespace kst::trackers {

cv::Rect WindowOf(const TrackGeometry& g, const KST_TrackImages& set)
{
    return cv::Rect(g.roiX, g.roiY, g.roiWidth, g.roiHeight) & cv::Rect(0, 0, set.width, set.height);
}

void SetRoi(const cv::Rect& r, std::initializer_list<RoiImage*> images)
{
    for (RoiImage* im : images) {
        im->roi = r;
    }
}

void OpenCloseAndCopy(KST_TrackImages& set, RoiImage& mask, const cv::Rect& r, int erodeDilate, bool arenaMask)
{
    if (r.area() <= 0) {
        return;
    }
    if (erodeDilate > 0) {
        cv::Mat v = mask.mat(r);
        cv::erode(v, v, cv::Mat(), cv::Point(-1, -1), erodeDilate);
        cv::dilate(v, v, cv::Mat(), cv::Point(-1, -1), erodeDilate);
    }
    if (arenaMask && !set.arenaMask.mat.empty()) {
        StripeAndInPlace(At(set.arenaMask.mat, r), Step(set.arenaMask.mat), At(mask.mat, r), Step(mask.mat), r.width,
                         r.height);
    }
    StripeCopy(At(mask.mat, r), Step(mask.mat), At(set.contourSearch.mat, r), Step(set.contourSearch.mat), r.width,
               r.height);
}

bool VelocityKnown(const TrackGeometry& g) { return g.velocityX > kVelocityUnknown || g.velocityY > kVelocityUnknown; }

double IntervalOf(const KST_TrackObject& o) { return o.FrameInterval() > 0.0 ? o.FrameInterval() : 1.0; }

void SetPositionBoth(KST_TrackObject& o, float fullX, float fullY)
{
    o.full.x = fullX;
    o.full.y = fullY;
    o.full.packed = PackPoint(fullX, fullY);
    o.half.x = fullX / 2.0f;
    o.half.y = fullY / 2.0f;
    o.half.packed = PackPoint(o.half.x, o.half.y);
}

} // namespace kst::trackers
