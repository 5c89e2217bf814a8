// Tracker restarts, track clearing, the recording hand-over and small queries.
#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "foundation/MorvLog.h"
#include "platform/Clock.h"

namespace kst {

namespace {

// After a restart a file source reads the current frame again.
void ProcessAgain(SourceEngine& e)
{
    // Other source kinds are left as they are, so the restarts below touch the read state of file
    // sources only.
    if (e.sourceKind != kSourceFile) {
        return;
    }
    e.sequentialRead = false;
    // The frame mark goes back to -1 only when the reader holds frame data; without it,
    // currentFileFrame keeps its value and only sequential reading is turned off.
    if (e.FileReader() != nullptr && e.FileReader()->HasFrameData()) {
        e.currentFileFrame = -1;
    }
}

} // namespace

void SourceEngine::RestartLEDDefaults()
{
    int l = 0, t = 0, r = 0, b = 0;
    GetTrackingWindowRect(l, t, r, b);
    if (objects_) {
        objects_->ResetLEDGeometry(l, t, r, b);
    }
    if (ledTracker_) {
        ledTracker_->Reset();
    }
    // Comes last, so the frame is marked for another read only once the geometry and the tracker
    // are back at their defaults.
    ProcessAgain(*this);
}

void SourceEngine::RestartMarkerDefaults()
{
    int l = 0, t = 0, r = 0, b = 0;
    GetTrackingWindowRect(l, t, r, b);
    if (objects_) {
        objects_->ResetMarkerGeometry(l, t, r, b);
    }
    if (markerTracker_) {
        markerTracker_->Reset();
    }
    ProcessAgain(*this);
}

void SourceEngine::RestartBodyDefaults()
{
    int l = 0, t = 0, r = 0, b = 0;
    GetTrackingWindowRect(l, t, r, b);
    if (objects_) {
        objects_->ResetBodyGeometry(l, t, r, b);
    }
    if (bodyTracker_) {
        bodyTracker_->Reset();
    }
    // The body restart has one step more than the LED and marker restarts: under data-output kinds
    // 5 and 6 it also turns the motion measurement back on.
    if (dataOutputKind == 5 || dataOutputKind == 6) {
        bodyMotionMeasure = true;
    }
    ProcessAgain(*this);
}

// Hands the current window to the objects alone. Unlike the restarts above, it resets no tracker
// and does not make a file source read its frame again.
void SourceEngine::ApplyTrackingWindow()
{
    if (!objects_) {
        return;
    }
    int l = 0, t = 0, r = 0, b = 0;
    GetTrackingWindowRect(l, t, r, b);
    objects_->RestartLEDs(l, t, r, b);
    objects_->RestartMarkers(l, t, r, b);
    objects_->RestartBody(l, t, r, b);
}

void SourceEngine::ResetAvCG()
{
    if (objects_) {
        objects_->avcg.ResetState();
    }
}

void SourceEngine::ClearAvCGTrack()
{
    if (objects_) {
        objects_->avcg.ClearTrack();
    }
}

void SourceEngine::ClearLEDTracks()
{
    if (objects_) {
        for (auto& l : objects_->leds) {
            l.ClearTrack();
        }
    }
}

void SourceEngine::ClearMarkerTracks()
{
    if (objects_) {
        for (auto& m : objects_->markers) {
            m.ClearTrack();
        }
    }
}

void SourceEngine::ClearBodyTrack()
{
    if (objects_) {
        objects_->body.ClearTrack();
    }
}

// Takes the start time as two 32-bit halves of one performance-counter value. Without a recorder
// nothing changes, not even startCount.
void SourceEngine::StartRecordingAt(uint32_t low, uint32_t high)
{
    if (!recorder_) {
        return;
    }
    // The board counter is reset for sources other than files, and only if the service is set;
    // calling an empty function object would throw.
    if (sourceKind != kSourceFile && Services().resetIOBoardCounter) {
        Services().resetIOBoardCounter();
    }
    recorder_->SetStartFlag();
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. With high 1 and low 5 the result is 4294967296 + 5 = 4294967301.
    startCount = (static_cast<uint64_t>(high) << 32) | low;
    if (dataOutputKind == 5 || dataOutputKind == 6) {
        SetupDataChannels(); // the binary side file's descriptor is written when the files open
    }
    recorder_->Start();
    recorder_->ClearFrameCounters();
}

void SourceEngine::StartRecordingNow()
{
    // The counter is read once and then split, so both halves belong to the same instant; two
    // reads could straddle a carry from the low half into the high one.
    const uint64_t now = platform::PerformanceCounter();
    StartRecordingAt(static_cast<uint32_t>(now & 0xFFFFFFFFu), static_cast<uint32_t>(now >> 32));
}

void SourceEngine::PauseRecordingAt(uint64_t count)
{
    if (!recorder_) {
        return;
    }
    // The pause time is stored only while the start flag is set. The recorder is told to pause
    // either way.
    if (recorder_->IsStartFlag()) {
        pauseCount = count;
    }
    recorder_->Pause();
}

void SourceEngine::PauseRecording() { PauseRecordingAt(platform::PerformanceCounter()); }

bool SourceEngine::SetRecorderSettingsSize(uint32_t low, uint32_t high)
{
    const uint64_t bytes = (static_cast<uint64_t>(high) << 32) | low;
    if (!recorder_) {
        return false;
    }
    // The size comes from a memory file of settings records: a wild value must not size an allocation.
    if (bytes > kMaxSettingsBytes) {
        KST_LOG(0, "C430", "Settings block of %llu bytes refused for source %d", static_cast<unsigned long long>(bytes),
                sourceIndex + 1);
        // The recorder is asked for zero bytes in place of the refused size, and the caller gets
        // false as it does without a recorder.
        recorder_->AllocateSettings(0);
        return false;
    }
    return recorder_->AllocateSettings(bytes);
}

uint8_t* SourceEngine::GetRecorderSettingsBuffer() { return recorder_ ? recorder_->SettingsBuffer() : nullptr; }

bool SourceEngine::IsRecorderRunning() const { return recorder_ && recorder_->IsRunFlag(); }
bool SourceEngine::IsRecordingPaused() const { return recorder_ && recorder_->IsPaused(); }
bool SourceEngine::IsRecordingActive() const { return recorder_ && recorder_->IsRecording(); }
bool SourceEngine::IsDirectCameraKind() const
{
    return hardwareKind == 2 || hardwareKind == 4 || hardwareKind == 5 || hardwareKind == 8;
}
bool SourceEngine::IsStrobeCameraKind() const { return hardwareKind == 6 || hardwareKind == 7; }
bool SourceEngine::HasValidVideoFile() const { return fileSource && reader_ && reader_->HasFrameData(); }
// The text side file serves data-output kinds 0 to 4, the binary one kinds 5 and 6.
bool SourceEngine::IsSideFileOpen() const
{
    if (!recorder_) {
        return false;
    }
    if (dataOutputKind >= 0 && dataOutputKind <= 4) {
        return recorder_->IsSideFileOpen();
    }
    // A kind outside 0 to 6 gives false here, even if the recorder has a side file open.
    return (dataOutputKind == 5 || dataOutputKind == 6) && recorder_->IsBinarySideFileOpen();
}

bool SourceEngine::IsLEDUsedByDynamicZone(int index) const
{
    // The first argument picks the object type: false for LEDs here, true for markers below. A
    // negative index or a missing arena counts as not used.
    return index >= 0 && arena_ && arena_->DynamicZoneFollows(false, index);
}

bool SourceEngine::IsMarkerUsedByDynamicZone(int index) const
{
    return index >= 0 && arena_ && arena_->DynamicZoneFollows(true, index);
}

// The event set holds the one rule of which objects the events follow.
bool SourceEngine::IsLEDUsedByEvent(int index) const { return eventSet_ && eventSet_->IsLedUsedByEvents(index); }

bool SourceEngine::IsMarkerUsedByEvent(int index) const
{
    return eventSet_ && eventSet_->IsMarkerUsedByEvents(index);
}

bool SourceEngine::MarkerRangesOverlap(int a, int b) const
{
    return markerTracker_ && markerTracker_->ColorRangesOverlap(a, b);
}

void SourceEngine::UpdateLEDColorVectors()
{
    if (ledTracker_) {
        ledTracker_->UpdateColorVectors();
    }
}

void SourceEngine::UpdateMarkerColorTable(int marker)
{
    // Only indices from 0 to kMarkerCount - 1 reach the tracker; others are dropped without a
    // message.
    if (markerTracker_ && marker >= 0 && marker < KST_OneRat::kMarkerCount) {
        markerTracker_->UpdateColorTable(marker);
    }
}

} // namespace kst
