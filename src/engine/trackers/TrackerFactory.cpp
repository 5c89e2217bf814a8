/*
 * Creates the tracker for a tracking mode and adapts the body, LED and marker tracking code to one
 * interface that works on a SourceEngine. Each stage owns its tracker and holds a reference to the
 * engine, so the engine must outlive it. Before tracking, replay or a reset, the stage's Bind
 * copies the current frames and settings from the engine into the tracker, so changes made between
 * frames take effect at the next call. When the engine has no objects or no full frame, Bind
 * returns false and that work is skipped.
 */
#include "engine/trackers/TrackerFactory.h"

#include <algorithm>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/MrkConnect.h"
#include "engine/trackers/ContourTracker.h"
#include "engine/StripeOps.h"
#include "engine/trackers/LedTracker.h"
#include "engine/trackers/MarkerColorTable.h"
#include "engine/trackers/MarkerTracker.h"
#include "foundation/MorvLog.h"
#include "platform/Clock.h"

namespace kst {

// The caller owns the result and must expect null for a kind that has no tracker.
std::unique_ptr<EngineTracker> KstTrackerFactory::CreateTracker(int kind, SourceEngine& engine)
{
    switch (kind) {
    case kTrackBody:
        return std::make_unique<BodyTrackerStage>(engine);
    case kTrackLEDs:
        return std::make_unique<LedTrackerStage>(engine);
    // Both marker modes share one stage class; Bind reads the engine's trackingMode on each call
    // to tell them apart, so the kind is not stored here.
    case kTrackMarkers:
    case kTrackMarkersExt:
        return std::make_unique<MarkerTrackerStage>(engine);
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

// Can be const although it updates the tracker, because constness of the stage does not extend to
// the object body_ points to. NeedsHalfResolution relies on this to bind before it asks.
bool BodyTrackerStage::Bind() const
{
    if (engine_.Objects() == nullptr || engine_.FullFrame() == nullptr) {
        return false;
    }
    // Init is skipped once the tracker points at this engine's tools, so it is not repeated for
    // each frame.
    if (body_->tools != &engine_.Tools()) {
        body_->Init(engine_.Tools());
    }
    body_->SetFrames(engine_.FullFrame(), engine_.HalfFrame());
    body_->sourceIndex = engine_.sourceIndex;
    // The options are settings of the engine that the windows and the settings files change at any
    // time: the tracker takes them afresh for every frame (its own reset clears them).
    const SourceEngine::TrackerOptions& o = engine_.tracker;
    body_->contourTreatment = o.contourTreatment;
    body_->detailLevel = o.bodyDetailFilter;
    body_->closeLevel = o.bodyCloseContourLevel;
    body_->backgroundType = o.objectBackgroundType;
    body_->useBackground = o.useBackground;
    body_->backgroundPresent = o.backgroundImagePresent;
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

// Reports just the current flag and has no memory of an earlier loss, so the caller has to know
// that the body was lost. Without objects both this and IsLost return false.
bool BodyTrackerStage::IsFoundAgain() const
{
    return engine_.Objects() != nullptr && engine_.Objects()->body.found;
}

void BodyTrackerStage::Reset()
{
    if (Bind()) {
        body_->Reset();
    }
    // Cleared even when Bind fails, so a reset without a frame leaves no old motion value behind.
    body_->motionMeasure = 0;
}

int BodyTrackerStage::MotionMeasure() const { return body_->motionMeasure; }

// The value is narrowed to 16 bits, so callers must stay within -32768 to 32767; 40000 would
// become -25536.
void BodyTrackerStage::SetMotionMeasure(int value) { body_->motionMeasure = static_cast<int16_t>(value); }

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
        // The tracker receives a plain pointer while the stage keeps ownership, so the connections
        // must live as long as the tracker uses them.
        leds_->Init(engine_.Tools(), connections_.get());
    }
    leds_->SetFrames(engine_.FullFrame(), engine_.HalfFrame());
    leds_->sourceIndex = engine_.sourceIndex;
    leds_->autoColors = engine_.ledAutoColors;
    leds_->detailFilter = engine_.tracker.ledDetailFilter;
    leds_->singleAnimal = !engine_.tracker.multipleAnimals;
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

// Lost means that at least one LED is active and none of the active ones is found: one found among
// three active gives false. With no active LED, neither this nor IsFoundAgain returns true.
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

// Needs the objects but no frame, so it does without Bind and can run before the first image
// arrives.
void LedTrackerStage::UpdateColorVectors()
{
    if (engine_.Objects() != nullptr) {
        ComputeLedTargetVectors(*engine_.Objects());
    }
}

MarkerTrackerStage::MarkerTrackerStage(SourceEngine& engine)
    : engine_(engine), connections_(std::make_unique<CMrkConnect>()),
      markers_(std::make_unique<KST_TrackingFunctionMarkers>())
{
}

MarkerTrackerStage::~MarkerTrackerStage() = default;

bool MarkerTrackerStage::Bind() const
{
    if (engine_.Objects() == nullptr || engine_.FullFrame() == nullptr) {
        return false;
    }
    if (markers_->tools != &engine_.Tools()) {
        markers_->Init(engine_.Tools(), connections_.get());
    }
    markers_->SetFrames(engine_.FullFrame(), engine_.HalfFrame());
    markers_->SetStripeCount(StripeThreadCount());
    markers_->sourceIndex = engine_.sourceIndex;
    markers_->extendedMode = engine_.trackingMode == kTrackMarkersExt;
    markers_->detailLevel = engine_.tracker.markerDetailFilter;
    markers_->autoColors = engine_.tracker.markerAutoColors;
    markers_->singleAnimal = !engine_.tracker.markerMultipleAnimals;
    markers_->CountActiveMarkers(*engine_.Objects());
    return true;
}

bool MarkerTrackerStage::NeedsHalfResolution() const
{
    // Bind runs first, so the answer rests on current settings and active flags; if it fails, the
    // result is false and Objects() is not dereferenced.
    return Bind() && markers_->NeedsHalfResolution(*engine_.Objects());
}

void MarkerTrackerStage::TrackFrame()
{
    if (Bind()) {
        markers_->TrackFrame(*engine_.Objects());
    }
}

void MarkerTrackerStage::ReplayFrame()
{
    if (Bind()) {
        markers_->ReplayFrame(*engine_.Objects());
    }
}

// Inactive markers are ignored, whatever their found flag says; with no active marker the result
// is false, so an animal without markers does not count as lost.
bool MarkerTrackerStage::IsLost() const
{
    const KST_OneRat* rat = engine_.Objects();
    if (rat == nullptr) {
        return false;
    }
    bool anyActive = false;
    for (const KST_Marker& m : rat->markers) {
        if (m.active) {
            anyActive = true;
            if (m.found) {
                return false;
            }
        }
    }
    return anyActive;
}

bool MarkerTrackerStage::IsFoundAgain() const
{
    const KST_OneRat* rat = engine_.Objects();
    return rat != nullptr &&
           std::any_of(rat->markers.begin(), rat->markers.end(), [](const KST_Marker& m) { return m.active && m.found; });
}

void MarkerTrackerStage::Reset()
{
    if (Bind()) {
        markers_->Reset(*engine_.Objects());
    }
}

// Bind does not supply the frame number, so it has to be set through this call to stay current.
void MarkerTrackerStage::SetGlobalFrame(int64_t frame) { markers_->globalFrame = frame; }

// marker counts from 0, while the log messages show it from 1. The range test stands before the
// array access in the same condition, and an inactive marker gets no new table.
void MarkerTrackerStage::UpdateColorTable(int marker)
{
    KST_OneRat* rat = engine_.Objects();
    if (rat == nullptr || marker < 0 || marker >= KST_OneRat::kMarkerCount ||
        !rat->markers[static_cast<size_t>(marker)].active) {
        return;
    }
    const uint64_t start = platform::PerformanceCounter();
    const bool ok = BuildMarkerColorTable(rat->markers[static_cast<size_t>(marker)]);
    // Ticks times 1000 over ticks per second: 25,000 ticks at 10 million per second are 2.5 ms.
    const double ms = static_cast<double>(platform::PerformanceCounter() - start) * 1000.0 /
                      static_cast<double>(platform::PerformanceFrequency());
    if (!ok) {
        KST_LOG(0, "C442", "Colour table of marker %d of source %d could not be allocated", marker + 1,
                engine_.sourceIndex + 1);
        return;
    }
    // The shift by 20 rounds down to whole MiB, so 70,000,000 bytes show as 66. The figure covers
    // the tables of all this animal's markers, not just the one built.
    KST_LOG(1, "C443", "Colour table of marker %d of source %d built in %.1f ms (%zu MiB of tables in use)", marker + 1,
            engine_.sourceIndex + 1, ms, ColorTableBytes() >> 20);
}

bool MarkerTrackerStage::ColorRangesOverlap(int a, int b) const
{
    return engine_.Objects() != nullptr && KST_TrackingFunctionMarkers::ColorRangesOverlap(a, b, *engine_.Objects());
}

size_t MarkerTrackerStage::ColorTableBytes() const
{
    const KST_OneRat* rat = engine_.Objects();
    if (rat == nullptr) {
        return 0;
    }
    // Markers of one target direction hold one table: count it once.
    std::vector<const MarkerColorTable*> seen;
    size_t bytes = 0;
    for (const KST_Marker& m : rat->markers) {
        const MarkerColorTable* t = m.lookup.get();
        // Tables are compared by address, not by content: three markers of which two share a table
        // add up two sizes. A marker without a table adds nothing.
        if (t != nullptr && std::find(seen.begin(), seen.end(), t) == seen.end()) {
            seen.push_back(t);
            bytes += t->BytesInUse();
        }
    }
    return bytes;
}

} // namespace kst
