/*
 * Follows one body as the largest blob in a search window and carries its position, velocity and
 * window from frame to frame. Track picks the full or half resolution image set, builds a mask by
 * threshold or background difference, cleans it, takes the best contour and ends in PostStep,
 * which brings both geometries up to date. Images, contour slot 0 and overlay belong to the shared
 * KST_DrawTools, so without Init tracking does nothing. While motion is measured, a found mask
 * stays in its buffer and the set switches to the other one, so that two frames can be compared.
 * Idle carries a stored position forward without a search.
 */
#include "engine/trackers/ContourTracker.h"

#include <algorithm>
#include <cmath>

#include "engine/DrawTools.h"
#include "engine/EngineInterfaces.h"
#include "engine/Frame.h"
#include "engine/OneRat.h"
#include "engine/StripeOps.h"
#include "engine/VisualizStruct.h"
#include "engine/trackers/TrackerCommon.h"

namespace kst {

using trackers::At;
using trackers::Step;

double JitterThreshold(double areaFullPixels)
{
    // The clamp to 0 keeps a negative area from giving NaN in the fractional power. An area of 0
    // gives q = 0 and a threshold of about 0.83 pixel; an area of 400 gives q of about 3.16 and a
    // threshold of about 0.32 pixel.
    const double q = std::pow(std::max(areaFullPixels, 0.0) / 4.0, 0.25);
    const double p = ((((((2.38185939636054e-8 * q - 2.08923581500737e-6) * q + 7.49108049372182e-5) * q -
                         0.00141277258649524) * q + 0.0150118545683949) * q - 0.0893238703708781) * q +
                      0.277108133232458);
    return 3.0 * p;
}

void Gaussian5x5(const cv::Mat& src, cv::Mat& dst, const cv::Rect& r)
{
    // The weights add up to 571, the divisor below, so an evenly grey area keeps its value. Change
    // one weight and the divisor and its rounding half must change too.
    static constexpr int k[5][5] = {{2, 7, 12, 7, 2},
                                    {7, 31, 52, 31, 7},
                                    {12, 52, 127, 52, 12},
                                    {7, 31, 52, 31, 7},
                                    {2, 7, 12, 7, 2}};
    for (int y = r.y; y < r.y + r.height; ++y) {
        uint8_t* o = dst.ptr<uint8_t>(y);
        for (int x = r.x; x < r.x + r.width; ++x) {
            int sum = 0;
            for (int j = 0; j < 5; ++j) {
                // The window starts two rows above and two columns left of the target pixel. src
                // and dst must be different images, or later pixels would read values that are
                // already smoothed.
                const uint8_t* s = src.ptr<uint8_t>(y + j - 2) + x - 2;
                for (int i = 0; i < 5; ++i) {
                    sum += k[j][i] * s[i];
                }
            }
            // Adding 285, half of 571, rounds to the nearest value. The largest sum, 255 * 571,
            // still gives 255, so no clamp is needed.
            o[x] = static_cast<uint8_t>((sum + 285) / 571);
        }
    }
}

// Divides the pixels set in just one mask by the pixels set in either. Two masks of 150 pixels
// that share 100 have 200 in the union and 100 in the difference: 0.5 * 1023 is cut to 511. The
// pixel value 255 cancels out in the ratio.
int16_t MotionMeasure(RoiImage* previous, RoiImage* current, RoiImage& s1, RoiImage& s2)
{
    // A null mask is a normal case here: there is no previous mask after a reset, and no current
    // one when the object was not found.
    if (previous == nullptr || current == nullptr || previous->mat.empty() || current->mat.empty() ||
        previous->roi.area() <= 0 || current->roi.area() <= 0 || previous->mat.cols != current->mat.cols ||
        previous->mat.size() != current->mat.size() || s1.mat.size() != current->mat.size() ||
        s2.mat.size() != current->mat.size() || !previous->Fits() || !current->Fits()) {
        return 0;
    }
    const cv::Rect u = previous->roi | current->roi;
    // Outside its own region each buffer still holds the mask of an older frame: only the region
    // a mask was written in counts.
    s1.roi = s2.roi = u;
    // The whole union is cleared because each copy below fills just its own region; what lies
    // between would otherwise count as silhouette.
    s1.mat(u).setTo(cv::Scalar::all(0));
    s2.mat(u).setTo(cv::Scalar::all(0));
    previous->mat(previous->roi).copyTo(s1.mat(previous->roi));
    current->mat(current->roi).copyTo(s2.mat(current->roi));
    cv::Mat combined(u.size(), CV_8UC1);
    double sumOr = 0.0;
    StripeOr(At(s1.mat, u), Step(s1.mat), At(s2.mat, u), Step(s2.mat), combined.data, Step(combined), u.width,
             u.height);
    StripeSum(combined.data, Step(combined), u.width, u.height, sumOr);
    // Two masks without a set pixel have no ratio, and the division below would be by zero.
    if (sumOr <= 0.0) {
        return 0;
    }
    double sumXor = 0.0;
    StripeXor(At(s1.mat, u), Step(s1.mat), At(s2.mat, u), Step(s2.mat), combined.data, Step(combined), u.width,
              u.height);
    StripeSum(combined.data, Step(combined), u.width, u.height, sumXor);
    const double r = std::min(sumXor / sumOr, 1.0);
    const auto m = static_cast<int16_t>(r * 1023.0);
    // Equal masks come out as 0, which already means no measure, so the smallest real result is
    // raised to 1.
    return m == 0 ? int16_t{1} : m;
}

// The tools are kept as a pointer and must outlive this object. Both image sets start on maskA,
// because the later steps use currentMask without a null check.
void KST_TrackingFunctionBody::Init(KST_DrawTools& t)
{
    tools = &t;
    t.fullSet.currentMask = &t.fullSet.maskA;
    t.halfSet.currentMask = &t.halfSet.maskA;
}

// Goes back to plain thresholding without contour treatment. The tools, the frame pointers and the
// last motionMeasure keep their values.
void KST_TrackingFunctionBody::Reset()
{
    contourTreatment = detailLevel = closeLevel = backgroundType = 0;
    useBackground = backgroundPresent = motionEnabled = false;
    ResetImages();
}

// The two mask pointers refer to buffers inside the image sets. They are dropped with the reset,
// so the next motion measure cannot compare against a mask from before it.
void KST_TrackingFunctionBody::ResetImages()
{
    if (tools != nullptr) {
        for (KST_TrackImages* set : {&tools->fullSet, &tools->halfSet}) {
            set->Reset();
            set->currentMask = &set->maskA;
        }
    }
    currentMask = previousMask = nullptr;
}

bool KST_TrackingFunctionBody::NeedsHalfResolution(KST_OneRat& animal) const
{
    if (tools == nullptr) {
        return false;
    }
    const KST_TrackImages& s = tools->fullSet;
    return animal.body.UseHalfResolution(s.wideWidth, s.wideHeight, s.narrowWidth, s.narrowHeight);
}

// A lost body gives false even though its last area is still stored, so AreaNotAboveQuarterFrame
// is true for it.
bool KST_TrackingFunctionBody::AreaAboveQuarterFrame(const KST_OneRat& animal) const
{
    return fullFrame != nullptr && animal.body.found && animal.body.full.area > fullFrame->pixelCount / 4;
}

// Builds the mask in two passes: the first lifts object pixels to 255 and leaves the others as
// they are, the second sets what is below 255 to 0. A backgroundType other than 0 or 1 writes
// nothing and leaves the zeros that Track put there.
void KST_TrackingFunctionBody::ThresholdMask(KST_TrackImages& set, const cv::Rect& r, int threshold)
{
    RoiImage& mask = *set.currentMask;
    cv::Mat& grey = set.grey.mat;
    cv::Mat& m = mask.mat;
    const cv::Mat& frame = set.frame.mat;
    StripeColorToGray(At(const_cast<cv::Mat&>(frame), r), Step(frame), At(grey, r), Step(grey), r.width, r.height,
                      greyCoefficients.data());
    if (backgroundType == 0) {
        // For a dark object the limit counts down from white: a threshold of 155 gives 100, so
        // grey 80 becomes 255, while grey 120 is kept here and falls to 0 in the second pass.
        const int t = std::clamp(255 - threshold, 0, 255);
        StripeThreshold(At(grey, r), Step(grey), At(m, r), Step(m), r.width, r.height, static_cast<uint8_t>(t), 255,
                        kStripeLess);
        StripeThresholdInPlace(At(m, r), Step(m), r.width, r.height, 255, 0, kStripeLess);
    } else if (backgroundType == 1) {
        StripeThreshold(At(grey, r), Step(grey), At(m, r), Step(m), r.width, r.height,
                        static_cast<uint8_t>(std::clamp(threshold, 0, 255)), 255, kStripeGreater);
        StripeThresholdInPlace(At(m, r), Step(m), r.width, r.height, 255, 0, kStripeLess);
    }
}

// The difference is taken in colour and turned to grey afterwards, so an object as bright as the
// background but of another colour still stands out. Smoothing before the threshold damps single
// noisy pixels.
void KST_TrackingFunctionBody::BackgroundMask(KST_TrackImages& set, const cv::Rect& r, int threshold)
{
    RoiImage& mask = *set.currentMask;
    cv::Mat& m = mask.mat;
    const cv::Mat& frame = set.frame.mat;
    cv::Mat& diff = set.difference.mat;
    const cv::Mat& back = set.background.mat;
    if (frame.isContinuous() && diff.isContinuous() && back.isContinuous() && frame.size() == back.size() &&
        frame.type() == back.type() && diff.size() == frame.size()) {
        const int bytes = static_cast<int>(frame.total() * frame.elemSize()) / 16 * 16;
        // The images are viewed as one long row without copying, which is why the test above asks
        // for gapless buffers of the same size and type. The result lands directly in the
        // difference image.
        const cv::Mat a(1, bytes, CV_8UC1, frame.data);
        const cv::Mat b(1, bytes, CV_8UC1, back.data);
        cv::Mat d(1, bytes, CV_8UC1, diff.data);
        cv::absdiff(a, b, d);
    }
    cv::Mat& grey = set.grey.mat;
    StripeColorToGray(At(diff, r), Step(diff), At(grey, r), Step(grey), r.width, r.height, greyCoefficients.data());
    // The 5 x 5 filter reads two pixels beyond its region, so the window is cut to stay that far
    // from the image border: in a 640 pixel wide image, columns 2 to 637 remain. The rim left out
    // keeps the zeros set in Track and so does not become object.
    const int left = std::max(r.x, 2);
    const int top = std::max(r.y, 2);
    const int right = std::min(r.x + r.width - 1, set.width - 3);
    const int bottom = std::min(r.y + r.height - 1, set.height - 3);
    const cv::Mat* source = &grey;
    // A region with fewer than 5 pixels on a side is not smoothed, and the threshold then works on
    // the plain grey image.
    if (right - left + 1 >= 5 && bottom - top + 1 >= 5) {
        Gaussian5x5(grey, set.filteredGrey.mat, cv::Rect(left, top, right - left + 1, bottom - top + 1));
        source = &set.filteredGrey.mat;
    }
    StripeThreshold(At(const_cast<cv::Mat&>(*source), r), Step(*source), At(m, r), Step(m), r.width, r.height,
                    static_cast<uint8_t>(std::clamp(threshold, 0, 255)), 255, kStripeGreater);
    StripeThresholdInPlace(At(m, r), Step(m), r.width, r.height, 255, 0, kStripeLess);
}

void KST_TrackingFunctionBody::Treat(KST_TrackImages& set, const cv::Rect& r)
{
    // This is a view into the mask, so the operations below change the mask itself.
    cv::Mat v = set.currentMask->mat(r);
    const cv::Mat element; // the default 3 x 3 rectangle
    // Closing by equal counts fills gaps up to twice closeLevel wide, 4 pixels at level 2, and
    // brings the outer edge back to about where it was.
    if (contourTreatment == 1 && closeLevel > 0) {
        cv::dilate(v, v, element, cv::Point(-1, -1), closeLevel);
        cv::erode(v, v, element, cv::Point(-1, -1), closeLevel);
    } else if (contourTreatment == 2 && detailLevel > 0) {
        cv::erode(v, v, element, cv::Point(-1, -1), detailLevel);
    } else if (contourTreatment == 3 && closeLevel > 0) {
        // Erosion removes thin parts, the stronger dilation grows the rest beyond its old edge,
        // and the AND brings back the original outline. At closeLevel 2 a tail 4 pixels wide
        // disappears, except for the stretch within about 4 pixels of the body. The spare image is
        // needed because the untouched mask takes part in the last step.
        cv::Mat spare = set.spareMask.mat(r);
        cv::erode(v, spare, element, cv::Point(-1, -1), closeLevel);
        cv::dilate(spare, spare, element, cv::Point(-1, -1), closeLevel + 4);
        cv::bitwise_and(v, spare, v);
    }
}

void KST_TrackingFunctionBody::FinishMask(KST_TrackImages& set, const cv::Rect& r)
{
    Treat(set, r);
    RoiImage& mask = *set.currentMask;
    // The arena is applied after the treatment, since dilation could push the mask back across the
    // arena edge.
    if (tools->arenaMaskInUse && !set.arenaMask.mat.empty()) {
        StripeAndInPlace(At(set.arenaMask.mat, r), Step(set.arenaMask.mat), At(mask.mat, r), Step(mask.mat),
                         r.width, r.height);
    }
    // The contour search gets its own copy, so the mask stays intact for the motion measure.
    StripeCopy(At(mask.mat, r), Step(mask.mat), At(set.contourSearch.mat, r), Step(set.contourSearch.mat), r.width,
               r.height);
}

// Picks the largest outer contour above the minimum area and writes its size, area and centre.
// Contour points count from the corner of the window r, so r.x and r.y have to be added wherever
// image coordinates are needed.
void KST_TrackingFunctionBody::FindObject(KST_OneRat& animal, KST_TrackImages& set, const cv::Rect& r, bool half)
{
    KST_WholeBody& b = animal.body;
    TrackGeometry& g = half ? b.half : b.full;
    ContourSlot& slot = tools->slots[0];
    slot.Release();
    slot.inUse = true;
    slot.half = half;
    // The window corner goes into the pair of fields that matches the searched resolution, and the
    // other pair is set to 0.
    slot.offsetX = half ? 0 : r.x;
    slot.offsetY = half ? 0 : r.y;
    slot.halfOffsetX = half ? r.x : 0;
    slot.halfOffsetY = half ? r.y : 0;
    b.found = false;
    b.contour = nullptr;
    int best = -1;
    if (r.area() > 0) {
        cv::findContours(set.contourSearch.mat(r), slot.contours, slot.hierarchy, cv::RETR_CCOMP,
                         cv::CHAIN_APPROX_NONE);
        int bestArea = -1;
        for (size_t i = 0; i < slot.contours.size(); ++i) {
            // With RETR_CCOMP, a contour that has a parent is the edge of a hole, which cannot be
            // the object.
            if (slot.hierarchy[i][3] >= 0) {
                continue;
            }
            const double a = std::fabs(cv::contourArea(slot.contours[i]));
            // A contour of no area has no centre, whatever the minimum area says.
            if (a > bestArea && a > g.minArea && a > 0.0) {
                best = static_cast<int>(i);
                bestArea = static_cast<int>(a);
            }
        }
    }
    if (best >= 0) {
        std::vector<cv::Point>& c = slot.contours[static_cast<size_t>(best)];
        const cv::Rect box = cv::boundingRect(c);
        boxX = box.x;
        boxY = box.y;
        boxWidth = box.width;
        boxHeight = box.height;
        const int size = std::max(box.width, box.height);
        if (half) {
            b.half.objectSize = size;
            b.full.objectSize = 2 * size;
        } else {
            b.full.objectSize = size;
        }
        const cv::Moments mo = cv::moments(c);
        // The centre of mass is moved from window to image coordinates and doubled for a half
        // resolution search: 40.5 in a window starting at 20 gives 60.5, stored as 121. m00 is not
        // 0 here because contours without area were refused above.
        const double cx = mo.m10 / mo.m00 + r.x;
        const double cy = mo.m01 / mo.m00 + r.y;
        const auto fx = static_cast<float>(half ? 2.0 * cx : cx);
        const auto fy = static_cast<float>(half ? 2.0 * cy : cy);
        bool update = true;
        // Small moves are suppressed just when the previous frame had the object too; after a gap
        // the old position says nothing about jitter. A suppressed move keeps the position, but
        // size and area are still renewed.
        if (b.jitterDetection && b.foundBefore) {
            const double areaFull = half ? 4.0 * mo.m00 : mo.m00;
            const double dx = fx - b.full.x;
            const double dy = fy - b.full.y;
            update = std::sqrt(dx * dx + dy * dy) > JitterThreshold(areaFull);
        }
        if (update) {
            trackers::SetPositionBoth(b, fx, fy);
        }
        b.found = true;
        if (half) {
            b.half.area = static_cast<int32_t>(mo.m00);
            b.full.area = static_cast<int32_t>(4.0 * mo.m00);
        } else {
            b.full.area = static_cast<int32_t>(mo.m00);
            b.half.area = static_cast<int32_t>(mo.m00 / 4.0);
        }
        // The finished mask stays readable through currentMask while the set moves on to its other
        // buffer. Without the switch the next frame would overwrite the mask it has to be compared
        // with.
        if (motionEnabled) {
            currentMask = set.currentMask;
            set.currentMask = set.currentMask == &set.maskA ? &set.maskB : &set.maskA;
        }
        // The pointer refers into the slot and is valid until Track releases that slot.
        b.contour = &c;
        if (half) {
            b.contourOffsetX = b.contourOffsetY = 0;
            tools->ScaleContourToFull(b, c, r.x, r.y);
        } else {
            b.contourOffsetX = r.x;
            b.contourOffsetY = r.y;
        }
    } else {
        // A lost object leaves no mask, so the motion measure is 0 in this frame and also in the
        // next one, which then has no predecessor.
        currentMask = nullptr;
    }
    // The fills are drawn at full resolution. The point (5, 7) in a window at (20, 10) becomes
    // (50, 34). The best contour is left out because ScaleContourToFull has already handled it.
    if (tools->drawOverlays && half && tools->Record().fillAllContours) {
        for (size_t i = 0; i < slot.contours.size(); ++i) {
            if (slot.hierarchy[i][3] >= 0 || static_cast<int>(i) == best) {
                continue;
            }
            for (cv::Point& p : slot.contours[i]) {
                p = {2 * (p.x + r.x), 2 * (p.y + r.y)};
            }
        }
    }
}

// Runs one whole tracking step: choose the resolution, build the mask, find the object, draw, then
// update the state. Drawing has to come before the slot is released, because it uses the contours.
void KST_TrackingFunctionBody::Track(KST_OneRat& animal)
{
    if (tools == nullptr || fullFrame == nullptr || !tools->IsAllocated()) {
        return;
    }
    KST_WholeBody& b = animal.body;
    const bool half = b.UseHalfResolution(fullFrame->width / 2, fullFrame->height / 2, fullFrame->width / 4,
                                          fullFrame->height / 4);
    KST_TrackImages& set = half ? tools->halfSet : tools->fullSet;
    TrackGeometry& g = half ? b.half : b.full;
    if (set.frame.mat.empty()) {
        return;
    }
    const cv::Rect r = trackers::WindowOf(g, set);
    const bool background = useBackground && backgroundPresent;
    trackers::SetRoi(r, {&set.grey, &set.filteredGrey, set.currentMask, &set.spareMask, &set.contourSearch,
                         &set.scratch});
    if (background) {
        trackers::SetRoi(r, {&set.arenaMask, &set.difference, &set.background});
    }
    // These are the offsets of the window's first pixel: a window at x = 10, y = 2 with a step of
    // 1920 and 3 channels starts at 2 * 1920 + 30 = 3870.
    colourOffset = r.y * set.colourStep + r.x * set.channels;
    greyOffset = r.y * set.greyStep + r.x;
    if (r.area() > 0) {
        // The buffers still hold pixels from earlier windows. Later steps count on zeros, such as
        // the rim that the smoothing leaves out.
        for (RoiImage* im : {&set.grey, &set.filteredGrey, &set.spareMask, set.currentMask, &set.scratch}) {
            StripeSet(0, At(im->mat, r), Step(im->mat), r.width, r.height);
        }
        if (background) {
            BackgroundMask(set, r, b.threshold);
        } else {
            ThresholdMask(set, r, b.threshold);
        }
        FinishMask(set, r);
    }
    // Also called for an empty window, since it then marks the body as lost and clears the old
    // contour.
    FindObject(animal, set, r, half);
    if (tools->drawOverlays) {
        tools->ClearOverlay();
        if (tools->Record().fillAllContours) {
            tools->FillAllContours(b, 0);
        }
        if (b.found) {
            tools->DrawObjectShape(b);
        }
        tools->RestrictFillsToArena(animal.arena);
    }
    PostStep(animal, half);
    tools->slots[0].Release();
    b.contour = nullptr;
}

// Passes the mask on even when it is null, so a mask from before a loss is not compared with one
// from after it.
void KST_TrackingFunctionBody::HandOverMasks(KST_TrackImages& set)
{
    if (motionEnabled) {
        // Masks of different resolutions (a switch between frames) differ in size: no measure.
        motionMeasure = MotionMeasure(previousMask, currentMask, set.motion1, set.motion2);
        previousMask = currentMask;
    }
}

// Renews window, velocity and loss counter. p is the geometry of the resolution just searched and
// is worked out in full; q is the other one and is derived from p at the end, so the next frame
// may switch resolution.
void KST_TrackingFunctionBody::PostStep(KST_OneRat& animal, bool half)
{
    KST_WholeBody& b = animal.body;
    TrackGeometry& p = half ? b.half : b.full;
    TrackGeometry& q = half ? b.full : b.half;
    KST_TrackImages& pSet = half ? tools->halfSet : tools->fullSet;
    KST_TrackImages& qSet = half ? tools->fullSet : tools->halfSet;
    const float m = half ? 2.0f : 0.5f;
    const int minSide = half ? 10 : 20;
    const double dt = trackers::IntervalOf(b);
    const EngineArena* arena = animal.arena;
    auto setSides = [&](int s) {
        p.windowSide = s;
        q.windowSide = half ? s * 2 : s / 2;
    };
    // Moves the position on by velocity times interval and takes the predicted point as the
    // previous one too, so repeated losses continue from the prediction.
    auto extrapolate = [&]() {
        p.x = static_cast<float>(p.x + p.velocityX * dt);
        p.y = static_cast<float>(p.y + p.velocityY * dt);
        p.packed = PackPoint(p.x, p.y);
        tools->UpdateWindow(p, p.packed, p.packed, p.windowSide, pSet, arena, half);
        p.prevX = p.x;
        p.prevY = p.y;
        p.prevPacked = p.packed;
    };

    b.PushHistory();
    if (b.found) {
        tools->DrawTrack(b, b.full.packed, *fullFrame, arena); // the track layers are full resolution
        tools->DrawPositionMarks(b, *fullFrame, arena, false);
        // The window side is one and a half times the object size: 40 gives 60. Small or unknown
        // sizes get the minimum, 20 pixels at full resolution and 10 at half.
        int s = static_cast<int>(p.objectSize * 1.5);
        if (p.objectSize == 0 || s < minSide) {
            s = minSide;
        }
        // The side changes only when it is off by more than a fifth, so the window does not pulse
        // with the blob. At a side of 60, a wish for 70 is ignored (0.17) and one for 75 is taken
        // (0.25).
        if (p.windowSide <= 0 || std::abs(p.windowSide - s) / static_cast<double>(p.windowSide) > 0.2) {
            setSides(s);
        }
        b.framesLost = 0;
        HandOverMasks(pSet);
        if (b.foundBefore) {
            // Window and velocity both need the old previous position, so it is overwritten last.
            tools->UpdateWindow(p, p.packed, p.prevPacked, p.windowSide, pSet, arena, half);
            p.velocityX = static_cast<float>((p.x - p.prevX) / dt);
            p.velocityY = static_cast<float>((p.y - p.prevY) / dt);
            p.prevX = p.x;
            p.prevY = p.y;
            p.prevPacked = p.packed;
        } else {
            // On the first hit after a gap there is no usable previous point: the window is built
            // from the new position alone, and the velocity starts at a known 0.
            p.prevX = p.x;
            p.prevY = p.y;
            p.prevPacked = p.packed;
            tools->UpdateWindow(p, p.packed, p.packed, p.windowSide, pSet, arena, half);
            p.velocityX = p.velocityY = 0.0f;
            b.foundBefore = true;
        }
    } else {
        tools->DrawTrack(b, kTrackGap, *fullFrame, arena);
        tools->DrawWindow(b);
        HandOverMasks(pSet);
        // The first lost frame clears foundBefore, so further losses take the other branch, and a
        // new hit starts with velocity 0.
        if (b.foundBefore) {
            if (trackers::VelocityKnown(p)) {
                extrapolate();
            }
            ++b.framesLost;
            b.foundBefore = false;
        } else {
            ++b.framesLost;
            // Up to the fifth lost frame the position may be extrapolated; from the sixth on it is
            // set back to 0 and the prediction is given up.
            if (b.framesLost > 5) {
                p.x = p.y = p.prevX = p.prevY = 0.0f;
                p.packed = p.prevPacked = 0;
                tools->UpdateWindow(p, 0, 0, p.windowSide, pSet, arena, half);
            } else if (trackers::VelocityKnown(p)) {
                // A window at its minimum is too tight for a guessed position, so it is widened to
                // 200 pixels at full resolution or 100 at half before moving on.
                if (p.windowSide <= minSide) {
                    setSides(half ? 100 : 200);
                }
                extrapolate();
            }
        }
    }
    q.x = p.x * m;
    q.y = p.y * m;
    q.prevX = p.prevX * m;
    q.prevY = p.prevY * m;
    if (trackers::VelocityKnown(p)) {
        q.velocityX = p.velocityX * m;
        q.velocityY = p.velocityY * m;
    } else {
        // The marker for an unknown velocity must be copied as it is; scaled by m it would no
        // longer be recognised.
        q.velocityX = q.velocityY = kVelocityUnknown;
    }
    q.packed = PackPoint(q.x, q.y);
    q.prevPacked = PackPoint(q.prevX, q.prevY);
    tools->UpdateWindow(q, q.packed, q.prevPacked, q.windowSide, qSet, arena, !half);
}

void KST_TrackingFunctionBody::Idle(KST_OneRat& animal)
{
    if (tools == nullptr || fullFrame == nullptr) {
        return;
    }
    KST_WholeBody& b = animal.body;
    tools->ClearOverlay();
    b.PushHistory();
    const EngineArena* arena = animal.arena;
    // An arena without shapes restricts nothing (the tracker searched the whole frame): a position
    // stored with it stays found.
    if (b.found && arena != nullptr && arena->ZoneCount() > 0 && arena->ShapeCount() > 0 &&
        !arena->ContainsPoint(static_cast<int>(b.full.x), static_cast<int>(b.full.y))) {
        b.found = false;
    }
    if (b.found) {
        tools->DrawTrack(b, b.full.packed, *fullFrame, arena);
        tools->DrawPositionMarks(b, *fullFrame, arena, true);
    } else {
        tools->DrawTrack(b, kTrackGap, *fullFrame, arena);
    }
    // A later Track call sees the stored state as its previous frame: this flag decides whether
    // jitter suppression and velocity apply, and the loop below makes the stored position the
    // point they start from.
    b.foundBefore = b.found;
    for (TrackGeometry* g : {&b.full, &b.half}) {
        g->prevX = g->x;
        g->prevY = g->y;
        g->prevPacked = g->packed;
    }
}

} // namespace kst
