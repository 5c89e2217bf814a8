/*
 * Resets and sizes the progress arrays of a zone sequence.
 */
#include "events/KST_TrackEvent.h"

#include <algorithm>

namespace kst {

void KST_TrackEventCompute::Reset() {
    // Step -1 means not started; the zone count is kept.
    currentStep = -1;
    inProgress = 0;
    std::fill(zoneReached.begin(), zoneReached.end(), 0);
    std::fill(zoneTimes.begin(), zoneTimes.end(), 0.0);
}

void KST_TrackEventCompute::SetZoneCount(int32_t n) {
    // Negative counts give empty arrays.
    n = std::clamp<int32_t>(n, 0, kMaxZones);
    zoneReached.assign(static_cast<size_t>(n), 0);
    zoneTimes.assign(static_cast<size_t>(n), 0.0);
    zoneCount = n;
}

} // namespace kst
