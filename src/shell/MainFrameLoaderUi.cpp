/*
 * Forwards the settings loader's requests to the window, playback, recording control and 3D parts
 * reached through the main-frame core. The only state kept here is one flag that links stopping
 * and starting the playback timer: the stop records whether the timer ran, and the start uses that
 * record up. The video file settings calls also form a pair, the first clearing the property grid
 * and the second building it again.
 */
#include "shell/MainFrameLoaderUi.h"

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "foundation/UserPrompts.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/MainFrameThreeD.h"
#include "shell/MainFrameWindow.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"

namespace kst {

void MainFrameLoaderUi::ShowWarning(const std::string& text)
{
    Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning);
}

void MainFrameLoaderUi::ShowError(const std::string& text, const std::string& caption)
{
    Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Error, caption);
}

void MainFrameLoaderUi::StopPlaybackTimer()
{
    // Read before the stop, because afterwards the timer no longer counts as running. Stops do not
    // nest: a second one before the start records false, and the start then does nothing.
    timerWasRunning_ = core_.Playback().IsPlaybackTimerRunning();
    core_.Playback().StopPlaybackTimer();
}

void MainFrameLoaderUi::StartPlaybackTimer()
{
    // Only a timer the apply stopped runs again: loading while nothing plays starts nothing.
    if (!timerWasRunning_) {
        return;
    }
    timerWasRunning_ = false;
    SourceEngine* e = core_.Engine(0);
    // Stays 0.0 when source 0 has no engine. The engine lock is released before the timer starts.
    double rate = 0.0;
    if (e != nullptr) {
        platform::ScopedLock g(e->Lock());
        rate = e->FilePlayRate();
    }
    core_.Playback().StartPlaybackTimer(rate);
}

void MainFrameLoaderUi::ApplyTrackingMode(int mode) { core_.Control().ApplyTrackingMode(mode); }

void MainFrameLoaderUi::ApplyFactoryDefaults() { core_.ApplyFactoryDefaults(); }

void MainFrameLoaderUi::SetOverlayStatusText(const std::string& text) { core_.Window().SetStatusText(text); }

void MainFrameLoaderUi::ClearSourcePanes(int source) { core_.Window().ClearSourcePanes(source); }

void MainFrameLoaderUi::ClearGlobalPanes() { core_.Window().ClearGlobalPanes(); }

void MainFrameLoaderUi::ResetThreeD(bool calibrationToo)
{
    MainFrameThreeD& threeD = core_.ThreeD();
    // Without this flag the calibration survives and only the online triangulation and the scene
    // are dropped.
    if (calibrationToo) {
        threeD.Calibration().ReleaseCalibrationData();
        threeD.Calibration().Reset(core_.FrameWidth(), core_.FrameHeight());
    }
    threeD.Triangulation().ResetOnline();
    threeD.Windows().SceneDropped();
}

void MainFrameLoaderUi::RedrawSourceView(int source) { core_.Window().RedrawSourceView(source); }

void MainFrameLoaderUi::RefreshPanes(int source) { core_.Window().RefreshPanes(source); }

void MainFrameLoaderUi::ChangeFrameResolution(int source, int width, int height, bool keepZones)
{
    // The range test comes before the array access; an index out of range and an empty slot both
    // end as null and change nothing.
    if (VideoSourceSlot* slot =
            source >= 0 && source < kMaxSources ? SourceSlots[static_cast<size_t>(source)].get() : nullptr) {
        slot->SetFrameSize(width, height, width, height, keepZones);
    }
}

bool MainFrameLoaderUi::IsVideoViewShown(int source) const { return core_.Window().IsVideoViewShown(source); }

void MainFrameLoaderUi::BeginVideoFileSettings() { core_.ThreeD().Windows().ClearPropertyGrid(); }

void MainFrameLoaderUi::EndVideoFileSettings() { core_.ThreeD().Windows().BuildPropertyGrid(); }

void MainFrameLoaderUi::SettingsApplied()
{
    core_.ThreeD().Windows().BuildPropertyGrid();
    core_.ApplyLoadedTdtLink();
}

} // namespace kst
