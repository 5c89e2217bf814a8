#include "settings/records/SettingsRecordFamilies.h"

#include "events/GlobalEvents.h"
#include "settings/SettingsRecordSet.h"
#include "settings/records/CombinationRelink.h"

namespace kst {

SettingsRecordFamilies::SettingsRecordFamilies(SettingsRecordsHost& host, VisualizationAccess& visualization,
                                               GlobalEvents& global, KST_EventGlobal& eventOptions)
    : host_(host), global_(global), zones_(host), sequences_(host, zones_), events_(host, eventOptions),
      combinations_(host, global), visualization_(visualization)
{
}

void SettingsRecordFamilies::Register(SettingsTextReader& reader, SettingsTextWriter& writer)
{
    visualization_.Register(reader, writer);
    zones_.Register(reader, writer);
    sequences_.Register(reader, writer);
    events_.Register(reader, writer);
    combinations_.Register(reader, writer);
}

void SettingsRecordFamilies::Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer)
{
    visualization_.Register(reader, writer);
    zones_.Register(reader, writer);
    sequences_.Register(reader, writer);
    events_.Register(reader, writer);
    combinations_.Register(reader, writer);
}

void SettingsRecordFamilies::Register(SettingsRecordWriter& writer)
{
    visualization_.Register(writer);
    zones_.Register(writer);
    sequences_.Register(writer);
    events_.Register(writer);
    combinations_.Register(writer);
}

void SettingsRecordFamilies::BeginLoad()
{
    zones_.textSwitches.On();
    zones_.binarySwitches.On();
    zones_.recordSwitches.On();
}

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
    if (source < 0 || source >= host_.GetActiveSourceCount()) return 2;
    visualization_.ApplyVisualisation(source, set);
    zones_.ApplyArena(reader, source, set);
    zones_.ApplyZones(reader, source, set);
    sequences_.ApplyFiberWindows(source, set);
    sequences_.ApplyZoneSequences(reader, source, set);
    events_.ApplyTrackingEventRecords(reader, source, set);
    combinations_.ApplySourceCombinations(source, set);
    return 0;
}

void SettingsRecordFamilies::ApplyBackgroundRecord(int source, const SettingsRecordSet& set)
{
    visualization_.ApplyBackgroundImage(source, set);
}

void SettingsRecordFamilies::ApplyGlobalRecords(const SettingsRecordSet& set)
{
    combinations_.ApplyGlobalCombinations(set);
    combinations_.ApplyInputEvents(set);
    events_.ApplyGlobalEventSettings(set);
}

} // namespace kst
