/*
 * Turns figures gathered by the caller into the texts, pictures and alert colours of the status
 * bar. The functions keep no state of their own: they write into the StatusPanes passed in or
 * return a string, and blinking comes from the caller's blinkPhase. RecordingEnabledPane is the
 * exception, since it counts its own refreshes and so depends on being called at a steady pace.
 */
#include "shell/StatusPanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/NumberText.h"
#include "shell/FrameFormats.h"

namespace kst {

void ShowFrameRates(const RateIndicatorInput& in, StatusPanes& p)
{
    p.fpsAlert = false;
    if (in.cameras && in.clockLost && !in.camerasResetting) {
        // Without the clock the cameras deliver nothing a rate could be measured on.
        p.fps = "FPS: N/A";
        p.fpsAlert = in.blinkPhase;
        return;
    }
    std::string text = "FPS: ";
    bool off = false;
    for (size_t i = 0; i < in.sources.size(); ++i) {
        const SourceRateInput& s = in.sources[i];
        const std::string sep = i == 0 ? "" : "/";
        double rate = 0.0;
        if (in.cameras) {
            rate = s.measuredRate;
            // With a nominal rate of 25, a measured 24.2 is shown as 25.0, while 25.3 stays as it
            // is.
            if (rate < s.nominalRate && !in.clockLost) {
                rate = s.nominalRate; // triggered by the clock, a camera runs at its nominal rate
            }
        } else if (!s.hasFile) {
            text += sep + "NA";
            continue;
        } else if (s.recordingPlayback) {
            rate = s.measuredRate;
            const double nominal = s.nominalRate;
            // Written as a negated range so that a NaN rate also ends up as "NA". With a nominal
            // rate of 25, a rate of 0 or of 50 and more is not shown, yet still raises the alert.
            if (!(rate > 0.0 && rate < 2.0 * nominal)) {
                text += sep + "NA";
                off = true;
                continue;
            }
            // More than a tenth away from nominal counts as off: for 25, below 22.5 or above 27.5.
            // One such source is enough to make the whole pane blink.
            off = off || rate < 0.9 * nominal || rate > 1.1 * nominal;
        } else {
            rate = s.nominalRate;
        }
        text += sep + platform::FormatC("%3.1f", rate);
    }
    p.fps = text;
    p.fpsAlert = off && in.blinkPhase;
}

std::string FdmText(const std::vector<SourceRateInput>& sources)
{
    std::string text = "FDM: ";
    for (size_t i = 0; i < sources.size(); ++i) {
        text += (i == 0 ? "" : "/") + platform::FormatC("%3.2f", sources[i].fdm);
    }
    return text;
}

// The source index counts from 0 and is shown from 1. A count of 0xFFFFFFFF, which is -1 when
// signed, gives "N/A".
std::string SourceFrameText(int source, const std::string& state, uint32_t frame, uint32_t frameCount)
{
    // Read as the signed count the engines report, an endless camera's count is below 1, as is an
    // empty file's.
    const bool known = frameCount >= 1 && frameCount <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    return "Source " + std::to_string(source + 1) + ": " + state + ", frame " + std::to_string(frame) + " of " +
           (known ? std::to_string(frameCount) : std::string("N/A"));
}

void RecordingEnabledPane::Refresh(bool allowed)
{
    if (allowed) {
        reasonShown_ = false;
        alert_ = false;
        if (enabledShown_ < kEnabledRefreshes) {
            ++enabledShown_;
            text_ = "Recording enabled";
        } else {
            text_.clear();
        }
        return;
    }
    // Starting again from 0 gives the enabled text its full five refreshes once recording is
    // allowed again. The reason appears on the first refused refresh, because reasonShown_ is
    // false until then.
    enabledShown_ = 0;
    reasonShown_ = !reasonShown_;
    alert_ = reasonShown_;
    text_ = reasonShown_ ? kRecordingDisabledText : "";
}

void ShowRecordingIndicators(const RecordingIndicatorInput& in, StatusPanes& p)
{
    using namespace status_pane;
    // The first matching rule wins, so sources that are paused blink even if they also count as
    // recording.
    if (in.allPaused) {
        p.dvrPicture = in.blinkPhase ? kDvrIdle : kDvrRecording;
        p.progressColour = in.blinkPhase ? 0 : 1;
    } else if (in.allRecording) {
        p.dvrPicture = kDvrRecording;
        p.progressColour = 1;
    } else if (in.allCamerasStarted) {
        p.dvrPicture = in.blinkPhase ? kDvrIdle : kDvrArmed;
        p.progressColour = in.blinkPhase ? 0 : 2;
    } else {
        p.dvrPicture = kDvrIdle;
    }
    const double sum = in.recordedSeconds + in.remainingSeconds;
    // 30 seconds recorded with 90 remaining gives 25 percent. The second test is on the remaining
    // time: when next to nothing remains the bar shows 0, not 100.
    p.progressPercent = sum > 0.0 && std::fabs(sum - in.recordedSeconds) > 1e-5
                            ? static_cast<int>(in.recordedSeconds * 100.0 / sum)
                            : 0;
    p.progressShown = in.recordingRuns;
    // Without a running recording the progress and queue texts stay as the caller passed them.
    if (!p.progressShown) {
        return;
    }
    p.progress = in.writesVideo && in.videoOpen
                     ? FormatDuration(in.recordedSeconds, 0) + " (" + FormatByteSize(in.recordedBytes) +
                           ") recorded - est. " + FormatDuration(in.remainingSeconds, 0) + " (" +
                           FormatByteSize(in.remainingBytes) + ") remaining"
                     : std::string("Video recording disabled");
    p.mqu = "MQU: " + std::to_string(in.peakQueueSum);
}

int FitStatusTextWidth(int clientWidth, int otherPanes, bool shrunk, bool withRecordingPanes, bool allRecording)
{
    constexpr int kNormalMargin = 53, kShrunkMargin = 41, kRecordingRoom = 150;
    int margin = shrunk ? kShrunkMargin : kNormalMargin;
    // For a client width of 800 and 500 taken by other panes, the text gets 247 normally, 259 when
    // shrunk and 109 with the recording room kept free.
    if (shrunk && !withRecordingPanes && allRecording) {
        margin += kRecordingRoom;
    }
    return std::max(0, clientWidth - otherPanes - margin);
}

} // namespace kst
