/*
 * Counts the LEDs and colour markers whose active flag is set, scanning the tracked objects afresh
 * on each call. Without those objects both counts are 0.
 */
#include <algorithm>

#include "engine/OneRat.h"
#include "engine/SourceEngine.h"

namespace kst {

int SourceEngine::CountActiveLeds() const
{
    if (!objects_) {
        return 0;
    }
    return static_cast<int>(
        std::count_if(objects_->leds.begin(), objects_->leds.end(), [](const KST_LED& l) { return l.active; }));
}

int SourceEngine::CountActiveMarkers() const
{
    if (!objects_) {
        return 0;
    }
    return static_cast<int>(std::count_if(objects_->markers.begin(), objects_->markers.end(),
                                          [](const KST_Marker& m) { return m.active; }));
}

} // namespace kst
