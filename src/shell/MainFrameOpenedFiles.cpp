// What follows a video file opened for a source: the recording folder and the 3D points.
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "shell/MainFrameCore.h"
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

} // namespace kst
