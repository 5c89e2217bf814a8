// Overlay drawing of tracked objects: tracks, marks, windows, contours and arrows.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/DrawTools.h"
#include "engine/EngineInterfaces.h"
#include "engine/Frame.h"
#include "engine/VisualizStruct.h"
#include "foundation/CountedLine.h"

namespace kst {

namespace {

// The pixels a drawing between a and b can reach with a line of the given reach (thickness, mark
// size) on either side: what the overlay notes as drawn, so that its clear covers the drawing.
cv::Rect Around(cv::Point a, cv::Point b, int reach)
{
    // The 2 is slack on top of the reach, and the extra 1 below is there because a cv::Rect leaves
    // out its right and bottom edge. With a = b = (10,10) and reach 3, m is 5 and the rectangle
    // runs from (5,5) to (16,16), covering pixels 5 to 15 both ways. Nothing is clipped here, so
    // near the border the result can have negative coordinates.
    const int m = std::abs(reach) + 2;
    return cv::Rect(cv::Point(std::min(a.x, b.x) - m, std::min(a.y, b.y) - m),
                    cv::Point(std::max(a.x, b.x) + m + 1, std::max(a.y, b.y) + m + 1));
}

} // namespace


namespace {

cv::Point Unpack(int32_t p) { return {PackedX(p), PackedY(p)}; }

// The gap marker is tested before unpacking, as it stands for no position. Points in row 0 or
// column 0 are refused too, which keeps x - 1 and y - 1 non-negative for the shifted drawing in
// DrawPositionMarks.
bool Usable(int32_t p)
{
    if (p == kTrackGap) {
        return false;
    }
    const cv::Point q = Unpack(p);
    return q.x >= 1 && q.y >= 1;
}

} // namespace

// Draws or erases one line of the partial track together with its per-pixel counters. With erase
// set, bgra is ignored and the colour passed on is 0. Otherwise the four bytes are packed with
// blue lowest: blue 255 with alpha 255 gives 0xFF0000FF.
void KST_DrawTools::PlotCounted(cv::Point a, cv::Point b, int thickness, const std::array<uint8_t, 4>& bgra,
                                bool erase)
{
    // The counters are addressed with the layer's width and height, so a drawCount of another size
    // would be indexed wrongly. Before the layers are allocated the call does nothing.
    if (partialTrack.empty() || drawCount.size() != partialTrack.size()) {
        return;
    }
    CountedImage image;
    image.pixels = partialTrack.data;
    // No row step is set for either image, so both matrices are expected to hold their rows
    // without padding.
    image.counts = reinterpret_cast<uint16_t*>(drawCount.data);
    image.width = partialTrack.cols;
    image.height = partialTrack.rows;
    image.bytesPerPixel = 4;
    // The layer's pixels carry their alpha: a drawn colour is never the erasing 0.
    const uint32_t colour = erase ? 0u
                                  : static_cast<uint32_t>(bgra[0]) | static_cast<uint32_t>(bgra[1]) << 8 |
                                        static_cast<uint32_t>(bgra[2]) << 16 | static_cast<uint32_t>(bgra[3]) << 24;
    DrawLineCounted(a.x, a.y, b.x, b.y, image, std::max(thickness, 1), colour);
}

// Drawing and erasing go through the same tests and the same thickness rule, because an erase has
// to retrace the pixels its drawing counted. Keep the two paths alike when changing either.
void KST_DrawTools::Segment(const KST_TrackObject& object, int32_t a, int32_t b, bool erase, const EngineArena* arena)
{
    // A gap or an unusable end drops the segments on both sides of that point, so the track shows
    // a break there instead of a line across it.
    if (!Usable(a) || !Usable(b)) {
        return;
    }
    const cv::Point pa = Unpack(a);
    const cv::Point pb = Unpack(b);
    if (arena != nullptr && arena->ZoneCount() > 0) {
        // An arena without shapes contains no point, yet restricts nothing (the tracker searches the
        // whole frame and the whole track is drawn): asked to contain both ends, it would keep the
        // partial track of zones without an arena empty.
        const bool outside =
            arena->ShapeCount() > 0 && (!arena->ContainsPoint(pa.x, pa.y) || !arena->ContainsPoint(pb.x, pb.y));
        if (arena->SegmentCrossesOutline(pa.x, pa.y, pb.x, pb.y) || outside) {
            return;
        }
    }
    const KST_VisualizStruct& rec = Record();
    int t = rec.trackThickness;
    // Track lines are doubled for a scale factor above 1, whatever its size, whereas marks and
    // windows multiply by the factor itself.
    if (ScaleFactor() > 1) {
        t *= 2;
    }
    PlotCounted(pa, pb, t, erase ? rec.eraseColor.bgra : object.trackColor.bgra, erase);
    if (rec.showTrackPoints && !erase) {
        DrawMarkShape(partialTrack, pb, object.cgColor.Cv());
    }
}

// The recent track is a ring of packed points: L is the newest slot, O the oldest, E says it is
// empty. Each call adds one point, after bringing the ring from the length in effect (N) to the
// requested length (R) if they differ. The record is taken by non-const reference because the new
// length is written back to it.
void KST_DrawTools::DrawTrack(KST_TrackObject& object, int32_t point, const KST_Frame&, const EngineArena* arena)
{
    KST_VisualizStruct& rec = VisualizRecord(sourceIndex < 0 ? 0 : sourceIndex);
    // Leaving here also skips storing the point, so the ring does not advance while the partial
    // track is switched off.
    if ((!rec.connectTrackPoints && !rec.showTrackPoints) || rec.showWholeTrack) {
        return;
    }
    auto& ring = object.trackRing;
    int& L = object.trackNewest;
    int& O = object.trackOldest;
    bool& E = object.trackEmpty;
    // A track of fewer than two points has no segment to keep.
    const int R = std::clamp(rec.trackPointsToShow, 2, kTrackRingSize);
    int N = std::clamp(rec.trackPointsInEffect, 2, kTrackRingSize);

    // When the newest slot lies before the oldest, the ring has wrapped. With N = 5, O = 3 and L =
    // 1 the points are in slots 3, 4, 0 and 1, and 5 - 3 + 1 + 1 gives 4.
    auto count = [&]() { return E ? 0 : (L >= O ? L - O + 1 : N - O + L + 1); };
    auto append = [&]() {
        if (E) {
            L = O = 0;
            ring[0] = point;
            E = false;
        } else if (L == O || (O < L && L < N - 1)) {
            ++L;
            ring[L] = point;
            Segment(object, ring[L - 1], ring[L], false, arena);
        } else {
            // The ring is full, so the oldest segment goes first. With N = 5, O = 0 and L = 4,
            // segment 0-1 is erased, O becomes 1, the point is stored in slot 0 and segment 4-0 is
            // drawn. Storing the point earlier would overwrite slot 0 while the erase still needs
            // it.
            const int next = O + 1 >= N ? 0 : O + 1;
            Segment(object, ring[O], ring[next], true, arena);
            O = next;
            const int prev = L;
            L = L + 1 >= N ? 0 : L + 1;
            ring[L] = point;
            Segment(object, ring[prev], ring[L], false, arena);
        }
    };

    if (N == R) {
        append();
    } else if (N < R) {
        // Only a wrapped ring has to be laid out anew, since its order depends on the old N. It is
        // collected in a separate vector because source and destination slots overlap.
        if (!E && L < O) {
            std::vector<int32_t> ordered;
            for (int i = O; i < N; ++i) ordered.push_back(ring[i]);
            for (int i = 0; i <= L; ++i) ordered.push_back(ring[i]);
            std::copy(ordered.begin(), ordered.end(), ring.begin());
            O = 0;
            // The size is the slot after the last kept point. With N = 5, R = 8, O = 3 and L = 2,
            // five points move to slots 0 to 4 and the new one goes into slot 5. It fits, as at
            // most N points are kept and N is less than R.
            L = static_cast<int>(ordered.size());
            ring[L] = point;
            Segment(object, ring[L - 1], ring[L], false, arena);
            rec.trackPointsInEffect = R;
        } else {
            // An unwrapped ring is already in order from its oldest slot, so raising N is enough
            // for append to find room.
            rec.trackPointsInEffect = R;
            N = R;
            append();
        }
    } else {
        int n = count();
        // Drops points down to R - 1, leaving one place for the new point, and erases each dropped
        // segment while its two ends are still in the ring. From 8 points to R = 5, four segments
        // go and four points stay; append then adds the fifth.
        while (n > R - 1) {
            const int next = O + 1 >= N ? 0 : O + 1;
            if (n >= 2) {
                Segment(object, ring[O], ring[next], true, arena);
            }
            O = next;
            --n;
        }
        std::vector<int32_t> kept;
        for (int i = 0, k = O; i < n; ++i, k = k + 1 >= N ? 0 : k + 1) {
            kept.push_back(ring[k]);
        }
        // The kept points are moved to start at slot 0, because their old slots may lie beyond the
        // new N. N must be lowered before append, which captures it by reference and uses it to
        // decide whether the ring is full.
        std::copy(kept.begin(), kept.end(), ring.begin());
        O = 0;
        L = n > 0 ? n - 1 : 0;
        E = n == 0;
        rec.trackPointsInEffect = R;
        N = R;
        append();
    }
}

// Adds the step from the previous to the current position to the whole track, then puts the centre
// mark and the search window on the overlay. Mark and window do not depend on the step being
// drawn.
void KST_DrawTools::DrawPositionMarks(KST_TrackObject& object, const KST_Frame&, const EngineArena* arena,
                                      bool noWindow)
{
    const KST_VisualizStruct& rec = Record();
    const int32_t a = object.full.prevPacked;
    const int32_t b = object.full.packed;
    const bool zones = arena != nullptr && arena->ZoneCount() > 0;
    if (object.foundBefore && !wholeTrack.empty() && Usable(a) && Usable(b)) {
        const cv::Point pa = Unpack(a);
        const cv::Point pb = Unpack(b);
        // Testing zones first keeps a null arena from being dereferenced. Only crossing an outline
        // suppresses the step here; unlike in Segment, the ends need not lie inside the arena.
        if (!zones || !arena->SegmentCrossesOutline(pa.x, pa.y, pb.x, pb.y)) {
            cv::Scalar colour = object.trackColor.Cv();
            const auto& tc = object.trackColor;
            uint8_t r = 0, g = 0, bl = 0;
            // The zone's colour replaces the track colour only if red, green and blue of the
            // latter are all nonzero: 255,255,255 qualifies, 255,0,0 keeps its own colour.
            if (rec.colorTrackByZone && rec.showWholeTrack && tc.Red() && tc.Green() && tc.Blue() && arena != nullptr &&
                arena->ZoneColourOfSegment(pa.x, pa.y, pb.x, pb.y, r, g, bl)) {
                colour = cv::Scalar(bl, g, r, 255);
            } else {
                colour[3] = 255;
            }
            int t = rec.trackThickness;
            if (ScaleFactor() > 1) {
                t *= 2;
            }
            // The first row and column stay clear, as in the partial track.
            cv::Mat inner = wholeTrack(cv::Rect(1, 1, wholeTrack.cols - 1, wholeTrack.rows - 1));
            // The ends are shifted by one because coordinates count from the corner of the inner
            // view. OpenCV clips to that view, so even a thick line cannot spill into the first
            // row or column.
            cv::line(inner, pa - cv::Point(1, 1), pb - cv::Point(1, 1), colour, std::max(t, 1), cv::LINE_8);
        }
    }
    DrawCGMark(object);
    // DrawWindow checks neither drawOverlays nor hideTrackingWindow, so a direct call to it
    // bypasses both.
    if (!noWindow && drawOverlays && rec.showTrackingWindow && !rec.hideTrackingWindow) {
        DrawWindow(object);
    }
}

void KST_DrawTools::DrawMarkShape(cv::Mat& target, cv::Point c, const cv::Scalar& colourIn) const
{
    if (target.empty()) {
        return;
    }
    const KST_VisualizStruct& rec = Record();
    const int d = rec.cgMarkSize;
    int t = std::max(rec.markThickness, 1);
    if (ScaleFactor() > 1) {
        t *= ScaleFactor();
    }
    cv::Scalar colour = colourIn;
    // The layers have four channels, so alpha is forced to opaque whatever the configured colour
    // carries.
    colour[3] = 255;
    switch (rec.cgMarkShape) {
    case 0:
        cv::line(target, {c.x - d, c.y}, {c.x + d, c.y}, colour, t, cv::LINE_8);
        cv::line(target, {c.x, c.y - d}, {c.x, c.y + d}, colour, t, cv::LINE_8);
        break;
    case 1:
        cv::circle(target, c, d, colour, t, cv::LINE_8);
        break;
    case 2:
        cv::circle(target, c, d, colour, cv::FILLED, cv::LINE_8);
        break;
    case 3:
        cv::rectangle(target, {c.x - d, c.y - d}, {c.x + d, c.y + d}, colour, t, cv::LINE_8);
        break;
    default:
        cv::rectangle(target, {c.x - d, c.y - d}, {c.x + d, c.y + d}, colour, cv::FILLED, cv::LINE_8);
        break;
    }
}

void KST_DrawTools::DrawCGMark(const KST_TrackObject& object)
{
    if (drawOverlays && Record().showCG) {
        DrawMarkAt(object);
    }
}

void KST_DrawTools::DrawMarkAt(const KST_TrackObject& object)
{
    const cv::Point c = Unpack(object.full.packed);
    // This has to match the thickness DrawMarkShape works out, or the noted area could be smaller
    // than the mark. With size 5, thickness 2 and factor 2 the reach is 5 + 4 = 9.
    const int t = std::max(Record().markThickness, 1) * std::max(ScaleFactor(), 1);
    DrawMarkShape(OverlayToDraw(Around(c, c, std::abs(Record().cgMarkSize) + t)), c, object.cgColor.Cv());
}

void KST_DrawTools::DrawWindow(const KST_TrackObject& object)
{
    const KST_VisualizStruct& rec = Record();
    if (overlay_.empty() || !rec.showTrackingWindow) {
        return;
    }
    int t = std::max(rec.windowThickness, 1);
    if (ScaleFactor() > 1) {
        t *= ScaleFactor();
    }
    cv::Scalar colour = object.windowColor.Cv();
    colour[3] = 255;
    const TrackGeometry& g = object.full;
    // Both corners passed to cv::rectangle are drawn, hence the - 1: a window at x = 10 of width
    // 20 ends at column 29.
    const cv::Point a(g.windowX, g.windowY), b(g.windowX + g.windowWidth - 1, g.windowY + g.windowHeight - 1);
    cv::rectangle(OverlayToDraw(Around(a, b, t)), a, b, colour, t, cv::LINE_8);
}

void KST_DrawTools::DrawShapeOn(cv::Mat& target, const KST_TrackObject& object)
{
    if (object.contour == nullptr || object.contour->empty() || target.empty()) {
        return;
    }
    const KST_VisualizStruct& rec = Record();
    const bool e = object.ellipseDrawn && object.HasEllipse();
    cv::Scalar fill = object.fillColor.Cv();
    cv::Scalar line = object.contourColor.Cv();
    fill[3] = line[3] = 255;
    // cv::drawContours takes a list of contours, so the object's single one is copied into a list
    // of one.
    const std::vector<std::vector<cv::Point>> polys{*object.contour};
    const cv::Point offset(object.contourOffsetX, object.contourOffsetY);
    const cv::Point centre = Unpack(object.full.packed);
    // The axes are cut to whole pixels, so 7.9 draws as 7. The ellipse is placed by the object's
    // packed full position and needs no contour offset.
    const cv::Size axes(static_cast<int>(object.majorAxis), static_cast<int>(object.minorAxis));
    auto drawFill = [&]() {
        if (e) {
            cv::ellipse(target, centre, axes, object.orientation, 0, 360, fill, cv::FILLED, cv::LINE_8);
        } else {
            cv::drawContours(target, polys, 0, fill, cv::FILLED, cv::LINE_8, cv::noArray(), 0, offset);
        }
    };
    auto drawOutline = [&]() {
        if (e) {
            cv::ellipse(target, centre, axes, object.orientation, 0, 360, line, 1, cv::LINE_8);
        } else {
            cv::drawContours(target, polys, 0, line, 1, cv::LINE_8, cv::noArray(), 0, offset);
        }
    };
    // The fill comes first so that it does not cover the outline.
    if (rec.showContour && rec.fillContour) {
        drawFill();
        drawOutline();
    } else if (rec.showContour) {
        drawOutline();
    } else if (rec.fillContour) {
        drawFill();
    }
}

void KST_DrawTools::DrawObjectShape(const KST_TrackObject& object)
{
    if (object.contour == nullptr || object.contour->empty() || overlay_.empty()) {
        return;
    }
    cv::Rect area;
    if (object.ellipseDrawn && object.HasEllipse()) {
        const cv::Point c = Unpack(object.full.packed);
        // The ellipse may be turned to any angle, so the larger axis, rounded up, is taken as the
        // reach in both directions.
        area = Around(c, c, static_cast<int>(std::ceil(std::max(object.majorAxis, object.minorAxis))) + 1);
    } else {
        area = cv::boundingRect(*object.contour) + cv::Point(object.contourOffsetX, object.contourOffsetY);
        area = Around(area.tl(), area.br(), 1);
    }
    DrawShapeOn(OverlayToDraw(area), object);
}

// Draws straight into the second overlay; the area kept for ClearOverlay concerns the main overlay
// only.
void KST_DrawTools::DrawObjectShape2(const KST_TrackObject& object)
{
    if (secondOverlay != nullptr) {
        DrawShapeOn(*secondOverlay, object);
    }
}

void KST_DrawTools::FillAllOn(cv::Mat& target, const KST_TrackObject& object, int slot)
{
    const KST_VisualizStruct& rec = Record();
    if (!rec.fillAllContours || slot < 0 || slot >= kContourSlots || target.empty()) {
        return;
    }
    const ContourSlot& s = slots[static_cast<size_t>(slot)];
    if (!s.inUse || s.contours.empty()) {
        return;
    }
    cv::Scalar colour = rec.fillAllColor.Cv();
    colour[3] = 255;
    const cv::Point offset(s.offsetX, s.offsetY);
    int drawn = 0;
    for (size_t i = 0; i < s.contours.size() && drawn < 50; ++i) {
        // A hierarchy entry's fourth value is the parent's index, negative for an outer contour.
        // If the hierarchy does not match the contours in number, each contour counts as outer.
        const bool outer = s.hierarchy.size() != s.contours.size() || s.hierarchy[i][3] < 0;
        if (!outer) {
            continue;
        }
        // The object's contour is recognised by address, so it must point into this slot's vector;
        // an equal copy would not match. Reaching it ends the loop, leaving it and the contours
        // after it unfilled.
        if (object.found && object.contour == &s.contours[i]) {
            break;
        }
        cv::drawContours(target, s.contours, static_cast<int>(i), colour, cv::FILLED, cv::LINE_8, cv::noArray(), 0,
                         offset);
        // Skipped inner contours do not use up the limit of 50.
        ++drawn;
    }
}

void KST_DrawTools::FillAllContours(const KST_TrackObject& object, int slot)
{
    if (!Record().fillAllContours || slot < 0 || slot >= kContourSlots || overlay_.empty()) {
        return;
    }
    const ContourSlot& s = slots[static_cast<size_t>(slot)];
    if (!s.inUse || s.contours.empty()) {
        return;
    }
    cv::Rect area;
    // The area takes in every contour, although FillAllOn may stop early: it may be larger than
    // the drawing but not smaller.
    for (const auto& c : s.contours) {
        if (!c.empty()) {
            area |= cv::boundingRect(c);
        }
    }
    area += cv::Point(s.offsetX, s.offsetY);
    FillAllOn(OverlayToDraw(Around(area.tl(), area.br(), 1)), object, slot);
}

void KST_DrawTools::FillAllContours2(const KST_TrackObject& object, int slot)
{
    if (secondOverlay != nullptr) {
        FillAllOn(*secondOverlay, object, slot);
    }
}

// The angle is in radians and turns only the head; it is not derived from the two points, so the
// caller has to pass one that fits the line. Angle 0 suits an arrow pointing right, and growing
// angles turn it counterclockwise on screen, where y runs down.
void KST_DrawTools::DrawArrow(float x1, float y1, float x2, float y2, double angle, const cv::Scalar& colourIn,
                              int headLength)
{
    if (overlay_.empty()) {
        return;
    }
    cv::Scalar colour = colourIn;
    colour[3] = 255;
    const cv::Point tip(static_cast<int>(x2), static_cast<int>(y2));
    const cv::Point tail(static_cast<int>(x1), static_cast<int>(y1));
    // The head's points lie within 1.2 times its length of the tip.
    cv::Mat& overlay = OverlayToDraw(Around(tail, tip, 2 + 2 * std::abs(headLength)));
    cv::line(overlay, tail, tip, colour, 2, cv::LINE_8);
    // Head points rotated by -angle as row vectors, then moved to the tip.
    const double c = std::cos(-angle);
    const double s = std::sin(-angle);
    const int v = headLength;
    for (const int sign : {1, -1}) {
        const double hx = -v;
        // v / 2 is an integer division, so a length of 5 gives a half width of 2. With length 10,
        // angle 0 and the tip at (100,50), the head's ends are (90,55) and (90,45).
        const double hy = sign * (v / 2);
        const double rx = hx * c - hy * s + x2;
        const double ry = hx * s + hy * c + y2;
        cv::line(overlay, {static_cast<int>(rx), static_cast<int>(ry)}, tip, colour, 2, cv::LINE_8);
    }
}

} // namespace kst
