/*
 * Lets the recording control drive engines and recorders by slot number. A view holds only its
 * slot and looks the engine up anew in each call, so it outlives the engine and answers with
 * false, zero or an empty string while there is none. State queries take no lock themselves,
 * whereas the calls that open, start, pause, stop or arm work under the engine lock. A recording
 * either opens and starts in one go, or has its files opened ahead by ReopenRecorder and is
 * started by StartOpenedRecorder. The environment owns the views and answers from the process-wide
 * tables.
 */
#include "shell/EngineSourceControl.h"

#include <utility>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "equipment/SyncOutputTable.h"
#include "experiments/ExperimentList.h"
#include "platform/Clock.h"
#include "recording/RecorderWorker.h"
#include "shell/RecorderLink.h"

namespace kst {

SourceEngine* EngineSourceView::Engine() const { return EngineOf(slot_); }

namespace {
// Folds "no engine" and "no recorder" into one null, so callers that test the link need no
// separate test of the engine.
EngineRecorder* LinkOf(SourceEngine* e) { return e != nullptr ? e->Recorder() : nullptr; }
} // namespace

bool EngineSourceView::HasSource() const
{
    // The range test comes before the table access, so a slot outside 0 to kMaxSources - 1 reads
    // as empty instead of indexing past the table.
    VideoSourceSlot* s = slot_ >= 0 && slot_ < kMaxSources ? SourceSlots[static_cast<size_t>(slot_)].get() : nullptr;
    return s != nullptr && s->kind != kSourceNone;
}

int EngineSourceView::Kind() const
{
    VideoSourceSlot* s = slot_ >= 0 && slot_ < kMaxSources ? SourceSlots[static_cast<size_t>(slot_)].get() : nullptr;
    return s != nullptr ? s->kind : kSourceNone;
}

bool EngineSourceView::IsRecording() const
{
    EngineRecorder* l = LinkOf(Engine());
    return l != nullptr && l->IsRecording();
}

// Started means that the files are open. This can be true while IsRecording is still false, as
// between ReopenRecorder and StartOpenedRecorder.
bool EngineSourceView::IsStarted() const
{
    EngineRecorder* l = LinkOf(Engine());
    return l != nullptr && l->AreFilesOpen();
}

bool EngineSourceView::IsPaused() const
{
    EngineRecorder* l = LinkOf(Engine());
    return l != nullptr && l->IsPaused();
}

bool EngineSourceView::IsArmed() const
{
    SourceEngine* e = Engine();
    return e != nullptr && e->armed;
}

bool EngineSourceView::IsTrackingReady() const
{
    SourceEngine* e = Engine();
    // With tracking off there is no object to wait for, so the source counts as ready; otherwise
    // the object must not be lost.
    return e != nullptr && (e->trackingMode == kTrackNone || !e->objectLost);
}

// The kst:: is needed: inside the class the plain name finds this member and hides the function of
// the namespace.
bool EngineSourceView::IsTrackingSource() const { return kst::IsTrackingSource(slot_); }

bool EngineSourceView::IsFileSource() const
{
    SourceEngine* e = Engine();
    return e != nullptr && e->IsFileSource();
}

bool EngineSourceView::IsRemoteStarted() const
{
    SourceEngine* e = Engine();
    RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
    // The remote level lives in the recorder's worker, which is reached through RecorderLink and
    // not through the EngineRecorder interface that the other queries use.
    return l != nullptr && l->Worker().GetRemoteLevel();
}

bool EngineSourceView::IsRetrackMode() const
{
    SourceEngine* e = Engine();
    return e != nullptr && e->retrack;
}

double EngineSourceView::GetRemainingBytes() const
{
    EngineRecorder* l = LinkOf(Engine());
    // Zero also stands for a slot without a recorder, so the figure alone does not tell a full
    // disk from a missing recorder.
    return l != nullptr ? static_cast<double>(l->RemainingBytes()) : 0.0;
}

void EngineSourceView::UpdateRemainingBytes()
{
    if (EngineRecorder* l = LinkOf(Engine())) {
        l->UpdateRemainingBytes();
    }
}

double EngineSourceView::GetRecordedDuration() const
{
    EngineRecorder* l = LinkOf(Engine());
    return l != nullptr ? l->RecordedTime() : 0.0;
}

double EngineSourceView::EstimateRemainingSeconds()
{
    EngineRecorder* l = LinkOf(Engine());
    return l != nullptr ? l->EstimateRemainingSeconds() : 0.0;
}

double EngineSourceView::GetBytesWritten() const
{
    EngineRecorder* l = LinkOf(Engine());
    return l != nullptr ? static_cast<double>(l->AviBytesWritten()) : 0.0;
}

std::string EngineSourceView::GetAviPath() const
{
    EngineRecorder* l = LinkOf(Engine());
    return l != nullptr ? l->VideoFilePath() : std::string();
}

std::string EngineSourceView::GetAviName() const
{
    EngineRecorder* l = LinkOf(Engine());
    return l != nullptr ? l->AviFileName() : std::string();
}

std::string EngineSourceView::GetDvtPath() const
{
    EngineRecorder* l = LinkOf(Engine());
    return l != nullptr ? l->DataFilePath() : std::string();
}

std::string EngineSourceView::GetDvtName() const
{
    EngineRecorder* l = LinkOf(Engine());
    return l != nullptr ? l->DataFileName() : std::string();
}

std::string EngineSourceView::GetRecordFolder() const
{
    EngineRecorder* l = LinkOf(Engine());
    return l != nullptr ? l->RecordingFolder() : std::string();
}

// Must be paired with UnlockEngine on the same thread. Each of the two looks the engine up again,
// so the slot has to keep its engine in between for the lock taken to be the one released.
void EngineSourceView::LockEngine()
{
    if (SourceEngine* e = Engine()) {
        e->Lock().lock();
    }
}

void EngineSourceView::UnlockEngine()
{
    if (SourceEngine* e = Engine()) {
        e->Lock().unlock();
    }
}

void EngineSourceView::OpenRecorder()
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    platform::ScopedLock g(e->Lock());
    // Files that are already open are left alone, so a repeated call neither raises the board
    // request again nor opens anything twice.
    if (EngineRecorder* l = LinkOf(e); l != nullptr && !l->AreFilesOpen()) {
        RaiseBoardRequest();
        l->Start();
    }
}

void EngineSourceView::StartRecorder(uint64_t stamp)
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    platform::ScopedLock g(e->Lock());
    // The 64-bit stamp is passed as its low and high halves: 0x0000000500000007 goes in as 7 and
    // 5.
    e->StartRecordingAt(static_cast<uint32_t>(stamp & 0xFFFFFFFFu), static_cast<uint32_t>(stamp >> 32));
    BeginAtNextFrame(*e);
}

// Files opened ahead of the start tell the I/O board that a recording is about to start.
void EngineSourceView::RaiseBoardRequest()
{
    // The service is optional; a program without an I/O board leaves it unset and the request is
    // skipped.
    if (Services().raiseIOBoardRequest) {
        Services().raiseIOBoardRequest();
    }
}

// A camera's recording, like a file's, begins at the next frame the source takes.
void EngineSourceView::BeginAtNextFrame(SourceEngine& e)
{
    if (e.IsFileSource() || e.sourceKind == kSourceCamera) {
        // StopRecorder and DiscardRecording look for this state to put the source back to plain
        // playing.
        e.playbackState = kRecordingPlayback;
    }
}

void EngineSourceView::StartOpenedRecorder(uint64_t stamp)
{
    SourceEngine* e = Engine();
    EngineRecorder* l = LinkOf(e);
    // A link that is not null also proves that the engine is not null, which is why e is used
    // below without a test of its own.
    if (l == nullptr) {
        return;
    }
    platform::ScopedLock g(e->Lock());
    // If the files were never opened, or opening them reported an error, this falls back to the
    // full start that StartRecorder does.
    if (!l->AreFilesOpen() || l->OpenFilesResult() != 0) {
        e->StartRecordingAt(static_cast<uint32_t>(stamp & 0xFFFFFFFFu), static_cast<uint32_t>(stamp >> 32));
        BeginAtNextFrame(*e);
        return;
    }
    // Opening the files again would wait for their open writer to close: only the start is given.
    if (e->sourceKind != kSourceFile && Services().resetIOBoardCounter) {
        // The counter restarts with the recording for live sources only; a file source leaves it
        // as it is.
        Services().resetIOBoardCounter();
    }
    // Start flag, start stamp and cleared counters are all set under the one engine lock, so code
    // that takes this lock sees either none or all of them.
    l->SetStartFlag();
    e->startCount = stamp;
    l->ClearFrameCounters();
    BeginAtNextFrame(*e);
}

// Unlike OpenRecorder, this calls Start even when the files-open flag is up, because after a stop
// that flag may describe the previous recording.
void EngineSourceView::ReopenRecorder()
{
    SourceEngine* e = Engine();
    RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
    if (l == nullptr) {
        return;
    }
    platform::ScopedLock g(e->Lock());
    // A stopped recording leaves its files-open flag up; the next one has new files.
    if (!l->Worker().IsWriterOpen()) {
        // The flag is lowered only once the writer has closed; while it is still open the flag
        // tells the truth and stays.
        l->Worker().SetFilesOpen(false);
    }
    RaiseBoardRequest();
    l->Start();
}

// The stamp is ignored, since the stop takes effect at once.
void EngineSourceView::StopRecorder(uint64_t)
{
    SourceEngine* e = Engine();
    EngineRecorder* l = LinkOf(e);
    if (l == nullptr) {
        return;
    }
    platform::ScopedLock g(e->Lock());
    l->StopNow();
    // A start that was requested but not yet carried out is withdrawn too; otherwise it would stay
    // pending after the stop.
    e->recordingStartRequested = false;
    // Only the recording state is undone, so a source in any other playback state keeps it.
    if (e->playbackState == kRecordingPlayback) {
        e->playbackState = kPlaying;
    }
}

// Needs an engine but no test for a recorder. The request flag and the playback state are put back
// as in StopRecorder.
void EngineSourceView::DiscardRecording()
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    platform::ScopedLock g(e->Lock());
    (void)e->DiscardRecording();
    e->recordingStartRequested = false;
    if (e->playbackState == kRecordingPlayback) {
        e->playbackState = kPlaying;
    }
}

void EngineSourceView::PauseRecorder(uint64_t stamp)
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    platform::ScopedLock g(e->Lock());
    e->PauseRecordingAt(stamp);
}

// Takes effect at once and ignores the stamp, whereas PauseRecorder passes its stamp on to the
// engine.
void EngineSourceView::ResumeRecorder(uint64_t)
{
    SourceEngine* e = Engine();
    EngineRecorder* l = LinkOf(e);
    if (l == nullptr) {
        return;
    }
    platform::ScopedLock g(e->Lock());
    l->Resume();
}

void EngineSourceView::SetArmed(bool armed)
{
    if (SourceEngine* e = Engine()) {
        platform::ScopedLock g(e->Lock());
        e->armed = armed;
        // The listener is told after the flag is set, and also when the value did not change. As
        // the engine lock is held, it should return quickly and not wait for a thread that needs
        // this lock.
        if (armedChanged_) {
            armedChanged_(slot_, armed);
        }
    }
}

void EngineSourceView::RequestRecordingStart()
{
    if (SourceEngine* e = Engine()) {
        platform::ScopedLock g(e->Lock());
        // Only leaves a request in the engine; no file is opened and no recorder touched here.
        e->recordingStartRequested = true;
    }
}

void EngineSourceView::ApplyTrackingMode(int mode)
{
    if (SourceEngine* e = Engine()) {
        platform::ScopedLock g(e->Lock());
        e->SetTrackingMode(mode);
    }
}

void EngineSourceView::RefreshAfterModeChange(bool viewOpen)
{
    if (SourceEngine* e = Engine()) {
        platform::ScopedLock g(e->Lock());
        e->ResetTracking(viewOpen);
        e->ClearDrawingImage(viewOpen);
    }
}

EngineSourceEnvironment::EngineSourceEnvironment(const ExperimentListAccess* experiments, Display display)
    : experiments_(experiments != nullptr ? *experiments : ExperimentDb()), display_(std::move(display))
{
    for (size_t i = 0; i < views_.size(); ++i) {
        // All views are made once, whether or not their slot has an engine, so a pointer from
        // Source stays good for the environment's lifetime. The callback is taken from display_
        // because the parameter has been moved from by now.
        views_[i] = std::make_unique<EngineSourceView>(static_cast<int>(i), display_.armedChanged);
    }
}

int EngineSourceEnvironment::CurrentExperimentIndex() const { return experiments_.GetCurExperimentIndex(); }

bool EngineSourceEnvironment::IsExperimentViewMode() const
{
    // An index below zero means that no experiment is current, and then the mode is not asked for.
    return experiments_.GetCurExperimentIndex() >= 0 && experiments_.GetMode() == 0;
}

int EngineSourceEnvironment::VideoConfig() const { return kst::VideoConfig; }
int EngineSourceEnvironment::ActiveSourceCount() const { return SourceCount; }
bool EngineSourceEnvironment::CameraInUse(int slot) const
{
    return slot >= 0 && slot < kMaxSources && CameraSlotInUse[static_cast<size_t>(slot)] != 0;
}
bool EngineSourceEnvironment::FileInUse(int slot) const
{
    return slot >= 0 && slot < kMaxSources && FileSlotInUse[static_cast<size_t>(slot)] != 0;
}
int EngineSourceEnvironment::UsedCameraCount() const { return ActiveCameraCount; }
int EngineSourceEnvironment::UsedFileCount() const { return ActiveFileCount; }

EngineSourceView* EngineSourceEnvironment::View(int slot)
{
    // The downcast holds because Source returns nothing but elements of views_ or null, and null
    // stays null.
    return static_cast<EngineSourceView*>(Source(slot));
}

RecordingSourceView* EngineSourceEnvironment::Source(int slot)
{
    // A slot within range but without an engine gives null as well, so callers must test the
    // result for each slot.
    if (slot < 0 || slot >= static_cast<int>(views_.size()) || EngineOf(slot) == nullptr) {
        return nullptr;
    }
    return views_[static_cast<size_t>(slot)].get();
}

// Without the kst:: this would call itself without end.
bool EngineSourceEnvironment::AnyVideoFileOpen() const { return kst::AnyVideoFileOpen(); }
uint64_t EngineSourceEnvironment::Now() const { return platform::PerformanceCounter(); }

void EngineSourceEnvironment::SetSyncOutputRecording(int slot, bool recording)
{
    SyncOutputs().Set(slot, recording, recording ? 0 : SyncOutputTable::kIdlePulse);
}

} // namespace kst
