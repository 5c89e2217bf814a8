#include "foundation/StartStopConditions.h"

namespace kst {

void StartStopConditions::Init() { *this = StartStopConditions{}; }

void StartStopConditions::UpdateSeconds() {
    // In double: a large hour count must not overflow int.
    startDelayInSeconds = startDelayHours * 3600.0 + startDelayMinutes * 60.0 + startDelaySeconds;
    stopDurationInSeconds = stopDurationHours * 3600.0 + stopDurationMinutes * 60.0 + stopDurationSeconds;
}

} // namespace kst
