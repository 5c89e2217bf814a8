// The File menu's settings commands (Save, Save As, Load, Restore Factory Settings), the load
// wrapper for the current experiment, the factory defaults of every source, and the main frame's
// side of the experiment list's overlay job.
#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "equipment/CExtSender.h"
#include "equipment/CTDTSender.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "platform/FileAttributes.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/MainFrameWindow.h"
#include "shell/SettingsExperiments.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"

namespace kst {

namespace {

constexpr const char* kSettingsFilter = "Settings Files (*.vqst)|*.vqst||";

// The experiment list's save-suppressed flag for a multi-step change, given back as it was found.
class SuppressOverlaySaves {
public:
    SuppressOverlaySaves() : previous_(ExperimentDb().IsSaveSuppressed()) { ExperimentDb().SetSaveSuppressed(true); }
    ~SuppressOverlaySaves() { ExperimentDb().SetSaveSuppressed(previous_); }
    SuppressOverlaySaves(const SuppressOverlaySaves&) = delete;
    SuppressOverlaySaves& operator=(const SuppressOverlaySaves&) = delete;

private:
    bool previous_;
};

// Two names of one file (the dialog may give another spelling of the experiment's own path).
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec1, ec2;
    const std::filesystem::path pa = std::filesystem::weakly_canonical(a, ec1);
    const std::filesystem::path pb = std::filesystem::weakly_canonical(b, ec2);
    return ec1 || ec2 ? a == b : pa == pb;
}

} // namespace

const std::string& MainFrameCore::CurrentSettingsPath() const
{
    static const std::string none;
    return loader_ ? loader_->currentPath : none;
}

std::string MainFrameCore::SettingsFolder() const
{
    const std::string root = experiments_->GetRecordingFolder().empty() ? dataFolder_ : experiments_->GetRecordingFolder();
    const std::string folder = experiments_->CurrentExperimentFolder();
    return !folder.empty() && platform::IsFolder(folder) ? folder : root;
}

void MainFrameCore::OnSaveSettings()
{
    if (!store_ || experiments_->GetCurExperimentIndex() < 0) {
        (void)SaveSettingsAs();
        return;
    }
    const std::string path = OverlaySettingsPath(loader_->Experiments());
    if (path.empty()) {
        return;
    }
    // What the sources show came from elsewhere (the defaults, recordings viewed as recorded):
    // written there, it would replace every setting the overlay holds.
    if (store_->SourcesLackOverlay() && platform::PathExists(path)) {
        KST_LOG(0, "C796", "The settings were not saved into overlay \"%s\": the sources do not hold its settings",
                loader_->Experiments().GetCurrentOverlayName().c_str());
        Prompts().ShowMessage("The settings in use were not loaded from the current overlay, so they are not saved "
                              "into it. Switch to \"Analyze Session Data\" or \"Add New Sessions\" to load the "
                              "overlay's settings, or use Save Settings As.",
                              PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    // The overlay's own file: no question.
    if (store_->StoreSettings(path)) {
        loader_->currentPath = path;
    }
}

bool MainFrameCore::SaveSettingsAs()
{
    if (!store_) {
        Prompts().ShowMessage("There are no settings to save: no source is open.", PromptButtons::Ok,
                              PromptIcon::Warning);
        return false;
    }
    FileDialogRequest r;
    r.title = "Save Settings As";
    r.filter = kSettingsFilter;
    r.defaultExtension = "vqst";
    r.folder = SettingsFolder();
    // The overwrite question is the frame's own (below), not the dialog's.
    r.overwritePrompt = false;
    const std::optional<std::string> chosen = Prompts().AskSaveFile(r);
    if (!chosen || chosen->empty()) {
        return false;
    }
    const std::string path = *chosen;
    if (experiments_->GetCurExperimentIndex() >= 0) {
        const std::string own = OverlaySettingsPath(loader_->Experiments());
        if (!own.empty() && SameFile(path, own)) {
            if (experiments_->HasSessions()) {
                Prompts().ShowMessage(
                    "This experiment already contains sessions recorded with initial experiment settings. If you "
                    "rewrite the xperiment settings file existing trajectories may be interpreted incorrectly.Please "
                    "save this new settings file under a different name.",
                    PromptButtons::Ok, PromptIcon::Warning);
                return false;
            }
        } else if (platform::PathExists(path) &&
                   Prompts().ShowMessage("File " + path + " exists. Overwrite it?", PromptButtons::YesNo,
                                         PromptIcon::Question) != PromptAnswer::Yes) {
            return false;
        }
    } else if (platform::PathExists(path) &&
               Prompts().ShowMessage("File " + path + " exists. Overwrite it?", PromptButtons::YesNo,
                                     PromptIcon::Question) != PromptAnswer::Yes) {
        return false;
    }
    if (!store_->StoreSettings(path)) {
        Prompts().ShowMessage("C993 Settings could not be stored: " + store_->LastResult().message(),
                              PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    loader_->currentPath = path;
    return true;
}

void MainFrameCore::OnLoadSettings()
{
    if (!loader_) {
        Prompts().ShowMessage("Settings are loaded into the open sources: open a video file first.", PromptButtons::Ok,
                              PromptIcon::Warning);
        return;
    }
    FileDialogRequest r;
    r.title = "Load Settings";
    r.filter = kSettingsFilter;
    r.defaultExtension = "vqst";
    r.folder = SettingsFolder();
    const std::optional<std::string> chosen = Prompts().AskOpenFile(r);
    if (!chosen || chosen->empty()) {
        return;
    }
    (void)LoadSettingsFile(*chosen, false);
}

bool MainFrameCore::LoadSettingsFile(const std::string& path, bool checkSessions)
{
    if (!loader_) {
        return false;
    }
    const CameraHold hold(*this);
    OnStopFile();
    // The loader reads the file in the form its header announces; a missing or refused file keeps
    // the sources as they are.
    const bool loaded = loader_->LoadSettingsFile(path, false);
    const SettingsExperimentList& list = loader_->Experiments();
    if (loaded && checkSessions && list.HasCurrentExperiment() && list.IsVersionAtLeast412()) {
        bool firstHasArena = false;
        if (SourceEngine* e = Engine(0)) {
            platform::ScopedLock g(e->Lock());
            firstHasArena = e->LiveArena() != nullptr;
        }
        for (const std::string& text :
             ExperimentListAccess::SceneCheckWarnings(experiments_->CheckSessionScenes(true), firstHasArena)) {
            Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning);
        }
    }
    if (!loaded && !loader_->LastLoadChangedSources()) {
        window_->SourcesChanged();
        return false;
    }
    // Applied with an experiment open, the file's settings are the current overlay's from now on.
    if (store_ && list.HasCurrentExperiment()) {
        store_->NoteOverlayLoaded();
    }
    for (int i = 0; i < std::min(sourceCount_, kMaxSources); ++i) {
        if (SourceEngine* e = Engine(i)) {
            platform::ScopedLock g(e->Lock());
            // A camera keeps the rate the settings gave it; a file plays at its own.
            if (e->sourceKind != kSourceCamera) {
                e->SetNominalFrameRate(e->fileFrameRate);
            }
        }
    }
    if (VideoConfig == kConfigFiles) {
        // The loaded trackers start from their new settings; the files are tracked with them.
        std::array<bool, kMaxSources> viewShown{};
        for (int i = 0; i < std::min(sourceCount_, kMaxSources); ++i) {
            viewShown[static_cast<size_t>(i)] = window_->IsVideoViewShown(i);
        }
        for (int i = 0; i < std::min(sourceCount_, kMaxSources); ++i) {
            SourceEngine* e = IsTrackingSource(i) ? Engine(i) : nullptr;
            if (e == nullptr) {
                continue;
            }
            {
                platform::ScopedLock g(e->Lock());
                switch (e->trackingMode) {
                case kTrackBody: e->RestartBodyTracking(); break;
                case kTrackLEDs: e->RestartLEDTracking(); break;
                case kTrackMarkers:
                case kTrackMarkersExt: e->RestartMarkerTracking(); break;
                default: break;
                }
            }
            platform::ScopedLock g(e->Lock());
            e->ResetTracking(viewShown[static_cast<size_t>(i)]);
        }
        SetRetrackAviMode();
    }
    if (VideoConfig == kConfigCameras || experiments_->GetMode() != 0) {
        RefreshAnalysisElements();
        ApplyAnalysisElements();
    }
    if (experiments_->GetCurExperimentIndex() >= 0 && threeD_) {
        UpdateLedPointMapping();
    }
    window_->RefreshPanes(-1);
    window_->SourcesChanged();
    // A file damaged inside a block: the sources hold its first part, shown as they are, and the
    // load still counts as failed.
    return loaded;
}

void MainFrameCore::OnRestoreFactorySettings()
{
    {
        SuppressOverlaySaves quiet;
        LoadFactoryDefaults(true);
    }
    // The defaults deselect the experiment, so this writes nothing; with one still selected (the
    // list refused to let it go) the overlay gets the factory settings.
    if (store_) {
        (void)store_->SaveOverlaySettings();
    }
}

void MainFrameCore::ResetTdtLink()
{
    // The link is closed and its packet ring freed under TdtSenderLock (and, inside each step, the
    // sender's packet lock the synchronisation thread fills the ring under); C213 is logged after.
    std::string name, address;
    bool closed = false;
    {
        std::lock_guard<std::mutex> link(extSender_->TdtSenderLock());
        CTDTSender& s = extSender_->Sender();
        closed = s.IsConnected();
        if (closed) {
            s.Disconnect();
            name = s.GetNetBiosName();
            address = s.GetAddress();
        }
        s.Reset();
        extSender_->Reset();
    }
    if (closed) {
        KST_LOG(0, "C213", "Disconnected from %s %s", name.c_str(), address.c_str());
    }
    SyncEquipmentRecords();
}

MainFrameCore::FactoryReset::FactoryReset(MainFrameCore& core) : core_(core)
{
    for (int i = 0; i < std::min(core_.sourceCount_, kMaxSources); ++i) {
        if (SourceEngine* e = core_.Engine(i)) {
            platform::ScopedLock g(e->Lock());
            core_.factoryReset_[static_cast<size_t>(i)] = true;
        }
    }
}

MainFrameCore::FactoryReset::~FactoryReset()
{
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (e == nullptr) {
            core_.factoryReset_[static_cast<size_t>(i)] = false;
            continue;
        }
        platform::ScopedLock g(e->Lock());
        core_.factoryReset_[static_cast<size_t>(i)] = false;
    }
}

bool MainFrameCore::IsAnySourceAtFactoryReset() const
{
    // Only this thread writes the flags, so reading them here needs no engine lock.
    for (int i = 0; i < kMaxSources; ++i) {
        if (factoryReset_[static_cast<size_t>(i)] && IsSourceSlotInUse(i)) {
            return true;
        }
    }
    return false;
}

void MainFrameCore::LoadFactoryDefaults(bool resetExperiment)
{
    // The statistics messages handled meanwhile name events the defaults are deleting.
    const FactoryReset resetting(*this);
    const CameraHold hold(*this);
    const bool timerRan = playback_->IsPlaybackTimerRunning();
    playback_->StopPlaybackTimer();
    ResetTdtLink();
    ResetSourcesToFactory();
    if (VideoConfig == kConfigFiles) {
        // A file without the program's per-frame data can only be tracked again.
        bool foreign = false;
        for (int i = 0; i < std::min(sourceCount_, kMaxSources) && !foreign; ++i) {
            SourceEngine* e = IsSourceSlotInUse(i) ? Engine(i) : nullptr;
            if (e == nullptr) {
                continue;
            }
            platform::ScopedLock g(e->Lock());
            foreign = !e->videoFilePath.empty() && !e->HasValidVideoFile();
        }
        if (foreign || FileDataMode() == 1) {
            SetRetrackAviMode();
        } else {
            SetDataFromAviMode();
        }
    }
    OnCloseVideoFiles();
    if (resetExperiment) {
        SelectExperiment(-1);
    }
    window_->RefreshPanes(-1);
    if (loader_) {
        loader_->currentPath.clear();
    }
    if (timerRan) {
        SourceEngine* first = Engine(0);
        playback_->StartPlaybackTimer(first != nullptr ? first->fileFrameRate : 30);
    }
    KST_LOG(0, "C107", "Factory default settings loaded");
    window_->SourcesChanged();
}

bool MainFrameCore::StartOverlayJob()
{
    const KST_Experiment* e = experiments_->CurrentExperiment();
    if (e == nullptr || !e->IsVersionAtLeast41() || experiments_->IsLoadingSettings()) {
        return false;
    }
    if (!ExperimentDb().StartOverlayJob(MainWindowId())) {
        return false;
    }
    overlayJobRunning_ = true;
    overlayJobPercent_ = 0;
    // The scene and source windows are closed to edits until the job's end message.
    window_->RefreshPanes(-1);
    window_->SourcesChanged();
    return true;
}

bool MainFrameCore::ApplyPendingChange()
{
    // One update of the sessions' files per kind of change; any other kind has none.
    const int kind = ExperimentDb().GetPendingJobKind();
    if (kind < static_cast<int>(OverlayJobKind::RewriteScenes) ||
        kind > static_cast<int>(OverlayJobKind::UpdateCalibrationHeaders)) {
        return false;
    }
    return StartOverlayJob();
}

void MainFrameCore::OnOverlayJobProgress(const platform::PostedMessage& m)
{
    if (m.wParam == 1) {
        EndOverlayJob();
        return;
    }
    if (m.wParam != 0 || !overlayJobRunning_) {
        return;
    }
    const int total = ExperimentDb().GetJobTotal();
    const int64_t done = std::clamp<int64_t>(static_cast<int64_t>(m.lParam), 0, std::max(total, 0));
    overlayJobPercent_ = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    window_->SourcesChanged();
}

void MainFrameCore::EndOverlayJob()
{
    overlayJobRunning_ = false;
    overlayJobPercent_ = 0;
    ExperimentDb().JoinOverlayJob();
    for (int i = 0; i < std::min(sourceCount_, kMaxSources); ++i) {
        window_->RedrawSourceView(i);
    }
    window_->RefreshPanes(-1);
    window_->SourcesChanged();
}

} // namespace kst
