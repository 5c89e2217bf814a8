#pragma once
#include <memory>
#include <vector>

#include "events/EventFrameContext.h"
#include "events/KST_EventComb.h"

namespace kst {

class DigitalOutputs;

// Nesting deeper than this evaluates to false: cycles are refused and repaired elsewhere, this
// keeps a damaged graph from recursing without end.
constexpr int kMaxCombinationDepth = 64;

// The boolean value of a record: a tracking event's active flag, a combination's formula
// evaluated from its operands every time.
bool EvaluateCombinationTree(const KST_TrackEventBasic* record, int depth = 0);

// Counters and output of one combination for the formula value of this frame.
void UpdateCombinationState(KST_EventComb& comb, bool value, double frameTime, DigitalOutputs& outputs);

// One frame of a combination list, in list order. A combination whose operands are incomplete is
// inactive; the frame in which it becomes incomplete ends its occurrence as a falling edge does.
void EvaluateCombinationList(const std::vector<std::unique_ptr<KST_EventComb>>& list, double frameTime,
                             DigitalOutputs& outputs);

// The source's own combinations (only for data-output kinds 5 and 6, under the combination gate).
class SourceEventSet;
void EvaluateSourceCombinations(SourceEventSet& set, const EventFrameContext& ctx);

} // namespace kst
