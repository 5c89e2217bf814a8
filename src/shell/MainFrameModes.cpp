// The main frame's modes: the tracking mode of every source (the Tracker menu), the file-data mode
// ("Data from AVI" or "Retrack AVI") and the experiment modes of the experiment database.
#include <algorithm>
#include <array>
#include <string>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/playback/FrameThreads.h"
#include "experiments/AnalysisElements.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFramePlayback.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "shell/MainFrameWindow.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"
#include "threed/CMetr3D.h"

namespace kst {

namespace {

// The name goes into the refusal message; the on or off pair is what OnTrackingModeCommand logs
// once the switch is made.
struct TrackingModeText {
    const char* name;
    const char* onCode;
    const char* onText;
    const char* offCode;
    const char* offText;
};
// By mode 1-4.
constexpr TrackingModeText kModeTexts[] = {
    {"Object Contour", "C145", "Tracking switched to Object Contour mode", "C146", "Object Contour tracking stopped"},
    {"LED", "C148", "Tracking switched to LED mode", "C149", "LED tracking stopped"},
    {"Color Markers", "C151", "Tracking switched to Color Markers mode", "C152", "Color Markers tracking stopped"},
    {"Extended Color Markers", "C217", "Tracking switched to Extended Color Markers mode", "C216",
     "Extended Color Markers tracking stopped"},
};

// Callers pass their own __LINE__, so the entry points at the switch and not at this helper. The
// text goes through "%s", so a percent sign in it is not read as a format.
void LogFrame(int line, const char* code, const char* text)
{
    MorvLog::Instance().LogAt("MainFrm", line, 0, code, "%s", text);
}

// The switching flag of the experiment list holds every automatic overlay save while it is set.
class SwitchingTrackingMode {
public:
    SwitchingTrackingMode() { ExperimentDb().SetSwitchingTrackingMode(true); }
    // Covers a scope left without an explicit Clear; after one, this only sets false again.
    ~SwitchingTrackingMode() { Clear(); }
    SwitchingTrackingMode(const SwitchingTrackingMode&) = delete;
    SwitchingTrackingMode& operator=(const SwitchingTrackingMode&) = delete;
    void Clear() { ExperimentDb().SetSwitchingTrackingMode(false); }
};

} // namespace

// Choosing the running mode again turns tracking off. With mode 2 running, command 2 gives the
// target kTrackNone, while command 3 switches to mode 3. A mode out of range, or switching on
// without a selected experiment, returns false before anything has changed; switching off needs no
// experiment.
bool MainFrameCore::OnTrackingModeCommand(int mode)
{
    if (mode < kTrackBody || mode > kTrackMarkersExt) {
        return false;
    }
    // The range check above keeps this index within 0 to 3.
    const TrackingModeText& text = kModeTexts[mode - 1];
    const bool switchOff = control_->GetTrackingMode() == mode;
    if (!switchOff && ExperimentDb().GetCurExperimentIndex() < 0) {
        Prompts().ShowMessage(std::string("Can not switch to ") + text.name + " mode, since experiment is not selected",
                              PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    const int target = switchOff ? kTrackNone : mode;
    // Raised before playback stops and the sources change, so that no half-switched state is saved
    // automatically.
    SwitchingTrackingMode switching;
    OnStopFile();
    // The control sets every tracking source's mode; mode 4 alone runs the marker tracker extended.
    control_->ApplyTrackingMode(target);
    KST_AnalElemList& elements = ExperimentDb().GetAnalysisElements();
    if (switchOff) {
        elements.Clear();
    } else if (mode >= kTrackLEDs) {
        ExperimentDb().RebuildAnalysisElements();
    }
    // The panes read the sources once they all run in the new mode (never under an engine lock).
    window_->RefreshPanes(-1);
    if (!switchOff) {
        for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
            if (IsSourceSlotInUse(i) && IsTrackingSource(i)) {
                window_->PresentPane(TrackerPaneId(i));
            }
        }
    }
    // Also runs when one of these modes is switched off, so the 3D point mapping follows the state
    // the sources are left in.
    if (mode >= kTrackLEDs) {
        UpdateLedPointMapping();
    }
    if (!switchOff) {
        ExperimentDb().RebuildAnalysisElements();
    }
    // The order of log and clear differs between the branches, but in both the flag is down before
    // the overlay block is updated below.
    if (switchOff && mode == kTrackBody) {
        switching.Clear();
        LogFrame(__LINE__, text.offCode, text.offText);
    } else {
        LogFrame(__LINE__, switchOff ? text.offCode : text.onCode, switchOff ? text.offText : text.onText);
        switching.Clear();
    }
    (void)UpdateOverlaySettingsBlock(10000);
    window_->SourcesChanged();
    return true;
}

// Works in three passes: collect the LED states, unmap all points, then map the active LEDs. A
// source with LEDs 0 and 2 active ends with points 0 and 2 mapped, and points 1 and 3 to 11
// unmapped.
void MainFrameCore::UpdateLedPointMapping()
{
    CMetr3D& metr = threeD_->Triangulation();
    std::array<std::array<bool, 3>, kMaxSources> active{};
    for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
        SourceEngine* e = IsTrackingSource(i) ? EngineOf(i) : nullptr;
        if (e == nullptr) {
            continue;
        }
        // Each engine is locked alone and only while its flags are copied; the triangulation calls
        // below run without an engine lock.
        platform::ScopedLock g(e->Lock());
        for (int k = 0; k < 3; ++k) {
            active[static_cast<size_t>(i)][static_cast<size_t>(k)] = e->IsLEDActive(k);
        }
    }
    for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
        if (EngineOf(i) == nullptr || !IsTrackingSource(i)) {
            continue;
        }
        // All twelve points are cleared, not just the three LED points, so that mappings made for
        // markers do not remain.
        for (int p = 0; p < 12; ++p) {
            metr.SetPointMapping(i, p, false);
        }
    }
    for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
        if (EngineOf(i) == nullptr || !IsTrackingSource(i)) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            metr.SetPointMapping(i, k, active[static_cast<size_t>(i)][static_cast<size_t>(k)]);
        }
    }
}

// Uses the same numbers as the selection in OnFileDataOrRetrack: 1 for retracking, 0 for recorded
// data.
int MainFrameCore::FileDataMode() const { return IsFirstFileSourceInRetrackMode() ? 1 : 0; }

// Returns false when the selection is unknown or already in force, and also when the recorded
// results cannot be used. In that last case the switch is not undone: the user is warned and the
// refresh steps below still run.
bool MainFrameCore::OnFileDataOrRetrack(int selection)
{
    if (selection != 0 && selection != 1) {
        return false;
    }
    if ((selection == 1) == (FileDataMode() == 1)) {
        return false;
    }
    // Set before the loop, so the mode is already decided when the result options are applied to
    // each engine.
    replayRecorded_ = selection == 0;
    const int n = std::min(sourceCount_, kMaxSources);
    // The window is asked here, before any engine lock is taken; the loop then uses the copied
    // answers.
    const std::array<bool, kMaxSources> viewShown = ShownVideoViews(n);
    for (int i = 0; i < n; ++i) {
        SourceEngine* e = Engine(i);
        if (e == nullptr) {
            continue;
        }
        {
            platform::ScopedLock g(e->Lock());
            RestartSourceTracking(*e, i, viewShown[static_cast<size_t>(i)]);
            ApplyResultOptions(*e);
        }
        if (selection == 1) {
            LogFrame(__LINE__, "C207", "Switched to 'Retrack AVI' mode");
        } else {
            LogFrame(__LINE__, "C206", "Switched to 'Data from AVI' mode");
        }
    }
    // The frame-wide steps run once, after every source has switched and no engine lock is held.
    bool applied = true;
    if (selection == 0) {
        std::string error;
        applied = UseRecordedResults(error);
        if (!applied) {
            Prompts().ShowMessage(error, PromptButtons::Ok, PromptIcon::Warning);
        }
    }
    window_->RefreshPanes(-1);
    ResetEventCounters();
    window_->SourcesChanged();
    return applied;
}

// Lighter than OnFileDataOrRetrack: it sets the flag and applies the result options, but restarts
// no tracking, resets no counters and does not call UseRecordedResults.
void MainFrameCore::SetDataFromAviMode()
{
    replayRecorded_ = true;
    for (int i = 0; i < std::min(sourceCount_, kMaxSources); ++i) {
        if (SourceEngine* e = Engine(i)) {
            platform::ScopedLock g(e->Lock());
            ApplyResultOptions(*e);
        }
    }
    LogFrame(__LINE__, "C206", "Switched to 'Data from AVI' mode");
    window_->SourcesChanged();
}

// Shared by the three experiment modes and by RestartFilePlayback. It also refreshes the panes,
// which SetDataFromAviMode does not.
void MainFrameCore::SetRetrackAviMode()
{
    replayRecorded_ = false;
    for (int i = 0; i < std::min(sourceCount_, kMaxSources); ++i) {
        if (SourceEngine* e = Engine(i)) {
            platform::ScopedLock g(e->Lock());
            ApplyResultOptions(*e);
        }
    }
    window_->RefreshPanes(-1);
    LogFrame(__LINE__, "C207", "Switched to 'Retrack AVI' mode");
    window_->SourcesChanged();
}

// Any other number is ignored. No check is made here whether the mode is already active;
// OnDataModeSelected does that for the user's choice.
void MainFrameCore::SetExperimentMode(int mode)
{
    switch (mode) {
    case 0: SetViewSessionsAsRecordedMode(); break;
    case 1: SetAnalyzeSessionDataMode(); break;
    case 2: SetAddNewSessionsMode(); break;
    default: break;
    }
}

// The store is told only after a successful load. This is the counterpart of NoteSourcesReset,
// which marks the sources as no longer holding the overlay's settings.
bool MainFrameCore::LoadCurrentOverlaySettings(bool startup)
{
    if (!loader_ || !loader_->LoadCurrentOverlaySettings(startup)) {
        return false;
    }
    if (store_) {
        store_->NoteOverlayLoaded();
    }
    return true;
}

// Returns false without a change when the entry is out of range or already active, or when the
// list itself is in none of the modes 0 to 2.
bool MainFrameCore::OnDataModeSelected(int entry)
{
    KST_ExperimentList& list = ExperimentDb();
    const int mode = list.GetMode();
    if (entry < 0 || entry > 2 || entry == mode || mode < 0 || mode > 2) {
        return false;
    }
    // Index 0 passes as the Master Overlay, so overlay 2 is refused here. The test applies only
    // when coming from mode 1.
    if (mode == 1 && entry == 2 && list.GetCurOverlayIndex() > 0) {
        Prompts().ShowMessage("Adding new sessions is possible only with Master Overlay. Please apply Master Overlay "
                              "first.",
                              PromptButtons::Ok, PromptIcon::Information);
        return false;
    }
    const int n = std::min(sourceCount_, kMaxSources);
    const std::array<bool, kMaxSources> viewShown = ShownVideoViews(n);
    // Tracking restarts before the mode changes, because each mode's setup closes the video files
    // through ApplyExperimentSources.
    for (int i = 0; i < n; ++i) {
        if (SourceEngine* e = Engine(i)) {
            platform::ScopedLock g(e->Lock());
            RestartSourceTracking(*e, i, viewShown[static_cast<size_t>(i)]);
        }
    }
    SetExperimentMode(entry);
    ResetEventCounters();
    window_->RefreshPanes(-1);
    return true;
}

// Callers take this snapshot before locking engines, so the window is never queried under an
// engine lock. Entries from n upwards stay false.
std::array<bool, kMaxSources> MainFrameCore::ShownVideoViews(int n) const
{
    std::array<bool, kMaxSources> shown{};
    for (int i = 0; i < n && i < kMaxSources; ++i) {
        shown[static_cast<size_t>(i)] = window_->IsVideoViewShown(i);
    }
    return shown;
}

// The caller must hold the engine's lock and pass in a view state it read beforehand. A tracking
// source with no active mode skips the restart but still has its tracking reset; a source that is
// neither tracking nor auxiliary is left alone.
void MainFrameCore::RestartSourceTracking(SourceEngine& e, int i, bool viewShown)
{
    if (IsTrackingSource(i)) {
        switch (e.trackingMode) {
        case kTrackBody: e.RestartBodyTracking(); break;
        case kTrackLEDs: e.RestartLEDTracking(); break;
        case kTrackMarkers:
        case kTrackMarkersExt: e.RestartMarkerTracking(); break;
        default: break;
        }
        e.ResetTracking(viewShown);
    } else if (IsAuxiliaryCameraSource(i)) {
        e.ResetPhotometry();
    }
}

// Covers every slot up to kMaxSources, not just the configured count, so no engine keeps the
// previous setting.
void MainFrameCore::SetSessionDataModes(bool on)
{
    for (int i = 0; i < kMaxSources; ++i) {
        if (SourceEngine* e = Engine(i)) {
            platform::ScopedLock g(e->Lock());
            e->SetSessionDataMode(on);
        }
    }
}

// Closes the open videos, then fits the sources to the current experiment. Without an experiment
// it stops after the closing; without sessions it only sets the camera count; otherwise it counts
// the sessions and, in the file configuration, switches file slots on or off to match.
void MainFrameCore::ApplyExperimentSources()
{
    OnCloseVideoFiles();
    KST_ExperimentList& list = ExperimentDb();
    const KST_Experiment* e = list.CurrentExperiment();
    if (e == nullptr) {
        return;
    }
    if (!e->HasSessions()) {
        // No session tells which sources the experiment uses: the sources in use stay as the user
        // chose them, and the count covers them (a photometry device's source is one more).
        int count = newExperimentSourceCount_ + (IsAuxiliaryCameraSource(1) ? 1 : 0);
        // The highest slot in use decides, gaps included: a starting count of 1 with slots 0 and 2
        // in use gives 3. Outside the file configuration the loop does not run.
        for (int i = 0; VideoConfig == kConfigFiles && i < kMaxSources; ++i) {
            if (FileSlotInUse[static_cast<size_t>(i)] != 0) {
                count = std::max(count, i + 1);
            }
        }
        list.SetCameraCount(count);
        return;
    }
    if (e->HasPhotometrySessions()) {
        list.CountSessionsPerCameraAndPhotometry();
    } else {
        list.CountSessionsPerCamera();
    }
    // A call that arrives while slots are being toggled ends here, with its counts updated but
    // without starting a second round of toggling.
    if (arrangingSources_ || VideoConfig != kConfigFiles) {
        return;
    }
    arrangingSources_ = true;
    const std::array<int32_t, kMaxSources>& used = list.CameraSessions();
    // At least 1 even when the list counts no cameras.
    const int count = std::clamp(list.GetCameraCount(), 1, kMaxSources);
    bool changed = false;
    for (int i = 0; i < kMaxSources; ++i) {
        // File 1 is the behavioural source: it never goes out of use.
        const bool wanted = i == 0 || (i < count && used[static_cast<size_t>(i)] > 0);
        // Toggles only where the present state differs from the wanted one. With a count of 2 and
        // sessions {4, 0, 3}, slot 0 stays in use, slot 1 goes out for lack of sessions, and slot
        // 2 goes out because it lies beyond the count.
        if ((FileSlotInUse[static_cast<size_t>(i)] != 0) != wanted && ToggleVideoFile(i)) {
            changed = true;
        }
    }
    if (changed) {
        FollowSourcesWithVideoViews();
    }
    arrangingSources_ = false;
}

void MainFrameCore::SetViewSessionsAsRecordedMode()
{
    ExperimentDb().SetMode(0);
    OnCloseVideoFiles();
    // Viewed as recorded, the sources take each recording's own settings: from now on they do not
    // hold the overlay's, and no whole save may write them over it until it is loaded again.
    if (store_) {
        store_->NoteSourcesReset();
    }
    SetRetrackAviMode();
    SetSessionDataModes(true);
    ApplyExperimentSources();
    ExperimentDb().GetAnalysisElements().Clear();
    window_->RefreshPanes(-1);
    LogFrame(__LINE__, "C239", "Switched to 'View Sessions As Recorded' mode");
    // Listeners run last, when the sources, the elements and the panes are already in the new
    // mode.
    for (const auto& listener : modeListeners_) {
        listener();
    }
}

// A failed overlay load does not stop the switch; the store is then not told that the sources hold
// the overlay's settings.
void MainFrameCore::SetAnalyzeSessionDataMode()
{
    ExperimentDb().SetMode(1);
    // The sources are arranged before the overlay loads, so that it reaches every source the
    // experiment uses.
    ApplyExperimentSources();
    (void)LoadCurrentOverlaySettings(false);
    SetRetrackAviMode();
    SetSessionDataModes(true);
    window_->RefreshPanes(-1);
    LogFrame(__LINE__, "C239", "Switched to 'Data from Sessions' mode");
    for (const auto& listener : modeListeners_) {
        listener();
    }
}

// Takes the same steps as SetAnalyzeSessionDataMode, except that session data mode is turned off
// on the engines.
void MainFrameCore::SetAddNewSessionsMode()
{
    ExperimentDb().SetMode(2);
    ApplyExperimentSources();
    (void)LoadCurrentOverlaySettings(false);
    SetRetrackAviMode();
    SetSessionDataModes(false);
    window_->RefreshPanes(-1);
    LogFrame(__LINE__, "C240", "Switched to 'Add New Sessions' mode");
    for (const auto& listener : modeListeners_) {
        listener();
    }
}

// The entry is an index into availableConfigs_, not a configuration value. The selection moves
// only after the switch has succeeded, so a refused entry can be chosen again.
bool MainFrameCore::OnVideoSourceSelected(int entry)
{
    if (entry < 0 || entry >= static_cast<int>(availableConfigs_.size()) || entry == selectedConfig_) {
        return false;
    }
    std::string error;
    if (!SwitchSourceMode(availableConfigs_[static_cast<size_t>(entry)], error)) {
        // An unsupported configuration is refused with an empty error, so nothing is logged for
        // it.
        if (!error.empty()) {
            KST_LOG(0, "C375", "The video configuration was not changed: %s", error.c_str());
        }
        return false;
    }
    selectedConfig_ = entry;
    return true;
}

// Refusals for an unsupported configuration, a recording or an armed start come first, before any
// source is touched. After that the old videos close, the new sources are built, and defaults,
// layout and 3D state are reset.
bool MainFrameCore::SwitchSourceMode(int config, std::string& error)
{
    if (config != kConfigCameras && config != kConfigFiles) {
        return false;
    }
    // Every source is rebuilt: a recording or an armed start would lose its files.
    if (control_->IsAnySourceRecording() || control_->IsArmed() || recording_) {
        error = "the sources are recording or armed";
        return false;
    }
    // The timer stops before the videos it plays are closed.
    playback_->StopPlaybackTimer();
    CloseSourceVideos();
    if (config == kConfigCameras) {
        CameraSetup setup = cameras_ ? cameras_->Setup() : CameraSetup{};
        // Asks for at least one camera even when none was found, and for no more than there are
        // slots.
        setup.count = std::clamp(camerasFound_, 1, kMaxSources);
        if (!OpenCameras(setup, error)) {
            return false;
        }
        LogFrame(__LINE__, "C195", "Switched to Camera mode");
    } else {
        // The file sources the file configuration had in use come back (the first when none).
        SlotInUseFlags::Values files = FileSlotInUse.Snapshot();
        // Ends as the highest used slot plus one: flags {1, 0, 1, 0} give 3, so the unused slot
        // between them is still counted.
        int count = 0;
        for (int i = 0; i < kMaxSources; ++i) {
            count = files[static_cast<size_t>(i)] != 0 ? i + 1 : count;
        }
        if (count == 0) {
            files[0] = 1;
            count = 1;
        }
        CloseSources();
        VideoConfig = kConfigFiles;
        CameraSlotInUse.fill(0);
        ActiveCameraCount = 0;
        // The copy taken before CloseSources is written back, and the count set, before the
        // sources are created from them.
        FileSlotInUse = files;
        kst::SourceCount = count;
        CreateConfiguredSources();
        RecountFileSources();
        // A failure here is only logged; the switch to files goes on.
        if (!playback_->Playback().StartFileFrameThreads()) {
            KST_LOG(0, "C301", "The frame threads of the sources cannot start");
        }
        SetExternalEquipment(equipment_);
        LogFrame(__LINE__, "C198", "Switched to File mode");
    }
    {
        // The factory defaults leave the camera sources held until the switch is over.
        const CameraHold hold(*this);
        LoadFactoryDefaults(true);
        window_->ResetWindowLayout();
        Reset3DState();
    }
    // Runs after the block above has ended and the hold on the cameras is gone.
    if (config == kConfigCameras) {
        StartLiveCameras(false);
    }
    const int last = config == kConfigCameras ? LastCameraSource() : LastSourceWithOpenFile();
    // Falls back to the first source when the search gives a negative index.
    SelectedSource = std::max(last, 0);
    window_->RefreshPanes(-1);
    window_->SourcesChanged();
    return true;
}

} // namespace kst
