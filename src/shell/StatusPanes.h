#pragma once
#include <array>
#include <cstdint>
#include <string>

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
constexpr int kFrameSize = 50157;
constexpr int kFps = 50156;
// Pictures.
constexpr int kIoUnknown = 412, kIoPresent = 415, kIoMissing = 416;
constexpr int kDvrIdle = 141, kDvrRecording = 139, kDvrArmed = 142;
} // namespace status_pane

// What the status bar shows, computed by the core once a second and whenever the sources change.
struct StatusPanes {
    int outputPicture = status_pane::kIoUnknown;
    int dvrPicture = status_pane::kDvrIdle;
    std::string frameSize;  // " %dx%d "
    std::string fps;        // " " + "%3.1f/" per source + " fps " ("  30.0 fps " for one source)
    std::string drops;      // "Drops: %d"
    std::string recordMark; // " R " while recording, else "   "
    std::string pauseMark;  // " P " while paused, else "   "
    std::string sourceState; // the playback or recording state of the sources
    std::string dvrStatus;   // the DVR status pane: its state, or the countdown of a delayed start or stop
    // The recording progress: shown while a recording runs, its bar colour (0 first, 1 second,
    // 2 third; the recording lamp chooses it) and percentage.
    bool progressShown = false;
    int progressColour = 0;
    int progressPercent = 0;
    std::string progress; // "%s (%s) recorded - est. %s (%s) remaining", or "Video recording disabled"
    std::string mqu;      // "MQU: %d", the peak queue depths of the sources in use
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

// The frame-rate pane's text for these per-source rates.
std::string FrameRateText(const double* rates, int count);

} // namespace kst
