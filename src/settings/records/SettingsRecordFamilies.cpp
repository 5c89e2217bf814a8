#include "settings/records/SettingsRecordFamilies.h"

#include <functional>

#include "events/GlobalEvents.h"
#include "foundation/MorvLog.h"
#include "settings/SettingsRecordSet.h"
#include "settings/records/CombinationRelink.h"

namespace kst {

SettingsRecordFamilies::SettingsRecordFamilies(SettingsRecordsHost& host, VisualizationAccess& visualization,
                                               GlobalEvents& global, KST_EventGlobal& eventOptions)
    : host_(host), global_(global), common_(host), cameras_(host), trackers_(host), markers_(host),
      connections_(host, eventOptions), threeD_(host), zones_(host), sequences_(host, zones_), events_(host, eventOptions),
      combinations_(host, global), visualization_(visualization)
{
}

void SettingsRecordFamilies::Register(SettingsTextReader& reader, SettingsTextWriter& writer)
{
    common_.Register(reader, writer);
    cameras_.Register(reader, writer);
    trackers_.Register(reader, writer);
    markers_.Register(reader, writer);
    connections_.Register(reader, writer);
    threeD_.Register(reader, writer);
    visualization_.Register(reader, writer);
    zones_.Register(reader, writer);
    sequences_.Register(reader, writer);
    events_.Register(reader, writer);
    combinations_.Register(reader, writer);
}

void SettingsRecordFamilies::Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer)
{
    common_.Register(reader, writer);
    cameras_.Register(reader, writer);
    trackers_.Register(reader, writer);
    markers_.Register(reader, writer);
    connections_.Register(reader, writer);
    threeD_.Register(reader, writer);
    visualization_.Register(reader, writer);
    zones_.Register(reader, writer);
    sequences_.Register(reader, writer);
    events_.Register(reader, writer);
    combinations_.Register(reader, writer);
}

void SettingsRecordFamilies::Register(SettingsRecordWriter& writer)
{
    common_.Register(writer);
    cameras_.Register(writer);
    trackers_.Register(writer);
    markers_.Register(writer);
    connections_.Register(writer);
    threeD_.Register(writer);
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

void SettingsRecordFamilies::ApplyCameras(SettingsRecordReader&, int source, const SettingsRecordSet& set)
{
    cameras_.ApplyFireflyColorCamera(source, set);
    cameras_.ApplyFireflyMonoCamera(source, set);
    cameras_.ApplyGuppyProCamera(source, set);
    cameras_.ApplyStingrayCamera(source, set);
    cameras_.ApplyPikeCamera(source, set);
    cameras_.ApplyPikeHighResCamera(source, set);
}

void SettingsRecordFamilies::ApplySyncAndCalibration(SettingsRecordReader&, int source, const SettingsRecordSet& set)
{
    cameras_.ApplySyncOutputs(source, set);
    cameras_.ApplyCalibSettings(source, set);
    cameras_.ApplyOneBarCalib(source, set);
    cameras_.ApplyTwoBarCalib(source, set);
}

// The LED and marker counts the later appliers use are set by the earlier ones.
void SettingsRecordFamilies::ApplyTrackers(SettingsRecordReader& reader, int source, const SettingsRecordSet& set)
{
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
}

void SettingsRecordFamilies::ApplyVisualisationGroup(SettingsRecordReader& reader, int source,
                                                     const SettingsRecordSet& set)
{
    visualization_.ApplyVisualisation(source, set);
    connections_.ApplyAvCGLEDSelection(reader, source, set);
    connections_.ApplyAvCGMarkerSelection(reader, source, set);
    markers_.ApplyMarkerSensitivities(reader, source, set);
    markers_.ApplyMarkerHSVRecord(reader, source, set);
    markers_.ApplyMarkerSizes(reader, source, set);
}

// The scene first, then what refers to its zones.
void SettingsRecordFamilies::ApplyArenaAndEvents(SettingsRecordReader& reader, int source, const SettingsRecordSet& set)
{
    zones_.ApplyArena(reader, source, set);
    zones_.ApplyZones(reader, source, set);
    sequences_.ApplyFiberWindows(source, set);
    sequences_.ApplyZoneSequences(reader, source, set);
    events_.ApplyTrackingEventRecords(reader, source, set);
}

int SettingsRecordFamilies::ApplySourceRecords(SettingsRecordReader& reader, int source, const SettingsRecordSet& set)
{
    if (source < 0 || source >= host_.GetActiveSourceCount()) return 2;
    using std::placeholders::_1;
    using std::placeholders::_2;
    using std::placeholders::_3;
    SourceRecordSteps steps;
    steps.cameras = std::bind(&SettingsRecordFamilies::ApplyCameras, this, _1, _2, _3);
    steps.syncAndCalibration = std::bind(&SettingsRecordFamilies::ApplySyncAndCalibration, this, _1, _2, _3);
    steps.trackers = std::bind(&SettingsRecordFamilies::ApplyTrackers, this, _1, _2, _3);
    steps.visualisation = std::bind(&SettingsRecordFamilies::ApplyVisualisationGroup, this, _1, _2, _3);
    steps.arenaAndEvents = std::bind(&SettingsRecordFamilies::ApplyArenaAndEvents, this, _1, _2, _3);
    steps.combinations = [this](SettingsRecordReader&, int s, const SettingsRecordSet& records) {
        combinations_.ApplySourceCombinations(s, records);
    };
    return common_.ApplySourceRecords(reader, source, set, steps);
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

void SettingsRecordFamilies::Apply3DRecords(const SettingsRecordSet& set)
{
    ThreeDCalibration* calibration = host_.Get3DCalibration();
    if (calibration == nullptr) return;
    threeD_.Apply3DCalibrationSettings(set);
    threeD_.Apply3DReconstructSettings(set);
    threeD_.ApplyRecord1067(set);
    threeD_.ApplyRecord1068(set);
    threeD_.ApplyRecord1069(set);
    if (!connections_.ApplyOlder3DConnections(set)) threeD_.Apply3DPointSettings(set);
    if (threeD_.ApplyCameraIntrinsics(set)) {
        const int r = threeD_.ApplyCameraExtrinsics(set);
        if (r == 2) {
            KST_LOG(0, "C221",
                    "3D settings ignored due to mismatch between number of cameras used for this calibration and number "
                    "of available sources");
        } else if (r == 3) {
            KST_LOG(0, "C222", "No calibration data present");
        } else if (r == 0 && threeD_.ApplyCameraCalibration2(set)) {
            calibration->SetCalibrated(true);
        }
    }
    if (threeD_.ApplyPairCalibration(set)) calibration->SetHasPairwiseCalib(true);
    threeD_.ApplyRecord1064(set);
}

} // namespace kst
