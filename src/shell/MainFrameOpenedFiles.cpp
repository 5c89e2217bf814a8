// What follows a video file opened for a source (the recording folder, the 3D points) and a source's
// video closed when the configuration changes.
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/playback/FileFrameReader.h"
#include "engine/playback/FrameThreads.h"
#include "engine/playback/PlaybackControls.h"
#include "experiments/ExperimentList.h"
#include "experiments/ExperimentListAccess.h"
#include "foundation/MorvLog.h"
#include "platform/Event.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/MainFrameWindow.h"
#include "shell/RecorderLink.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"
#include "shell/MainFrameThreeD.h"
#include "threed/CMetr3D.h"

namespace kst {

void MainFrameCore::ApplyRecordingFolder()
{
    if (dataFolder_.empty()) {
        return;
    }
    for (int i = 0; i < kMaxSources; ++i) {
        if (SourceEngine* e = EngineOf(i)) {
            platform::ScopedLock lock(e->Lock());
            e->SetRecordingFolder(dataFolder_);
        }
    }
}

void MainFrameCore::UpdateMetr3DPoints(int source)
{
    constexpr int kLeds = 3, kMarkers = 12;
    CMetr3D& metr = threeD_->Triangulation();
    if (SourceEngine* first = EngineOf(0)) {
        platform::ScopedLock g(first->Lock());
        const bool leds = first->trackingMode == kTrackLEDs;
        const bool markers = first->IsMarkerMode();
        for (int k = 0; (leds && k < kLeds) || (markers && k < kMarkers); ++k) {
            uint8_t r = 0, gr = 0, b = 0;
            leds ? first->GetLEDCGColor(k, r, gr, b) : first->GetMarkerCGColor(k, r, gr, b);
            metr.SetPointColor(k, r, gr, b);
            leds ? first->GetLEDTrackColor(k, r, gr, b) : first->GetMarkerTrackColor(k, r, gr, b);
            metr.SetConnectionColor(k, r, gr, b);
        }
    }
    SourceEngine* e = source >= 0 && source < kMaxSources ? EngineOf(source) : nullptr;
    if (e == nullptr) {
        return;
    }
    platform::ScopedLock g(e->Lock());
    if (e->trackingMode == kTrackLEDs) {
        for (int k = 0; k < kLeds; ++k) {
            metr.SetPointMapping(source, k, e->IsLEDActive(k));
        }
    } else if (e->IsMarkerMode()) {
        for (int k = 0; k < kMarkers; ++k) {
            metr.SetPointMapping(source, k, e->IsMarkerActive(k));
        }
    }
}

void MainFrameCore::CloseSourceVideo(int source)
{
    VideoSourceSlot* slot = source >= 0 && source < kMaxSources ? SourceSlots[static_cast<size_t>(source)].get() : nullptr;
    SourceEngine* e = slot != nullptr ? slot->Engine() : nullptr;
    if (e == nullptr) {
        return;
    }
    {
        platform::ScopedLock g(e->Lock());
        if (slot->kind == kSourceFile) {
            playback_->Playback().CloseSourceFile(*e);
            e->CloseVideoFile(true);
        } else if (slot->kind == kSourceCamera && cameras_) {
            slot->StopMediaGraph();
        }
        // The capture threads of the cameras stop with the camera side, before the slots go.
        slot->SetKind(kSourceNone);
    }
    if (slot->frameDoneEvent) {
        slot->frameDoneEvent->Set();
    }
    // What the 3D side reconstructed came from the sources that go: the 3D view keeps its axes
    // only and the property window reads the 3D objects again.
    threeD_->DropReconstruction();
    threeD_->Windows().BuildPropertyGrid();
}

bool MainFrameCore::TakeOpenedFile(int source, bool refusalCloses)
{
    SourceEngine* e = source >= 0 && source < kMaxSources ? EngineOf(source) : nullptr;
    if (e == nullptr) {
        return false;
    }
    std::string path;
    bool ours = false;
    {
        platform::ScopedLock g(e->Lock());
        if (!IsVideoFileOpened(*e)) {
            return false;
        }
        e->playbackState = kStopped;
        path = e->videoFilePath;
        const FileFrameReader* r = FileFrameReaderOf(*e);
        ours = r != nullptr && r->HasFrameData();
    }
    PlayState = kStopped;
    Reset3DState();
    if (ours && loader_) {
        std::string message; // a refusal has told the user already
        const SettingsLoader::RecordingSettings r = loader_->ApplyRecordingSettings(source, path, message);
        // The source now holds the settings it was recorded with, not the current overlay's.
        if (r == SettingsLoader::RecordingSettings::Applied && store_) {
            store_->NoteSourcesReset();
        }
        if (r == SettingsLoader::RecordingSettings::Refused || r == SettingsLoader::RecordingSettings::Unreadable) {
            if (refusalCloses) {
                CloseViewFile(source);
                RestartFilePlayback(source);
                return false;
            }
            KST_LOG(0, "C362", "Source %d: the settings stored in %s were not applied: %s", source + 1, path.c_str(),
                    message.c_str());
        }
    }
    // The recording's own folder is where it was made: this program records into its own.
    ApplyRecordingFolder();
    UpdateMetr3DPoints(source);
    {
        platform::ScopedLock g(e->Lock());
        e->SetNominalFrameRate(e->fileFrameRate);
        if (RecorderLink* l = RecorderLinkOf(*e)) {
            const FileFrameReader* r = FileFrameReaderOf(*e);
            l->SetFileRate(r != nullptr && r->ExactFrameRate() > 0.0 ? r->ExactFrameRate() : e->fileFrameRate);
        }
    }
    return true;
}

bool MainFrameCore::ApplyOpenedFile(int source)
{
    if (!TakeOpenedFile(source, true)) {
        return false;
    }
    RestartFilePlayback(source);
    window_->SourcesChanged();
    return true;
}

bool MainFrameCore::ApplyOpenedFileSettings(int source)
{
    // The source window has checked the file against the experiment: it stays open for the
    // session even when the settings it carries cannot be applied.
    if (!TakeOpenedFile(source, false)) {
        return false;
    }
    // Without sessions the experiment's frame size is the file's: the overlay keeps it.
    if (experiments_->GetCurExperimentIndex() >= 0 && !experiments_->HasSessions()) {
        (void)UpdateOverlaySettingsBlock(10039);
    }
    window_->RedrawSourceView(source);
    RestartFilePlayback(source);
    window_->SourcesChanged();
    return true;
}

bool MainFrameCore::AfterSessionVideoOpened(int source)
{
    // The session was picked by the user: its video stays open even when the settings it
    // carries cannot be applied.
    if (!TakeOpenedFile(source, false)) {
        return false;
    }
    KST_ExperimentList& list = ExperimentDb();
    KST_Experiment* e = list.CurrentExperiment();
    const int i = list.GetCurSessionIndex();
    // Viewed as recorded, the recording's own settings are what plays; otherwise the session is
    // tracked with its scene (and calibration) as the experiment keeps them, read now that its
    // file is open (a recording's stored settings have replaced the source's arena by then).
    if (!list.IsViewMode() && IsTrackingSource(source) && e != nullptr && i >= 0 &&
        i < static_cast<int>(e->sessions.size())) {
        e->sessions[static_cast<size_t>(i)]->ClearDataFlags();
        list.LoadOpenedSessionData(i);
    }
    if (SourceEngine* engine = EngineOf(source)) {
        platform::ScopedLock g(engine->Lock());
        engine->ClearTrackLayer(window_->IsVideoViewShown(source));
    }
    window_->RedrawSourceView(source);
    // The windows read the session's values back: nothing of that is saved into the overlay.
    list.SetRefreshingViews(true);
    window_->RefreshPanes(source);
    list.SetRefreshingViews(false);
    RestartFilePlayback(source);
    ResetEventCounters();
    window_->SourcesChanged();
    return true;
}

void MainFrameCore::RestartFilePlayback(int source)
{
    if (VideoConfig == kConfigFiles) {
        bool recorded = false;
        if (SourceEngine* e = EngineOf(source)) {
            platform::ScopedLock g(e->Lock());
            recorded = e->HasValidVideoFile();
        }
        // Only a recording of this program has results to replay; any other file is tracked
        // again, with its settings open for editing (the windows read their state again).
        recorded ? SetDataFromAviMode() : SetRetrackAviMode();
    }
    OnStopFile();
    // What the views are showing is asked before any engine lock is taken.
    int rate = -1;
    for (int i = 0; i < kst::SourceCount && i < kMaxSources && rate < 0; ++i) {
        SourceEngine* e = FileSlotInUse[static_cast<size_t>(i)] != 0 ? EngineOf(i) : nullptr;
        if (e == nullptr || !window_->IsVideoViewShown(i)) {
            continue;
        }
        platform::ScopedLock g(e->Lock());
        if (e->IsFileSource() && !e->videoFilePath.empty()) {
            rate = e->fileFrameRate;
        }
    }
    if (rate >= 0) {
        playback_->StartPlaybackTimer(rate);
    }
}

void MainFrameCore::CloseSourceVideos()
{
    for (int i = 0; i < kMaxSources; ++i) {
        CloseSourceVideo(i);
    }
}

} // namespace kst
