/*
 * Turns the frame's live state into two snapshots: the conditions from which the command rules
 * work out a command's state, and the texts and pictures of the status bar. Both draw on the
 * recording control, the DVR, the engines and the process-wide source flags. An engine is read
 * under its own lock, which is given back before the next engine is locked. Tracking rates are
 * measured in a separate step that compares two moments; the status snapshot only reports whether
 * that step has run yet.
 */
#include <algorithm>

#include "engine/SourceEngine.h"
#include "equipment/DigitalOutputs.h"
#include "experiments/ExperimentListAccess.h"
#include "engine/playback/PlaybackControls.h"
#include "recording/SourceControl.h"
#include "shell/CommandStates.h"
#include "events/GlobalEvents.h"
#include "foundation/StartStopConditions.h"
#include "shell/Dvr.h"
#include "experiments/AnalysisBatch.h"
#include "experiments/SessionAnalysisRunner.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameServices.h"
#include "shell/MainFrameWindow.h"

namespace kst {

// The engines are locked one after another, so the flags of two sources can stem from slightly
// different moments. The window is asked for its panes after the last engine lock is released.
FrameConditions MainFrameCore::Conditions() const
{
    FrameConditions c;
    c.videoConfig = VideoConfig;
    c.sources = kst::SourceCount;
    c.anyCamStarted = control_->IsAnyCameraStarted();
    c.allCamStarted = control_->AreAllCamerasStarted();
    c.anyRecording = control_->IsAnySourceRecording();
    c.allRecording = control_->AreAllSourcesRecording();
    c.allPaused = control_->AreAllSourcesPaused();
    c.armed = control_->IsArmed();
    c.clockLost = control_->IsClockLost();
    c.videoLost = control_->IsVideoSignalLost();
    c.clockPresent = !c.clockLost;
    c.allTracking = control_->AreAllSourcesTrackingReady();
    c.calibrating = calibrating_ && calibrating_();
    c.camInit = camerasInitialising_.load();
    c.play = PlayState.load();
    c.trackingMode = control_->GetTrackingMode();
    c.allFileSourcesOpen = AllFileSourcesOpen();
    // Without a selected experiment nothing is recorded as sessions: new data is what the frame makes.
    c.experiment = experiments_->GetCurExperimentIndex() >= 0;
    // Mode 2 is the "Add New Sessions" entry; the experiment list is asked for its mode and
    // sessions only while an experiment is current.
    c.mode = c.experiment ? experiments_->GetMode() : 2;
    c.sessions = c.experiment && experiments_->HasSessions();
    c.overlayJob = overlayJobRunning_;
    c.analysis = AnalysisBatchState().running.load();
    c.equipment = equipment_;
    // Runs over all kMaxSources slots, whatever SourceCount says. A slot without an engine still
    // reports its in-use flags, while its engine flags keep the defaults of FrameConditions.
    for (int i = 0; i < kMaxSources; ++i) {
        const size_t s = static_cast<size_t>(i);
        c.cameraInUse[s] = CameraSlotInUse[s] != 0;
        c.fileInUse[s] = FileSlotInUse[s] != 0;
        SourceEngine* e = EngineOf(i);
        if (e == nullptr) {
            continue;
        }
        c.engine[s] = true;
        platform::ScopedLock g(e->Lock());
        c.recRunning[s] = e->IsRecorderRunning();
        c.recordingActive[s] = e->IsRecordingActive();
        c.cameraRuns[s] = e->IsCameraStarted();
        c.photometry[s] = IsAuxiliaryCameraSource(i);
    }
    const StartStopConditions& conditions = GlobalStartStopConditions();
    c.startMode = conditions.startMode;
    const KST_InputEvent* startEvent = global_->GetInputEvent(conditions.startInputEvent);
    c.startInputHasLine = startEvent != nullptr && startEvent->inputLine >= 0;
    c.delayArmed = dvr_->IsWaitingAll();
    c.wizard = dvr_->IsWizardOpen();
    for (int i = 0; i < 8; ++i) {
        c.waiting[static_cast<size_t>(i)] = dvr_->IsWaiting(i);
    }
    window_->CollectPanes(c.panes);
    return c;
}

// The first call only stores a baseline, because lastRateSeconds_ starts at -1. After that the
// rate is the new frames over the elapsed seconds: counts of 1200 and then 1230, 1.5 s apart, give
// 20. With no time elapsed the former rate stays.
void MainFrameCore::MeasureFrameRates()
{
    const double now = clock_.Seconds();
    const double dt = now - lastRateSeconds_;
    for (int i = 0; i < kMaxSources; ++i) {
        const uint32_t n = services_->TrackedFrames(i);
        if (lastRateSeconds_ >= 0.0 && dt > 0.0) {
            // The difference is taken in unsigned 32-bit arithmetic, so it survives a counter
            // wrap: 5 after 4294967290 gives 11.
            rates_[static_cast<size_t>(i)] = (n - lastTracked_[static_cast<size_t>(i)]) / dt;
        }
        lastTracked_[static_cast<size_t>(i)] = n;
    }
    lastRateSeconds_ = now;
}

StatusPanes MainFrameCore::StatusPanesNow() const
{
    StatusPanes p;
    p.refreshed = lastRateSeconds_ >= 0.0; // the second's tick measures the rates first
    p.outputPicture = services_->Outputs().IsDevicePresent() ? status_pane::kIoPresent : status_pane::kIoMissing;
    const bool all = control_->AreAllSourcesRecording();
    const bool any = control_->IsAnySourceRecording();
    // Recording is shown only when every source records; with just some recording the picture
    // depends on the armed state.
    p.dvrPicture = all ? status_pane::kDvrRecording : control_->IsArmed() ? status_pane::kDvrArmed : status_pane::kDvrIdle;
    int width = frameWidth_, height = frameHeight_;
    if (SourceEngine* e = EngineOf(0)) {
        platform::ScopedLock g(e->Lock());
        width = e->GetFrameWidth();
        height = e->GetFrameHeight();
    }
    p.frameSize = " " + std::to_string(width) + "x" + std::to_string(height) + " ";
    const int n = std::max(1, std::min(kst::SourceCount, kMaxSources));
    dvr_->ShowSourceIndicators(p);
    int drops = 0;
    if (VideoConfig == kConfigCameras) {
        for (int i = 0; i < n; ++i) {
            if (SourceEngine* e = EngineOf(i); e != nullptr && CameraSlotInUse[static_cast<size_t>(i)] != 0) {
                platform::ScopedLock g(e->Lock());
                drops += e->GetDroppedFrameCount();
            }
        }
    }
    p.drops = "Drops: " + std::to_string(drops);
    // PlayState indexes this table, so the order of the texts must match the state values; the
    // mask below keeps the index within the four entries.
    static const char* const kStates[] = {"Playing", "Stopped", "Paused", "Recording from file"};
    const int state = PlayState.load();
    std::string text;
    for (int i = 0; i < n; ++i) {
        SourceEngine* e = EngineOf(i);
        if (e == nullptr) {
            continue;
        }
        platform::ScopedLock g(e->Lock());
        if (!e->IsFileSource()) {
            continue;
        }
        if (!text.empty()) {
            text += "; ";
        }
        const uint32_t shown = std::min(e->playbackFrame, e->frameCount);
        text += SourceFrameText(i, any ? std::string("Recording") : kStates[state & 3], shown, e->frameCount);
    }
    p.sourceState = text.empty() ? "No video file open" : text;
    if (camerasInitialising_.load()) {
        p.sourceState = "Initializing cameras. Please wait ...";
        p.sourceStateColour = 0xFFFF00;
    }
    p.dvrStatus = dvr_->StatusText();
    ShowRecordingIndicators(dvr_->IndicatorInput(), p);
    // A job's progress takes the progress pane; the DVR and queue panes make room.
    auto showJobProgress = [&p](int percent) {
        p.progressShown = true;
        p.progressColour = 0;
        p.progressPercent = percent;
        p.progress = std::to_string(percent) + " %";
        p.dvrStatus.clear();
        p.mqu.clear();
    };
    if (AnalysisBatchState().running.load() && AnalysisRunner().IsWorking()) {
        // The session analysis counts its sessions done.
        const int total = AnalysisRunner().Total();
        // The product is formed in 64 bits before the division, which rounds down: 3 of 8 sessions
        // give 37. A total of 0 shows 0 instead of dividing by it.
        showJobProgress(total > 0 ? static_cast<int>(int64_t{AnalysisRunner().Done()} * 100 / total) : 0);
    }
    // Comes second, so the overlay job's percentage replaces the analysis's when both run.
    if (overlayJobRunning_) {
        showJobProgress(overlayJobPercent_);
    }
    return p;
}

CommandState MainFrameCore::CommandStateOf(int id) const { return FrameCommandRules().Evaluate(id, Conditions()); }

} // namespace kst
