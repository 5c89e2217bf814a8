/*
 * Turns the stored operand references of combinations back into pointers.
 * RelinkCombinationOperands holds the lock on all sources while it passes the combinations of the
 * active sources, then the global ones, to Relink, which settles both operands of one combination
 * and tests each for a cycle.
 */
#include "settings/records/CombinationRelink.h"

#include "events/GlobalEvents.h"
#include "events/SourceEventSet.h"
#include "foundation/MorvLog.h"

namespace kst {

namespace {

void Relink(GlobalEvents& global, KST_EventComb& comb, bool isGlobal, int active) {
    for (int which = 1; which <= 2; ++which) {
        const CombOperandRef& ref = which == 1 ? comb.ref1 : comb.ref2;
        KST_TrackEventBasic*& operand = which == 1 ? comb.operand1 : comb.operand2;
        const bool sourceValid = ref.source >= 0 && ref.source < active;
        switch (ref.type) {
        case kKindTrackingEvent:
        case kKindSourceComb: {
            const SourceEventSet* set = sourceValid ? global.GetSource(ref.source) : nullptr;
            if (set == nullptr)
                operand = nullptr;
            else
                operand = ref.type == kKindTrackingEvent ? static_cast<KST_TrackEventBasic*>(set->GetEvent(ref.index))
                                                         : set->GetCombination(ref.index);
            break;
        }
        case kKindGlobalComb:
            // In a source's own combination a kind 1 reference changes nothing here: the operand
            // it already has stays, and still goes through the cycle test below.
            if (isGlobal) operand = global.GetCombination(ref.index);
            break;
        default: break;
        }
        // Applies whatever the kind. With 4 active sources, a global combination whose reference
        // has source 4 loses its operand, even one just found in the global list.
        if (isGlobal && ref.source >= active) operand = nullptr;
        if (operand != nullptr && GlobalEvents::WouldCreateCycle(comb, operand)) {
            KST_LOG(0, "C425", "The combination %s \"%s\" reached itself through its operand %d; the operand was cleared.",
                    comb.shortName.c_str(), comb.name.c_str(), which);
            operand = nullptr;
        }
    }
}

} // namespace

void RelinkCombinationOperands(GlobalEvents& global, int activeSourceCount) {
    GlobalEvents::AllSourcesLock all(global);
    // A count above the number of slots is cut off at kMaxSources.
    for (int s = 0; s < activeSourceCount && s < GlobalEvents::kMaxSources; ++s) {
        SourceEventSet* set = global.GetSource(s);
        if (set == nullptr) continue;
        for (const auto& c : set->Combinations()) Relink(global, *c, false, activeSourceCount);
    }
    for (const auto& c : global.Combinations()) Relink(global, *c, true, activeSourceCount);
}

} // namespace kst
