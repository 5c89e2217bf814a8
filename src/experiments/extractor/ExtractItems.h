#pragma once
#include <string>
#include <vector>

#include "experiments/extractor/ExtractDataItem.h"

namespace kst {

class DynValueBuffer;
class SettingsRecord;
class SettingsRecordSet;

// What the Extractor reads of a recording's settings records. Every lookup checks its record's
// count and field sizes, so a damaged or foreign record set gives "absent", never a read past a
// record.
namespace extract_records {

// Record 1004 when the set holds exactly one: the source (view) number and the counts; -1 and 0s
// without it.
struct ViewInfo {
    bool present = false;
    int view = -1;
    int sequenceCount = 0;
    int eventCount = 0;
};
ViewInfo ReadViewInfo(const SettingsRecordSet& set);

// The tracking-event record of event i in the first form present at i, newest first (1083, 1078,
// 1054, 1031); null when none holds it.
const SettingsRecord* FindEventRecord(const SettingsRecordSet& set, int i);
int EventType(const SettingsRecord& event);
// Names of events and combinations (1031, 1054, 1078, 1083, 1035, 1098 at 4; 1084, 1097 at 8).
std::string ItemName(const SettingsRecord& record);

// The indexes of the objects marked active in record 1016 (LEDs) or 1018 (markers), in object
// order, at most 3 LEDs or 12 markers; empty without exactly one record.
std::vector<int> ActiveObjects(const SettingsRecordSet& set, bool leds);

} // namespace extract_records

// The "Available Data" items of a recording, in list order: for a file with per-frame data the
// fixed items, the tracked positions the layout holds for the tracking mode, the events of record
// 1004's count and the combinations; for a file without, the single "Timestamp".
std::vector<ExtractListEntry> AvailableItems(int source, int trackingMode, const DynValueBuffer* sideData,
                                             const SettingsRecordSet& set);

} // namespace kst
