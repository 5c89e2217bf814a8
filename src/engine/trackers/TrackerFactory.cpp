#include "engine/trackers/TrackerFactory.h"

#include "engine/SourceEngine.h"
#include "engine/trackers/ContourTracker.h"

namespace kst {

std::unique_ptr<EngineTracker> KstTrackerFactory::CreateTracker(int kind, SourceEngine& engine)
{
    switch (kind) {
    case kTrackBody:
        return std::make_unique<BodyTrackerStage>(engine);
    default:
        return nullptr;
    }
}

BodyTrackerStage::BodyTrackerStage(SourceEngine& engine)
    : engine_(engine), body_(std::make_unique<KST_TrackingFunctionBody>())
{
    body_->sourceIndex = engine.sourceIndex;
}

BodyTrackerStage::~BodyTrackerStage() = default;

bool BodyTrackerStage::Bind() const
{
    if (engine_.Objects() == nullptr || engine_.FullFrame() == nullptr) {
        return false;
    }
    if (body_->tools != &engine_.Tools()) {
        body_->Init(engine_.Tools());
    }
    body_->SetFrames(engine_.FullFrame(), engine_.HalfFrame());
    body_->sourceIndex = engine_.sourceIndex;
    body_->motionEnabled = engine_.bodyMotionMeasure;
    return true;
}

bool BodyTrackerStage::NeedsHalfResolution() const
{
    return Bind() && body_->NeedsHalfResolution(*engine_.Objects());
}

void BodyTrackerStage::TrackFrame()
{
    if (Bind()) {
        body_->Track(*engine_.Objects());
    }
}

void BodyTrackerStage::ReplayFrame()
{
    if (Bind()) {
        body_->Idle(*engine_.Objects());
    }
}

bool BodyTrackerStage::IsLost() const { return engine_.Objects() != nullptr && !engine_.Objects()->body.found; }

bool BodyTrackerStage::IsFoundAgain() const
{
    return engine_.Objects() != nullptr && engine_.Objects()->body.found;
}

void BodyTrackerStage::Reset()
{
    if (Bind()) {
        body_->Reset();
    }
}

} // namespace kst
