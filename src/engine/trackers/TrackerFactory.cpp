#include "engine/trackers/TrackerFactory.h"

#include "engine/SourceEngine.h"
#include "engine/MrkConnect.h"
#include "engine/trackers/ContourTracker.h"
#include "engine/trackers/LedTracker.h"

namespace kst {

std::unique_ptr<EngineTracker> KstTrackerFactory::CreateTracker(int kind, SourceEngine& engine)
{
    switch (kind) {
    case kTrackBody:
        return std::make_unique<BodyTrackerStage>(engine);
    case kTrackLEDs:
        return std::make_unique<LedTrackerStage>(engine);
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

LedTrackerStage::LedTrackerStage(SourceEngine& engine)
    : engine_(engine), connections_(std::make_unique<CMrkConnect>()),
      leds_(std::make_unique<KST_TrackingFunctionLED>())
{
}

LedTrackerStage::~LedTrackerStage() = default;

bool LedTrackerStage::Bind() const
{
    if (engine_.Objects() == nullptr || engine_.FullFrame() == nullptr) {
        return false;
    }
    if (leds_->tools != &engine_.Tools()) {
        leds_->Init(engine_.Tools(), connections_.get());
    }
    leds_->SetFrames(engine_.FullFrame(), engine_.HalfFrame());
    leds_->sourceIndex = engine_.sourceIndex;
    // The active flags are settings the property windows change between frames.
    leds_->CountActiveLeds(*engine_.Objects());
    return true;
}

bool LedTrackerStage::NeedsHalfResolution() const { return Bind() && leds_->NeedsHalfResolution(*engine_.Objects()); }

void LedTrackerStage::TrackFrame()
{
    if (Bind()) {
        leds_->TrackFrame(*engine_.Objects());
    }
}

void LedTrackerStage::ReplayFrame()
{
    if (Bind()) {
        leds_->ReplayFrame(*engine_.Objects());
    }
}

bool LedTrackerStage::IsLost() const
{
    const KST_OneRat* rat = engine_.Objects();
    if (rat == nullptr) {
        return false;
    }
    bool anyActive = false;
    for (const KST_LED& l : rat->leds) {
        if (l.active) {
            anyActive = true;
            if (l.found) {
                return false;
            }
        }
    }
    return anyActive;
}

bool LedTrackerStage::IsFoundAgain() const
{
    const KST_OneRat* rat = engine_.Objects();
    if (rat == nullptr) {
        return false;
    }
    for (const KST_LED& l : rat->leds) {
        if (l.active && l.found) {
            return true;
        }
    }
    return false;
}

void LedTrackerStage::Reset()
{
    if (Bind()) {
        leds_->Reset(*engine_.Objects());
    }
}

void LedTrackerStage::UpdateColorVectors()
{
    if (engine_.Objects() != nullptr) {
        ComputeLedTargetVectors(*engine_.Objects());
    }
}

} // namespace kst
