/*
 * Finds the coloured blob of each active marker in its search window and turns it into a position,
 * a track and distances to the other markers. TrackFrame runs the stages in order: Search for all
 * markers, overlay shapes, UpdateMarker for all, then FinishFrame. Search builds a mask from
 * either the shared colour table or HSV ranges, and leaves its contours in the marker's slot of
 * the drawing tools, where the later stages read them until FinishFrame releases the slots. Init
 * must come first, and the active markers must be counted after it, because a count of 0 makes
 * TrackFrame return at once. ReplayFrame redraws from the stored state without searching.
 */
#include "engine/trackers/MarkerTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/DrawTools.h"
#include "engine/EngineInterfaces.h"
#include "engine/Frame.h"
#include "engine/MrkConnect.h"
#include "engine/OneRat.h"
#include "engine/StripeOps.h"
#include "engine/VisualizStruct.h"
#include "engine/trackers/ContourTracker.h"
#include "engine/trackers/MarkerColorTable.h"
#include "engine/trackers/TrackerCommon.h"

namespace kst {

using trackers::At;
using trackers::Step;

namespace {
// An HSV conversion and range test per pixel costs about what the stripe operations' threshold
// does on eight bytes (measured on 640 x 480 frames).
constexpr int64_t kHsvWorkBytesPerPixel = 8;
} // namespace

// All bounds are inclusive. A lower hue above the upper one means a range running through 0: with
// 170 to 10, hues 175 and 5 match and 90 does not.
bool MarkerHsvMatches(const KST_Marker& m, uint8_t hue, uint8_t saturation, uint8_t value)
{
    if (saturation < m.saturationLower || saturation > m.saturationUpper || value < m.valueLower ||
        value > m.valueUpper) {
        return false;
    }
    if (m.hueUpper >= m.hueLower) {
        return hue >= m.hueLower && hue <= m.hueUpper;
    }
    return hue >= m.hueLower || hue <= m.hueUpper;
}

// Keeps plain pointers, so both objects must outlive their use here. The count is zeroed, and
// tracking stays idle until CountActiveMarkers or Restart sets it.
void KST_TrackingFunctionMarkers::Init(KST_DrawTools& t, const CMrkConnect* c)
{
    tools = &t;
    connections = c;
    activeCount = 0;
    t.fullSet.Reset();
    t.halfSet.Reset();
}

// The stored count gates TrackFrame and both resolution queries, so it has to be taken again
// whenever a marker is switched on or off.
int KST_TrackingFunctionMarkers::CountActiveMarkers(const KST_OneRat& animal)
{
    activeCount = static_cast<int32_t>(
        std::count_if(animal.markers.begin(), animal.markers.end(), [](const KST_Marker& m) { return m.active; }));
    return activeCount;
}

// Recounts the markers and resets the search regions but leaves the options as they are; Reset is
// the one that also restores those.
void KST_TrackingFunctionMarkers::Restart(KST_OneRat& animal)
{
    CountActiveMarkers(animal);
    if (tools != nullptr) {
        tools->fullSet.ResetROIs();
        tools->halfSet.ResetROIs();
    }
}

void KST_TrackingFunctionMarkers::Reset(KST_OneRat& animal)
{
    if (tools != nullptr) {
        tools->fullSet.Reset();
        tools->halfSet.Reset();
    }
    detailLevel = 0;
    autoColors = false;
    singleAnimal = true;
    Restart(animal);
}

// True only when hue, saturation and value all overlap. The comparisons are strict, so ranges that
// just touch do not count, and an index out of range gives false.
bool KST_TrackingFunctionMarkers::ColorRangesOverlap(int a, int b, const KST_OneRat& animal)
{
    if (a < 0 || b < 0 || a >= KST_OneRat::kMarkerCount || b >= KST_OneRat::kMarkerCount) {
        return false;
    }
    const KST_Marker& x = animal.markers[static_cast<size_t>(a)];
    const KST_Marker& y = animal.markers[static_cast<size_t>(b)];
    int d = std::abs(static_cast<int>(x.hueTarget) - static_cast<int>(y.hueTarget));
    // Hue is a circle, so the shorter way round counts: targets 10 and 210 differ by 200, which
    // becomes 160.
    if (d > 180) {
        d = 360 - d;
    }
    return d < x.hueTolerance + y.hueTolerance &&
           std::abs(x.saturationTarget - y.saturationTarget) < x.saturationTolerance + y.saturationTolerance &&
           std::abs(x.valueTarget - y.valueTarget) < x.valueTolerance + y.valueTolerance;
}

bool KST_TrackingFunctionMarkers::NeedsHalfResolution(KST_OneRat& animal) const
{
    if (activeCount <= 0 || tools == nullptr) {
        return false;
    }
    const KST_TrackImages& s = tools->fullSet;
    bool any = false;
    for (KST_Marker& m : animal.markers) {
        if (m.active) {
            // The call stands left of the ||, so it is made for each active marker even after one
            // has answered true; swapping the operands would skip the rest.
            any = m.UseHalfResolution(s.wideWidth, s.wideHeight, s.narrowWidth, s.narrowHeight) || any;
        }
    }
    return any;
}

bool KST_TrackingFunctionMarkers::AnyMarkerAboveQuarterFrame(const KST_OneRat& animal) const
{
    if (activeCount <= 0 || fullFrame == nullptr) {
        return false;
    }
    return std::any_of(animal.markers.begin(), animal.markers.end(), [&](const KST_Marker& m) {
        // The area is in full-resolution pixels even after a half-resolution search, since Search
        // scales it by 4. At 640 x 480 a marker must exceed 76800.
        return m.active && m.found && m.full.area > fullFrame->pixelCount / 4;
    });
}

// Writes the match bytes of the window into set.grey, then thresholds them into the current mask.
// The marker must have its table, which Search checks, and the window must lie inside the images
// because the row pointers are not checked.
void KST_TrackingFunctionMarkers::MaskByTable(KST_TrackImages& set, const KST_Marker& m, const cv::Rect& r)
{
    const MarkerColorTable& table = *m.lookup;
    const uint8_t black = table.Black();
    const int floor = brightnessFloor;
    cv::Mat& grey = set.grey.mat;
    for (int y = r.y; y < r.y + r.height; ++y) {
        const uint8_t* s = set.frame.mat.ptr<uint8_t>(y) + 4 * r.x;
        uint8_t* o = grey.ptr<uint8_t>(y) + r.x;
        for (int x = 0; x < r.width; ++x, s += 4) {
            // The sum is taken as int, so it reaches 765 without wrapping. Pixels are blue, green,
            // red and a fourth byte; pixels darker than the floor get the table's black entry, as
            // their direction would be mostly noise.
            o[x] = s[0] + s[1] + s[2] < floor ? black : table.At(s[2], s[1], s[0]);
        }
    }
    RoiImage& mask = *set.currentMask;
    // Clamping keeps an out-of-range threshold from wrapping: 300 becomes 255 rather than 44.
    StripeThreshold(At(grey, r), Step(grey), At(mask.mat, r), Step(mask.mat), r.width, r.height,
                    static_cast<uint8_t>(std::clamp(m.threshold, 0, 255)), 0, kStripeLess);
}

// Writes the mask directly as 255 or 0, with no grey image in between. Each worker handles its own
// rows and keeps its pixel buffers local, so the workers share nothing they write.
void KST_TrackingFunctionMarkers::MaskByRanges(KST_TrackImages& set, const KST_Marker& m, const cv::Rect& r)
{
    RoiImage& mask = *set.currentMask;
    auto rowsOf = [&](StripeRows rows) {
        for (int y = r.y + rows.first; y < r.y + rows.first + rows.count; ++y) {
            const uint8_t* s = set.frame.mat.ptr<uint8_t>(y) + 4 * r.x;
            uint8_t* o = mask.mat.ptr<uint8_t>(y) + r.x;
            for (int x = 0; x < r.width; ++x, s += 4) {
                // Frame pixels are blue, green, red: the conversion takes red first, as for the target.
                const uint8_t rgb[3] = {s[2], s[1], s[0]};
                uint8_t hsv[3];
                RGBToHSVPixel(rgb, hsv);
                o[x] = MarkerHsvMatches(m, hsv[0], hsv[1], hsv[2]) ? 255 : 0;
            }
        }
    };
    // Workers as the stripe operations choose them, the window weighed by the HSV work per pixel:
    // a small window around a marker found runs on the frame thread, with no team to wake.
    const int64_t work = static_cast<int64_t>(std::max(r.width, 0)) * std::max(r.height, 0) * kHsvWorkBytesPerPixel;
    // The inner max keeps the upper bound at 1 or more even if stripeCount is 0, as std::clamp
    // needs bounds in order. A 100 x 100 window is weighed as 80000 bytes.
    const int n = std::clamp(StripeWorkersForBytes(work), 1, std::max(1, stripeCount));
    if (n == 1) {
        rowsOf(StripeRows{0, r.height});
        return;
    }
#pragma omp parallel for num_threads(n) schedule(static)
    for (int stripe = 0; stripe < n; ++stripe) {
        rowsOf(StripeRowsOf(r.height, n, stripe));
    }
}

// Looks for the marker's largest blob and stores its position, size and contour. It needs tools
// and fullFrame, which TrackFrame checks. Geometry, images and area limits all come from the
// chosen resolution; results are always converted to full resolution as well. Each early return
// leaves the marker not found with its old position.
void KST_TrackingFunctionMarkers::Search(KST_OneRat& animal, int i)
{
    KST_Marker& m = animal.markers[static_cast<size_t>(i)];
    const int fw = fullFrame->width, fh = fullFrame->height;
    const bool half = m.UseHalfResolution(fw / 2, fh / 2, fw / 4, fh / 4);
    KST_TrackImages& set = half ? tools->halfSet : tools->fullSet;
    TrackGeometry& g = half ? m.half : m.full;
    ContourSlot& slot = tools->slots[static_cast<size_t>(i)];
    slot.Release();
    // Cleared before anything can return, so that a find from the last frame cannot pass for one
    // of this frame.
    m.found = false;
    const cv::Rect r = trackers::WindowOf(g, set);
    // Contours are relative to the window, so its origin is kept with them, in the pixels of the
    // resolution searched; the offsets of the other resolution stay 0.
    slot.inUse = true;
    slot.half = half;
    slot.offsetX = half ? 0 : r.x;
    slot.offsetY = half ? 0 : r.y;
    slot.halfOffsetX = half ? r.x : 0;
    slot.halfOffsetY = half ? r.y : 0;
    // A mode-3 marker without its table yet stays unsearched (not found) until the engine builds it.
    if (r.area() <= 0 || set.frame.mat.empty() || (!extendedMode && !m.lookup)) {
        return;
    }
    RoiImage& mask = *set.currentMask;
    trackers::SetRoi(r, {&set.grey, &mask, &set.scratch, &set.contourSearch, &set.spareMask});
    // The images are shared by all markers searched at this resolution, and windows can overlap,
    // so leftovers of an earlier search are cleared first.
    for (RoiImage* im : {&set.grey, &mask, &set.scratch, &set.contourSearch, &set.spareMask}) {
        StripeSet(0, At(im->mat, r), Step(im->mat), r.width, r.height);
    }
    if (extendedMode) {
        MaskByRanges(set, m, r);
    } else {
        MaskByTable(set, m, r);
    }
    trackers::OpenCloseAndCopy(set, mask, r, detailLevel, tools->arenaMaskInUse);
    // Searching the sub-image makes every contour point relative to the window's corner, which is
    // why r.x and r.y are added back to the centre below.
    cv::findContours(set.contourSearch.mat(r), slot.contours, slot.hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    const std::vector<int> best = trackers::LargestContours(slot.contours, slot.hierarchy, g.minArea, g.maxArea, 1);
    if (best.empty()) {
        return;
    }
    std::vector<cv::Point>& c = slot.contours[static_cast<size_t>(best[0])];
    const cv::Moments mo = cv::moments(c);
    // A contour that encloses no area, such as a single pixel or a thin line, would divide by zero
    // in the centre below.
    if (mo.m00 <= 0.0) {
        return;
    }
    const cv::Rect box = cv::boundingRect(c);
    const double area = mo.m00;
    // One half-resolution pixel covers 2 x 2 full ones, so 300 becomes 1200 before comparing with
    // the full-frame limit.
    const double areaFull = half ? 4.0 * area : area;
    const double large = fullFrame->largeBlobArea;
    cv::Point2f centre(0.0f, 0.0f);
    // Only table matching gives pixels a graded weight, so the weighted centre is tried there, and
    // just for blobs up to the large limit. It gets the threshold less one, for example 119 for
    // 120, and 0 stays 0.
    if (!extendedMode && areaFull <= large) {
        const int subtract = m.threshold == 0 ? 0 : m.threshold - 1;
        centre = tools->WeightedBlobCentre(set, g, c, box.x, box.y, box.width, box.height,
                                           static_cast<uint8_t>(std::clamp(subtract, 0, 255)));
    }
    // A coordinate of exactly 0 counts as no weighted result. The contour's centroid is used
    // instead: 12.5 inside a window starting at 100 gives 112.5.
    if (extendedMode || areaFull > large || centre.x == 0.0f || centre.y == 0.0f) {
        centre = {static_cast<float>(mo.m10 / mo.m00 + r.x), static_cast<float>(mo.m01 / mo.m00 + r.y)};
    }
    const KST_VisualizStruct& rec = tools->Record();
    m.ellipseDrawn = false;
    // The ellipse is fitted only for a large blob whose contour will be drawn. The flag also
    // decides further down whether a half-resolution contour is scaled up.
    if (tools->drawOverlays && (rec.showContour || rec.fillContour) && areaFull >= large) {
        tools->FitEllipse(m, c);
        m.ellipseDrawn = true;
    }
    const cv::Point2f full = half ? centre * 2.0f : centre;
    bool update = true;
    // A move no longer than the jitter threshold keeps the old position, which m.full still holds
    // here. An offset of (3, 4) is a move of 5 and needs a threshold below 5 to be taken.
    if (m.jitterDetection && m.foundBefore) {
        const double dx = full.x - m.full.x;
        const double dy = full.y - m.full.y;
        update = std::sqrt(dx * dx + dy * dy) > JitterThreshold(areaFull);
    }
    if (update) {
        trackers::SetPositionBoth(m, full.x, full.y);
    }
    // The marker counts as found, and takes the new size and area, even when the jitter test kept
    // its position.
    m.found = true;
    const int size = std::max(box.width, box.height);
    if (!half) {
        m.full.objectSize = size;
        m.full.area = static_cast<int32_t>(area);
        m.contourOffsetX = r.x;
        m.contourOffsetY = r.y;
    } else {
        m.half.objectSize = size;
        m.half.area = static_cast<int32_t>(area);
        m.full.objectSize = 2 * size;
        // Scaled before the cut to an integer: a half area of 300.5 gives 1202, not 1200.
        m.full.area = static_cast<int32_t>(4.0 * area);
        // The scaling call receives the window's origin itself, so no separate offset is kept.
        m.contourOffsetX = m.contourOffsetY = 0;
        if (!m.ellipseDrawn) {
            tools->ScaleContourToFull(m, c, r.x, r.y);
        }
    }
    // Points into the slot's contour list, so it is valid only until the slot is released;
    // FinishFrame clears it then.
    m.contour = &c;
}

// Carries one marker's result into its history, track, distances and next search window. It reads
// the found flags and positions of the other markers, so all searches of the frame must be done
// before the first call.
void KST_TrackingFunctionMarkers::UpdateMarker(KST_OneRat& animal, int i)
{
    KST_Marker& m = animal.markers[static_cast<size_t>(i)];
    const EngineArena* arena = animal.arena;
    m.PushHistory();
    const KST_TrackObject* companion = nullptr;
    if (m.found) {
        tools->DrawTrack(m, m.full.packed, *fullFrame, arena);
        if (animal.arena != nullptr) {
            // Called with or without an overlay; the picture pointer is null when there is nothing
            // to draw on.
            animal.arena->MoveDynamicZones(true, i, m.full.x, m.full.y,
                                           tools->drawOverlays && !tools->Overlay().empty() ? tools->OverlayToDraw().data
                                                                                          : nullptr,
                                           tools->Overlay().cols, tools->Overlay().rows);
        }
        tools->DrawPositionMarks(m, *fullFrame, arena, false);
        for (int j = 0; j < KST_OneRat::kMarkerCount; ++j) {
            const KST_Marker& o = animal.markers[static_cast<size_t>(j)];
            if (j != i && o.active && o.found) {
                const float d = std::hypot(m.full.x - o.full.x, m.full.y - o.full.y);
                m.distances[static_cast<size_t>(j)] = d;
                // Element 12 lies past the per-marker entries and is raised to the largest
                // distance; FollowObject receives it below.
                m.distances[12] = std::max(m.distances[12], d);
            }
        }
    } else {
        // A lost marker adds a gap to its track instead of repeating its last position.
        tools->DrawTrack(m, kTrackGap, *fullFrame, arena);
        tools->DrawWindow(m);
        for (int j = 0; j < KST_OneRat::kMarkerCount; ++j) {
            const KST_Marker& o = animal.markers[static_cast<size_t>(j)];
            if (j != i && o.active && o.found) {
                // The companion is the first other marker found by index, not the nearest. It
                // stays null for a marker that was found itself, or when all are lost.
                companion = &o;
                break;
            }
        }
    }
    trackers::FollowRules rules;
    rules.singleAnimal = singleAnimal;
    rules.lostSideNeedsChange = true;
    rules.secondVelocity = true;
    trackers::FollowObject(m, companion, m.distances[12], rules, *tools, arena);
}

void KST_TrackingFunctionMarkers::TrackFrame(KST_OneRat& animal)
{
    if (activeCount <= 0 || tools == nullptr || fullFrame == nullptr || !tools->IsAllocated()) {
        return;
    }
    // All searches come before any drawing or update, because a marker's distances and companion
    // depend on this frame's results for the others.
    for (int i = 0; i < KST_OneRat::kMarkerCount; ++i) {
        if (animal.markers[static_cast<size_t>(i)].active) {
            Search(animal, i);
        }
    }
    const KST_VisualizStruct& rec = tools->Record();
    if (tools->drawOverlays) {
        if (rec.fillAllContours) {
            // Must precede the drawing, since contours found at half resolution would otherwise be
            // filled at half their size and place.
            trackers::ScaleHalfSlotsToFull(*tools, KST_OneRat::kMarkerCount);
        }
        tools->ClearOverlay();
        // The second pass starts only after every marker has had its first, so its shapes are not
        // mixed with those of the first pass.
        for (int pass = 0; pass < (tools->secondOverlayFlag ? 2 : 1); ++pass) {
            for (int i = 0; i < KST_OneRat::kMarkerCount; ++i) {
                const KST_Marker& m = animal.markers[static_cast<size_t>(i)];
                if (!m.active) {
                    continue;
                }
                if (pass == 0) {
                    tools->FillAllContours(m, i);
                    if (m.found) {
                        tools->DrawObjectShape(m);
                    }
                } else {
                    tools->FillAllContours2(m, i);
                    if (m.found) {
                        tools->DrawObjectShape2(m);
                    }
                }
            }
        }
        // Comes after the fills it limits and before UpdateMarker draws the tracks and position
        // marks.
        tools->RestrictFillsToArena(animal.arena);
    }
    KST_VisualizStruct& record = VisualizRecord(tools->sourceIndex < 0 ? 0 : tools->sourceIndex);
    const int32_t inEffect = record.trackPointsInEffect;
    for (int i = 0; i < KST_OneRat::kMarkerCount; ++i) {
        if (animal.markers[static_cast<size_t>(i)].active) {
            // Put back before each marker, so that a change made while updating one does not carry
            // over to the next.
            record.trackPointsInEffect = inEffect;
            UpdateMarker(animal, i);
        }
    }
    // A new track length is taken over only here, so all markers of one frame work with the same
    // value.
    record.trackPointsInEffect = record.trackPointsToShow;
    FinishFrame(animal);
}

// Shared by tracking and replay. The ends list is indexed by marker number, with null for a marker
// that is inactive or lost, while selected holds just the found markers chosen for the average
// centre.
void KST_TrackingFunctionMarkers::FinishFrame(KST_OneRat& animal)
{
    std::vector<const KST_TrackObject*> selected;
    std::vector<const KST_TrackObject*> ends(KST_OneRat::kMarkerCount, nullptr);
    for (int i = 0; i < KST_OneRat::kMarkerCount; ++i) {
        const KST_Marker& m = animal.markers[static_cast<size_t>(i)];
        if (m.active && m.found) {
            ends[static_cast<size_t>(i)] = &m;
            if (animal.avcg.markerSelected[static_cast<size_t>(i)]) {
                selected.push_back(&m);
            }
        }
    }
    trackers::UpdateAverageCentre(animal.avcg, selected, animal.arena, *tools);
    trackers::DrawConnections(*tools, connections, ends);
    // Every slot is released, whether its marker is active or not. The contour pointers lead into
    // these slots, so they are cleared straight after and cannot be left dangling.
    for (int i = 0; i < KST_OneRat::kMarkerCount; ++i) {
        tools->slots[static_cast<size_t>(i)].Release();
    }
    for (KST_Marker& m : animal.markers) {
        m.contour = nullptr;
    }
}

// Draws from the markers' stored state, without a search and without consulting the active count.
// Inactive markers are handed over as null, and FinishFrame then redoes the average centre and
// connections as after tracking.
void KST_TrackingFunctionMarkers::ReplayFrame(KST_OneRat& animal)
{
    if (tools == nullptr || fullFrame == nullptr) {
        return;
    }
    tools->ClearOverlay();
    trackers::ReplayObjects(
        [&animal](int i) -> KST_TrackObject* {
            auto& o = animal.markers[static_cast<size_t>(i)];
            return o.active ? &o : nullptr;
        },
        KST_OneRat::kMarkerCount, true, *tools, *fullFrame, animal.arena);
    FinishFrame(animal);
}

} // namespace kst
