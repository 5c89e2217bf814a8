/*
 * Owns the record families and passes each registration and each load step on to them. A load runs
 * BeginLoad, then the readers or the Apply methods, then EndLoad; outside that span the zone
 * switches are off and sequences are not applied. For a recording, ApplySourceRecords handles one
 * source at a time in a fixed order, and the background and global records follow. The families
 * share the host, and sequences_ also reads the switches held by zones_.
 */
#include "settings/records/SettingsRecordFamilies.h"

#include "events/GlobalEvents.h"
#include "settings/SettingsRecordSet.h"
#include "settings/records/CombinationRelink.h"

namespace kst {

// Members are built in the order of their declaration, not of this list. zones_ is declared before
// sequences_, which keeps a reference to it, so it is built earlier and destroyed later.
SettingsRecordFamilies::SettingsRecordFamilies(SettingsRecordsHost& host, VisualizationAccess& visualization,
                                               GlobalEvents& global, KST_EventGlobal& eventOptions)
    : host_(host), global_(global), cameras_(host), trackers_(host), markers_(host),
      connections_(host, eventOptions), zones_(host), sequences_(host, zones_), events_(host, eventOptions),
      combinations_(host, global), visualization_(visualization)
{
}

// Each family registers its own block numbers on both objects, so reading and writing cover the
// same families. A new family has to be added to all three Register overloads to be present in
// every form.
void SettingsRecordFamilies::Register(SettingsTextReader& reader, SettingsTextWriter& writer)
{
    cameras_.Register(reader, writer);
    trackers_.Register(reader, writer);
    markers_.Register(reader, writer);
    connections_.Register(reader, writer);
    visualization_.Register(reader, writer);
    zones_.Register(reader, writer);
    sequences_.Register(reader, writer);
    events_.Register(reader, writer);
    combinations_.Register(reader, writer);
}

void SettingsRecordFamilies::Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer)
{
    cameras_.Register(reader, writer);
    trackers_.Register(reader, writer);
    markers_.Register(reader, writer);
    connections_.Register(reader, writer);
    visualization_.Register(reader, writer);
    zones_.Register(reader, writer);
    sequences_.Register(reader, writer);
    events_.Register(reader, writer);
    combinations_.Register(reader, writer);
}

void SettingsRecordFamilies::Register(SettingsRecordWriter& writer)
{
    cameras_.Register(writer);
    trackers_.Register(writer);
    markers_.Register(writer);
    connections_.Register(writer);
    visualization_.Register(writer);
    zones_.Register(writer);
    sequences_.Register(writer);
    events_.Register(writer);
    combinations_.Register(writer);
}

// The three forms have separate switches, and all are turned on because the form of the coming
// load is not known here. Each call needs a matching EndLoad, or later checks would apply what
// they read.
void SettingsRecordFamilies::BeginLoad()
{
    zones_.textSwitches.On();
    zones_.binarySwitches.On();
    zones_.recordSwitches.On();
}

// Must come after the last applier: an operand can refer to an item that a later record creates,
// so it can be resolved only once all items exist.
void SettingsRecordFamilies::EndLoad()
{
    zones_.textSwitches.Reset();
    zones_.binarySwitches.Reset();
    zones_.recordSwitches.Reset();
    // Every form stores operand references only: resolve them whatever version wrote the file.
    RelinkCombinationOperands(global_, host_.GetActiveSourceCount());
}

int SettingsRecordFamilies::ApplySourceRecords(SettingsRecordReader& reader, int source, const SettingsRecordSet& set)
{
    // Tested before any applier runs, so a refused source is left untouched. With two active
    // sources, indexes 0 and 1 pass and 2 is refused.
    if (source < 0 || source >= host_.GetActiveSourceCount()) return 2;
    // Cameras, sync outputs and calibration.
    cameras_.ApplyFireflyColorCamera(source, set);
    cameras_.ApplyFireflyMonoCamera(source, set);
    cameras_.ApplyGuppyProCamera(source, set);
    cameras_.ApplyStingrayCamera(source, set);
    cameras_.ApplyPikeCamera(source, set);
    cameras_.ApplyPikeHighResCamera(source, set);
    cameras_.ApplySyncOutputs(source, set);
    cameras_.ApplyCalibSettings(source, set);
    cameras_.ApplyOneBarCalib(source, set);
    cameras_.ApplyTwoBarCalib(source, set);
    // Trackers: the LED and marker counts the later appliers use are set by the earlier ones.
    trackers_.ApplyBodyTrackerRecord(reader, source, set);
    connections_.ApplyBodyExportFlags(reader, source, set);
    trackers_.ApplyLEDGeneralRecord(reader, source, set);
    trackers_.ApplyLEDSingleRecord(reader, source, set);
    connections_.ApplyLEDExportFlags(reader, source, set);
    connections_.ApplyLEDConnections(reader, source, set);
    markers_.ApplyMarkerGeneralRecord(reader, source, set);
    markers_.ApplyMarkerSingleRecord(reader, source, set);
    connections_.ApplyMarkerExportFlags(reader, source, set);
    connections_.ApplyMarkerConnections(reader, source, set);
    visualization_.ApplyVisualisation(source, set);
    connections_.ApplyAvCGLEDSelection(reader, source, set);
    connections_.ApplyAvCGMarkerSelection(reader, source, set);
    markers_.ApplyMarkerSensitivities(reader, source, set);
    markers_.ApplyMarkerHSVRecord(reader, source, set);
    markers_.ApplyMarkerSizes(reader, source, set);
    // The scene, then what refers to it.
    zones_.ApplyArena(reader, source, set);
    // The fibre windows below are checked against the arena's zone count, so they would be dropped
    // if they were applied before the zones. The sequences name zones by number and follow for the
    // same dependence on the scene.
    zones_.ApplyZones(reader, source, set);
    sequences_.ApplyFiberWindows(source, set);
    sequences_.ApplyZoneSequences(reader, source, set);
    events_.ApplyTrackingEventRecords(reader, source, set);
    // Combinations come last because they refer to other items; their operands stay unresolved
    // until EndLoad.
    combinations_.ApplySourceCombinations(source, set);
    return 0;
}

void SettingsRecordFamilies::ApplyBackgroundRecord(int source, const SettingsRecordSet& set)
{
    visualization_.ApplyBackgroundImage(source, set);
}

// Takes no source, so it is meant to run once, after the sources have been applied and before
// EndLoad links the operands of these combinations as well.
void SettingsRecordFamilies::ApplyGlobalRecords(const SettingsRecordSet& set)
{
    combinations_.ApplyGlobalCombinations(set);
    combinations_.ApplyInputEvents(set);
    events_.ApplyGlobalEventSettings(set);
}

} // namespace kst
