/*
 * Works out which per-frame items a recording offers, from its settings records and the layout of
 * its side data. The helpers in extract_records read single fields at fixed payload offsets;
 * AvailableItems calls them and appends entries in display order. Each entry pairs a text numbered
 * from 1 with an item numbered from 0, and for events and combinations the item's ordinal gives
 * its place among the stored entries of its kind.
 */
#include "experiments/extractor/ExtractItems.h"

#include <algorithm>
#include <cstring>

#include "platform/NumberText.h"
#include "recording/DynValueBuffer.h"
#include "settings/SettingsBytes.h"
#include "settings/SettingsRecordSet.h"

namespace kst {

namespace extract_records {

namespace {

constexpr size_t kNameField = 50;
constexpr int kMaxLEDs = 3;
constexpr int kMaxMarkers = 12;
// Sub-indexes and ordinals are 16-bit: no recording holds more items of one kind.
constexpr int kMaxItemsOfAKind = 0xFFFF;

// Reads a text field that may lack its terminator: it ends at the first zero byte, after field
// bytes, or where the payload ends, whichever comes first.
std::string FixedText(ByteView v, size_t offset, size_t field)
{
    std::string s;
    for (size_t k = 0; k < field && v.Has(offset + k, 1); ++k) {
        const char c = static_cast<char>(v.U8(offset + k));
        if (c == '\0') {
            break;
        }
        s.push_back(c);
    }
    return s;
}

} // namespace

ViewInfo ReadViewInfo(const SettingsRecordSet& set)
{
    ViewInfo info;
    if (set.GetCount(1004) != 1) {
        return info;
    }
    const ByteView b = set.GetRecord(1004, 0)->PayloadView();
    info.present = true;
    info.view = b.I32(0);
    // Negative counts from the file become 0, so callers can use them as loop limits.
    info.sequenceCount = std::max(0, b.I32(16));
    info.eventCount = std::max(0, b.I32(20));
    return info;
}

// The form is chosen anew for each index, so one set can mix them: with one record 1083 and three
// records 1078, event 0 comes from 1083 and events 1 and 2 from 1078.
const SettingsRecord* FindEventRecord(const SettingsRecordSet& set, int i)
{
    for (int id : {1083, 1078, 1054, 1031}) {
        if (const SettingsRecord* r = set.GetRecord(id, i)) {
            return r;
        }
    }
    return nullptr;
}

int EventType(const SettingsRecord& event) { return event.PayloadView().I32(60); }

std::string ItemName(const SettingsRecord& record)
{
    const size_t offset = (record.Id() == 1084 || record.Id() == 1097) ? 8 : 4;
    return FixedText(record.PayloadView(), offset, kNameField);
}

std::vector<int> ActiveObjects(const SettingsRecordSet& set, bool leds)
{
    const int id = leds ? 1016 : 1018;
    std::vector<int> active;
    if (set.GetCount(id) != 1) {
        return active;
    }
    const SettingsRecord& r = *set.GetRecord(id, 0);
    if (r.PartCount() == 0) {
        return active;
    }
    const std::vector<uint8_t>& flags = r.Part(0);
    // The record's own count is held against the flag bytes really present and the object limit: a
    // count of 5 with 4 flag bytes gives 3 for LEDs and 4 for markers.
    const int n = std::min({r.Count(), static_cast<int>(flags.size()), leds ? kMaxLEDs : kMaxMarkers});
    for (int j = 0; j < n; ++j) {
        if (flags[static_cast<size_t>(j)] != 0) {
            active.push_back(j);
        }
    }
    return active;
}

} // namespace extract_records

namespace {

using extract_records::kMaxItemsOfAKind;

// Kinds with the same group share one counter, as zone and sequence events do in group 0 and head
// direction and angle events in group 2.
struct EventKindText {
    uint8_t kind;
    int group; // running counter of the per-frame entry kind
    const char* what;
};

// By event type: the item kind, its counter group and the words of its text.
const EventKindText* EventKindOf(int type)
{
    static const EventKindText kinds[] = {
        {kItemZoneEvent, 0, "Zone Event"},
        {kItemSequenceEvent, 0, "Sequence Event"},
        {kItemSpeedEvent, 1, "Speed Event"},
        {kItemHeadDirectionEvent, 2, "Head Direction Event"},
        {kItemAngleEvent, 2, "Angle Event"},
        {kItemHeadingToZoneEvent, 3, "Head Direction to Zone Event"},
        {kItemType6Event, 4, "Head Direction to Zone Event"},
    };
    // The event type is the index into the table, so the order of its rows must not change; types
    // outside 0 to 6 give null.
    return type >= 0 && type <= 6 ? &kinds[type] : nullptr;
}

// Narrows subIndex and ordinal to 16 bits without a check; callers keep them in range by capping
// their loops at kMaxItemsOfAKind.
void Add(std::vector<ExtractListEntry>& list, std::string text, uint8_t kind, int source, int subIndex = 0,
         int ordinal = 0, std::string name = {})
{
    ExtractListEntry e;
    e.text = std::move(text);
    e.item.kind = kind;
    e.item.source = source;
    e.item.subIndex = static_cast<uint16_t>(subIndex);
    e.item.ordinal = static_cast<uint16_t>(ordinal);
    e.item.name = std::move(name);
    list.push_back(std::move(e));
}

void AddEvents(std::vector<ExtractListEntry>& list, int source, int view, int eventCount, const SettingsRecordSet& set)
{
    int stored = 0;
    for (int id : {1083, 1078, 1054, 1031}) {
        stored = std::max(stored, set.GetCount(id));
    }
    // The count of record 1004 comes from the file: only indexes some record holds can give an item.
    const int n = std::min({eventCount, stored, kMaxItemsOfAKind});
    int counters[5] = {};
    for (int i = 0; i < n; ++i) {
        const SettingsRecord* r = extract_records::FindEventRecord(set, i);
        // A gap or an unusable type skips the event without advancing any counter, while later
        // events keep their own index in text and subIndex.
        if (r == nullptr) {
            continue;
        }
        const int type = extract_records::EventType(*r);
        const bool older = r->Id() == 1054 || r->Id() == 1031;
        const EventKindText* k = EventKindOf(type);
        // In the two older forms only types 0 to 4 are accepted; 5 and 6 are skipped there.
        if (k == nullptr || (older && type > 4)) {
            continue;
        }
        const std::string name = extract_records::ItemName(*r);
        // The form 1078 always names the event; the others name only the type-6 event.
        const bool named = r->Id() == 1078 || type == 6;
        std::string text = named ? platform::FormatC("EV%d.%d \"%s\", %s", view + 1, i + 1, name.c_str(), k->what)
                                 : platform::FormatC("EV%d.%d, %s", view + 1, i + 1, k->what);
        // The ordinal counts within the group, not over all events: for types 0, 2, 1 the ordinals
        // are 0, 0, 1, since the zone and sequence events share group 0. The third event still has
        // subIndex 2 and, in view 0, the text "EV1.3".
        Add(list, std::move(text), k->kind, source, i, counters[k->group]++, name);
    }
}

} // namespace

std::vector<ExtractListEntry> AvailableItems(int source, int trackingMode, const DynValueBuffer* sideData,
                                             const SettingsRecordSet& set)
{
    std::vector<ExtractListEntry> list;
    if (sideData == nullptr) {
        Add(list, "Timestamp", kItemTimestamp, source);
        return list;
    }
    Add(list, "Timestamp", kItemTimestamp, source);
    Add(list, "Frame Number", kItemFrameNumber, source);
    const int objects = std::min(sideData->GetCount(DynValueBuffer::kObject), kMaxItemsOfAKind);
    // In mode 1 the objects give a single center of gravity entry however many there are; modes 2
    // to 4 list each object, and other modes list none.
    if (trackingMode == 1) {
        if (objects >= 1) {
            Add(list, "Center of Gravity", kItemCenterOfGravity, source);
        }
        if (sideData->GetCount(DynValueBuffer::kMotionMeasure) == 1) {
            Add(list, "Motion Measure", kItemMotionMeasure, source);
        }
    } else if (trackingMode == 2 || trackingMode == 3 || trackingMode == 4) {
        const bool leds = trackingMode == 2;
        for (int i = 0; i < objects; ++i) {
            Add(list, platform::FormatC(leds ? "LED %d Coords" : "Marker %d Coords", i + 1),
                leds ? kItemLEDCoords : kItemMarkerCoords, source, i);
        }
    }
    const extract_records::ViewInfo view = extract_records::ReadViewInfo(set);
    // Without a single record 1004 the event count is 0, so no events are listed even if event
    // records exist.
    AddEvents(list, source, view.view, view.eventCount, set);

    // Unlike the event forms, the combination form is chosen once for the whole set: a single
    // record 1084 hides all records 1097. The global combinations below choose between 1035 and
    // 1098 in the same way.
    const int sourceCombs = set.GetCount(1084) > 0 ? 1084 : 1097;
    for (int j = 0; j < std::min(set.GetCount(sourceCombs), kMaxItemsOfAKind); ++j) {
        const std::string name = extract_records::ItemName(*set.GetRecord(sourceCombs, j));
        Add(list, platform::FormatC("EC%d.%d \"%s\", Event Comb", view.view + 1, j + 1, name.c_str()),
            kItemSourceCombination, source, j, j, name);
    }
    const int globalCombs = set.GetCount(1035) > 0 ? 1035 : 1098;
    for (int j = 0; j < std::min(set.GetCount(globalCombs), kMaxItemsOfAKind); ++j) {
        const std::string name = extract_records::ItemName(*set.GetRecord(globalCombs, j));
        // A global combination belongs to no single source, hence source -1 and a text without a
        // view number.
        Add(list, platform::FormatC("EC%d \"%s\", Event Comb", j + 1, name.c_str()), kItemGlobalCombination, -1, j, j,
            name);
    }
    return list;
}

} // namespace kst
