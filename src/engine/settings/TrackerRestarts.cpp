// Tracker restarts that keep the settings: the objects start again inside the tracking window.
#include <algorithm>

#include "engine/SourceEngine.h"

namespace kst {

// The arena's bounding box clipped to the frame's last pixel, else the whole frame.
void SourceEngine::GetRestartWindow(int& left, int& top, int& right, int& bottom) const
{
    const int w = fullFrame_ ? fullFrame_->width : 0;
    const int h = fullFrame_ ? fullFrame_->height : 0;
    left = 0;
    top = 0;
    right = std::max(0, w - 1);
    bottom = std::max(0, h - 1);
    int l = 0, t = 0, r = 0, b = 0;
    if (arena_ && arena_->ShapeCount() > 0 && arena_->Bounds(l, t, r, b)) {
        left = std::clamp(l, 0, right);
        top = std::clamp(t, 0, bottom);
        right = std::clamp(r, left, right);
        bottom = std::clamp(b, top, bottom);
    }
}

void SourceEngine::TrackAgainAfterRestart()
{
    if (sourceKind != kSourceFile) {
        return;
    }
    sequentialRead = false;
    if (fileSource && reader_ && reader_->HasFrameData()) {
        currentFileFrame = -1;
    }
}

void SourceEngine::RestartBodyTracking()
{
    firstFrameCounter = 1;
    int l = 0, t = 0, r = 0, b = 0;
    GetRestartWindow(l, t, r, b);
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
