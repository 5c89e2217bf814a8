/*
 * Adapts the zones library's arena to the interface the engine uses, mostly by converting integer
 * pixel coordinates and forwarding the question. It also moves the dynamic zones that follow a
 * marker or LED, looking them up by scanning the arena's zones. Null zones are skipped in those
 * scans.
 */
#include "engine/ZonesArena.h"

#include "foundation/CvIncludes.h"
#include "engine/TrackObject.h"
#include "zones/Zone.h"

namespace kst {

ZonesArena::ZonesArena(int sourceIndex) : arena_(std::make_unique<KST_Arena>(sourceIndex, "Arena")) {}

bool ZonesArena::Bounds(int& left, int& top, int& right, int& bottom) const
{
    // On false the four outputs are left untouched, so the caller must test the result before
    // using them.
    if (!arena_->HasValidBounds()) {
        return false;
    }
    const ZoneBounds& b = arena_->Bounds();
    left = b.minX;
    top = b.minY;
    right = b.maxX;
    bottom = b.maxY;
    return true;
}

bool ZonesArena::DynamicZoneFollows(bool marker, int index) const
{
    for (int z = 0; z < arena_->ZoneCount(); ++z) {
        const KST_BasicZOI* zone = arena_->ZoneAt(z);
        // The flag picks which index is compared, so marker 2 and LED 2 are followed separately.
        if (zone != nullptr && zone->Kind() == kZoneDynamic && (marker ? zone->markerIndex : zone->ledIndex) == index) {
            return true;
        }
    }
    return false;
}

void ZonesArena::MoveDynamicZones(bool marker, int index, float x, float y, uint8_t* overlay, int width,
                                  int height)
{
    // A negative index moves nothing, even when a zone holds the same negative number.
    if (index < 0) {
        return;
    }
    // The scan does not stop at the first match, since several zones may follow the same marker or
    // LED.
    for (int z = 0; z < arena_->ZoneCount(); ++z) {
        KST_BasicZOI* zone = arena_->ZoneAt(z);
        if (zone == nullptr || zone->Kind() != kZoneDynamic || (marker ? zone->markerIndex : zone->ledIndex) != index) {
            continue;
        }
        KST_Shape* circle = zone->ShapeAt(0);
        if (circle == nullptr) {
            continue;
        }
        // Only the circle moves: the zone's own test asks its first shape, so the combined outline
        // is left as it was, which spares a polygon clip per zone and frame.
        circle->x = x;
        circle->y = y;
        circle->Recompute();
        if (overlay != nullptr && width > 0 && height > 0) {
            // Wraps the caller's buffer without copying, so the circle is drawn straight into it.
            // Rows must be packed, 4 bytes a pixel: 640 x 480 needs 1,228,800 bytes.
            cv::Mat image(height, width, CV_8UC4, overlay);
            zone->DrawCircleAt(image, PackPoint(x, y));
        }
    }
}

bool ZonesArena::OutlineCrossesRect(int x, int y, int width, int height) const
{
    // The corners are passed in order around the rectangle. The far ones lie at x + width and y +
    // height: x = 5 with width 10 reaches 15, not 14.
    auto pack = [](int px, int py) { return PackPoint(static_cast<float>(px), static_cast<float>(py)); };
    return arena_->RectangleCrossesOutline(pack(x, y), pack(x + width, y), pack(x + width, y + height),
                                           pack(x, y + height));
}

bool ZonesArena::SegmentCrossesOutline(int x1, int y1, int x2, int y2) const
{
    return arena_->SegmentCrossesOutline(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                         static_cast<float>(y2));
}

bool ZonesArena::ZoneColourOfSegment(int x1, int y1, int x2, int y2, uint8_t& red, uint8_t& green,
                                     uint8_t& blue) const
{
    bool found = false;
    for (const auto& zone : arena_->Zones()) {
        // Only the two end points are tested, so a segment that leaves a concave zone and comes
        // back still counts. With no such zone the colour outputs stay unchanged.
        if (zone && zone->ContainsPoint(x1, y1) && zone->ContainsPoint(x2, y2)) {
            const ZoneColor& c = zone->OutlineColor();
            red = c.r;
            green = c.g;
            blue = c.b;
            found = true; // the last such zone in arena order wins
        }
    }
    return found;
}

void ZonesArena::SetLineWidthAndMargin(int lineWidth, int handleMargin)
{
    arena_->SetLineWidth(lineWidth);
    arena_->SetHandleMargin(handleMargin);
}

void ZonesArena::Rescale(int oldWidth, int oldHeight, int newWidth, int newHeight)
{
    // The old sizes are divisors, so they must be positive. Each axis has its own factor, computed
    // in float: 640 to 800 gives 1.25, where integer division would give 1.
    if (oldWidth <= 0 || oldHeight <= 0) {
        return;
    }
    arena_->Rescale(static_cast<float>(newWidth) / static_cast<float>(oldWidth),
                    static_cast<float>(newHeight) / static_cast<float>(oldHeight));
}

} // namespace kst
