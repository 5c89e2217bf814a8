/*
 * Applies the chosen external equipment to the engines and the board, and settles at detection
 * whether video comes from cameras or files. Equipment choices end in one setter, which the menu
 * path wraps with logging and saving. Detection first lists the configurations the machine can
 * offer, then matches the previous one against that list; the outcome is shared through
 * VideoConfig, the file slots and selectedConfig_, an index into the list.
 */
#include <string>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "equipment/AccesBoard.h"
#include "foundation/MorvLog.h"
#include "foundation/SupportMail.h"
#include "foundation/UserPrompts.h"
#include "shell/ApplicationSettings.h"
#include "shell/ExternalEquipment.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameServices.h"
#include "shell/MainFrameWindow.h"

namespace kst {

namespace {

std::string ClockWarningText()
{
    return std::string("C900 CLOCK SIGNAL FROM MORVANE QUINDLE SYSTEM NOT DETECTED!\n") +
           "Please check connection between Morvane Quindle system and Kestrio.\n" +
           "Be sure that data acquisition is started.\n" +
           "Kestrio requires an incoming 1 MHz clock signal to provide trigger pulses for video camera(s).\n" +
           "This clock signal is supplied by a Morvane Quindle system.\n" +
           "When the problem is corrected, you will need to restart Kestrio.\n" +
           "For more information, please see the Kestrio Manual - Appendix D.\n" +
           "For help, please contact Morvane support at " + SupportMailAddress() + ".";
}

} // namespace

// Applies the equipment without saving it, so it also suits a name that is already stored.
void MainFrameCore::SetExternalEquipment(const std::string& name)
{
    equipment_ = KnownEquipmentName(name);
    const int mode = EquipmentModeOf(equipment_);
    for (int i = 0; i < kMaxSources; ++i) {
        if (SourceEngine* e = EngineOf(i)) {
            // Each engine is locked just for its own mode change; no engine lock taken here is
            // still held when the board and the panes follow.
            platform::ScopedLock g(e->Lock());
            e->SetEquipmentMode(mode);
        }
    }
    services_->Board().SetMode(mode);
    window_->RefreshPanes(-1);
}

void MainFrameCore::OnExternalEquipmentChosen(const std::string& name)
{
    SetExternalEquipment(name);
    // The log and the stored setting take equipment_, the name after KnownEquipmentName, not the
    // raw argument.
    KST_LOG(0, "C106", "External equipment now configured as \"%s\"", equipment_.c_str());
    if (applicationSettings_ != nullptr) {
        applicationSettings_->Write(kEquipmentSettingKey, equipment_);
    }
}

// File mode is on offer in every branch, so a previous file configuration is always found again.
// Cameras need all three: a camera, an open board and the acquisition clock.
void MainFrameCore::DetectVideoConfiguration(const Options& options)
{
    availableConfigs_.clear();
    fileModeForced_ = false;
    camerasFound_ = options.cameras;
    const AccesBoard& board = services_->Board();
    if (options.cameras <= 0) {
        availableConfigs_.push_back(kConfigFiles);
        KST_LOG(0, "C947", "No cameras found. Switching to File mode");
        fileModeForced_ = true;
    } else if (board.IsOpen() && options.acquisitionClock) {
        // The order matters because selectedConfig_ is a position in this list: cameras 0, files
        // 1.
        availableConfigs_.push_back(kConfigCameras);
        availableConfigs_.push_back(kConfigFiles);
    } else if (board.IsOpen()) {
        Prompts().ShowMessage(ClockWarningText(), PromptButtons::Ok, PromptIcon::Warning);
        KST_LOG(0, "C946", "No clock signal from Morvane Quindle system. Switching to File mode");
        availableConfigs_.push_back(kConfigFiles);
        fileModeForced_ = true;
    } else {
        availableConfigs_.push_back(kConfigFiles);
        fileModeForced_ = true;
    }
    // The configuration in force is the previous one until the machine's offer settles it.
    const int previous = options.previousConfig == kConfigCameras || options.previousConfig == kConfigFiles
                             ? options.previousConfig
                             : kConfigNone;
    VideoConfig = static_cast<KST_VIDEO_SRC_CONFIG>(previous);
    ApplyVideoConfiguration(previous, options.cameras);
}

void MainFrameCore::ApplyVideoConfiguration(int previous, int cameras)
{
    selectedConfig_ = -1;
    auto positionOf = [&](int config) {
        for (size_t i = 0; i < availableConfigs_.size(); ++i) {
            if (availableConfigs_[i] == config) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    // VideoConfig stays untouched here because the caller has already set it to the previous
    // value. With both on offer, previous files selects 1.
    if (positionOf(previous) >= 0) {
        selectedConfig_ = positionOf(previous);
        return;
    }
    if (previous != kConfigNone) {
        // Cameras used before but not on offer now: the list holds files alone, so selectedConfig_
        // becomes 0 and every file slot is marked in use.
        if (previous == kConfigCameras) {
            VideoConfig = kConfigFiles;
            FileSlotInUse.fill(1);
            selectedConfig_ = positionOf(kConfigFiles);
            KST_LOG(0, "C125", "Video configuration has been automatically reset to File");
        }
        return;
    }
    // Without a usable previous configuration the camera count decides: two cameras with board and
    // clock give camera mode at position 0.
    if (cameras > 0) {
        VideoConfig = kConfigCameras;
        ActiveCameraCount = 0;
    } else {
        VideoConfig = kConfigFiles;
        FileSlotInUse.fill(1);
        KST_LOG(0, "C132", "Video configuration has been automatically set to File");
    }
    selectedConfig_ = positionOf(VideoConfig);
}

} // namespace kst
