#pragma once
#include <memory>
#include <string>
#include <vector>

#include "zones/Zone.h"

namespace kst {

// A source's arena: a zone of its own shapes, and the list of the source's zones of interest.
class KST_Arena : public KST_BasicZOI {
public:
    static constexpr int kMaxZones = 100;

    KST_Arena(int sourceIndex, std::string name);

    // Passed to every zone; the arena keeps its own width.
    void SetLineWidth(int w) override;
    void SetHandleMargin(int m) override;
    void Rescale(float sx, float sy) override;

    // Appends a zone; false (zone dropped) at kMaxZones or for null.
    bool AddZone(std::unique_ptr<KST_BasicZOI> zone);
    // Moves zone `from` to position `to`, the zones between shifting by one; out-of-range indexes
    // are ignored.
    void MoveZone(int from, int to);
    // Out-of-range indexes are ignored.
    void DeleteZone(int i);
    void DeleteAllZones();
    bool HasZoneShapes() const;
    void ClearSelection();
    // New, distinct colours for a zone just appended (the last of the list): its outline colour is
    // never within 5 per channel of another zone's.
    void PickZoneColor(KST_BasicZOI& zone, bool light) const;

    const std::vector<std::unique_ptr<KST_BasicZOI>>& Zones() const { return zones_; }
    KST_BasicZOI* ZoneAt(int i) const;
    int ZoneCount() const { return static_cast<int>(zones_.size()); }

private:
    std::vector<std::unique_ptr<KST_BasicZOI>> zones_;
};

} // namespace kst
