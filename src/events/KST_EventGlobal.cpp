/*
 * Provides the single shared settings object and restores its defaults one atomic store at a time,
 * not as a unit.
 */
#include "events/KST_EventGlobal.h"

namespace kst {

KST_EventGlobal& KST_EventGlobal::Instance() {
    static KST_EventGlobal global;
    return global;
}

void KST_EventGlobal::SetDefaults() {
    SetComputeWhenArmed(kDefaultComputeWhenArmed);
    SetInterruptOnLoss(kDefaultInterruptOnLoss);
    SetLossTimeout(kDefaultLossTimeout);
}

} // namespace kst
