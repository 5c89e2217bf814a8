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
};

// The frame-rate pane's text for these per-source rates.
std::string FrameRateText(const double* rates, int count);

} // namespace kst
