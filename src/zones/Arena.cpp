#include "zones/Arena.h"

#include <cstdlib>

namespace kst {

KST_Arena::KST_Arena(int sourceIndex_, std::string name_) : KST_BasicZOI(kZoneArena, sourceIndex_) {
    name = std::move(name_);
    lineWidth_ = 3;
    outlineColor_ = ZoneColor::FromRgb(255, 0, 0);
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

void KST_Arena::DeleteZone(int i) {
    KST_BasicZOI* zone = ZoneAt(i);
    if (zone == nullptr)
        return;
    zone->ClearShapeSelection();
    zones_.erase(zones_.begin() + i);
}

void KST_Arena::DeleteAllZones() {
    while (!zones_.empty())
        zones_.pop_back();
}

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
    // The colour space is far larger than 100 zones can exclude; the cap only guards against a
    // generator that stopped varying.
    constexpr int kMaxDraws = 100000;
    ZoneColor c = DrawRandomZoneColor(light);
    if (zones_.size() >= 2) {
        auto tooClose = [this](const ZoneColor& drawn) {
            for (std::size_t k = 0; k + 1 < zones_.size(); ++k) {
                const ZoneColor& o = zones_[k]->OutlineColor();
                if (std::abs(o.r - drawn.r) <= 5 && std::abs(o.g - drawn.g) <= 5 && std::abs(o.b - drawn.b) <= 5)
                    return true;
            }
            return false;
        };
        for (int n = 0; n < kMaxDraws && tooClose(c); ++n)
            c = DrawRandomZoneColor(light);
    }
    c.a = 255;
    ZoneColor fill = LightenZoneColor(c);
    fill.a = 255;
    zone.SetOutlineColor(c);
    zone.SetFillColor(fill);
}

} // namespace kst
