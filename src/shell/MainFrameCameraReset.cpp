// Tools > Reset Cameras: the cameras in use go through their camera layer's stop, reset and start.
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "equipment/CameraStrobe.h"
#include "foundation/MorvLog.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameWindow.h"

namespace kst {

namespace {
// The cameras' own settling times after a reset and after the driver re-initialised them.
constexpr auto kAfterCameraReset = std::chrono::milliseconds(1000);
constexpr auto kAfterReinitialise = std::chrono::milliseconds(2000);
} // namespace

void MainFrameCore::OnResetCameras()
{
    if (!cameras_ || VideoConfig != kConfigCameras || control_->IsAnyCameraStarted() ||
        control_->IsAnySourceRecording()) {
        return;
    }
    std::vector<int> inUse;
    for (int i = 0; i < sourceCount_ && i < kMaxSources; ++i) {
        if (CameraSlotInUse[static_cast<size_t>(i)] != 0 && Engine(i) != nullptr) {
            inUse.push_back(i);
        }
    }
    camerasResetting_.store(true);
    // The simulated layer stops its cameras together; every camera in use is among them.
    StopCameraCapture();
    for (const int i : inUse) {
        if (CameraStrobe* camera = cameras_->Strobe(i)) {
            camera->Reset();
        }
        KST_LOG(0, "C110", "Camera %d reset", i + 1);
        std::this_thread::sleep_for(kAfterCameraReset);
    }
    NotifyCameraSources();
    std::this_thread::sleep_for(kAfterReinitialise);
    if (!inUse.empty() && !StartCameraCapture(std::numeric_limits<double>::infinity(), false)) {
        KST_LOG(0, "C361", "The cameras' capture cannot be started");
    }
    camerasResetting_.store(false);
    LoadFactoryDefaults(true);
    window_->SourcesChanged();
}

} // namespace kst
