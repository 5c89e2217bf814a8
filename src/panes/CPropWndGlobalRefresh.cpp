/*
 * Brings the settings grid in line with the program: it reads engines, display records, event
 * options and equipment, and sets the text, visibility and enabled state of the rows.
 * UpdateAllItems runs the refresh of each group and then closes what recording, locked settings or
 * existing sessions forbid. UpdateForTrackingMode decides which rows a tracking mode shows, and
 * ApplyItemStates redoes just the enabled states when recording or locking changes. Visibility and
 * enabled state are separate: a row can be shown and closed at the same time. In camera
 * configuration the refresh is not purely a read, since selecting the frame rate also applies it
 * to the sources.
 */
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "panes/CPropWndGlobal.h"

#include <QTreeWidget>

#include <optional>

#include "engine/SourceSlots.h"
#include "engine/VisualizStruct.h"
#include "equipment/CExtSender.h"
#include "events/KST_EventGlobal.h"
#include "experiments/ExperimentList.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/TrackerSaveHold.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"

namespace kst {

using namespace global_item;

namespace {

// Compared letter for letter with the equipment name of the experiment conditions, so the spelling
// here has to match the stored one exactly.
constexpr const char* kCoordinateEquipment = "Morvane Zorbel";
// The items closed to input while recording or while the settings are locked.
constexpr uint32_t kLockableItems[] = {kFrameRate, kFrameResolution, kRecFolder, kRecordingRate, kMpegQuality,
                                       kSpeedInterval, kAnimals, kComputeWhenArmed, kInterruptOnLoss,
                                       kInterruptDelay, kEquipment, kNetBiosName, kSendWhenArmed};

// A camera counts only when its slot is marked in use and the slot object exists. The result is -1
// when there is none, and callers must test for it before using it as an index.
int FirstCameraSource()
{
    for (int i = 0; i < kMaxSources; ++i) {
        if (CameraSlotInUse[static_cast<size_t>(i)] != 0 && SourceSlots[static_cast<size_t>(i)]) {
            return i;
        }
    }
    return -1;
}

// Nominal rate and frame size of a source's engine, read without its lock as the refreshes do.
struct FileFacts {
    int rate = 0, width = 0, height = 0;
};
// An empty result means the source has no engine, which callers must keep apart from a rate or
// size of 0.
std::optional<FileFacts> FactsOf(int source)
{
    SourceEngine* e = EngineOf(source);
    if (e == nullptr) {
        return std::nullopt;
    }
    return FileFacts{e->GetFrameRate(), e->GetFrameWidth(), e->GetFrameHeight()};
}

} // namespace

void CPropWndGlobal::UpdateAllItems()
{
    {
        // Nested holds are safe: the refresh gives the list's flag back as it found it.
        TrackerSaveHold hold(core_);
        // Values and visibility come first and the enabled states after them, so the states below
        // have the last word on the rows.
        RefreshFileItems();
        RefreshCompressionItems();
        RefreshExperimentItems();
        RefreshLayerItems();
        RefreshEventItems();
        RefreshCoordinateItems();
        RefreshEquipmentItems();
        KST_ExperimentList& list = ExperimentDb();
        const bool experiment = list.GetCurExperimentIndex() >= 0;
        // The lock of source 0 is taken for the whole window, as these settings belong to no
        // single source.
        if (core_.Control().AreSettingsLocked(0)) {
            DisableAllItems();
        } else if (experiment && list.HasSessions()) {
            for (uint32_t id : {kFrameRate, kFrameResolution, kMpegQuality}) {
                Enable(id, false);
            }
        } else if (experiment) {
            // Just these three are opened again here; opening the full set is left to
            // ApplyItemStates.
            for (uint32_t id : {kFrameRate, kFrameResolution, kMpegQuality}) {
                Enable(id, true);
            }
        }
    }
    // Asked last so that a running recording closes even the rows that were opened a moment ago.
    if (core_.Control().IsAnySourceRecording()) {
        DisableAllItems();
    } else if (ExperimentDb().GetCurExperimentIndex() >= 0 && ExperimentDb().HasSessions()) {
        // The animal setting is closed here along with the rate: once sessions exist, they fix it.
        for (uint32_t id : {kFrameRate, kFrameResolution, kAnimals}) {
            Enable(id, false);
        }
    }
    Redraw();
}

void CPropWndGlobal::RefreshFileItems()
{
    SetText(kRecFolder, QString::fromStdString(core_.RecordingFolder()));
    if (VideoConfig == kConfigCameras) {
        // Without a camera source there is no rate to show, so the rows keep their present text
        // and visibility.
        const int first = FirstCameraSource();
        if (first < 0) {
            return;
        }
        SourceEngine* e = EngineOf(first);
        if (e == nullptr) {
            for (uint32_t id : {kFrameRate, kFrameResolution, kFileFrameRate, kFileFrameResolution}) {
                Show(id, false);
            }
            Show(kRecordingRate, true);
            return;
        }
        // SelectFrameRate also runs ApplyCameraFrameRate, so the first camera's rate is written to
        // the other sources too, and their shutter ranges are refreshed.
        SelectFrameRate(e->GetFrameRate());
        Show(kFrameResolution, false);
        Show(kFrameRate, true);
        for (uint32_t id : {kFileFrameRate, kFileFrameResolution, kRecordingRate}) {
            Show(id, false);
        }
        return;
    }
    if (VideoConfig != kConfigFiles) {
        return;
    }
    KST_ExperimentList& list = ExperimentDb();
    std::optional<FileFacts> facts;
    bool pleaseSelect = false;
    // Without an experiment there are no files to describe, so the rows ask for a choice. With
    // sessions, source 0 supplies the facts. Without sessions, the first source with an open file
    // does, and source 0 again when no file is open.
    if (list.GetCurExperimentIndex() < 0) {
        pleaseSelect = true;
    } else if (list.HasSessions()) {
        facts = FactsOf(0);
    } else if (list.HasNoSessions()) {
        list.CountSessionsPerCamera();
        if (AnyVideoFileOpen()) {
            for (int i = 0; i < list.GetCameraCount() && i < kMaxSources; ++i) {
                SourceEngine* e = EngineOf(i);
                // An engine may be a file source before it has a path, and its rate and size would
                // then describe no file.
                if (e != nullptr && e->IsFileSource() && !e->videoFilePath.empty()) {
                    facts = FactsOf(i);
                    break;
                }
            }
        } else {
            facts = FactsOf(0);
        }
    }
    if (pleaseSelect) {
        SetText(kFileFrameRate, QStringLiteral("Please Select"));
        SetText(kFileFrameResolution, QStringLiteral("Please Select"));
    } else if (facts) {
        // A file of 30 frames per second at 640 by 480 shows as "30" and "640 x 480". When no
        // facts were found, the texts stay as they were.
        SetText(kFileFrameRate, QString::asprintf("%d", facts->rate));
        SetText(kFileFrameResolution, QString::asprintf("%d x %d", facts->width, facts->height));
    }
    Show(kFrameRate, false);
    Show(kFrameResolution, false);
    Show(kFileFrameRate, true);
    Show(kFileFrameResolution, true);
    Show(kRecordingRate, false);
}

void CPropWndGlobal::RefreshCompressionItems()
{
    // Stays at -1 when no source can be compressed, which hides the category and its slider. An
    // open file counts only if its engine also finds it valid.
    int source = -1;
    if (VideoConfig == kConfigFiles) {
        const int first = FirstSourceWithOpenFile();
        SourceEngine* e = first >= 0 ? EngineOf(first) : nullptr;
        if (e != nullptr && e->HasValidVideoFile()) {
            source = first;
        }
    } else if (VideoConfig == kConfigCameras) {
        source = FirstCameraSource();
    }
    SourceEngine* e = source >= 0 ? EngineOf(source) : nullptr;
    Show(kCompression, e != nullptr);
    Show(kMpegQuality, e != nullptr);
    if (e != nullptr) {
        SetSliderValue(kMpegQuality, static_cast<float>(e->compressionQuality));
    }
}

void CPropWndGlobal::RefreshExperimentItems()
{
    SourceEngine* e = EngineOf(0);
    if (e == nullptr) {
        return;
    }
    SetSliderValue(kSpeedInterval, static_cast<float>(e->GetSpeedWindow()));
    // True is entry 1 and false entry 2, the reverse of what OnItemValueChanged writes for this
    // row.
    SetEnumValue(kAnimals, e->GetMultipleAnimals() ? 1 : 2);
}

void CPropWndGlobal::RefreshLayerItems()
{
    // Record 0 speaks for all sources because OnLayerChanged writes the same transparency into
    // every record.
    const KST_VisualizStruct& v = VisualizRecord(0);
    SetSliderValue(kScenes, v.zoneTransparency);
    SetSliderValue(kTrajectory, v.trackTransparency);
    SetSliderValue(kObjects, v.contourTransparency);
}

void CPropWndGlobal::RefreshEventItems()
{
    const KST_EventGlobal& options = core_.EventOptions();
    SetCheckValue(kComputeWhenArmed, options.GetComputeWhenArmed());
    SetCheckValue(kInterruptOnLoss, options.GetInterruptOnLoss());
    Show(kInterruptDelay, options.GetInterruptOnLoss());
    // The slider is filled only when its row is shown; OnItemValueChanged fills it again when the
    // user turns the interrupt on.
    if (options.GetInterruptOnLoss()) {
        SetSliderValue(kInterruptDelay, static_cast<float>(options.GetLossTimeout()));
    }
    if (PropertyGridItem* delay = FindItem(kInterruptDelay)) {
        delay->InvalidateItem();
    }
}

void CPropWndGlobal::RefreshCoordinateItems()
{
    if (core_.Conditions().equipment == kCoordinateEquipment) {
        SourceEngine* e = EngineOf(0);
        // Mode 3 clears the box and any other mode sets it. Without an engine the box is shown as
        // set.
        SetCheckValue(kSendWhenArmed, e == nullptr || e->GetSendingCoords() != 3);
    }
    const bool shown = VideoConfig != kConfigFiles;
    Show(kCoordinates, shown);
    Show(kSendWhenArmed, shown);
}

void CPropWndGlobal::RefreshEquipmentItems()
{
    CExtSender& ext = core_.ExternalSender();
    SetEnumValue(kEquipment, ext.GetIndex() == 0 ? 2 : 1);
    SetText(kNetBiosName, QString::fromStdString(ext.Sender().GetNetBiosName()));
    Show(kNetBiosName, ext.GetIndex() == 0);
}

void CPropWndGlobal::UpdateForTrackingMode(int mode)
{
    Show(kExperiment, false);
    // The test relies on the tracking modes being numbered without a gap from kTrackBody to
    // kTrackMarkersExt. A mode added outside that range is handled as not tracking.
    const bool tracking = mode >= kTrackBody && mode <= kTrackMarkersExt;
    const bool cameras = VideoConfig == kConfigCameras;
    if (tracking) {
        Show(kExperiment, true);
        // kTrackBody is the one tracking mode that leaves the animals row hidden.
        Show(kAnimals, mode != kTrackBody);
        for (uint32_t id : {kSpeedInterval, kTrajectory, kObjects, kEvents, kInterruptOnLoss}) {
            Show(id, true);
        }
        Show(kComputeWhenArmed, cameras);
        // The delay row follows the option and not the mode alone, or a mode change would show a
        // delay for an interrupt that is off.
        Show(kInterruptDelay, core_.EventOptions().GetInterruptOnLoss());
        const bool coordinates = cameras && core_.Conditions().equipment == kCoordinateEquipment;
        Show(kCoordinates, coordinates);
        Show(kSendWhenArmed, coordinates);
    } else {
        for (uint32_t id : {kTrajectory, kObjects, kEvents, kInterruptOnLoss, kComputeWhenArmed, kInterruptDelay,
                            kCoordinates, kSendWhenArmed}) {
            Show(id, false);
        }
    }
    Redraw();
}

void CPropWndGlobal::DisableAllItems()
{
    // The layer sliders are not in the list, so this leaves them open and transparency can still
    // be changed while settings are locked.
    for (uint32_t id : kLockableItems) {
        Enable(id, false);
    }
    Redraw();
}

void CPropWndGlobal::ApplyItemStates()
{
    if (core_.Control().IsAnySourceRecording() || core_.Control().AreSettingsLocked(0)) {
        DisableAllItems();
        return;
    }
    // Everything is opened first and then the rows fixed by sessions are closed. In the other
    // order EnableAllItems would open them again.
    EnableAllItems();
    if (ExperimentDb().GetCurExperimentIndex() >= 0 && ExperimentDb().HasSessions()) {
        for (uint32_t id : {kFrameRate, kFrameResolution, kMpegQuality, kAnimals}) {
            Enable(id, false);
        }
    }
}

void CPropWndGlobal::EnableAllItems()
{
    for (uint32_t id : kLockableItems) {
        Enable(id, true);
    }
    Redraw();
}

} // namespace kst
