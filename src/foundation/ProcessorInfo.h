#pragma once
#include <cstdint>

#include "platform/CpuFeatures.h"

namespace kst {

// Counts of the machine's processors: 0 on success, 3 when the system does not tell (the log
// gets the reason; the counts are then 0).
int GetProcessorInfo(int* numaNodes, int* packages, int* cores, int* logicalProcessors, int* l1Caches,
                     int* l2Caches, int* l3Caches);

int CountSetBits(uint32_t mask);

// The thread count of the stripe-parallel loops for a machine with these counts: the cores when
// there are more than 2 cores and more than 2 logical processors, 2 with exactly 2 cores, else 1.
int CoreCountForStripes(int cores, int logicalProcessors);
// CoreCountForStripes of this machine (1 when its counts cannot be read).
int GetProcessorCoreCount();
// The engines size their stripe plans with this; the same rule as GetProcessorCoreCount.
int GetStripeThreadCount();
// The start-up check of this machine: GetProcessorCoreCount below 2, or a required instruction-set
// feature missing, refuses it.
platform::ProcessorCheck CheckProcessorForStartup();
// Logical processors of this machine (at least 1).
int GetProcessorCount();

} // namespace kst
