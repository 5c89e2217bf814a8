/*
 * Finds up to three coloured LEDs on one animal and decides by colour direction which blob belongs
 * to which LED. TrackFrame searches one shared window or one window per active LED, SearchWindow
 * turns blobs into candidates, Assign picks the pairing with the smallest sum of colour angles,
 * and Store and UpdateLed write the results and move the windows. The active LEDs must be counted
 * again, by Restart or Reset, whenever their flags change, since the other steps work from that
 * list. Candidates point to contours in the tool slots, which FinishFrame releases at the end.
 * ReplayFrame repeats drawing and averaging for stored positions without a search.
 */
#include "engine/trackers/LedTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/DrawTools.h"
#include "engine/EngineInterfaces.h"
#include "engine/Frame.h"
#include "engine/MrkConnect.h"
#include "engine/OneRat.h"
#include "engine/StripeOps.h"
#include "engine/VisualizStruct.h"
#include "engine/trackers/ContourTracker.h"
#include "engine/trackers/TrackerCommon.h"

namespace kst {

using trackers::At;
using trackers::Step;

namespace {

// A term of an assignment sum: the angle between the LED in role r and candidate c.
struct Term {
    // A role is a place in the order set up by Assign, active LEDs first, and not the LED's own
    // index.
    int role;
    int candidate;
};
using Row = std::array<Term, 3>;
// Six possible pairings for one combination of active LEDs and blobs. terms tells how many entries
// of a row count; in the tables for two blobs the third entry is just zero-filled and must not be
// read.
struct Table {
    int terms;
    std::array<Row, 6> rows;
};

// Roles: 0 = L0, 1 = L1 (or N, N1), 2 = L2 (or N, N2). Candidates: 0 = A, 1 = B, 2 = C.
constexpr Table kThreeLedsThree{3, {{{{{0, 0}, {1, 1}, {2, 2}}},
                                     {{{1, 0}, {0, 1}, {2, 2}}},
                                     {{{0, 0}, {2, 1}, {1, 2}}},
                                     {{{1, 0}, {2, 1}, {0, 2}}},
                                     {{{2, 0}, {0, 1}, {1, 2}}},
                                     {{{2, 0}, {1, 1}, {0, 2}}}}}};
// With two blobs for three LEDs, the six rows are the ordered choices of two roles, so one LED
// stays without a blob in each row.
constexpr Table kThreeLedsTwo{2, {{{{{0, 0}, {1, 1}}},
                                   {{{0, 1}, {1, 0}}},
                                   {{{0, 0}, {2, 1}}},
                                   {{{2, 0}, {0, 1}}},
                                   {{{1, 0}, {2, 1}}},
                                   {{{2, 0}, {1, 1}}}}}};
// Two active LEDs: role 2 is the inactive third LED N.
constexpr Table kTwoLedsThree{3, {{{{{1, 1}, {0, 0}, {2, 2}}},
                                   {{{0, 0}, {2, 1}, {1, 2}}},
                                   {{{1, 0}, {0, 1}, {2, 2}}},
                                   {{{0, 1}, {2, 0}, {1, 2}}},
                                   {{{1, 0}, {2, 1}, {0, 2}}},
                                   {{{1, 1}, {2, 0}, {0, 2}}}}}};
// Rows that use role 2 let a blob go to the inactive LED. In the third row blob A belongs to role
// 0 and blob B is taken as a stray.
constexpr Table kTwoLedsTwo{2, {{{{{0, 0}, {1, 1}}},
                                 {{{1, 0}, {0, 1}}},
                                 {{{0, 0}, {2, 1}}},
                                 {{{0, 1}, {2, 0}}},
                                 {{{1, 0}, {2, 1}}},
                                 {{{1, 1}, {2, 0}}}}}};
// One active LED: roles 1 and 2 are the other two LEDs in index order.
constexpr Table kOneLedThree{3, {{{{{0, 0}, {1, 1}, {2, 2}}},
                                  {{{0, 0}, {2, 1}, {1, 2}}},
                                  {{{0, 1}, {1, 0}, {2, 2}}},
                                  {{{0, 1}, {2, 0}, {1, 2}}},
                                  {{{2, 1}, {1, 0}, {0, 2}}},
                                  {{{2, 0}, {1, 1}, {0, 2}}}}}};
// In the last two rows neither blob goes to role 0: both fit the inactive LEDs better, and the
// active LED counts as not found.
constexpr Table kOneLedTwo{2, {{{{{0, 0}, {1, 1}}},
                                {{{0, 0}, {2, 1}}},
                                {{{0, 1}, {1, 0}}},
                                {{{0, 1}, {2, 0}}},
                                {{{2, 1}, {1, 0}}},
                                {{{2, 0}, {1, 1}}}}}};

constexpr float kRadToDeg = 57.29578f;

} // namespace

// Both vectors must have length 1. Rounding can push the product of equal colours just above 1,
// where acos would give NaN, hence the clamp. Pure red against an equal mix of red and green gives
// 45 degrees.
float ColourAngle(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    // std::clamp passes NaN through: a colour without direction keeps failing every comparison.
    return std::acos(std::clamp(dot, -1.0f, 1.0f)) * kRadToDeg;
}

// Scales the target colours to length 1 so that brightness drops out of the comparison: (200, 100,
// 0) becomes about (0.89, 0.45, 0). Inactive LEDs are included because Assign compares blobs with
// them as well.
void ComputeLedTargetVectors(KST_OneRat& animal)
{
    for (KST_LED& l : animal.leds) {
        const float r = l.targetRed, g = l.targetGreen, b = l.targetBlue;
        l.targetNorm = std::sqrt(g * g + r * r + b * b);
        if (l.targetNorm > 0.0f) {
            l.targetVector = {r / l.targetNorm, g / l.targetNorm, b / l.targetNorm};
        } else {
            // Black has no direction. NaN makes a sum that contains this LED fail the test for the
            // smallest sum in Assign, where a zero vector would pass as a plain 90 degrees.
            l.targetVector.fill(std::numeric_limits<float>::quiet_NaN());
        }
    }
}

// Leaves no LED counted, so TrackFrame returns at once until Restart or Reset has run. Both
// pointers are kept without taking ownership.
void KST_TrackingFunctionLED::Init(KST_DrawTools& t, const CMrkConnect* c)
{
    tools = &t;
    connections = c;
    activeCount = 0;
    t.fullSet.Reset();
    t.halfSet.Reset();
}

// Lists the indices of the active LEDs without gaps: with LEDs 0 and 2 active the list is 0, 2, -1
// and the count is 2.
int KST_TrackingFunctionLED::CountActiveLeds(const KST_OneRat& animal)
{
    activeSlots.fill(-1);
    activeCount = 0;
    for (int i = 0; i < KST_OneRat::kLedCount; ++i) {
        if (animal.leds[static_cast<size_t>(i)].active) {
            activeSlots[static_cast<size_t>(activeCount++)] = i;
        }
    }
    return activeCount;
}

// Needed after LEDs are switched on or off; the regions of interest are reset with the count,
// while the options keep their values.
void KST_TrackingFunctionLED::Restart(KST_OneRat& animal)
{
    CountActiveLeds(animal);
    if (tools != nullptr) {
        tools->fullSet.ResetROIs();
        tools->halfSet.ResetROIs();
    }
}

void KST_TrackingFunctionLED::Reset(KST_OneRat& animal)
{
    autoColors = true;
    singleAnimal = true;
    detailFilter = false;
    Restart(animal);
}

bool KST_TrackingFunctionLED::NeedsHalfResolution(KST_OneRat& animal) const
{
    if (activeCount <= 0 || tools == nullptr) {
        return false;
    }
    const KST_TrackImages& s = tools->fullSet;
    bool any = false;
    for (int i = 0; i < activeCount; ++i) {
        KST_LED& l = animal.leds[static_cast<size_t>(activeSlots[static_cast<size_t>(i)])];
        // The call stands before the || so that it runs for each active LED. It also sets the
        // LED's own resolution choice, which short-circuiting would skip.
        any = l.UseHalfResolution(s.wideWidth, s.wideHeight, s.narrowWidth, s.narrowHeight) || any;
    }
    return any;
}

bool KST_TrackingFunctionLED::AnyLedAboveQuarterFrame(const KST_OneRat& animal) const
{
    if (activeCount <= 0 || fullFrame == nullptr) {
        return false;
    }
    for (const KST_LED& l : animal.leds) {
        if (l.active && l.found && l.full.area > fullFrame->pixelCount / 4) {
            return true;
        }
    }
    return false;
}

// Adds the blobs of one LED's window to the common candidate list, at most keep of them. The list
// is not cleared here, so several searches can add to it within a frame.
void KST_TrackingFunctionLED::SearchWindow(KST_OneRat& animal, KST_LED& led, int slotIndex, int keep)
{
    const bool half = led.halfResolution;
    KST_TrackImages& set = half ? tools->halfSet : tools->fullSet;
    TrackGeometry& g = half ? led.half : led.full;
    ContourSlot& slot = tools->slots[static_cast<size_t>(slotIndex)];
    slot.Release();
    const cv::Rect r = trackers::WindowOf(g, set);
    slot.inUse = true;
    slot.half = half;
    slot.offsetX = half ? 0 : r.x;
    slot.offsetY = half ? 0 : r.y;
    slot.halfOffsetX = half ? r.x : 0;
    slot.halfOffsetY = half ? r.y : 0;
    // The slot is already marked as in use but holds no contours, so an empty window simply adds
    // no candidate.
    if (r.area() <= 0 || set.frame.mat.empty()) {
        return;
    }
    RoiImage& mask = *set.currentMask;
    trackers::SetRoi(r, {&set.grey, &mask, &set.scratch, &set.contourSearch, &set.spareMask});
    // The window may have moved since the last search, so leftovers of earlier frames are wiped
    // before the images are used.
    for (RoiImage* im : {&set.grey, &mask, &set.scratch, &set.contourSearch, &set.spareMask}) {
        StripeSet(0, At(im->mat, r), Step(im->mat), r.width, r.height);
    }
    StripeColorToGray(At(set.frame.mat, r), Step(set.frame.mat), At(set.grey.mat, r), Step(set.grey.mat), r.width,
                      r.height, greyWeights.data());
    // Pixels below the threshold become 0 and the others keep their grey value. Together with the
    // upper limit further down this leaves a band: for 50 and 200, grey 50 and 200 stay, while 49
    // and 201 become 0.
    StripeThreshold(At(set.grey.mat, r), Step(set.grey.mat), At(mask.mat, r), Step(mask.mat), r.width, r.height,
                    static_cast<uint8_t>(std::clamp(led.threshold, 0, 255)), 0, kStripeLess);
    // One erosion followed by one dilation removes specks less than 3 pixels wide and gives larger
    // blobs roughly their old size back.
    if (detailFilter) {
        cv::Mat v = mask.mat(r);
        cv::erode(v, v, cv::Mat());
        cv::dilate(v, v, cv::Mat());
    }
    StripeThresholdInPlace(At(mask.mat, r), Step(mask.mat), r.width, r.height,
                           static_cast<uint8_t>(std::clamp(led.upperGrey, 0, 255)), 0, kStripeGreater);
    // contourSearch was cleared above and is searched next, so this step has to come in between.
    trackers::OpenCloseAndCopy(set, mask, r, 0, tools->arenaMaskInUse);

    cv::findContours(set.contourSearch.mat(r), slot.contours, slot.hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    const std::vector<int> kept = trackers::LargestContours(slot.contours, slot.hierarchy, g.minArea, g.maxArea, keep);
    const KST_VisualizStruct& rec = tools->Record();
    const double large = fullFrame != nullptr ? fullFrame->largeBlobArea : 0.0;
    for (const int idx : kept) {
        std::vector<cv::Point>& c = slot.contours[static_cast<size_t>(idx)];
        const cv::Moments mo = cv::moments(c);
        const double area = mo.m00;
        // A blob one pixel wide can have a contour area of 0, and its centre could not be computed
        // by division.
        if (area <= 0.0) {
            continue;
        }
        // Limits such as largeBlobArea refer to full resolution, where a half resolution blob of
        // 30 pixels covers 120.
        const double areaFull = half ? 4.0 * area : area;
        const cv::Rect box = cv::boundingRect(c);
        cv::Point2f centre(0.0f, 0.0f);
        if (areaFull <= large) {
            // The value handed over is one less than the dimmest grey left in the mask: a
            // threshold of 50 gives 49. Threshold 0 stays 0 and does not turn negative.
            const int subtract = led.threshold == 0 ? 0 : led.threshold - 1;
            centre = tools->WeightedBlobCentre(set, g, c, box.x, box.y, box.width, box.height,
                                               static_cast<uint8_t>(std::clamp(subtract, 0, 255)));
        }
        // Large blobs use the plain centre of the contour, and so do small ones whose weighted
        // centre has a coordinate of exactly 0, which is read as no result. The contour counts
        // from the window corner, so r.x and r.y are added.
        if (areaFull > large || centre.x == 0.0f || centre.y == 0.0f) {
            centre = {static_cast<float>(mo.m10 / mo.m00 + r.x), static_cast<float>(mo.m01 / mo.m00 + r.y)};
        }
        if (half) {
            // From here on the centre is in full resolution, whichever image was searched, so
            // candidates from different windows can be compared.
            centre *= 2.0f;
        }
        bool drawn = false;
        if (tools->drawOverlays && (rec.showContour || rec.fillContour) && areaFull >= large) {
            // The fit writes into the LED itself and the next blob's fit would overwrite it, which
            // is why the values are copied into the candidate below.
            tools->FitEllipse(led, c);
            drawn = true;
        }
        // Separate windows can overlap and find the same blob twice. A centre close to an earlier
        // one in both x and y is dropped, and so is a blob for which the list has no room left.
        bool duplicate = false;
        for (int i = 0; i < candidateCount; ++i) {
            const LedCandidate& e = candidates[static_cast<size_t>(i)];
            if (std::fabs(e.x - centre.x) <= duplicateTolerance && std::fabs(e.y - centre.y) <= duplicateTolerance) {
                duplicate = true;
                break;
            }
        }
        if (duplicate || candidateCount >= static_cast<int>(candidates.size())) {
            continue;
        }
        LedCandidate& n = candidates[static_cast<size_t>(candidateCount++)];
        n = LedCandidate{};
        // Points into the slot, so the slot must stay untouched until the frame is finished.
        n.contour = &c;
        n.x = centre.x;
        n.y = centre.y;
        // Area and size stay in the resolution that was searched, unlike x and y; Store converts
        // them with the help of the half flag.
        n.area = area;
        n.size = std::max(box.width, box.height);
        n.windowX = r.x;
        n.windowY = r.y;
        n.half = half;
        n.majorAxis = led.majorAxis;
        n.minorAxis = led.minorAxis;
        n.orientation = led.orientation;
        n.ellipseValid = led.ellipseValid;
        n.ellipseDrawn = drawn;
        // The scratch image still holds the previous candidate's fill: clear it first, or the
        // mean would mix two LEDs.
        cv::Mat scratch = set.scratch.mat(r);
        scratch.setTo(cv::Scalar::all(0));
        const std::vector<std::vector<cv::Point>> polys{c};
        // The scratch view starts at the window corner, just like the contour points, so the
        // filled shape lies exactly over the blob in the frame.
        cv::drawContours(scratch, polys, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8);
        const cv::Scalar mean = cv::mean(set.frame.mat(r), scratch);
        // The channels are read in the order blue, green, red, as OpenCV images usually store
        // them. Swapping them here would spoil the colour angles against the targets.
        n.blue = static_cast<float>(mean[0]);
        n.green = static_cast<float>(mean[1]);
        n.red = static_cast<float>(mean[2]);
        n.norm = std::sqrt(n.red * n.red + n.green * n.green + n.blue * n.blue);
        if (n.norm > 0.0f) {
            n.unitRed = n.red / n.norm;
            n.unitGreen = n.green / n.norm;
            n.unitBlue = n.blue / n.norm;
        } else {
            n.unitRed = n.unitGreen = n.unitBlue = std::numeric_limits<float>::quiet_NaN();
        }
    }
    (void)animal;
}

// Returns, for each LED index, the position of its blob in chosen, or -1 for none. Inactive LEDs
// compete as well, so a blob that fits one of them better is kept away from the active ones.
std::array<int, 3> KST_TrackingFunctionLED::Assign(const KST_OneRat& animal,
                                                   const std::vector<const LedCandidate*>& chosen)
{
    std::array<int, 3> out{-1, -1, -1};
    const int n = static_cast<int>(chosen.size());
    if (activeCount <= 0 || n == 0) {
        return out;
    }
    // LED index of each role.
    std::array<int, 3> role{-1, -1, -1};
    if (activeCount == 3) {
        role = {activeSlots[0], activeSlots[1], activeSlots[2]};
    } else {
        // Active LEDs take the first roles and inactive ones fill the rest. If just LED 2 is
        // active, the roles are 2, 0, 1. A role is therefore active exactly when its number is
        // below activeCount.
        int k = 0;
        for (int i = 0; i < activeCount; ++i) {
            role[static_cast<size_t>(k++)] = activeSlots[static_cast<size_t>(i)];
        }
        for (int i = 0; i < 3; ++i) {
            if (!animal.leds[static_cast<size_t>(i)].active) {
                role[static_cast<size_t>(k++)] = i;
            }
        }
    }
    auto angle = [&](int r, int c) {
        const LedCandidate& d = *chosen[static_cast<size_t>(c)];
        return ColourAngle(animal.leds[static_cast<size_t>(role[static_cast<size_t>(r)])].targetVector,
                           {d.unitRed, d.unitGreen, d.unitBlue});
    };
    auto activeRole = [&](int r) { return r < activeCount; };
    // A single blob goes to the role with the strictly smallest angle: 12, 40 and 85 degrees give
    // role 0. If that role is inactive, or two roles share the smallest angle, no LED gets the
    // blob.
    if (n == 1) {
        const std::array<float, 3> a{angle(0, 0), angle(1, 0), angle(2, 0)};
        for (int r = 0; r < 3; ++r) {
            if (a[static_cast<size_t>(r)] < a[static_cast<size_t>((r + 1) % 3)] &&
                a[static_cast<size_t>(r)] < a[static_cast<size_t>((r + 2) % 3)]) {
                if (activeRole(r)) {
                    out[static_cast<size_t>(role[static_cast<size_t>(r)])] = 0;
                }
                break;
            }
        }
        return out;
    }
    const Table* t = nullptr;
    if (activeCount == 3) {
        t = n == 3 ? &kThreeLedsThree : &kThreeLedsTwo;
    } else if (activeCount == 2) {
        t = n == 3 ? &kTwoLedsThree : &kTwoLedsTwo;
    } else {
        t = n == 3 ? &kOneLedThree : &kOneLedTwo;
    }
    // Three angles of at most 180 degrees add up to 540, so a valid sum beats this start value.
    // NaN sums fail the comparison; if that happens in all six rows, bestRow stays -1 and no LED
    // is assigned.
    double best = 1000.0;
    int bestRow = -1;
    for (int i = 0; i < 6; ++i) {
        const Row& row = t->rows[static_cast<size_t>(i)];
        double sum = 0.0;
        for (int k = 0; k < t->terms; ++k) {
            sum += angle(row[static_cast<size_t>(k)].role, row[static_cast<size_t>(k)].candidate);
        }
        angleSums[static_cast<size_t>(i)] = sum;
        // The strict comparison lets the earlier row win when two sums are equal.
        if (sum < best) {
            best = sum;
            bestRow = i;
        }
    }
    if (bestRow >= 0) {
        const Row& row = t->rows[static_cast<size_t>(bestRow)];
        for (int k = 0; k < t->terms; ++k) {
            // Blobs given to an inactive role are left out of the result, which is how strays
            // disappear.
            if (activeRole(row[static_cast<size_t>(k)].role)) {
                out[static_cast<size_t>(role[static_cast<size_t>(row[static_cast<size_t>(k)].role)])] =
                    row[static_cast<size_t>(k)].candidate;
            }
        }
    }
    return out;
}

// Copies a candidate into its LED and fills both resolutions from the one that was searched.
void KST_TrackingFunctionLED::Store(KST_LED& led, const LedCandidate& c)
{
    led.found = true;
    led.blobVector = {c.unitRed, c.unitGreen, c.unitBlue};
    led.blobNorm = c.norm;
    led.contour = c.contour;
    led.majorAxis = c.majorAxis;
    led.minorAxis = c.minorAxis;
    led.orientation = c.orientation;
    led.ellipseValid = c.ellipseValid;
    led.ellipseDrawn = c.ellipseDrawn;
    bool update = true;
    // As in the contour tracker, a small move is ignored only if the LED was seen in the previous
    // frame. The threshold expects a full resolution area, hence the factor 4 for half resolution
    // candidates.
    if (led.jitterDetection && led.foundBefore) {
        const double dx = c.x - led.full.x;
        const double dy = c.y - led.full.y;
        update = std::sqrt(dx * dx + dy * dy) > JitterThreshold(c.half ? 4.0 * c.area : c.area);
    }
    if (update) {
        trackers::SetPositionBoth(led, c.x, c.y);
    }
    if (!c.half) {
        led.full.objectSize = c.size;
        led.full.area = static_cast<int32_t>(c.area);
        led.half.objectSize = c.size / 2;
        led.half.area = static_cast<int32_t>(c.area * 0.25);
        led.contourOffsetX = c.windowX;
        led.contourOffsetY = c.windowY;
    } else {
        led.half.objectSize = c.size;
        led.half.area = static_cast<int32_t>(c.area);
        led.full.objectSize = 2 * c.size;
        led.full.area = static_cast<int32_t>(c.area * 4.0);
        // ScaleContourToFull is handed the window corner, so the LED needs no extra contour
        // offset, unlike in the full resolution branch.
        led.contourOffsetX = led.contourOffsetY = 0;
        if (!c.ellipseDrawn && c.contour != nullptr) {
            tools->ScaleContourToFull(led, *c.contour, c.windowX, c.windowY);
        }
    }
}

// Draws one LED and moves its search window on. TrackFrame has stored the results of the whole
// frame by then, so the found flags of the other LEDs are current.
void KST_TrackingFunctionLED::UpdateLed(KST_OneRat& animal, int k)
{
    KST_LED& led = animal.leds[static_cast<size_t>(k)];
    const EngineArena* arena = animal.arena;
    led.PushHistory();
    const KST_TrackObject* companion = nullptr;
    if (led.found) {
        tools->DrawTrack(led, led.full.packed, *fullFrame, arena);
        tools->DrawPositionMarks(led, *fullFrame, arena, false);
        // The zones attached to the LED move with it. The overlay memory is handed over only if
        // drawing is on and an overlay exists; otherwise the pointer is null.
        if (animal.arena != nullptr) {
            animal.arena->MoveDynamicZones(false, k, led.full.x, led.full.y,
                                           tools->drawOverlays && !tools->Overlay().empty() ? tools->OverlayToDraw().data
                                                                                          : nullptr,
                                           tools->Overlay().cols, tools->Overlay().rows);
        }
        // The fourth entry keeps the largest distance to another LED met so far and does not
        // shrink here. It goes to FollowObject below together with the companion.
        if (singleAnimal) {
            for (int j = 0; j < KST_OneRat::kLedCount; ++j) {
                const KST_LED& o = animal.leds[static_cast<size_t>(j)];
                const float d = std::hypot(led.full.x - o.full.x, led.full.y - o.full.y);
                led.distances[static_cast<size_t>(j)] = d;
                led.distances[3] = std::max(led.distances[3], d);
            }
        }
    } else {
        tools->DrawTrack(led, kTrackGap, *fullFrame, arena);
        tools->DrawWindow(led);
        // A lost LED gets the first other LED that is active and found as its companion; if there
        // is none, the pointer stays null.
        for (int j = 0; j < KST_OneRat::kLedCount; ++j) {
            const KST_LED& o = animal.leds[static_cast<size_t>(j)];
            if (j != k && o.active && o.found) {
                companion = &o;
                break;
            }
        }
    }
    trackers::FollowRules rules;
    rules.singleAnimal = singleAnimal;
    trackers::FollowObject(led, companion, led.distances[3], rules, *tools, arena);
}

// Runs one frame in a fixed order: choose resolutions, search, rank, assign, store, update the
// LEDs, then finish. The found flags are cleared only after the assignment, and Store sets them
// again for LEDs that received a blob.
void KST_TrackingFunctionLED::TrackFrame(KST_OneRat& animal)
{
    if (activeCount <= 0 || tools == nullptr || fullFrame == nullptr || !tools->IsAllocated()) {
        return;
    }
    const int fw = fullFrame->width, fh = fullFrame->height;
    std::vector<KST_LED*> active;
    for (int i = 0; i < activeCount; ++i) {
        KST_LED& l = animal.leds[static_cast<size_t>(activeSlots[static_cast<size_t>(i)])];
        // The return value is not needed here; the call is made because it sets halfResolution,
        // which the window comparison and SearchWindow read.
        l.UseHalfResolution(fw / 2, fh / 2, fw / 4, fh / 4);
        active.push_back(&l);
    }
    // One overlay for every drawing of this step: cleared before the marks are drawn.
    if (tools->drawOverlays) {
        tools->ClearOverlay();
    }
    candidateCount = 0;
    // LEDs whose windows are identical are served by a single search, which avoids finding the
    // same blobs several times. One LED alone takes the other path, which keeps up to three blobs.
    bool shared = activeCount >= 2;
    auto geometryOf = [](const KST_LED& l) -> const TrackGeometry& { return l.halfResolution ? l.half : l.full; };
    for (int i = 1; shared && i < activeCount; ++i) {
        const TrackGeometry& a = geometryOf(*active[0]);
        const TrackGeometry& b = geometryOf(*active[static_cast<size_t>(i)]);
        shared = a.windowX == b.windowX && a.windowY == b.windowY && a.windowWidth == b.windowWidth &&
                 a.windowHeight == b.windowHeight;
    }
    int searched = 0;
    if (shared) {
        for (KST_LED* l : active) {
            // The single search uses the first LED's resolution, so the others have to follow it,
            // or later steps would pick the wrong geometry.
            l->halfResolution = active[0]->halfResolution;
        }
        SearchWindow(animal, *active[0], 0, activeCount);
        searched = 1;
    } else {
        for (int i = 0; i < activeCount; ++i) {
            // Slot i belongs to the i-th active LED, and FinishFrame relies on the same numbering
            // when it fills the contours.
            SearchWindow(animal, *active[static_cast<size_t>(i)], i, 3);
        }
        searched = activeCount;
    }
    // Up to three (two in a two-blob shared search) candidates, largest first.
    std::vector<const LedCandidate*> chosen;
    for (int i = 0; i < candidateCount; ++i) {
        chosen.push_back(&candidates[static_cast<size_t>(i)]);
    }
    // The stable sort keeps the search order for blobs of equal area, so the choice does not vary
    // between runs.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const LedCandidate* a, const LedCandidate* b) { return a->area > b->area; });
    const size_t limit = shared && activeCount == 2 ? 2 : 3;
    if (chosen.size() > limit) {
        chosen.resize(limit);
    }
    const std::array<int, 3> given = Assign(animal, chosen);
    for (KST_LED* l : active) {
        l->found = false;
    }
    for (int k = 0; k < 3; ++k) {
        if (given[static_cast<size_t>(k)] >= 0) {
            Store(animal.leds[static_cast<size_t>(k)], *chosen[static_cast<size_t>(given[static_cast<size_t>(k)])]);
        }
    }

    KST_VisualizStruct& rec = VisualizRecord(tools->sourceIndex < 0 ? 0 : tools->sourceIndex);
    // The value is put back before each LED so that all tracks of this frame start from the same
    // number of points, whatever the drawing of the LED before did to it. The new setting takes
    // over once the loop is done.
    const int32_t inEffect = rec.trackPointsInEffect;
    for (int k = 0; k < KST_OneRat::kLedCount; ++k) {
        if (animal.leds[static_cast<size_t>(k)].active) {
            rec.trackPointsInEffect = inEffect;
            UpdateLed(animal, k);
        }
    }
    rec.trackPointsInEffect = rec.trackPointsToShow;
    (void)searched;
    FinishFrame(animal, true);
}

// Computes the average centre, draws what needs several LEDs and then lets go of the contours. The
// release comes last because the fills and outlines still read the slots.
void KST_TrackingFunctionLED::FinishFrame(KST_OneRat& animal, bool drawContours)
{
    std::vector<const KST_TrackObject*> selected;
    // Indexed by LED, with null for one that is inactive or lost, so the connections can still
    // refer to LEDs by number.
    std::vector<const KST_TrackObject*> ends(KST_OneRat::kLedCount, nullptr);
    for (int k = 0; k < KST_OneRat::kLedCount; ++k) {
        const KST_LED& l = animal.leds[static_cast<size_t>(k)];
        if (l.active && l.found) {
            ends[static_cast<size_t>(k)] = &l;
            if (animal.avcg.ledSelected[static_cast<size_t>(k)]) {
                selected.push_back(&l);
            }
        }
    }
    trackers::UpdateAverageCentre(animal.avcg, selected, animal.arena, *tools);
    if (tools->drawOverlays) {
        const KST_VisualizStruct& rec = tools->Record();
        if (drawContours) {
            // Half resolution contours are scaled before the fills are drawn, since the overlay is
            // in full resolution.
            if (rec.fillAllContours) {
                trackers::ScaleHalfSlotsToFull(*tools, 3);
            }
            for (int i = 0; i < activeCount; ++i) {
                const KST_LED& l = animal.leds[static_cast<size_t>(activeSlots[static_cast<size_t>(i)])];
                tools->FillAllContours(l, i);
            }
            for (const KST_LED& l : animal.leds) {
                if (l.active && l.found) {
                    tools->DrawObjectShape(l);
                }
            }
        }
        trackers::DrawConnections(*tools, connections, ends);
    }
    for (int i = 0; i < 3; ++i) {
        tools->slots[static_cast<size_t>(i)].Release();
    }
    // These pointers lead into the slots just released and would dangle if they were kept for the
    // next frame.
    for (KST_LED& l : animal.leds) {
        l.contour = nullptr;
    }
}

// Shows stored positions again without a search. There are no contours in this case, so
// FinishFrame is told to leave out fills and outlines but still updates the average centre and the
// connections.
void KST_TrackingFunctionLED::ReplayFrame(KST_OneRat& animal)
{
    if (tools == nullptr || fullFrame == nullptr) {
        return;
    }
    tools->ClearOverlay();
    trackers::ReplayObjects(
        [&animal](int i) -> KST_TrackObject* {
            auto& o = animal.leds[static_cast<size_t>(i)];
            // Null tells ReplayObjects that the LED at this index is inactive.
            return o.active ? &o : nullptr;
        },
        KST_OneRat::kLedCount, false, *tools, *fullFrame, animal.arena);
    FinishFrame(animal, false);
}

} // namespace kst
