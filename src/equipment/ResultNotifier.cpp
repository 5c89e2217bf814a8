/*
 * Posts a message to the selected source's window when its state calls for one, and holds the
 * statistics view's flag.
 */
#include "equipment/ResultNotifier.h"

#include "equipment/SyncEnvironment.h"
#include "platform/PostedMessages.h"

namespace kst {

bool ResultNotifier::RunOnce()
{
    const SelectedSourceState s = env_.GetSelectedSourceState();
    if (!s.exists || !s.activated || !s.statisticsShown || !s.newResults) {
        return false;
    }
    return platform::Post(s.notifyWindow, kResultsMessage, 0, 0);
}

std::atomic<bool>& StatisticsViewShown()
{
    // One flag for the whole program, false until set.
    static std::atomic<bool> shown{false};
    return shown;
}

} // namespace kst
