// What a recording's arming, start and stop ask of the camera side: the strobe outputs of the
// camera tracking sources follow their recordings in the standalone set-up, and arming the leading
// source starts a new batch of event words.
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "equipment/EventWordQueue.h"
#include "recording/SourceControl.h"
#include "shell/Dvr.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameServices.h"
#include "shell/MainFrameThreeD.h"
#include "threed/CMetr3D.h"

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

void MainFrameCore::Open3DDataFile()
{
    CMetr3D& metr = threeD_->Triangulation();
    if (VideoConfig != kConfigCameras || ActiveCameraCount < 2 || !metr.IsCalibrated() || !metr.GetRecordOnline() ||
        metr.GetDataPath().empty()) {
        return;
    }
    // Its failure is logged; the recording goes on without 3D data.
    (void)metr.OpenOnlineFile();
}

void MainFrameCore::Close3DDataFile()
{
    // The synchronisation thread writes its lines under the 3D metrics lock, which the close takes.
    threeD_->Triangulation().CloseOnlineFile();
}

void MainFrameCore::Discard3DDataFile()
{
    CMetr3D& metr = threeD_->Triangulation();
    if (metr.RecordsData()) {
        metr.DeleteOnlineFile();
    }
}

void MainFrameCore::OnSourceArmed(int slot, bool armed)
{
    // The queue is only ever touched under source 0's engine lock, which the caller holds here; the
    // frame thread of source 0 is the leading source's.
    if (slot != 0 || VideoConfig != kConfigCameras || !services_) {
        return;
    }
    EventWordQueue& q = services_->WordQueue();
    if (armed) {
        // Nothing goes out until the acquisition side gives this recording's time zero; the newer
        // system is asked for its time zero and file name.
        q.SetSendNow(false);
        if (q.GetClientMode() == EventWordQueue::kDeviceClient) {
            q.SetRequestFlags(true, true);
        }
        q.Reset();
    } else if (q.GetTimeZero() > 0) {
        q.SetSendNow(true);
    }
}

} // namespace kst
