/*
 * Keeps the search windows of tracked LEDs and markers on their targets from frame to frame, with
 * helpers for masks, averaging, drawing, replay and contour picking. An object carries its
 * geometry twice, at full and half resolution; FollowObject works in the one the search used and
 * derives the other at the end. A live frame is searched first and then goes to FollowObject,
 * while a replayed frame goes through ReplayObject, which sets no window or velocity itself. The
 * found, foundBefore, framesLost and previous-position fields carry state into the next frame.
 */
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
    // Eroding n times and then dilating n times with the default 3x3 kernel removes specks
    // narrower than 2n + 1 pixels; with n = 2, a 4-pixel-wide spot away from the border vanishes.
    // v is a header onto the mask's own pixels, so the mask changes in place.
    if (erodeDilate > 0) {
        cv::Mat v = mask.mat(r);
        cv::erode(v, v, cv::Mat(), cv::Point(-1, -1), erodeDilate);
        cv::dilate(v, v, cv::Mat(), cv::Point(-1, -1), erodeDilate);
    }
    // The arena is applied after the dilation, which could otherwise grow a blob back across the
    // arena edge.
    if (arenaMask && !set.arenaMask.mat.empty()) {
        StripeAndInPlace(At(set.arenaMask.mat, r), Step(set.arenaMask.mat), At(mask.mat, r), Step(mask.mat), r.width,
                         r.height);
    }
    StripeCopy(At(mask.mat, r), Step(mask.mat), At(set.contourSearch.mat, r), Step(set.contourSearch.mat), r.width,
               r.height);
}

bool VelocityKnown(const TrackGeometry& g) { return g.velocityX > kVelocityUnknown || g.velocityY > kVelocityUnknown; }

// FollowObject divides displacements by this value, so an interval of zero or less must not get
// through.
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

#include <algorithm>
#include <cmath>

#include "engine/DrawTools.h"

namespace kst::trackers {

namespace {

// Passes one point as both current and previous position, so the window is placed without
// movement. The previous position then becomes this one, and the next velocity is measured from
// it.
void PlaceAround(KST_TrackObject& o, TrackGeometry& w, KST_TrackImages& set, const EngineArena* arena, bool half,
                 KST_DrawTools& tools)
{
    w.packed = PackPoint(w.x, w.y);
    tools.UpdateWindow(w, w.packed, w.packed, w.windowSide, set, arena, half);
    w.prevX = w.x;
    w.prevY = w.y;
    w.prevPacked = w.packed;
    (void)o;
}

void OpenWholeFrame(TrackGeometry& w, KST_TrackImages& set, const EngineArena* arena, bool half,
                    KST_DrawTools& tools)
{
    w.x = w.y = w.prevX = w.prevY = 0.0f;
    w.packed = w.prevPacked = 0;
    tools.UpdateWindow(w, 0, 0, w.windowSide, set, arena, half);
}

} // namespace

// Handles three states: found now, lost in this frame (foundBefore still set), or lost for longer.
// The state decides position and window side in the search resolution w, and the block at the end
// carries the result over to w2. framesLost is 0 while found and selects the fallback in the third
// state.
void FollowObject(KST_TrackObject& o, const KST_TrackObject* companion, float largestDistance,
                  const FollowRules& rules, KST_DrawTools& tools, const EngineArena* arena)
{
    const bool half = o.halfResolution;
    TrackGeometry& w = half ? o.half : o.full;
    TrackGeometry& w2 = half ? o.full : o.half;
    KST_TrackImages& set = half ? tools.halfSet : tools.fullSet;
    KST_TrackImages& set2 = half ? tools.fullSet : tools.halfSet;
    const double dt = IntervalOf(o);
    const int m = half ? 10 : 20;
    auto setSide = [&](int s) {
        w.windowSide = s;
        w2.windowSide = half ? 2 * s : s / 2;
    };
    // Side for a lost object: ten times v, so the full-resolution minimum of 20 gives 200. With
    // several animals and a known largestDistance, three times that distance replaces it. Under
    // lostSideNeedsChange a side of 100 stays for 120 and changes for 121; a side of zero or less
    // is tested first to keep the division valid.
    auto sizeLost = [&](int v) {
        int s = 10 * v;
        if (!rules.singleAnimal && largestDistance > 0.0f) {
            s = static_cast<int>(3.0 * largestDistance);
        }
        if (!rules.lostSideNeedsChange || w.windowSide <= 0 ||
            std::abs(w.windowSide - s) / static_cast<double>(w.windowSide) > 0.2) {
            setSide(s);
        }
        PlaceAround(o, w, set, arena, half, tools);
    };
    auto advance = [&](float vx, float vy, double interval) {
        w.x = static_cast<float>(w.x + vx * interval);
        w.y = static_cast<float>(w.y + vy * interval);
    };

    if (o.found) {
        // Three object sizes wide, but not below m: a full-resolution size of 5 gives 15 and is
        // raised to 20.
        int s = 3 * w.objectSize;
        if (w.objectSize < 1 || s < m) {
            s = m;
        }
        // Small size changes do not resize the window: from 60, a wanted 69 (15 %) is ignored and
        // 75 (25 %) is taken.
        if (w.windowSide <= 0 || std::abs(w.windowSide - s) / static_cast<double>(w.windowSide) > 0.2) {
            setSide(s);
        }
        o.framesLost = 0;
        // After a loss the previous position is only an estimate or stale, so no velocity is
        // measured from it; the velocity restarts at zero.
        if (!o.foundBefore) {
            PlaceAround(o, w, set, arena, half, tools);
            w.velocityX = w.velocityY = 0.0f;
            o.foundBefore = true;
        } else {
            // The window and the velocity need the last frame's position, so the prev fields are
            // overwritten only afterwards. Moving from x = 100 to 106 over an interval of 2 gives
            // a velocity of 3.
            tools.UpdateWindow(w, w.packed, w.prevPacked, w.windowSide, set, arena, half);
            w.velocityX = static_cast<float>((w.x - w.prevX) / dt);
            w.velocityY = static_cast<float>((w.y - w.prevY) / dt);
            w.prevX = w.x;
            w.prevY = w.y;
            w.prevPacked = w.packed;
        }
        if (rules.secondVelocity) {
            w.velocity2X = w.velocityX;
            w.velocity2Y = w.velocityY;
        }
    } else if (o.foundBefore) {
        // In the first lost frame the window moves on by the last velocity and keeps its side;
        // without a known velocity it stays where it was.
        if (VelocityKnown(w)) {
            advance(w.velocityX, w.velocityY, dt);
            PlaceAround(o, w, set, arena, half, tools);
        }
        ++o.framesLost;
        o.foundBefore = false;
    } else {
        ++o.framesLost;
        if (rules.singleAnimal && companion != nullptr) {
            const bool cHalf = companion->halfResolution;
            const TrackGeometry& c = cHalf ? companion->half : companion->full;
            // The companion's position and velocity in this object's resolution.
            const float k = cHalf == half ? 1.0f : (half ? 0.5f : 2.0f);
            // With a companion, lost frames up to 4 move by its velocity if that is known, 5 to 59
            // sit on its position, and from 60 on the whole frame is searched.
            if (o.framesLost >= 60) {
                OpenWholeFrame(w, set, arena, half, tools);
            } else {
                if (o.framesLost > 4 || !VelocityKnown(c)) {
                    w.x = c.x * k;
                    w.y = c.y * k;
                } else {
                    w.velocityX = c.velocityX * k;
                    w.velocityY = c.velocityY * k;
                    advance(w.velocityX, w.velocityY, IntervalOf(*companion));
                }
                const int s2 = c.windowSide;
                sizeLost(cHalf ? std::max(m, s2) : (s2 > m ? s2 : m));
            }
        } else if (o.framesLost < 6) {
            // Without a companion to follow, the object coasts on its own velocity through lost
            // frame 5, and from 6 on the whole frame is searched.
            if (VelocityKnown(w)) {
                advance(w.velocityX, w.velocityY, dt);
            }
            sizeLost(m);
        } else {
            OpenWholeFrame(w, set, arena, half, tools);
        }
    }

    const float f = half ? 2.0f : 0.5f;
    w2.x = w.x * f;
    w2.y = w.y * f;
    w2.prevX = w.prevX * f;
    w2.prevY = w.prevY * f;
    if (VelocityKnown(w)) {
        w2.velocityX = w.velocityX * f;
        w2.velocityY = w.velocityY * f;
    } else {
        // The sentinel is copied unscaled, because a scaled one could pass VelocityKnown as a real
        // velocity.
        w2.velocityX = w2.velocityY = kVelocityUnknown;
    }
    if (rules.secondVelocity && (w.velocity2X > kVelocityUnknown || w.velocity2Y > kVelocityUnknown)) {
        w2.velocity2X = w.velocity2X * f;
        w2.velocity2Y = w.velocity2Y * f;
    }
    // Packed again here because the steps above may have changed x and y, and the second window is
    // placed from the packed points.
    w.packed = PackPoint(w.x, w.y);
    w2.packed = PackPoint(w2.x, w2.y);
    w2.prevPacked = PackPoint(w2.prevX, w2.prevY);
    tools.UpdateWindow(w2, w2.packed, w2.prevPacked, w2.windowSide, set2, arena, !half);
}

} // namespace kst::trackers

#include "engine/EngineInterfaces.h"
#include "engine/Frame.h"
#include "engine/MrkConnect.h"
#include "engine/TrackedKinds.h"
#include "engine/VisualizStruct.h"

namespace kst::trackers {

void UpdateAverageCentre(KST_AvCG& avcg, const std::vector<const KST_TrackObject*>& found, const EngineArena* arena,
                         KST_DrawTools& tools)
{
    avcg.found = false;
    float x = -1.0f, y = -1.0f;
    if (!found.empty()) {
        double sx = 0.0, sy = 0.0;
        for (const KST_TrackObject* o : found) {
            sx += o->full.x;
            sy += o->full.y;
        }
        const auto mx = static_cast<float>(sx / static_cast<double>(found.size()));
        const auto my = static_cast<float>(sy / static_cast<double>(found.size()));
        // The mean needs its own test: the centre of points that all lie inside a ring-shaped or
        // concave arena can fall outside it.
        if (arena == nullptr || arena->ShapeCount() == 0 ||
            arena->ContainsPoint(static_cast<int>(mx), static_cast<int>(my))) {
            avcg.found = true;
            x = mx;
            y = my;
        }
    }
    SetPositionBoth(avcg, x, y);
    if (avcg.found && tools.drawOverlays && avcg.show) {
        tools.DrawCGMark(avcg);
    }
    avcg.PushHistory();
    for (TrackGeometry* g : {&avcg.full, &avcg.half}) {
        g->prevX = g->x;
        g->prevY = g->y;
        g->prevPacked = g->packed;
    }
    avcg.foundBefore = avcg.found;
}

void DrawConnections(KST_DrawTools& tools, const CMrkConnect* connections,
                     const std::vector<const KST_TrackObject*>& objects)
{
    const KST_VisualizStruct& rec = tools.Record();
    if (connections == nullptr || !tools.drawOverlays || !rec.showConnections || tools.Overlay().empty()) {
        return;
    }
    const auto n = static_cast<int>(objects.size());
    for (int i = 0; i < connections->GetCount(); ++i) {
        const MrkConnection& c = connections->Connection(i);
        // End points are indices into objects, so lost objects must stay in the list as null
        // entries to preserve the numbering.
        if (c.firstPoint < 0 || c.firstPoint >= n || c.secondPoint < 0 || c.secondPoint >= n) {
            continue;
        }
        const KST_TrackObject* a = objects[static_cast<size_t>(c.firstPoint)];
        const KST_TrackObject* b = objects[static_cast<size_t>(c.secondPoint)];
        if (a == nullptr || b == nullptr) {
            continue;
        }
        const cv::Scalar colour(c.scalar[0], c.scalar[1], c.scalar[2], 255.0);
        const cv::Point from(PackedX(a->full.packed), PackedY(a->full.packed));
        const cv::Point to(PackedX(b->full.packed), PackedY(b->full.packed));
        const int t = std::max(rec.connectionThickness, 1);
        const int m = t + 2;
        // Bounding box of the line plus a margin for its thickness; the extra 1 is needed because
        // cv::Rect excludes its lower right corner. From (10, 20) to (30, 25) with t = 1 it covers
        // x 7 to 33 and y 17 to 28.
        const cv::Rect area(cv::Point(std::min(from.x, to.x) - m, std::min(from.y, to.y) - m),
                            cv::Point(std::max(from.x, to.x) + m + 1, std::max(from.y, to.y) + m + 1));
        cv::line(tools.OverlayToDraw(area), from, to, colour, t, cv::LINE_8);
    }
}

void ScaleHalfSlotsToFull(KST_DrawTools& tools, int slots)
{
    for (int i = 0; i < slots && i < KST_DrawTools::kContourSlots; ++i) {
        ContourSlot& s = tools.slots[static_cast<size_t>(i)];
        if (!s.inUse || !s.half) {
            continue;
        }
        for (size_t k = 0; k < s.contours.size(); ++k) {
            // Entry 3 of a hierarchy record is the parent's index, so 0 or more marks an inner
            // contour.
            if (k < s.hierarchy.size() && s.hierarchy[k][3] >= 0) {
                continue;
            }
            for (cv::Point& p : s.contours[k]) {
                // The offsets are in half-resolution pixels and are added before doubling: (5, 7)
                // with offset (10, 20) becomes (30, 54).
                p = {2 * (p.x + s.halfOffsetX), 2 * (p.y + s.halfOffsetY)};
            }
        }
        // Clearing the flag keeps a second call from doubling the points again.
        s.half = false; // now in full-resolution coordinates
    }
}

void ReplayObjects(const std::function<KST_TrackObject*(int)>& object, int count, bool markers, KST_DrawTools& tools,
                   const KST_Frame& frame, EngineArena* arena)
{
    for (int i = 0; i < count; ++i) {
        KST_TrackObject* active = object(i);
        if (active == nullptr) {
            continue;
        }
        KST_TrackObject& o = *active;
        ReplayObject(o, tools, frame, arena);
        // found is read after ReplayObject, which clears it for a position outside the arena, so
        // zones do not follow such a point. i counts inactive objects too, which keeps a zone tied
        // to the same object.
        if (o.found && arena != nullptr) {
            arena->MoveDynamicZones(markers, i, o.full.x, o.full.y,
                                    tools.drawOverlays && !tools.Overlay().empty() ? tools.OverlayToDraw().data : nullptr,
                                    tools.Overlay().cols, tools.Overlay().rows);
        }
    }
}

void ReplayObject(KST_TrackObject& o, KST_DrawTools& tools, const KST_Frame& frame, const EngineArena* arena)
{
    o.PushHistory();
    if (o.found && arena != nullptr && arena->ShapeCount() > 0 &&
        !arena->ContainsPoint(static_cast<int>(o.full.x), static_cast<int>(o.full.y))) {
        o.found = false;
    }
    if (o.found) {
        tools.DrawTrack(o, o.full.packed, frame, arena);
        tools.DrawPositionMarks(o, frame, arena, true);
    } else {
        tools.DrawTrack(o, kTrackGap, frame, arena);
    }
    o.foundBefore = o.found;
    for (TrackGeometry* g : {&o.full, &o.half}) {
        g->prevX = g->x;
        g->prevY = g->y;
        g->prevPacked = g->packed;
    }
}

// Areas 50, 120, 120 and 8 with limits 10 and 500 and keep = 2 give indices 1 and 2. Both limits
// are exclusive, so even with minArea 0 a contour of zero area, such as a one-pixel-wide line, is
// dropped. A keep of 0 or less returns an empty list.
std::vector<int> LargestContours(const std::vector<std::vector<cv::Point>>& contours,
                                 const std::vector<cv::Vec4i>& hierarchy, double minArea, double maxArea, int keep)
{
    std::vector<std::pair<double, int>> q;
    for (size_t i = 0; i < contours.size(); ++i) {
        if (i < hierarchy.size() && hierarchy[i][3] >= 0) {
            continue;
        }
        const double a = std::fabs(cv::contourArea(contours[i]));
        if (a > minArea && a < maxArea) {
            q.emplace_back(a, static_cast<int>(i));
        }
    }
    std::stable_sort(q.begin(), q.end(), [](const auto& l, const auto& r) { return l.first > r.first; });
    std::vector<int> out;
    for (size_t i = 0; i < q.size() && static_cast<int>(i) < keep; ++i) {
        out.push_back(q[i].second);
    }
    return out;
}

} // namespace kst::trackers
