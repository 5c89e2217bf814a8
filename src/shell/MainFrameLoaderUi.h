#pragma once
#include "shell/SettingsLoader.h"

namespace kst {

class MainFrameCore;

// The settings loaders' calls on the windows and the playback, answered by the main-frame core:
// warnings go to the user (and the log), pane refreshes to the core's window, the playback timer
// is the core's, the tracking mode goes to every source through the recording control.
class MainFrameLoaderUi final : public SettingsLoaderUi {
public:
    explicit MainFrameLoaderUi(MainFrameCore& core) : core_(core) {}

    void ShowWarning(const std::string& text) override;
    void ShowError(const std::string& text, const std::string& caption) override;
    void StopPlaybackTimer() override;
    void StartPlaybackTimer() override;
    void ApplyTrackingMode(int mode) override;
    void ApplyFactoryDefaults() override;
    void SetOverlayStatusText(const std::string& text) override;
    void ClearSourcePanes(int source) override;
    void ClearGlobalPanes() override;
    void ResetThreeD(bool calibrationToo) override;
    void RedrawSourceView(int source) override;
    void RefreshPanes(int source) override;
    void ChangeFrameResolution(int source, int width, int height, bool keepZones) override;
    bool IsVideoViewShown(int source) const override;
    void BeginVideoFileSettings() override;
    void EndVideoFileSettings() override;
    void SettingsApplied() override;

private:
    MainFrameCore& core_;
    bool timerWasRunning_ = false;
};

} // namespace kst
