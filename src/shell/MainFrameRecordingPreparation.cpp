// What a recording's start and stop ask of the camera side: the strobe outputs of the camera
// tracking sources follow their recordings in the standalone set-up.
#include "engine/SourceSlots.h"
#include "recording/SourceControl.h"
#include "shell/Dvr.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"

namespace kst {

namespace {
bool IsUsedCameraTrackingSource(int i)
{
    return i >= 0 && i < kMaxSources && CameraSlotInUse[static_cast<size_t>(i)] != 0 && IsTrackingSource(i);
}
} // namespace

void MainFrameCore::OnCameraRecordingStarted(int source)
{
    if (!cameras_ || VideoConfig != kConfigCameras || dvr_->GetSetup() != Dvr::Setup::kStandalone ||
        !IsUsedCameraTrackingSource(source)) {
        return;
    }
    // A start report that arrives after the recording's stop switches nothing on.
    if (control_->IsSourceRecording(source)) {
        cameras_->SwitchStrobe(source, true);
    }
}

void MainFrameCore::OnCameraRecordingStopped(int source)
{
    if (cameras_ && VideoConfig == kConfigCameras && dvr_->GetSetup() == Dvr::Setup::kStandalone &&
        IsUsedCameraTrackingSource(source)) {
        cameras_->SwitchStrobe(source, false);
    }
}

void MainFrameCore::SwitchOffRecordingStrobes()
{
    for (int i = 0; i < sourceCount_ && i < kMaxSources; ++i) {
        OnCameraRecordingStopped(i);
    }
}

} // namespace kst
