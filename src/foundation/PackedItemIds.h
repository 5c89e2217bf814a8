#pragma once
#include <cstdint>

// 32-bit ids of property-grid items that pack which setting of which element an item edits.
// Every field is cut to its width before packing, so a large value never spills into its
// neighbour; unpacking is logical (no sign extension).
namespace kst {

// Item id: group (bits 28-31), index (20-27), code (0-19).
constexpr uint32_t MakeItemId(uint32_t group, uint32_t index, uint32_t code) {
    return (group & 0xFu) << 28 | (index & 0xFFu) << 20 | (code & 0xFFFFFu);
}
inline void SetItemId(uint32_t& id, uint32_t group, uint32_t index, uint32_t code) {
    id = MakeItemId(group, index, code);
}
// Group of an item id or of a wide item id.
constexpr uint32_t ItemIdGroup(uint32_t id) { return id >> 28; }
constexpr uint32_t ItemIdIndex(uint32_t id) { return (id >> 20) & 0xFFu; }
constexpr uint32_t ItemIdCode(uint32_t id) { return id & 0xFFFFFu; }

// Wide item id: group (bits 28-31), index (12-27), code (0-11).
inline void MakeWideItemId(uint32_t& id, uint32_t group, uint32_t index, uint32_t code) {
    id = (group & 0xFu) << 28 | (index & 0xFFFFu) << 12 | (code & 0xFFFu);
}
constexpr uint32_t WideItemIdIndex(uint32_t id) { return (id >> 12) & 0xFFFFu; }
constexpr uint32_t WideItemIdCode(uint32_t id) { return id & 0xFFFu; }

// Pair item id: high (bits 16-31), low (0-15).
inline void MakePairItemId(uint32_t& id, uint32_t high, uint32_t low) {
    id = (high & 0xFFFFu) << 16 | (low & 0xFFFFu);
}
constexpr uint32_t PairItemIdHigh(uint32_t id) { return id >> 16; }
constexpr uint32_t PairItemIdLow(uint32_t id) { return id & 0xFFFFu; }

// Shape item id: kind (bits 24-31), owner (14-23), shape (4-13), field (0-3).
inline void MakeShapeItemId(uint32_t& id, uint32_t kind, uint32_t owner, uint32_t shape, uint32_t field) {
    id = (kind & 0xFFu) << 24 | (owner & 0x3FFu) << 14 | (shape & 0x3FFu) << 4 | (field & 0xFu);
}
constexpr uint32_t ShapeItemIdKind(uint32_t id) { return id >> 24; }
constexpr uint32_t ShapeItemIdOwner(uint32_t id) { return (id >> 14) & 0x3FFu; }
constexpr uint32_t ShapeItemIdShape(uint32_t id) { return (id >> 4) & 0x3FFu; }
constexpr uint32_t ShapeItemIdField(uint32_t id) { return id & 0xFu; }

} // namespace kst
