/*
 * Passes settings down from the arena to the zones it owns, and edits their list. AddZone lets in
 * no null pointer, so the loops call through each entry unchecked. Pointers from ZoneAt stay owned
 * by the arena and dangle once DeleteZone or DeleteAllZones has removed their zone. PickZoneColor
 * has to run after AddZone, since it takes the last entry for the zone being coloured.
 */
#include "zones/Arena.h"

#include <algorithm>

#include "foundation/ColorHelpers.h"

#include <cstdlib>

namespace kst {

KST_Arena::KST_Arena(int sourceIndex_, std::string name_) : KST_BasicZOI(kZoneArena, sourceIndex_) {
    name = std::move(name_);
    lineWidth_ = 3;
    outlineColor_ = ZoneColor::FromRgb(255, 0, 0);
    // Derived from the outline colour, so that one must be set first.
    fillColor_ = LightenZoneColor(outlineColor_).NeverBlack();
}

void KST_Arena::SetLineWidth(int w) {
    for (auto& z : zones_)
        z->SetLineWidth(w);
}

void KST_Arena::SetHandleMargin(int m) {
    KST_BasicZOI::SetHandleMargin(m);
    for (auto& z : zones_)
        z->SetHandleMargin(m);
}

void KST_Arena::Rescale(float sx, float sy) {
    KST_BasicZOI::Rescale(sx, sy);
    for (auto& z : zones_)
        z->Rescale(sx, sy);
}

bool KST_Arena::AddZone(std::unique_ptr<KST_BasicZOI> zone) {
    if (!zone || static_cast<int>(zones_.size()) >= kMaxZones)
        return false;
    zones_.push_back(std::move(zone));
    return true;
}

KST_BasicZOI* KST_Arena::ZoneAt(int i) const {
    if (i < 0 || i >= static_cast<int>(zones_.size()))
        return nullptr;
    return zones_[i].get();
}

void KST_Arena::MoveZone(int from, int to) {
    const int n = ZoneCount();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    // With zones a b c d, moving 3 to 1 gives a d b c, and moving 1 to 3 gives a c d b.
    const auto f = zones_.begin() + from, t = zones_.begin() + to;
    if (from > to)
        std::rotate(t, f, f + 1);
    else
        std::rotate(f, f + 1, t + 1);
}

void KST_Arena::DeleteZone(int i) {
    KST_BasicZOI* zone = ZoneAt(i);
    if (zone == nullptr)
        return;
    // Must come before the erase, which destroys the zone and leaves this pointer dangling.
    zone->ClearShapeSelection();
    zones_.erase(zones_.begin() + i);
}

void KST_Arena::DeleteAllZones() {
    while (!zones_.empty())
        zones_.pop_back();
}

// Looks at the zones only; shapes of the arena itself do not count.
bool KST_Arena::HasZoneShapes() const {
    for (const auto& z : zones_) {
        if (z->ShapeCount() > 0)
            return true;
    }
    return false;
}

void KST_Arena::ClearSelection() {
    ClearShapeSelection();
    selected = false;
    for (auto& z : zones_) {
        z->selected = false;
        z->ClearShapeSelection();
    }
}

void KST_Arena::PickZoneColor(KST_BasicZOI& zone, bool light) const {
    // The zone being coloured is the last one; it is compared with all before it.
    std::vector<uint32_t> others;
    // Written as k + 1 < size because size - 1 would wrap around on an empty list.
    for (std::size_t k = 0; k + 1 < zones_.size(); ++k) {
        const ZoneColor& o = zones_[k]->OutlineColor();
        others.push_back(MakeRgb(o.r, o.g, o.b));
    }
    const uint32_t rgb = RandomDistinctColor(others, light);
    const ZoneColor c = ZoneColor::FromRgb(RgbRed(rgb), RgbGreen(rgb), RgbBlue(rgb));
    ZoneColor fill = LightenZoneColor(c);
    fill.a = 255;
    zone.SetOutlineColor(c);
    zone.SetFillColor(fill);
}

} // namespace kst
