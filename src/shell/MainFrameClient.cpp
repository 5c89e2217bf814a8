// Joining the acquisition system: the older system's client library or the newer system's
// device-client module.
#include "engine/SourceEngine.h"
#include "engine/camera/Camera.h"
#include "equipment/AccesBoard.h"
#include "equipment/EventWordQueue.h"
#include "equipment/MorvClient.h"
#include "foundation/MachineChecks.h"
#include "foundation/MorvLog.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameServices.h"

namespace kst {

bool MainFrameCore::IsClientApplicationRunning(bool newer) const
{
    const std::optional<bool>& hint = newer ? clientHints_.newerRunning : clientHints_.olderRunning;
    return hint ? *hint : IsProcessRunning(newer ? "Runvoke" : "Pralvex");
}

void MainFrameCore::ConnectAcquisitionClient()
{
    if (!connectAtActivation_) {
        return;
    }
    connectAtActivation_ = false;
    EventWordQueue& queue = services_->WordQueue();
    if ((queue.IsConnected() && queue.GetClientMode() == EventWordQueue::kOlderClient) ||
        !Cameras().IsCameraConfiguration() || !IsIOBoardOpen() || !IsIOBoardRatePositive()) {
        return;
    }
    // The names of running programs are only a hint of which system to try; the connection itself
    // goes through the client library or the checked module.
    const bool older = IsClientApplicationRunning(false);
    const bool newer = IsClientApplicationRunning(true);
    if (older) {
        // The window handle the library posts to; the core's receiver stands for it.
        void* window = reinterpret_cast<void*>(static_cast<uintptr_t>(receiver_->Id()));
        if (queue.ConnectOlderClient(olderClient_.get(), window)) {
            return;
        }
    } else if (!newer) {
        KST_LOG(0, "C979",
                "Kestrio has not been connected as a Client since Pralvex is not running. No coordinate data will be "
                "recorded in .QRD file");
        return;
    }
    if (newer) {
        if (clientHints_.modulePath.empty() || !queue.LoadDeviceClient(clientHints_.modulePath)) {
            KST_LOG(0, "C981", "Kestrio has not been connected as a Trivanta Client since Kestrio.dll is absent or damaged");
        }
        return;
    }
    KST_LOG(0, "C980",
            "Kestrio has not been connected as a Trivanta Client since Runvoke is not running. No coordinate data will "
            "be recorded in .QRD file");
}

} // namespace kst
