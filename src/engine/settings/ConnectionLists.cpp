// The LED and marker connection lists live with their trackers; the settings records reach them
// through the engine.
#include "engine/SourceEngine.h"
#include "engine/trackers/TrackerFactory.h"

namespace kst {

CMrkConnect* SourceEngine::GetLEDConnections()
{
    auto* stage = dynamic_cast<LedTrackerStage*>(ledTracker_.get());
    return stage != nullptr ? &stage->Connections() : nullptr;
}

CMrkConnect* SourceEngine::GetMarkerConnections()
{
    auto* stage = dynamic_cast<MarkerTrackerStage*>(markerTracker_.get());
    return stage != nullptr ? &stage->Connections() : nullptr;
}

} // namespace kst
