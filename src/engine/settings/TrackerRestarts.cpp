// Tracker restarts that keep the settings: the objects start again inside the tracking window.
#include <algorithm>

#include "engine/SourceEngine.h"

namespace kst {

void SourceEngine::GetRestartWindow(int& left, int& top, int& right, int& bottom) const
{
    GetTrackingWindowRect(left, top, right, bottom);
}

void SourceEngine::TrackAgainAfterRestart()
{
    if (sourceKind != kSourceFile) {
        return;
    }
    // Applies to file sources only. With frame data loaded, the current frame becomes -1, which
    // equals no frame number from 0 up, so the frame on show no longer counts as current.
    sequentialRead = false;
    if (fileSource && reader_ && reader_->HasFrameData()) {
        currentFileFrame = -1;
    }
}

void SourceEngine::RestartBodyTracking()
{
    // Only the body restart sets this counter; the LED and marker restarts leave it alone.
    firstFrameCounter = 1;
    int l = 0, t = 0, r = 0, b = 0;
    GetRestartWindow(l, t, r, b);
    // The objects restart in the window first, then the tracker drops its state, and the file
    // position is released last.
    if (objects_) {
        objects_->RestartBody(l, t, r, b);
    }
    if (bodyTracker_) {
        bodyTracker_->Reset();
    }
    TrackAgainAfterRestart();
}

void SourceEngine::RestartLEDTracking()
{
    int l = 0, t = 0, r = 0, b = 0;
    GetRestartWindow(l, t, r, b);
    if (objects_) {
        objects_->RestartLEDs(l, t, r, b);
    }
    if (ledTracker_) {
        ledTracker_->Reset();
    }
    TrackAgainAfterRestart();
}

void SourceEngine::RestartMarkerTracking()
{
    int l = 0, t = 0, r = 0, b = 0;
    GetRestartWindow(l, t, r, b);
    if (objects_) {
        objects_->RestartMarkers(l, t, r, b);
    }
    if (markerTracker_) {
        markerTracker_->Reset();
    }
    TrackAgainAfterRestart();
}

} // namespace kst
