/*
 * Answers questions about all recording sources together and passes orders on to each of them,
 * walking the slots and asking the environment for a slot's view on every call, so no view pointer
 * is kept here. Two filters decide which slots count: Used follows the in-use tables of the
 * current video configuration, while WithSource asks only whether the slot holds a source. They
 * can pick different slots, so swapping one for the other changes an answer. Start, stop, pause
 * and resume read the counter once and hand the same stamp to every recorder.
 */
#include "recording/SourceControl.h"

#include <algorithm>

namespace kst {

namespace {
// Takes a source's engine lock for a scope.
class EngineLock {
public:
    explicit EngineLock(RecordingSourceView& s) : s_(s) { s_.LockEngine(); }
    ~EngineLock() { s_.UnlockEngine(); }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

private:
    RecordingSourceView& s_;
};
} // namespace

void SourceControl::Init() {
    trackingMode_.store(0);
    armed_.store(false);
    trackingReady_.store(true);
    clockLost_.store(false);
    videoLost_.store(false);
    clockLossCount_ = 0;
    videoLossCount_ = 0;
}

// Keeps the loops inside 0..kMaxSlots whatever the environment reports: 12 active sources give 9
// slots, -1 gives none.
int SourceControl::SlotCount() const { return std::clamp(env_.ActiveSourceCount(), 0, kMaxSlots); }

RecordingSourceView* SourceControl::WithSource(int i) const {
    RecordingSourceView* s = env_.Source(i);
    return s && s->HasSource() ? s : nullptr;
}

// Null for a slot that is not in use and for every configuration other than 1 and 2. Unlike
// WithSource it does not ask HasSource, so the view returned may belong to an engine whose source
// kind is none.
RecordingSourceView* SourceControl::Used(int i) const {
    switch (env_.VideoConfig()) {
    case 1:
        if (env_.UsedCameraCount() == 0 || !env_.CameraInUse(i)) return nullptr;
        break;
    case 2:
        if (env_.UsedFileCount() == 0 || !env_.FileInUse(i)) return nullptr;
        break;
    default:
        return nullptr;
    }
    return env_.Source(i);
}

bool SourceControl::IsAnySourceRecording() const {
    for (int i = 0; i < SlotCount(); ++i)
        if (RecordingSourceView* s = Used(i); s && s->IsRecording()) return true;
    return false;
}

// Without cameras or files configured the answer is true, which AreSettingsLocked and
// IsRecordingInSetup pass on. With them, at least one slot must be in use, and a used slot that
// has no view counts as not recording. That is why the loop tests the in-use tables itself: Used
// returns null in both cases and could not tell them apart.
bool SourceControl::AreAllSourcesRecording() const {
    const int config = env_.VideoConfig();
    if (config != 1 && config != 2) return true;
    bool any = false;
    for (int i = 0; i < SlotCount(); ++i) {
        const bool used = config == 1 ? env_.UsedCameraCount() > 0 && env_.CameraInUse(i)
                                      : env_.UsedFileCount() > 0 && env_.FileInUse(i);
        if (!used) continue;
        any = true;
        RecordingSourceView* s = env_.Source(i);
        if (!s || !s->IsRecording()) return false;
    }
    return any;
}

bool SourceControl::AreAllCamerasRecording() const {
    if (env_.VideoConfig() != 1) return true;
    if (env_.UsedCameraCount() == 0) return false;
    for (int i = 0; i < SlotCount(); ++i) {
        if (!env_.CameraInUse(i)) continue;
        RecordingSourceView* s = env_.Source(i);
        if (!s || !s->IsRecording()) return false;
    }
    return true;
}

bool SourceControl::IsSourceRecording(int i) const {
    if (i < 0 || i >= kMaxSlots) return false;
    RecordingSourceView* s = Used(i);
    return s && s->IsRecording();
}

// Slot i itself is skipped, so the result is also true when i is the only one recording.
bool SourceControl::IsNoOtherSourceRecording(int i) const {
    for (int k = 0; k < SlotCount(); ++k)
        if (k != i)
            if (RecordingSourceView* s = Used(k); s && s->IsRecording()) return false;
    return true;
}

bool SourceControl::AreAllCamerasStarted() const {
    const int config = env_.VideoConfig();
    if (config == 2) return false;
    if (config != 1) return true;
    if (env_.UsedCameraCount() == 0) return false;
    for (int i = 0; i < SlotCount(); ++i) {
        if (!env_.CameraInUse(i)) continue;
        // A camera in use whose slot holds no source is passed over here, whereas
        // AreAllCamerasRecording lets a missing view make the answer false.
        if (RecordingSourceView* s = WithSource(i); s && !s->IsStarted()) return false;
    }
    return true;
}

bool SourceControl::IsAnyCameraStarted() const {
    if (env_.VideoConfig() != 1 || env_.UsedCameraCount() == 0) return false;
    for (int i = 0; i < kMaxSlots; ++i) {
        if (!env_.CameraInUse(i)) continue;
        if (RecordingSourceView* s = WithSource(i); s && s->IsStarted()) return true;
    }
    return false;
}

// True when no slot holds a source, while IsAnySourcePaused is then false unless a used engine
// without a source reports a pause; the two are not simple counterparts.
bool SourceControl::AreAllSourcesPaused() const {
    for (int i = 0; i < SlotCount(); ++i)
        if (RecordingSourceView* s = WithSource(i); s && !s->IsPaused()) return false;
    return true;
}

bool SourceControl::IsAnySourcePaused() const {
    for (int i = 0; i < SlotCount(); ++i)
        if (RecordingSourceView* s = Used(i); s && s->IsPaused()) return true;
    return false;
}

bool SourceControl::IsRecordingInSetup() const {
    return env_.IsRemoteSetup() ? AreAllSourcesRecording() : IsAnySourceRecording();
}

bool SourceControl::IsNoSourceArmed() const {
    for (int i = 0; i < SlotCount(); ++i)
        if (RecordingSourceView* s = env_.Source(i); s && s->IsArmed()) return false;
    return true;
}

// Only a used source that reports not ready makes this false. For video files the sources are
// asked only while some file is open, and any other configuration counts as ready.
bool SourceControl::AreAllSourcesTrackingReady() const {
    const int config = env_.VideoConfig();
    if (config == 1) {
        for (int i = 0; i < SlotCount(); ++i)
            if (RecordingSourceView* s = Used(i); s && !s->IsTrackingReady()) return false;
    } else if (config == 2 && env_.AnyVideoFileOpen()) {
        for (int i = 0; i < SlotCount(); ++i)
            if (RecordingSourceView* s = Used(i); s && s->IsFileSource() && !s->IsTrackingReady()) return false;
    }
    return true;
}

double SourceControl::GetFreeSpace(int i) const {
    if (i < 0 || i >= kMaxSlots) return 0.0;
    RecordingSourceView* s = WithSource(i);
    return s ? s->GetRemainingBytes() : 0.0;
}

void SourceControl::RefreshFreeSpace() {
    for (int i = 0; i < SlotCount(); ++i)
        if (RecordingSourceView* s = WithSource(i)) s->UpdateRemainingBytes();
}

// The first matching slot decides; the values of several recording sources are neither added nor
// compared.
double SourceControl::GetRecordingFreeSpace() const {
    for (int i = 0; i < SlotCount(); ++i)
        if (RecordingSourceView* s = WithSource(i); s && (s->IsRecording() || s->IsRemoteStarted()))
            return s->GetRemainingBytes();
    return 0.0;
}

// A recording camera ends the search at once, so its time wins over any file: a file at 12 s in
// slot 0 and a camera at 9 s in slot 1 give 9. Only when no camera records is the longest file
// time returned.
double SourceControl::GetRecordedTime() const {
    double longestFile = 0.0;
    for (int i = 0; i < SlotCount(); ++i) {
        RecordingSourceView* s = WithSource(i);
        if (!s || !s->IsRecording()) continue;
        if (s->Kind() == 1) return s->GetRecordedDuration();
        if (s->Kind() == 0) longestFile = std::max(longestFile, s->GetRecordedDuration());
    }
    return longestFile;
}

// The shortest estimate is divided by the number of recording sources: estimates of 600 s and 400
// s give 400 / 2 = 200 s.
double SourceControl::GetRemainingTimeEstimate() {
    double smallest = 0.0;
    int count = 0;
    for (int i = 0; i < SlotCount(); ++i) {
        RecordingSourceView* s = WithSource(i);
        if (!s || !s->IsRecording()) continue;
        const double e = s->EstimateRemainingSeconds();
        // The first estimate is taken as it is, because a minimum against the initial 0.0 would
        // always stay 0.
        smallest = count == 0 ? e : std::min(smallest, e);
        ++count;
    }
    return count == 0 ? 0.0 : smallest / count;
}

double SourceControl::GetTotalBytesWritten() const {
    double total = 0.0;
    for (int i = 0; i < SlotCount(); ++i)
        if (RecordingSourceView* s = WithSource(i)) total += s->GetBytesWritten();
    return total;
}

// The argument names both the member function defined here and the view method it calls, so the
// two names must stay the same. A bad index or a slot without a view gives an empty string.
#define KST_SOURCE_TEXT(name)                                           \
    std::string SourceControl::name(int i) const {                      \
        if (i < 0 || i >= kMaxSlots) return {};                         \
        RecordingSourceView* s = env_.Source(i);                        \
        return s ? s->name() : std::string();                           \
    }
KST_SOURCE_TEXT(GetAviPath)
KST_SOURCE_TEXT(GetAviName)
KST_SOURCE_TEXT(GetDvtPath)
KST_SOURCE_TEXT(GetDvtName)
KST_SOURCE_TEXT(GetRecordFolder)
#undef KST_SOURCE_TEXT

void SourceControl::OpenAllRecorders() {
    for (int i = 0; i < SlotCount(); ++i)
        if (RecordingSourceView* s = WithSource(i)) s->OpenRecorder();
}

void SourceControl::StartAllRecorders() {
    // Read once before the loop, so all recorders share one start time however long the single
    // calls take.
    startStamp_ = env_.Now();
    for (int i = 0; i < SlotCount(); ++i)
        if (RecordingSourceView* s = WithSource(i)) s->StartRecorder(startStamp_);
}

void SourceControl::RequestStartAll() {
    for (int i = 0; i < SlotCount(); ++i)
        if (RecordingSourceView* s = WithSource(i)) s->RequestRecordingStart();
    // The sync-output entries are switched on in a second pass, after every source has its start
    // request, and only for used slots that hold a camera.
    if (env_.VideoConfig() == 1)
        for (int i = 0; i < SlotCount(); ++i)
            if (RecordingSourceView* s = Used(i); s && s->Kind() == 1) env_.SetSyncOutputRecording(i, true);
    env_.RestartPhotometryPlot();
}

void SourceControl::StopAllRecorders() {
    stopStamp_ = env_.Now();
    for (int i = 0; i < SlotCount(); ++i) {
        RecordingSourceView* s = WithSource(i);
        if (!s) continue;
        {
            // The inner scope releases the engine lock before the sync-output table is touched;
            // that table has a lock of its own, so the two are not held together here.
            EngineLock lock(*s);
            s->StopRecorder(stopStamp_);
        }
        if (env_.VideoConfig() == 1 && Used(i) && s->Kind() == 1) env_.SetSyncOutputRecording(i, false);
    }
}

void SourceControl::DiscardAll() {
    for (int i = 0; i < SlotCount(); ++i)
        if (RecordingSourceView* s = WithSource(i)) s->DiscardRecording();
}

void SourceControl::PauseAll() {
    pauseStamp_ = env_.Now();
    // Every engine, also one whose source kind is none, so no recorder is left running.
    for (int i = 0; i < SlotCount(); ++i)
        if (RecordingSourceView* s = env_.Source(i)) s->PauseRecorder(pauseStamp_);
}

void SourceControl::ResumeAll() {
    resumeStamp_ = env_.Now();
    for (int i = 0; i < SlotCount(); ++i)
        if (RecordingSourceView* s = WithSource(i)) s->ResumeRecorder(resumeStamp_);
}

void SourceControl::SetArmedAll(bool armed) {
    // The common flag is set before the sources are told, and it changes even when there is no
    // source at all. SetArmed, in contrast, changes this flag alone.
    armed_.store(armed);
    for (int i = 0; i < SlotCount(); ++i)
        if (RecordingSourceView* s = env_.Source(i)) s->SetArmed(armed);
}

void SourceControl::ApplyTrackingMode(int mode) {
    trackingMode_.store(mode);
    // A mode outside 0..4 is still stored and returned by GetTrackingMode, but no source is told
    // of it.
    if (mode < 0 || mode > 4) return;
    for (int i = 0; i < SlotCount(); ++i) {
        RecordingSourceView* s = env_.Source(i);
        if (!s || !s->IsTrackingSource()) continue;
        // Both view questions are asked before the engine lock is taken, so the environment is not
        // called while it is held.
        const bool refresh = s->HasSource() && env_.RendererExists();
        const bool viewOpen = refresh && env_.IsVideoViewOpen(i);
        {
            EngineLock lock(*s);
            s->ApplyTrackingMode(mode);
            // For modes 0 to 2 the refresh shares one lock scope with the mode change, so another
            // holder of the engine lock cannot get in between the two.
            if (mode <= 2 && refresh) s->RefreshAfterModeChange(viewOpen);
        }
        // The marker modes rebuild colour tables; the view is refreshed outside the lock.
        if (mode >= 3 && refresh) s->RefreshAfterModeChange(viewOpen);
    }
}

// An index outside the slots drops only the file-tracking condition; the common conditions still
// apply. A remote setup is answered before the experiment check, so there a missing experiment
// does not lock the settings, while elsewhere an index below 0 always does.
bool SourceControl::AreSettingsLocked(int i) const {
    RecordingSourceView* s = (i >= 0 && i < kMaxSlots) ? env_.Source(i) : nullptr;
    const bool fileTracking = s && s->IsTrackingSource() && env_.VideoConfig() == 2 && !s->IsRetrackMode();
    const bool locked = AreAllSourcesRecording() || IsArmed() || fileTracking;
    if (env_.IsRemoteSetup()) return locked;
    if (env_.CurrentExperimentIndex() < 0) return true;
    if (env_.VideoConfig() == 2) return locked || env_.IsExperimentViewMode();
    return locked;
}

} // namespace kst
