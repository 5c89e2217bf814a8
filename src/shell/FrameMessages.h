#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/PostedMessages.h"

namespace kst {

// The user messages posted to the main window (WM_USER + n). Values travel in the two parameters,
// never pointers: what the sender held may be gone when the message is handled.
namespace frame_msg {
constexpr uint32_t kRecorderStatus = 0x401;      // wParam status, lParam source
constexpr uint32_t kBackgroundCaptured = 0x402;  // wParam source
constexpr uint32_t kTrackingState = 0x403;       // wParam 0 lost, 1 ready, 2 clock lost, 3 clock found
constexpr uint32_t kRemoteDiscarded = 0x404;     // wParam 0 start, 1 pause, 2 stop
constexpr uint32_t kWizardDone = 0x405;
constexpr uint32_t kResultsReady = 0x406;
constexpr uint32_t kEventTimes = 0x407;          // wParam the event, lParam the source
constexpr uint32_t kStatViewMessage = 0x408;
constexpr uint32_t kStatRowOpen = 0x409;         // lParam the statistics row
constexpr uint32_t kResetStatRow = 0x40A;        // lParam the statistics row
constexpr uint32_t kResetEventCounters = 0x40B;
constexpr uint32_t kPlaybackFrame = 0x40C;
constexpr uint32_t kServerFileName = 0x40E;
constexpr uint32_t kServerTimeZero = 0x40F;
constexpr uint32_t kBoardIrqError = 0x410;       // wParam 0, 1, 2
constexpr uint32_t kAnalysisProgress = 0x411;    // wParam kind 0-3
constexpr uint32_t kOverlayJobProgress = 0x412;  // wParam kind 0, 1
constexpr uint32_t kStoreBackground = 0x413;     // lParam the source
constexpr uint32_t kCalibrationResult = 0x414;   // wParam 0, 1, 2
constexpr uint32_t kThreeDData = 0x415;
constexpr uint32_t kSelectExperiment = 0x416;    // lParam the experiment
constexpr uint32_t kPhotometryGraph = 0x417;     // wParam kind 0-3, lParam the source
constexpr uint32_t kFileCorrupted = 0x420;       // wParam the source whose file failed to decode
constexpr uint32_t kFirst = 0x401;
constexpr uint32_t kLast = 0x420;
} // namespace frame_msg

// The one table of the main window's message handlers. The core enters its own handlers; the
// window (and later subsystems) add theirs for the same message, and each message runs them in
// the order they were added. Dispatch runs on the thread that pumps the main window's receiver,
// the user-interface thread.
class FrameMessageTable {
public:
    using Handler = std::function<void(const platform::PostedMessage&)>;
    void On(uint32_t msg, Handler handler);
    // False when nobody handles the message.
    bool Dispatch(const platform::PostedMessage& m) const;
    bool Handles(uint32_t msg) const { return handlers_.count(msg) != 0; }

private:
    std::map<uint32_t, std::vector<Handler>> handlers_;
};

} // namespace kst
