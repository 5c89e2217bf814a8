// Small queries and forwarders of a source: output kinds, detection, the coordinate words per frame,
// photometry forwarding, the I/O board, the camera run flag and the digital output lines.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/VisualizStruct.h"
#include "recording/LegacyFrameFileSlots.h"

namespace kst {

bool SourceEngine::IsWordOutputKind() const { return dataOutputKind >= 1 && dataOutputKind <= 4; }
bool SourceEngine::IsFloatOutputKind() const { return dataOutputKind == 5 || dataOutputKind == 6; }

bool SourceEngine::IsObjectDetected() const
{
    if (!objects_) {
        return false;
    }
    switch (trackingMode) {
    case kTrackBody:
        return objects_->body.found;
    case kTrackLEDs:
        return std::any_of(objects_->leds.begin(), objects_->leds.end(),
                           [](const KST_LED& l) { return l.active && l.found; });
    case kTrackMarkers:
    case kTrackMarkersExt:
        return std::any_of(objects_->markers.begin(), objects_->markers.end(),
                           [](const KST_Marker& m) { return m.active && m.found; });
    default:
        return false;
    }
}

int SourceEngine::CountSentObjects() const
{
    if (sourceIndex != 0 || !objects_) {
        return 0;
    }
    int n = 0;
    if (trackingMode == kTrackBody) {
        n = (tracker.sendBodyCG ? 1 : 0) + (bodyMotionMeasure ? 1 : 0);
    } else if (trackingMode == kTrackLEDs) {
        for (size_t i = 0; i < objects_->leds.size(); ++i) {
            n += objects_->leds[i].active && tracker.sendLEDCG[i] ? 1 : 0;
        }
    } else if (IsMarkerMode()) {
        for (size_t i = 0; i < objects_->markers.size(); ++i) {
            n += objects_->markers[i].active && tracker.sendMarkerCG[i] ? 1 : 0;
        }
    }
    return n;
}

// Words a frame carries to the acquisition system: two per sent object (three objects at most, the
// slots of a frame), and the motion word of a body whose motion is sent.
void SourceEngine::UpdateCoordinateWordCount() const
{
    if (sourceIndex != 0 || !objects_) {
        return;
    }
    int words = 0;
    if (trackingMode == kTrackBody) {
        words = (tracker.sendBodyCG ? 2 : 0) + (bodyMotionMeasure && tracker.sendMotion ? 1 : 0);
    } else if (trackingMode == kTrackLEDs || IsMarkerMode()) {
        words = 2 * std::min(CountSentObjects(), 3);
    }
    coordinateWordCount.store(words);
}

int SourceEngine::GetFiberLayoutTop() const { return 100 + 2 * VisualizRecord(sourceIndex).cgMarkSize; }

void SourceEngine::AddPhotometryFiber(int fibre)
{
    platform::ScopedLock guard(lock_);
    if (photometry_) {
        photometry_->AddFibre(fibre, frameRate);
    }
}

void SourceEngine::ApplyArenaToPhotometry()
{
    platform::ScopedLock guard(lock_);
    if (photometry_) {
        photometry_->Rebuild(arena_.get(), frameRate);
    }
}

void SourceEngine::ReattachPhotometry()
{
    if (photometry_) {
        photometry_->Reset();
        photometry_->SetFrameRate(frameRate);
    }
}

// Frame n of the photometry data file loaded for a played recording: the one reader of its records.
double SourceEngine::ReadPhotometryRecord(uint32_t n)
{
    double time = 0.0;
    (void)ReadPhotometryFrame(n, time);
    return time;
}

bool IsIOBoardOpen() { return Services().ioBoardOpen && Services().ioBoardOpen(); }
bool IsIOBoardRatePositive() { return Services().ioBoardRatePositive && Services().ioBoardRatePositive(); }

int GetDigitalOutputDevice() { return Services().outputs != nullptr ? Services().outputs->DeviceValue() : 0; }

void CreateDigitalLineTask(int slot)
{
    if (Services().outputs != nullptr) {
        Services().outputs->CreateInputTask(slot);
    }
}

// With the flag the line is configured by its polarity group and left idle; without it the line
// goes active high and, on a device, back to its stored level.
void SetDigitalLineLevel(bool byPolarity, int line)
{
    EngineOutputLines* out = Services().outputs;
    if (out == nullptr || line < 0 || line > 11) {
        return;
    }
    if (byPolarity) {
        out->SetLineMode(line, line < 6 ? 0 : 1);
        out->ConfigureLine(line);
        return;
    }
    out->SetLineMode(line, 1);
    out->ConfigureLine(line);
}

void SetDigitalOutputInUse(int line, bool inUse)
{
    if (Services().outputs != nullptr && line >= 0) {
        Services().outputs->SetLineInUse(line, inUse);
    }
}

void SourceEngine::SetCameraRunning(bool on)
{
    const bool was = armed;
    armed = on;
    if (recorder_ && !on) {
        recorder_->ClearRunFlag();
    }
    // Frames counted while running leave the synchronisation to be done again when it stops.
    if (was && !on && frameCounter > 0) {
        syncPending = true;
    }
}

bool SourceEngine::IsCameraRecordingActive() const
{
    return sourceKind == kSourceCamera && armed && !startupFlag && recorder_ && recorder_->IsRecording() &&
           frameCounter > 0;
}

void SourceEngine::SetRecorderWindow(platform::ReceiverId window)
{
    if (recorder_) {
        recorder_->SetStatusWindow(window);
    }
}

EngineRenderer* SourceEngine::Renderer() const { return renderer_ != nullptr ? renderer_ : Services().renderer; }

FrameFileSlots& LegacyFrameFiles()
{
    static FrameFileSlots slots;
    return slots;
}

} // namespace kst
