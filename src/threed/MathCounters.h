#pragma once
#include <atomic>

namespace kst::threed_math {

// Live objects of the 3D view's value types, for leak hunting in a debugger; nothing else reads
// them. Every constructor (copies and operator temporaries included) adds one, every destructor
// takes one away. Atomics: the view's types may be built on more than one thread.
struct InstanceCounts {
    std::atomic<int> vectors{0};
    std::atomic<int> matrices{0};
    std::atomic<int> quaternions{0}; // unit quaternions count here too
};

InstanceCounts& Counts();

} // namespace kst::threed_math
