#include "shell/StatusPanes.h"

#include <cmath>

#include "platform/NumberText.h"
#include "shell/FrameFormats.h"

namespace kst {

std::string FrameRateText(const double* rates, int count)
{
    if (count <= 1) {
        return platform::FormatC("  %3.1f fps ", count == 1 ? rates[0] : 0.0);
    }
    std::string s = " ";
    for (int i = 0; i < count; ++i) {
        s += platform::FormatC("%3.1f", rates[i]);
        s += i + 1 < count ? "/" : " fps ";
    }
    return s;
}

void ShowRecordingIndicators(const RecordingIndicatorInput& in, StatusPanes& p)
{
    using namespace status_pane;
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
    p.progressPercent = sum > 0.0 && std::fabs(sum - in.recordedSeconds) > 1e-5
                            ? static_cast<int>(in.recordedSeconds * 100.0 / sum)
                            : 0;
    p.progressShown = in.recordingRuns;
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

} // namespace kst
