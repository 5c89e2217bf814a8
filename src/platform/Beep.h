#pragma once
#include <cstdint>

namespace kst::platform {

// The machine's beep: a tone of frequencyHz for durationMs, blocking the caller for that long
// (callers pace their cues by it). Linux has no speaker tone for ordinary programs: a terminal on
// the standard error stream gets its bell, otherwise the beep is silent but keeps its duration.
void Beep(uint32_t frequencyHz, uint32_t durationMs);

} // namespace kst::platform
