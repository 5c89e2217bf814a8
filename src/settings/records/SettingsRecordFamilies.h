#pragma once

#include "settings/records/ArenaZoneRecords.h"
#include "settings/records/CameraRecords.h"
#include "settings/records/CombinationInputRecords.h"
#include "settings/records/ConnectionRecords.h"
#include "settings/records/EventRecords.h"
#include "settings/records/MarkerRecords.h"
#include "settings/records/SequenceFiberRecords.h"
#include "settings/records/SettingsRecordsHost.h"
#include "settings/records/TrackerRecords.h"
#include "settings/records/VisualizationRecords.h"

namespace kst {

class GlobalEvents;
class KST_EventGlobal;
class SettingsBinaryReader;
class SettingsBinaryWriter;
class SettingsRecordReader;
class SettingsRecordSet;
class SettingsRecordWriter;
class SettingsTextReader;
class SettingsTextWriter;

// Every settings record family of the program on one host, registered together on each form, with
// the steps every load shares: the apply switches on for the load and off after it, and the
// combination operands relinked after it.
class SettingsRecordFamilies {
public:
    SettingsRecordFamilies(SettingsRecordsHost& host, VisualizationAccess& visualization, GlobalEvents& global,
                           KST_EventGlobal& eventOptions);

    void Register(SettingsTextReader& reader, SettingsTextWriter& writer);
    void Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer);
    void Register(SettingsRecordWriter& writer);

    // Around a load that applies a file or a recording: BeginLoad turns every apply switch on,
    // EndLoad turns them off again and resolves the combination operands against the items the
    // load created. Checks read with the switches off and apply nothing.
    void BeginLoad();
    void EndLoad();

    // The per-source records of a recording's record set for one source, in the fixed order of the
    // appliers. 0 when applied; 1 when the set belongs to another source, 2 when it names none.
    int ApplySourceRecords(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    // The records of a recording that belong to the whole program, after ApplySourceRecords: the
    // background image of the source, the global combinations, the input events and the event
    // options.
    void ApplyBackgroundRecord(int source, const SettingsRecordSet& set);
    void ApplyGlobalRecords(const SettingsRecordSet& set);

    CameraRecords& Cameras() { return cameras_; }
    TrackerRecords& Trackers() { return trackers_; }
    MarkerRecords& Markers() { return markers_; }
    ConnectionRecords& Connections() { return connections_; }
    ArenaZoneRecords& Zones() { return zones_; }
    EventRecords& Events() { return events_; }
    CombinationInputRecords& Combinations() { return combinations_; }
    SequenceFiberRecords& Sequences() { return sequences_; }
    VisualizationRecords& Visualization() { return visualization_; }

private:
    SettingsRecordsHost& host_;
    GlobalEvents& global_;
    CameraRecords cameras_;
    TrackerRecords trackers_;
    MarkerRecords markers_;
    ConnectionRecords connections_;
    ArenaZoneRecords zones_;
    SequenceFiberRecords sequences_;
    EventRecords events_;
    CombinationInputRecords combinations_;
    VisualizationRecords visualization_;
};

} // namespace kst
