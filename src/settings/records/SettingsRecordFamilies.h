#pragma once

#include "settings/records/ArenaZoneRecords.h"
#include "settings/records/CameraRecords.h"
#include "settings/records/CombinationInputRecords.h"
#include "settings/records/CommonRecords.h"
#include "settings/records/ConnectionRecords.h"
#include "settings/records/EventRecords.h"
#include "settings/records/MarkerRecords.h"
#include "settings/records/SequenceFiberRecords.h"
#include "settings/records/SettingsRecordsHost.h"
#include "settings/records/ThreeDRecords.h"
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
    // appliers, after the caller applied record 1000 (Common().ApplyCommonRecord). 0 when applied;
    // 1 when the set belongs to another source, 2 when it names none.
    int ApplySourceRecords(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    // The records of a recording that belong to the whole program, after ApplySourceRecords: the
    // background image of the source, the global combinations, the input events and the event
    // options.
    void ApplyBackgroundRecord(int source, const SettingsRecordSet& set);
    void ApplyGlobalRecords(const SettingsRecordSet& set);
    // The 3D records of a recording, only while the 3D calibration manager exists: settings,
    // connections and the calibration of the cameras and their pairs (logged when the recording's
    // cameras do not match the sources).
    void Apply3DRecords(const SettingsRecordSet& set);

    CommonRecords& Common() { return common_; }
    CameraRecords& Cameras() { return cameras_; }
    TrackerRecords& Trackers() { return trackers_; }
    MarkerRecords& Markers() { return markers_; }
    ConnectionRecords& Connections() { return connections_; }
    ThreeDRecords& ThreeD() { return threeD_; }
    ArenaZoneRecords& Zones() { return zones_; }
    EventRecords& Events() { return events_; }
    CombinationInputRecords& Combinations() { return combinations_; }
    SequenceFiberRecords& Sequences() { return sequences_; }
    VisualizationRecords& Visualization() { return visualization_; }

private:
    // The groups of the per-source order that belong to the families here.
    void ApplyCameras(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplySyncAndCalibration(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyTrackers(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyVisualisationGroup(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyArenaAndEvents(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);

    SettingsRecordsHost& host_;
    GlobalEvents& global_;
    CommonRecords common_;
    CameraRecords cameras_;
    TrackerRecords trackers_;
    MarkerRecords markers_;
    ConnectionRecords connections_;
    ThreeDRecords threeD_;
    ArenaZoneRecords zones_;
    SequenceFiberRecords sequences_;
    EventRecords events_;
    CombinationInputRecords combinations_;
    VisualizationRecords visualization_;
};

} // namespace kst
