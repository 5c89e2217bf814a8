// The File toolbar's source buttons: each camera or file source switched on or off, with the checks
// that keep the behavioural source 1 running and the photometry device in step with the experiment.
#include <algorithm>
#include <string>

#include "engine/SourceEngine.h"
#include "engine/camera/Camera.h"
#include "equipment/SyncOutputTable.h"
#include "equipment/SyncThread.h"
#include "engine/SourceSlots.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "recording/SourceControl.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/MainFrameThreeD.h"
#include "shell/MainFrameWindow.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "zones/Arena.h"

namespace kst {

namespace {

// Photometry is present when the camera layer reports the photometry device at source 2.
bool PhotometryPresent() { return IsAuxiliaryCameraSource(1); }

int CountInUse(const SlotInUseFlags& inUse)
{
    int n = 0;
    for (const uint8_t u : inUse) {
        n += u != 0 ? 1 : 0;
    }
    return n;
}

} // namespace

bool MainFrameCore::OnSourceButton(int id)
{
    const bool camera = (id >= cmd::kCameraButtonFirst && id < cmd::kCameraButtonFirst + 8) || id == cmd::kPhotoDevice;
    const bool file = id >= cmd::kFileButtonFirst && id < cmd::kFileButtonFirst + 8;
    if (!camera && !file) {
        return false;
    }
    const int source = id == cmd::kPhotoDevice ? 1 : id - (camera ? cmd::kCameraButtonFirst : cmd::kFileButtonFirst);
    const auto& inUse = camera ? CameraSlotInUse : FileSlotInUse;
    if (source == 0 && IsTrackingSource(0) && inUse[0] != 0) {
        WarningBox(camera ? "Behavioral video camera (Camera 1) cannot be deactivated."
                          : "Behavioral video file source (File 1) cannot be deactivated.");
        return false;
    }
    if (source == 1 && id != cmd::kPhotoDevice && PhotometryPresent()) {
        const KST_Experiment* e = ExperimentDb().CurrentExperiment();
        if (e != nullptr && e->HasSessions()) {
            const bool photometryData = e->HasPhotometrySessions();
            if (inUse[1] != 0 && photometryData) {
                WarningBox(std::string(camera ? "Photometry device" : "File for Photometry device") +
                           " cannot be deactivated. This experiment contains photometry data, and all new sessions have "
                           "to be recorded using both behavioral and Photometry sources.");
                return false;
            }
            if (inUse[1] == 0 && !photometryData) {
                WarningBox(camera ? "Photometry device cannot be activated. This experiment doesn't contain photometry "
                                    "data, and all new sessions have to be recorded using behavioral camera only."
                                  : "File for Photometry device cannot be activated. This experiment doesn't contain "
                                    "photometry data, and all new sessions have to be recorded using behavioral source "
                                    "only.");
                return false;
            }
        }
    }
    return camera ? ToggleCameraSource(source) : ToggleVideoFile(source);
}

bool MainFrameCore::ToggleCameraSource(int source)
{
    if (source < 0 || source >= kst::SourceCount || source >= kMaxSources || VideoConfig != kConfigCameras) {
        return false;
    }
    VideoSourceSlot* slot = SourceSlots[static_cast<size_t>(source)].get();
    SourceEngine* e = slot != nullptr ? slot->Engine() : nullptr;
    // A source is never taken from under its own recording or an armed start.
    if (e == nullptr || control_->IsAnySourceRecording() || control_->IsArmed()) {
        return false;
    }
    const bool timerRan = playback_->IsPlaybackTimerRunning();
    playback_->StopPlaybackTimer();
    // While its kind changes the camera's frames are delivered but left alone; a hold already in
    // force (an enclosing reconfiguration) stays after the switch.
    SourceSwitching switching(*this, source);
    CloseSourceVideo(source);
    std::atomic<uint8_t>& inUse = CameraSlotInUse[static_cast<size_t>(source)];
    inUse = inUse != 0 ? 0 : 1;
    ActiveCameraCount = CountInUse(CameraSlotInUse);
    // The camera's sync line starts idle whichever way it went.
    SyncOutputs().Set(source, false, SyncOutputTable::kIdlePulse);
    if (inUse != 0) {
        {
            platform::ScopedLock g(e->Lock());
            slot->SetKind(kSourceCamera);
            e->SetCameraStarted(true);
        }
        TakeReferenceCameraFormat(source);
        KST_LOG(0, "C196", "Camera %d started", source + 1);
    } else {
        {
            platform::ScopedLock g(e->Lock());
            e->SetCameraStarted(false);
            slot->SetKind(kSourceNone);
        }
        KST_LOG(0, "C197", "Camera %d stopped", source + 1);
        // The synchronisation thread waits for every camera in use: it must stop waiting for this one.
        if (cameras_) {
            cameras_->Sync().PrepareSyncDataEvents();
        }
    }
    if (PhotometryPresent()) {
        // The zones are read under the photometry source's lock; the graph is told after.
        bool zones = false;
        if (SourceEngine* p = EngineOf(1)) {
            platform::ScopedLock g(p->Lock());
            zones = p->LiveArena() != nullptr && p->LiveArena()->HasZoneShapes();
        }
        window_->RestartPhotometryGraph(zones);
    }
    Reset3DState();
    if (const int last = LastCameraSource(); last >= 0) {
        SelectedSource = last;
    }
    window_->RedrawSourceView(source);
    if (timerRan) {
        playback_->StartPlaybackTimer(e->FilePlayRate());
    }
    window_->SourcesChanged();
    return true;
}

void MainFrameCore::TakeReferenceCameraFormat(int source)
{
    // A camera of a second kind runs at the rate and size of the camera the others follow.
    const int reference = Cameras().GetMasterSource();
    SourceEngine* r = EngineOf(reference);
    VideoSourceSlot* slot = source >= 0 && source < kMaxSources ? SourceSlots[static_cast<size_t>(source)].get() : nullptr;
    SourceEngine* e = slot != nullptr ? slot->Engine() : nullptr;
    if (r == nullptr || e == nullptr || reference == source || Cameras().GetSecondaryCameraCount() <= 0) {
        return;
    }
    // One engine lock at a time: the reference's format is read, then given to the source.
    int rate = 0, width = 0, height = 0;
    {
        platform::ScopedLock g(r->Lock());
        rate = r->GetFrameRate();
        width = r->GetFrameWidth();
        height = r->GetFrameHeight();
    }
    platform::ScopedLock g(e->Lock());
    if (rate > 0 && e->GetFrameRate() != rate) {
        e->SetNominalFrameRate(rate);
        e->SetRecorderFrameRate(rate);
    }
    if (width > 0 && height > 0 && (e->GetFrameWidth() != width || e->GetFrameHeight() != height)) {
        slot->SetFrameSize(width, height, slot->displayWidth, slot->displayHeight, true);
    }
}

MainFrameCore::SourceSwitching::SourceSwitching(MainFrameCore& core, int source) : core_(core), source_(source)
{
    SourceEngine* e = EngineOf(source);
    if (e == nullptr || !core_.cameras_) {
        return;
    }
    platform::ScopedLock g(e->Lock());
    wasHeld_ = core_.cameras_->IsHeld(source);
    core_.cameras_->SetHeld(source, true);
}

MainFrameCore::SourceSwitching::~SourceSwitching()
{
    SourceEngine* e = EngineOf(source_);
    if (e == nullptr || !core_.cameras_) {
        return;
    }
    platform::ScopedLock g(e->Lock());
    core_.cameras_->SetHeld(source_, wasHeld_);
}

bool MainFrameCore::ToggleVideoFile(int source)
{
    if (source < 0 || source >= kMaxSources || VideoConfig != kConfigFiles) {
        return false;
    }
    if (control_->IsAnySourceRecording() || control_->IsArmed()) {
        return false;
    }
    std::atomic<uint8_t>& inUse = FileSlotInUse[static_cast<size_t>(source)];
    if (inUse != 0) {
        // The file goes with its source: a source out of use must not play in the lock-step rounds.
        CloseViewFile(source);
    }
    const bool timerRan = playback_->IsPlaybackTimerRunning();
    playback_->StopPlaybackTimer();
    inUse = inUse != 0 ? 0 : 1;
    VideoSourceSlot* slot = SourceSlots[static_cast<size_t>(source)].get();
    if (inUse != 0 && slot == nullptr) {
        slot = CreateSourceSlot(source, receiver_->Id(), 0, frameWidth_, frameHeight_);
        if (source >= kst::SourceCount) {
            kst::SourceCount = source + 1;
        }
        sourceCount_ = kst::SourceCount;
    }
    SourceEngine* e = slot != nullptr ? slot->Engine() : nullptr;
    if (e != nullptr) {
        platform::ScopedLock g(e->Lock());
        if (inUse != 0) {
            slot->SetKind(kSourceFile);
            e->SetCameraStarted(true);
            // Source 2 of a photometry set-up is the photometry device's file; every other source tracks.
            if (!PhotometryPresent() || source != 1) {
                slot->SetRole(kRoleTracking);
            }
        } else {
            e->SetCameraStarted(false);
            slot->SetKind(kSourceNone);
        }
    }
    if (inUse != 0) {
        KST_LOG(0, "C188", "File %d activated", source + 1);
    } else {
        KST_LOG(0, "C189", "File %d closed", source + 1);
    }
    RecountFileSources();
    if (const int last = LastSourceWithOpenFile(); last >= 0) {
        SelectedSource = last;
    }
    window_->RedrawSourceView(source);
    if (timerRan) {
        playback_->StartPlaybackTimer(e != nullptr ? e->FilePlayRate() : 30.0);
    }
    window_->SourcesChanged();
    window_->RefreshPanes(-1);
    return true;
}

void MainFrameCore::Reset3DState()
{
    // The workers wait for the whole life of the manager; only a calibration under way keeps its state.
    if (!threeD_ || threeD_->Calibration().IsCalibrating()) {
        return;
    }
    threeD_->Calibration().Reset(frameWidth_, frameHeight_);
    threeD_->DropReconstruction();
    threeD_->Windows().BuildPropertyGrid();
    window_->RefreshPanes(-1);
}

void MainFrameCore::HoldCameraSources()
{
    if (!cameras_) {
        return;
    }
    for (int i = 0; i < kMaxSources; ++i) {
        VideoSourceSlot* slot = SourceSlots[static_cast<size_t>(i)].get();
        SourceEngine* e = slot != nullptr ? slot->Engine() : nullptr;
        if (e == nullptr || slot->kind != kSourceCamera) {
            continue;
        }
        platform::ScopedLock g(e->Lock());
        cameras_->SetHeld(i, true);
    }
}

void MainFrameCore::ReleaseCameraSources()
{
    if (!cameras_) {
        return;
    }
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (e == nullptr) {
            cameras_->SetHeld(i, false);
            continue;
        }
        platform::ScopedLock g(e->Lock());
        cameras_->SetHeld(i, false);
    }
}

bool MainFrameCore::AreInUseSourcesHeld() const
{
    // Only this thread writes the hold flags, so reading them here needs no engine lock.
    for (int i = 0; i < std::min(sourceCount_, kMaxSources); ++i) {
        const size_t at = static_cast<size_t>(i);
        if (VideoConfig == kConfigCameras && CameraSlotInUse[at] != 0 && !(cameras_ && cameras_->IsHeld(i))) {
            return false;
        }
        if (VideoConfig == kConfigFiles && FileSlotInUse[at] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace kst
