#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kst {

// The status-bar panes and their pictures (ids of the program).
namespace status_pane {
constexpr int kMaker = 50145;
constexpr int kOutputs = 50146;
constexpr int kDvr = 50147;
constexpr int kDvrStatus = 50149;
constexpr int kProgress = 50150;
constexpr int kText = 50158;
constexpr int kFdm = 50151;
constexpr int kMqu = 50159;
constexpr int kDrops = 50152;
constexpr int kRecordMark = 50153;
constexpr int kPauseMark = 50154;
constexpr int kRecordingEnabled = 50155;
constexpr int kFrameSize = 50157;
constexpr int kFps = 50156;
// Pictures.
constexpr int kIoUnknown = 412, kIoPresent = 415, kIoMissing = 416;
constexpr int kDvrIdle = 141, kDvrRecording = 139, kDvrArmed = 142;
} // namespace status_pane

// What the status bar shows, computed by the core once a second and whenever the sources change.
struct StatusPanes {
    // The once-a-second refresh has run: until then the figures of the sources (frame rates,
    // frame-delivery values, drops, the record and pause marks) keep the texts the bar was built with.
    bool refreshed = false;
    int outputPicture = status_pane::kIoUnknown;
    int dvrPicture = status_pane::kDvrIdle;
    std::string frameSize;  // " %dx%d "
    std::string fps;        // "FPS: " and the rate of every source in use, "/" between them, or "FPS: N/A"
    bool fpsAlert = false;  // the frame-rate pane in its alert colour (it blinks while a rate is off)
    std::string fdm;        // "FDM: " and the frame-delivery value of every source in use
    bool fdmShown = true;   // the frame-delivery pane stands in the bar while the DVR is idle
    std::string recordingEnabled; // "Recording enabled" for a while, or why recording is disabled
    bool recordingEnabledAlert = false;
    std::string drops;      // "Drops: %d"
    std::string recordMark; // " R " while recording, else "   "
    std::string pauseMark;  // " P " while paused, else "   "
    std::string sourceState; // the playback or recording state of the sources
    uint32_t sourceStateColour = 0; // its text colour, 0xRRGGBB
    std::string dvrStatus;   // the DVR status pane: its state, or the countdown of a delayed start or stop
    // The recording progress: shown while a recording runs, its bar colour (0 first, 1 second,
    // 2 third; the recording lamp chooses it) and percentage.
    bool progressShown = false;
    int progressColour = 0;
    int progressPercent = 0;
    std::string progress; // "%s (%s) recorded - est. %s (%s) remaining", or "Video recording disabled"
    std::string mqu;      // "MQU: %d", the peak queue depths of the sources in use (empty: the pane hidden)
};

// What the recording lamp, the progress pane and the queue pane are computed from, once a second.
struct RecordingIndicatorInput {
    bool blinkPhase = false;
    bool allPaused = false;          // every existing source is paused
    bool allRecording = false;       // every active source records
    bool allCamerasStarted = false;  // every active camera has started and the DVR's record flag is set
    bool recordingRuns = false;      // some source records
    bool writesVideo = false;        // the first source in use that writes files writes its video ...
    bool videoOpen = false;          // ... and has it open
    double recordedSeconds = 0.0;    // the longest recorded duration of the recording sources
    double remainingSeconds = 0.0;   // the estimated remaining time
    double recordedBytes = 0.0;
    double remainingBytes = 0.0;
    int peakQueueSum = 0;
};

// The lamp picture, the progress pane and the queue pane for these values (fills those fields of
// panes; the progress colour stays as it was when no rule of the lamp matches).
void ShowRecordingIndicators(const RecordingIndicatorInput& in, StatusPanes& panes);

// One source in use, as the frame-rate and frame-delivery panes see it.
struct SourceRateInput {
    bool hasFile = false;        // file mode: the source plays a file
    bool recordingPlayback = false; // file mode: the file plays while it is recorded
    double measuredRate = 0.0;   // cameras: the camera's measured rate; files: the recorder's
    int nominalRate = 0;         // cameras: the nominal rate; files: the file's whole rate
    double fdm = 0.0;            // the engine's frame-delivery (pixel variation) value
};

struct RateIndicatorInput {
    bool cameras = false;
    bool clockLost = false;        // or the video signal: no rate can be trusted
    bool camerasResetting = false; // the cameras restart: their rates are shown as they are
    bool blinkPhase = false;
    std::vector<SourceRateInput> sources; // in source order
};

// The frame-rate pane's text and colour for these sources (see StatusPanes::fps).
void ShowFrameRates(const RateIndicatorInput& in, StatusPanes& panes);
// "FDM: " and each source's value as "%3.2f", "/" between them.
std::string FdmText(const std::vector<SourceRateInput>& sources);

// One source's part of the status text: "Source %d: " with the source's number, its state, then
// ", frame %u of " and its frame count. A count that is not known (a camera, whose frames go on
// as long as it runs, or a file that holds no frame) is shown as "N/A".
std::string SourceFrameText(int source, const std::string& state, uint32_t frame, uint32_t frameCount);

// The recording-enabled pane, refreshed once a second: "Recording enabled" on the five refreshes
// after recording became allowed, then nothing; while it is not allowed the reason in the alert
// colour on every second refresh.
class RecordingEnabledPane {
public:
    static constexpr int kEnabledRefreshes = 5;
    void Refresh(bool allowed);
    const std::string& Text() const { return text_; }
    bool Alert() const { return alert_; }

private:
    int enabledShown_ = 0;
    bool reasonShown_ = false;
    std::string text_;
    bool alert_ = false;
};

// The status text pane's width: the client width less the widths of the other panes shown
// (otherPanes) and a margin of 53 pixels; 41 in the shrunk layout, where 150 more stay free (191)
// when the recording panes are not counted while every source records, so they find room. Never
// below 0.
int FitStatusTextWidth(int clientWidth, int otherPanes, bool shrunk, bool withRecordingPanes, bool allRecording);

inline constexpr const char* kRecordingDisabledText =
    "Recording disabled \u2013 the detected objects are unreasonably large. Adjust threshold setting.";

} // namespace kst
