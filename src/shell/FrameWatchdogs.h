#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Clock.h"

namespace kst {

class SourceControl;

// The acquisition system and this program disagree about a recording: logged (C898) and a box
// tells how to bring them together again.
void WarnOutOfSynch();

// What the camera layer tells of the camera whose signal is watched (camera configuration).
struct WatchedCamera {
    int source = 0;
    bool hasFeatures = false;   // a camera with its feature object: frame numbers show the clock
    bool delivers = false;      // a frame-delivering camera: frame numbers show the video signal
    double measuredRate = 0.0;  // frames per second
    double rateCeiling = 0.0;   // the recorder's ceiling
    int64_t frameNumber = 0;    // the current (or last tracked) frame number
};

// The once-a-second watch of the clock and the video signal in camera operation: a signal missing
// on the 62nd (clock) or 12th (video) second in a row is reported once, stops the recording of all
// sources when every source records, and tells the user; its return is logged and checked against
// a recording still marked as running.
class SignalWatchdog {
public:
    struct Effects {
        std::function<bool()> allRecording;
        std::function<bool()> anyRecording; // of the sources in use
        std::function<void()> stopAllRecording;
        std::function<bool()> camerasResetting;
        std::string supportAddress;
    };
    SignalWatchdog(SourceControl& control, Effects effects) : control_(control), effects_(std::move(effects)) {}
    // Timer 100's watch; nothing outside the camera configuration or without a watched camera.
    void Watch(bool cameraConfiguration, const std::optional<WatchedCamera>& camera);

private:
    void ClockPresent(bool present);
    void VideoPresent(bool present);
    void CheckOutOfSynch();
    SourceControl& control_;
    Effects effects_;
    std::array<int64_t, 9> lastFrame_{};
};

// The main frame's once-a-second and near-midnight watches, on an injectable clock: the date is
// compared every second only around midnight (the hour flag from the hourly timer, the minute flag
// from the minute timer), so a date change is logged once, within a second.
class FrameWatchdogs {
public:
    explicit FrameWatchdogs(const platform::Clock& clock) : clock_(clock) {}

    // The start date and its log line; sets both near-midnight flags from the local time.
    void LogStartDate();
    // Timer 102 (hourly): the hour flag is the local hour 23 or 0; outside those hours both clear.
    void OnHourTick();
    // Timer 103 (every minute): while the hour flag is set, the minute flag is minute 59 or 0.
    void OnMinuteTick();
    // Timer 100: while the minute flag is set, a changed local date is stored and logged.
    void CheckDateChange();

    bool HourFlag() const { return hourFlag_; }
    bool MinuteFlag() const { return minuteFlag_; }

private:
    const platform::Clock& clock_;
    int day_ = 0, month_ = 0, year_ = 0;
    bool hourFlag_ = false;
    bool minuteFlag_ = false;
};

} // namespace kst
