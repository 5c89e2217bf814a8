#pragma once

#include <memory>

#include "engine/EngineInterfaces.h"

namespace kst {

class CMrkConnect;
class KST_TrackingFunctionBody;
class KST_TrackingFunctionLED;
class KST_TrackingFunctionMarkers;

// Builds the engine's three trackers (1 object contour, 2 LEDs, 3 colour markers). Each tracker
// reaches the animal, drawing tools and frame records through its engine at every call, because
// the engine creates them before its tracked objects and replaces its frame records on a resize.
class KstTrackerFactory final : public EngineTrackerFactory {
public:
    std::unique_ptr<EngineTracker> CreateTracker(int kind, SourceEngine& engine) override;
};

// The object-contour tracker as the frame step dispatches it.
class BodyTrackerStage final : public EngineTracker {
public:
    explicit BodyTrackerStage(SourceEngine& engine);
    ~BodyTrackerStage() override;
    bool NeedsHalfResolution() const override;
    void TrackFrame() override;
    void ReplayFrame() override;
    bool IsLost() const override;
    bool IsFoundAgain() const override;
    void Reset() override;
    int MotionMeasure() const override;
    void SetMotionMeasure(int value) override;

    KST_TrackingFunctionBody& Body() { return *body_; }

private:
    bool Bind() const;

    SourceEngine& engine_;
    std::unique_ptr<KST_TrackingFunctionBody> body_;
};

// The LED tracker as the frame step dispatches it. It keeps the source's LED connection list.
class LedTrackerStage final : public EngineTracker {
public:
    explicit LedTrackerStage(SourceEngine& engine);
    ~LedTrackerStage() override;
    bool NeedsHalfResolution() const override;
    void TrackFrame() override;
    void ReplayFrame() override;
    // Lost: LEDs are active and none of them was found.
    bool IsLost() const override;
    bool IsFoundAgain() const override;
    void Reset() override;
    void UpdateColorVectors() override;

    KST_TrackingFunctionLED& Leds() { return *leds_; }
    CMrkConnect& Connections() { return *connections_; }

private:
    bool Bind() const;

    SourceEngine& engine_;
    std::unique_ptr<CMrkConnect> connections_;
    std::unique_ptr<KST_TrackingFunctionLED> leds_;
};

// The colour-marker tracker (modes 3 and 4) as the frame step dispatches it. It keeps the
// source's marker connection list.
class MarkerTrackerStage final : public EngineTracker {
public:
    explicit MarkerTrackerStage(SourceEngine& engine);
    ~MarkerTrackerStage() override;
    bool NeedsHalfResolution() const override;
    void TrackFrame() override;
    void ReplayFrame() override;
    // Lost: markers are active and none of them was found.
    bool IsLost() const override;
    bool IsFoundAgain() const override;
    void Reset() override;
    void SetGlobalFrame(int64_t frame) override;
    // Gives an active marker the shared colour table of its target; the time it takes is logged.
    void UpdateColorTable(int marker) override;
    bool ColorRangesOverlap(int a, int b) const override;

    KST_TrackingFunctionMarkers& Markers() { return *markers_; }
    CMrkConnect& Connections() { return *connections_; }
    // Bytes held by the colour tables of this source's markers, a shared table counted once.
    size_t ColorTableBytes() const;

private:
    bool Bind() const;

    SourceEngine& engine_;
    std::unique_ptr<CMrkConnect> connections_;
    std::unique_ptr<KST_TrackingFunctionMarkers> markers_;
};

} // namespace kst
