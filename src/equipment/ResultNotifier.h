#pragma once
#include <atomic>
#include <cstdint>

namespace kst {

class ResultEnvironment;

// What the one results thread (the engines' "results" thread on "ResultReadyEvent") does each time
// it is woken: it tells the main window with WM_USER+6 when the selected source has new tracking
// results and the event statistics view is open, so the view refreshes. It only posts; the
// refresh runs on the user-interface thread.
class ResultNotifier {
public:
    static constexpr uint32_t kResultsMessage = 0x406;

    explicit ResultNotifier(ResultEnvironment& env) : env_(env) {}
    // Called on the results thread; returns whether the message was posted.
    bool RunOnce();

private:
    ResultEnvironment& env_;
};

// Whether the event statistics view is open: set by the view as it opens and closes, read by the
// results thread.
std::atomic<bool>& StatisticsViewShown();

} // namespace kst
