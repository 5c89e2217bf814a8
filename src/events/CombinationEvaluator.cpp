/*
 * Works out boolean formulas over tracking events and other combinations once per frame and turns
 * the results into counts, times and output actions. The source's entry point checks the gates and
 * passes its list on. For each record the tree is read first, then the value is compared with the
 * old active flag to tell a rise, a continuation and a fall. The list loop stores the new flag
 * last, so the update must run before it.
 */
#include "events/CombinationEvaluator.h"

#include <cmath>

#include "equipment/DigitalOutputs.h"
#include "events/EventEvaluator.h"
#include "events/EventOutputActions.h"
#include "events/SourceEventSet.h"

namespace kst {

bool EvaluateCombinationTree(const KST_TrackEventBasic* r, int depth) {
    if (!r || depth > kMaxCombinationDepth) return false;
    if (r->kind == kKindTrackingEvent) return r->state.active.Get() != 0;
    const auto* c = dynamic_cast<const KST_EventComb*>(r);
    if (!c) return false;
    const KST_TrackEventBasic* a = c->operand1;
    const KST_TrackEventBasic* b = c->operand2;
    switch (c->operation) {
    case kCombAnd: {
        if (!a || !b) return false;
        const bool va = EvaluateCombinationTree(a, depth + 1);
        const bool vb = EvaluateCombinationTree(b, depth + 1);
        return va && vb;
    }
    case kCombOr: {
        if (!a || !b) return false;
        const bool va = EvaluateCombinationTree(a, depth + 1);
        const bool vb = EvaluateCombinationTree(b, depth + 1);
        return va || vb;
    }
    case kCombNot:
        return a && !EvaluateCombinationTree(a, depth + 1);
    case kCombXor:
        if (!a || !b) return false;
        return EvaluateCombinationTree(a, depth + 1) != EvaluateCombinationTree(b, depth + 1);
    default:
        return false;
    }
}

void UpdateCombinationState(KST_EventComb& comb, bool value, double frameTime, DigitalOutputs& outputs) {
    KST_TrackEventComputeBasic& s = comb.state;
    // A file played again runs time backwards; durations never do.
    const double dt = s.lastEvaluationTime > 0.0 ? std::fabs(frameTime - s.lastEvaluationTime) : 0.0;
    if (value && s.active) {
        RunPulseCountdown(comb, outputs, dt);
        s.episodeTime += dt;
        s.cumulativeTime += dt;
    } else if (value) {
        StartRecordOutput(comb, outputs);
        s.count += 1;
        s.episodeTime = s.conditionTime + dt;
        s.cumulativeTime += s.conditionTime + dt;
    } else {
        DeactivateRecord(comb, outputs, dt);
    }
    s.lastEvaluationTime = frameTime;
}

void EvaluateCombinationList(const std::vector<std::unique_ptr<KST_EventComb>>& list, double frameTime,
                             DigitalOutputs& outputs) {
    for (const auto& comb : list) {
        if (!comb->IsComplete()) {
            // An operand vanished: end the occurrence and let a pulse run out, as for a false formula.
            if (comb->state.active || comb->pulseTimer >= 0.0) {
                UpdateCombinationState(*comb, false, frameTime, outputs);
            }
            comb->state.active = 0;
            continue;
        }
        // Nested combinations are worked out from their operands rather than from their stored
        // flags, so the order of the list does not affect the value.
        const bool value = EvaluateCombinationTree(comb.get());
        UpdateCombinationState(*comb, value, frameTime, outputs);
        comb->state.active = value ? 1 : 0;
    }
}

void EvaluateSourceCombinations(SourceEventSet& set, const EventFrameContext& ctx) {
    // When a gate is closed the counters and times stay as they are, and no statistics are
    // published from here.
    if (ctx.dataOutputKind != 5 && ctx.dataOutputKind != 6) return;
    if (!ShouldEvaluateEvents(ctx, false)) return;
    EvaluateCombinationList(set.Combinations(), ctx.frameTime, ctx.outputs ? *ctx.outputs : DigitalOutputs::Instance());
    set.PublishStatistics();
}

} // namespace kst
