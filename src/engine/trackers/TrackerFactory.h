#pragma once

#include <memory>

#include "engine/EngineInterfaces.h"

namespace kst {

class KST_TrackingFunctionBody;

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

    KST_TrackingFunctionBody& Body() { return *body_; }

private:
    bool Bind() const;

    SourceEngine& engine_;
    std::unique_ptr<KST_TrackingFunctionBody> body_;
};

} // namespace kst
