/*
 * Lets the engine reach a source's zones through the EngineArena interface, with a factory that
 * creates the adapter. Short queries are forwarded inline to the owned arena; those needing
 * conversion or a scan of the zones are defined out of line.
 */
#pragma once

#include <memory>

#include "engine/EngineInterfaces.h"
#include "zones/Arena.h"

namespace kst {

// The engine's view of a source's arena of zones.
class ZonesArena final : public EngineArena {
public:
    explicit ZonesArena(int sourceIndex);

    // The arena itself, for code that needs more than the engine interface offers; the reference
    // must not outlive this object.
    KST_Arena& Arena() { return *arena_; }
    const KST_Arena& Arena() const { return *arena_; }
    // Lends the pointer without giving up ownership, so the caller must not delete it.
    KST_Arena* Zones() override { return arena_.get(); }

    int ZoneCount() const override { return arena_->ZoneCount(); }
    int ShapeCount() const override { return arena_->ShapeCount(); }
    bool Bounds(int& left, int& top, int& right, int& bottom) const override;
    bool ContainsPoint(int x, int y) const override { return arena_->ContainsPoint(x, y); }
    bool OutlineCrossesRect(int x, int y, int width, int height) const override;
    bool SegmentCrossesOutline(int x1, int y1, int x2, int y2) const override;
    bool ZoneColourOfSegment(int x1, int y1, int x2, int y2, uint8_t& red, uint8_t& green,
                             uint8_t& blue) const override;
    void SetLineWidthAndMargin(int lineWidth, int handleMargin) override;
    void RecomputeBounds(int width, int height) override { arena_->ComputeBounds(width, height); }
    void Rescale(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    bool DynamicZoneFollows(bool marker, int index) const override;
    void MoveDynamicZones(bool marker, int index, float x, float y, uint8_t* overlay, int width,
                          int height) override;

private:
    // Created in the constructor and destroyed with this object.
    std::unique_ptr<KST_Arena> arena_;
};

// Makes the empty arena named "Arena" of a source.
class ZonesArenaFactory final : public EngineArenaFactory {
public:
    std::unique_ptr<EngineArena> CreateArena(int sourceIndex) override
    {
        // Each call builds a new arena, owned by the caller; nothing is cached per source.
        return std::make_unique<ZonesArena>(sourceIndex);
    }
};

} // namespace kst
