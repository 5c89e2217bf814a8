// The source's photometry function follows the zones: one fibre per zone. The engine only
// forwards, with its frame rate.
#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/ZonesArena.h"
#include "photometry/PhotometrySource.h"
#include "zones/ArenaLayers.h"

namespace kst {

namespace {
constexpr int kTau0 = 0, kTau1 = 1, kTau2 = 2;
}

void SourceEngine::ResetPhotometry()
{
    if (photometry_) {
        photometry_->Reset();
    }
}

void SourceEngine::UpdatePhotometry()
{
    if (photometry_) {
        photometry_->ResetYRange();
    }
}

void SourceEngine::RemovePhotometryFibre(int fibre)
{
    platform::ScopedLock guard(lock_);
    if (photometry_) {
        photometry_->RemoveFibre(fibre);
    }
}

void SourceEngine::SetPhotometryFrameRate()
{
    if (photometry_) {
        photometry_->SetDefaultWindows(frameRate);
    }
}

// The whole rebuild runs under the lock: the frame thread reads the fibres and the zone layer.
void SourceEngine::RebuildPhotometryFibres(bool defaultWindows)
{
    platform::ScopedLock guard(lock_);
    if (!photometry_) {
        return;
    }
    if (defaultWindows) {
        photometry_->SetDefaultWindows(frameRate);
    }
    photometry_->Reset();
    if (!tools_.fullSet.zoneLayer.mat.empty()) {
        photometry_->ResetYRange();
        if (const KST_Arena* arena = LiveArena()) {
            (void)DrawZoneLayer(arena, tools_.fullSet.zoneLayer.mat);
        }
    }
    photometry_->Rebuild(arena_.get(), frameRate);
}

// Only the photometry source (the first whose camera the camera layer reports as the photometry
// model) measures fibres: the zones of a tracking source are not fibres.
void SourceEngine::StepPhotometry()
{
    if (!photometry_ || !fullFrame_ || workingFrame_.Empty() || FindPhotometryCamera() != sourceIndex) {
        return;
    }
    if (photoReader_ && IsFileSource()) {
        RecordedPhotometryStep();
    } else {
        if (photometry_->ProcessFrame(workingFrame_.Data(), fullFrame_->width, fullFrame_->height,
                                      fullFrame_->stride32, arena_.get(), frameRate)) {
            PostToMain(kMsgPhotometry, displayRequest ? 1 : 0, sourceIndex);
        }
        WritePhotometryRecord();
    }
    if (Services().onPhotometryFrame) {
        Services().onPhotometryFrame(*this);
    }
}

void SourceEngine::RebuildPhotometry() { RebuildPhotometryFibres(true); }
void SourceEngine::RebuildPhotometryKeepRate() { RebuildPhotometryFibres(false); }

float SourceEngine::GetFiberTau0(int fibre) const { return photometry_ ? photometry_->GetWindow(kTau0, fibre) : 0.0f; }
float SourceEngine::GetFiberTau1(int fibre) const { return photometry_ ? photometry_->GetWindow(kTau1, fibre) : 0.0f; }
float SourceEngine::GetFiberTau2(int fibre) const { return photometry_ ? photometry_->GetWindow(kTau2, fibre) : 0.0f; }

void SourceEngine::SetFiberTau0(int fibre, double seconds)
{
    if (photometry_) {
        photometry_->SetWindow(kTau0, fibre, seconds, frameRate);
    }
}
void SourceEngine::SetFiberTau1(int fibre, double seconds)
{
    if (photometry_) {
        photometry_->SetWindow(kTau1, fibre, seconds, frameRate);
    }
}
void SourceEngine::SetFiberTau2(int fibre, double seconds)
{
    if (photometry_) {
        photometry_->SetWindow(kTau2, fibre, seconds, frameRate);
    }
}

} // namespace kst
