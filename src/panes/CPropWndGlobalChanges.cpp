/*
 * Carries a change made in the settings grid into the running program. OnItemValueChanged receives
 * the changed row, drops notifications that are not user edits, and picks by row id what to write:
 * the engines, the shared event options, the display records or the equipment. Many branches then
 * rewrite the overlay block that holds the setting, so the stored overlay follows the live value.
 * Frame rate, layer and equipment changes have their own methods because they touch several
 * objects in a fixed order. An engine's lock is given back before a view, a source window or a
 * strobe camera is called.
 */
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "panes/CPropWndGlobal.h"

#include <QApplication>
#include <QLineEdit>

#include <cmath>
#include <string>

#include "engine/SourceSlots.h"
#include "engine/VisualizStruct.h"
#include "engine/camera/SourceCameras.h"
#include "equipment/CameraStrobe.h"
#include "equipment/CExtSender.h"
#include "events/KST_EventGlobal.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/CPropWndRec.h"
#include "photometry/ui/CPhotoGraphView.h"
#include "recording/SourceControl.h"
#include "render/DisplayRenderer.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsStore.h"
#include "views/CVideoView.h"

namespace kst {

using namespace global_item;

namespace {

constexpr const char* kLogSource = "PropWndGlobal";

// Overlay blocks the window's items are stored in.
constexpr uint16_t kCommonBlock = 10000;
constexpr uint16_t kAnimalsBlock = 10003;
constexpr uint16_t kScenesBlock = 10004;
constexpr uint16_t kSpeedBlock = 10037;
constexpr uint16_t kEquipmentBlock = 10060;
constexpr uint16_t kDisplayBlock = 10089;
constexpr uint16_t kEventOptionsBlock = 10094;

// List entries count from 1, so the 0 returned for a null item or another kind of row matches no
// entry, and callers fall back to their default.
int EnumValue(PropertyGridItem* item)
{
    auto* e = dynamic_cast<PropertyGridEnumItem*>(item);
    return e != nullptr ? e->GetEnum() : 0;
}

// The cast of a null item gives null as well, so a missing row reads as 0 and does not crash.
float SliderValue(PropertyGridItem* item)
{
    auto* s = dynamic_cast<CKSTCustomSliderItem*>(item);
    return s != nullptr ? s->GetValue() : 0.0f;
}

bool CheckValue(PropertyGridItem* item)
{
    auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(item);
    return c != nullptr && c->GetCheck();
}

} // namespace

// Runs while the user is still typing, so the limit is already met when the finished name reaches
// OnItemValueChanged.
void CPropWndGlobal::OnNetBiosNameEdited(QLineEdit* edit)
{
    PropertyGridItem::CutWithBeep(edit, kNetBiosNameLength);
}

void CPropWndGlobal::OnItemValueChanged(PropertyGridItem* item)
{
    // Rows that the window fills itself also notify. Without the filling_ test a refresh would
    // write its own values back and rewrite the overlay blocks.
    if (item == nullptr || filling_ > 0) {
        return;
    }
    // Nothing changes while every source records.
    if (core_.Control().AreAllSourcesRecording()) {
        return;
    }
    // Source slot 0 stands for the whole program here: the log line and the recording rate read
    // its engine, so without it no change is taken.
    if (!SourceSlots[0]) {
        return;
    }
    switch (item->GetID()) {
    case kFrameRate: {
        // The new rate has to be in the engines before the graph restarts, the block is stored and
        // the log line reads the rate back.
        ApplyCameraFrameRate();
        // The graph's time axis counts frames of the old rate: it starts again.
        if (CPhotoGraphView* graph = CPhotoGraphView::Current()) {
            graph->RestartPlot();
        }
        StoreBlock(kCommonBlock);
        SourceEngine* e = EngineOf(0);
        MorvLog::Instance().LogAt(kLogSource, 0, 0, "C162", "Camera framerate changed to %d fps",
                                  e != nullptr ? e->GetFrameRate() : 0);
        break;
    }
    case kRecFolder:
        OnRecFolderButton();
        break;
    case kRecordingRate: {
        const int v = EnumValue(item);
        // Entry 4 gives kRecordingRates[3], which is 5. A value outside 1 to 6, such as the 0 of a
        // row that is not a list, gives 30.
        const int rate = v >= 1 && v <= 6 ? kRecordingRates[v - 1] : 30;
        if (SourceEngine* e = EngineOf(0)) {
            platform::ScopedLock lock(e->Lock());
            e->SetRecorderFrameRate(rate);
        }
        break;
    }
    case kMpegQuality: {
        // Filling the slider while the window is being built must not save the global settings
        // again.
        if (building_) {
            break;
        }
        // The cast cuts the fraction off, so 85.7 on the slider becomes quality 85.
        const int q = static_cast<int>(SliderValue(item));
        ForEachEngine([q](int i, SourceEngine& e) {
            if (IsTrackingSource(i)) {
                e.SetMpegQuality(q);
            }
            // The frame on show is processed again with the new quality.
            e.currentFileFrame = -1;
        });
        if (SettingsStore* store = core_.Store()) {
            (void)store->SaveGlobalSettingsBlock();
        }
        break;
    }
    case kScenes:
    case kTrajectory:
    case kObjects:
        OnLayerChanged(item->GetID(), SliderValue(item));
        break;
    case kSpeedInterval: {
        const double seconds = SliderValue(item);
        ForEachEngine([seconds](int, SourceEngine& e) { e.SetSpeedWindow(seconds); });
        StoreBlock(kSpeedBlock);
        break;
    }
    case kAnimals: {
        // Entry 1 is stored as true in both flags, and RefreshExperimentItems turns true back into
        // entry 1. The two mappings have to change together.
        const bool single = EnumValue(item) == 1;
        ForEachEngine([single](int, SourceEngine& e) {
            e.SetMultipleAnimals(single);
            e.SetMarkerMultipleAnimals(single);
        });
        StoreBlock(kAnimalsBlock);
        break;
    }
    case kComputeWhenArmed:
        core_.EventOptions().SetComputeWhenArmed(CheckValue(item));
        break;
    case kInterruptOnLoss: {
        const bool on = CheckValue(item);
        core_.EventOptions().SetInterruptOnLoss(on);
        // The delay has a meaning only while the interrupt is on, so its row appears with the
        // check box and is then filled from the stored timeout.
        Show(kInterruptDelay, on);
        if (on) {
            SetSliderValue(kInterruptDelay, static_cast<float>(core_.EventOptions().GetLossTimeout()));
        }
        // Setting the row during the build is no change of the option, so the event counters keep
        // running.
        if (!building_) {
            core_.ResetEventCounters();
        }
        StoreBlock(kEventOptionsBlock);
        break;
    }
    case kInterruptDelay:
        core_.EventOptions().SetLossTimeout(SliderValue(item));
        if (!building_) {
            core_.ResetEventCounters();
        }
        StoreBlock(kEventOptionsBlock);
        break;
    case kEquipment:
        OnEquipmentChanged(EnumValue(item));
        StoreBlock(kEquipmentBlock);
        break;
    case kNetBiosName: {
        // The edit already keeps 15 characters; a text set another way is cut the same.
        const std::string name = item->Value().left(kNetBiosNameLength).toStdString();
        // The block is rewritten only when the core reports that it took the name; otherwise the
        // stored one stays.
        if (core_.ApplyTdtNetBiosName(name)) {
            StoreBlock(kEquipmentBlock);
        }
        break;
    }
    case kSendWhenArmed: {
        // The check box knows two modes, 1 when set and 3 when cleared. RefreshCoordinateItems
        // treats everything but 3 as set, so 3 has to stay the cleared value.
        const int mode = CheckValue(item) ? 1 : 3;
        ForEachEngine([mode](int, SourceEngine& e) { e.SetSendingCoords(mode); });
        break;
    }
    default:
        break;
    }
    // Reached by every row id, known or not; the early returns above leave without it.
    Redraw();
}

void CPropWndGlobal::OnLayerChanged(uint32_t id, float v)
{
    // The local shared pointer keeps the renderer alive until the method ends, even if the display
    // replaces it meanwhile. It may be null, and then only the records and engines are changed.
    std::shared_ptr<CViewsD3DWnd> renderer = core_.Display().Current();
    if (id == kScenes) {
        if (renderer) {
            renderer->SetArenaCoefficient(v);
        }
        for (int i = 0; i < kMaxSources; ++i) {
            // The record is written even for a source without an engine, so all records hold the
            // same value and RefreshLayerItems can read record 0 for all of them.
            VisualizRecord(i).zoneTransparency = v;
            if (SourceEngine* e = EngineOf(i)) {
                {
                    platform::ScopedLock lock(e->Lock());
                    e->SetZoneTransparency(v);
                }
                // Redrawn once the engine's lock is given back: the view takes it itself.
                if (CVideoView* view = CVideoView::ViewOf(i)) {
                    view->DrawArenaLayer();
                }
            }
        }
        StoreForActiveSources(kScenesBlock);
        return;
    }
    for (int i = 0; i < kMaxSources; ++i) {
        // The conditional picks the field itself, not a copy of it, so the assignment goes into
        // the record. Any id other than kTrajectory ends up in the contour field.
        KST_VisualizStruct& record = VisualizRecord(i);
        (id == kTrajectory ? record.trackTransparency : record.contourTransparency) = v;
    }
    if (renderer) {
        if (id == kTrajectory) {
            renderer->SetTrackCoefficient(v);
        } else {
            renderer->SetContourCoefficient(v);
        }
    }
    StoreForActiveSources(kDisplayBlock);
}

void CPropWndGlobal::OnEquipmentChanged(int choice)
{
    // Entry 2 selects index 0 and any other entry selects -1, meaning none. RefreshEquipmentItems
    // maps the sender's index 0 back to entry 2.
    core_.SetEquipmentChoice(choice == 2 ? 0 : -1);
    SetText(kNetBiosName, QString::fromStdString(core_.ExternalSender().Sender().GetNetBiosName()));
    Show(kNetBiosName, choice == 2);
}

void CPropWndGlobal::SelectFrameRate(int rate)
{
    if (auto* list = dynamic_cast<PropertyGridEnumItem*>(FindItem(kFrameRate))) {
        // Only the first seven entries are searched because ApplyCameraFrameRate turns only those
        // into a rate. A rate of 30 is found at k = 2 and selects entry 3.
        for (int k = 0; k < 7; ++k) {
            if (kCameraRates[k] == rate) {
                list->SetEnum(k + 1);
            }
        }
    }
    ApplyCameraFrameRate();
}

void CPropWndGlobal::ApplyCameraFrameRate()
{
    // The list row itself is the input, so it must show the wanted entry before this is called. A
    // missing row reads as 0 and leaves the nominal rates as they are.
    const int v = EnumValue(FindItem(kFrameRate));
    // Entries 8 and above have no nominal rate: the sources keep theirs.
    const int rate = v >= 1 && v <= 7 ? kCameraRates[v - 1] : 0;
    for (int i = 0; i < kMaxSources; ++i) {
        VideoSourceSlot* slot = SourceSlots[static_cast<size_t>(i)].get();
        SourceEngine* e = slot != nullptr ? slot->Engine() : nullptr;
        if (e == nullptr) {
            continue;
        }
        // The nominal rate goes in first: the exposure limits shown by the source window and the
        // recorder rate below are both read after it.
        if (rate > 0) {
            platform::ScopedLock lock(e->Lock());
            slot->SetNominalFrameRate(rate);
        }
        // The camera may now allow another exposure: its window shows what the camera reports.
        if (CPropWndRec* w = SourcePropertyWindow(i)) {
            w->UpdateShutterRange();
            w->UpdateStrobeShutterRange();
        }
        int syncInterval = 0;
        {
            platform::ScopedLock lock(e->Lock());
            // The recorder follows the rate the engine reports, which also covers entries without
            // a nominal rate. The sync interval is fetched under the same lock and handed to the
            // camera after it is released.
            e->SetRecorderFrameRate(e->GetFrameRate());
            syncInterval = e->GetSyncPulseIntervalAlt();
        }
        // A strobe-driven camera paces its sync output by frames: it takes the interval again.
        CameraStrobe* strobe = StrobeCameraOfSource(i);
        if (strobe != nullptr && slot->kind == kSourceCamera && IsTrackingSource(i) &&
            (Cameras().IsModel(i, CameraModel::kFireflyColor) || Cameras().IsModel(i, CameraModel::kFireflyMono))) {
            strobe->SetSyncInterval(syncInterval);
        }
    }
}

void CPropWndGlobal::OnRecFolderButton()
{
    ChooseRecordingFolder();
    // The folder is read back from the core, so a cancelled dialog leaves the folder in use on the
    // row.
    SetText(kRecFolder, QString::fromStdString(core_.RecordingFolder()));
}

void CPropWndGlobal::ChooseRecordingFolder()
{
    const std::string current = core_.RecordingFolder();
    const auto folder = Prompts().AskFolder("Select folder with experiments:", current);
    // No answer and an empty path both count as a cancel, and the recording folder stays
    // unchanged.
    if (!folder || folder->empty()) {
        return;
    }
    core_.ChangeRecordingFolder(*folder);
}

} // namespace kst
