#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kst {

// Kinds of the per-frame data the Extractor can write.
enum ExtractItemKind : uint8_t {
    kItemTimestamp = 1,
    kItemFrameNumber = 2,
    kItemLEDCoords = 3,
    kItemMarkerCoords = 4,
    kItemCenterOfGravity = 5,
    kItemMotionMeasure = 6,
    kItemZoneEvent = 7,
    kItemSequenceEvent = 8,
    kItemSpeedEvent = 9,
    kItemHeadDirectionEvent = 10,
    kItemAngleEvent = 11,
    kItemHeadingToZoneEvent = 12,
    kItemType6Event = 13,
    kItemSourceCombination = 14,
    kItemGlobalCombination = 15,
};

// One piece of per-frame data of a recording: what an entry of the Extractor's lists stands for.
// ordinal is the entry number among the per-frame entries of the item's entry kind, so it must follow
// the order in which the engine stores them.
struct ExtractDataItem {
    uint8_t kind = kItemTimestamp;
    int32_t source = 0;    // -1 for a global combination
    uint16_t subIndex = 0; // LED or marker number - 1, event or combination index
    uint16_t ordinal = 0;
    std::string name;      // of the event or combination; empty for the fixed items
    uint8_t taken = 0;     // a copy of this item is in "Data to Extract"

    bool operator==(const ExtractDataItem&) const = default;
};

// An entry of a list: its text and its data item.
struct ExtractListEntry {
    std::string text;
    ExtractDataItem item;
};

} // namespace kst
