/*
 * Keeps one shared set of live-object counts, created on first use.
 */
#include "threed/MathCounters.h"

namespace kst::threed_math {

InstanceCounts& Counts() {
    static InstanceCounts counts;
    return counts;
}

} // namespace kst::threed_math
