/*
 * Keeps two watches that timers drive: one for a change of the local date, one for lost clock and
 * video signals. The date watch narrows itself with an hour flag and then a minute flag, so that
 * the date is compared only near midnight. The signal watch turns one camera reading into a
 * present or absent verdict for each signal, and counts absences in the shared source control
 * until the loss is latched. A latched loss is reported once and holds until the signal returns.
 */
#include "shell/FrameWatchdogs.h"

#include <string>

#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "recording/SourceControl.h"
#include "shell/FrameFormats.h"

namespace kst {

namespace {
bool NearMidnightHour(int hour) { return hour == 23 || hour == 0; }
bool NearMidnightMinute(int minute) { return minute == 59 || minute == 0; }
} // namespace

void FrameWatchdogs::LogStartDate()
{
    const platform::SystemTime t = clock_.LocalTime();
    day_ = t.day;
    month_ = t.month;
    year_ = t.year;
    KST_LOG(0, "C101", "Current date: %s", FormatFrameDate(month_, day_, year_).c_str());
    // Both flags are set at once, so a program started at 23:59 sees the date change without
    // waiting for the first hourly tick.
    hourFlag_ = NearMidnightHour(t.hour);
    minuteFlag_ = NearMidnightMinute(t.minute);
}

void FrameWatchdogs::OnHourTick()
{
    hourFlag_ = NearMidnightHour(clock_.LocalTime().hour);
    if (!hourFlag_) {
        // The minute tick leaves its flag alone outside these hours, so a flag still set from
        // 00:59 or 00:00 has to be cleared here.
        minuteFlag_ = false;
    }
}

void FrameWatchdogs::OnMinuteTick()
{
    if (hourFlag_) {
        minuteFlag_ = NearMidnightMinute(clock_.LocalTime().minute);
    }
}

void FrameWatchdogs::CheckDateChange()
{
    // Minutes 59 and 0 both count, so the check is already running when the date turns and still
    // runs just after it.
    if (!minuteFlag_) {
        return;
    }
    const platform::SystemTime t = clock_.LocalTime();
    if (t.day == day_ && t.month == month_ && t.year == year_) {
        return;
    }
    day_ = t.day;
    month_ = t.month;
    year_ = t.year;
    KST_LOG(0, "C102", "Date changed. Current date: %s", FormatFrameDate(month_, day_, year_).c_str());
}

// Without a usable camera both signals count as present, which clears running loss counts and ends
// a latched loss. Outside the camera configuration nothing is touched.
void SignalWatchdog::Watch(bool cameraConfiguration, const std::optional<WatchedCamera>& camera)
{
    if (!cameraConfiguration) {
        return;
    }
    bool clock = true, video = true;
    // The source range matches the nine entries of lastFrame_, which the source number indexes
    // below.
    if (camera && camera->source >= 0 && camera->source < 9 && (camera->hasFeatures || camera->delivers)) {
        const WatchedCamera& c = *camera;
        int64_t& last = lastFrame_[static_cast<size_t>(c.source)];
        // With a ceiling of 30 frames per second, a measured rate above 0 and below 60 is
        // accepted; 0 or 60 counts as no clock.
        const bool rateOk = c.measuredRate > 0.0 && c.measuredRate < 2.0 * c.rateCeiling;
        // A standing frame number is blamed on the clock for a camera with features and on the
        // video signal for the others, so one standstill never raises both losses.
        if (c.hasFeatures) {
            clock = rateOk && c.frameNumber != last;
        } else {
            clock = rateOk;
            video = c.frameNumber != last;
        }
        // The next call compares with this number, so the camera must deliver at least one new
        // frame between two calls.
        last = c.frameNumber;
    }
    ClockPresent(clock);
    VideoPresent(video);
}

void SignalWatchdog::ClockPresent(bool present)
{
    const bool resetting = effects_.camerasResetting && effects_.camerasResetting();
    if (present) {
        if (control_.IsClockLost()) {
            control_.SetClockLost(false);
            control_.SetClockLossCount(0);
            KST_LOG(0, "C901", "Clock signal detected");
            // Checked only when a latched loss ends; a short gap that never reached the limit just
            // resets the count.
            CheckOutOfSynch();
        } else if (control_.GetClockLossCount() > 0) {
            control_.SetClockLossCount(0);
        }
        return;
    }
    if (control_.IsClockLost()) {
        return;
    }
    // The count goes from 0 to 61 in 61 calls, so the 62nd absent call in a row is the first to
    // pass this test.
    if (control_.GetClockLossCount() <= 60) {
        control_.SetClockLossCount(control_.GetClockLossCount() + 1);
        return;
    }
    control_.SetClockLossCount(0);
    // The loss is latched before the recordings stop and the box opens, so a further absent call
    // returns early instead of reporting again.
    control_.SetClockLost(true);
    if (!resetting) {
        KST_LOG(0, "C900", "Clock signal not detected");
    }
    // A callback that isn't set counts as "no", and a recording of only some sources is left
    // running.
    if (effects_.allRecording && effects_.allRecording() && effects_.stopAllRecording) {
        effects_.stopAllRecording();
    }
    // While cameras reset, the loss is still latched and recordings still stop, but neither the
    // log line nor the box appears.
    if (!resetting) {
        Prompts().ShowMessage(
            std::string("C902 RECORDING STOPPED AND/OR DISABLED! CLOCK or TRIGGER SIGNAL NOT DETECTED!\n") +
                "If a recording was in progress, it has been stopped.\n\n" +
                "Please check cable connections from Kestrio to your TVA or Zorbel equipment\n" +
                "and trigger cable(s) from Kestrio computer to camera(s).\n" +
                "Be sure that Runvoke (for Trivanta) or Pralvex (for Zorbel) is running and Start button is pressed.\n" +
                "Kestrio requires an incoming 1 MHz clock signal to provide trigger pulses for video camera(s).\n" +
                "This clock signal is supplied by a Morvane Trivanta or Zorbel system. The signal has now been absent for "
                "5 seconds.\n" +
                "When the problem is corrected, Kestrio recording will be enabled.\n" +
                "For more information, please see the Kestrio Manual - Appendix E.\n" +
                "If you continue to have difficulties, please contact Morvane at " + effects_.supportAddress,
            PromptButtons::Ok, PromptIcon::Warning);
    }
}

void SignalWatchdog::VideoPresent(bool present)
{
    const bool resetting = effects_.camerasResetting && effects_.camerasResetting();
    if (present) {
        if (control_.IsVideoSignalLost()) {
            control_.SetVideoSignalLost(false);
            control_.SetVideoLossCount(0);
            KST_LOG(0, "C992", "Video signal detected");
            CheckOutOfSynch();
        } else if (control_.GetVideoLossCount() > 0) {
            control_.SetVideoLossCount(0);
        }
        return;
    }
    if (control_.IsVideoSignalLost()) {
        return;
    }
    // Same scheme as the clock with a shorter limit: 11 calls count up and the 12th reports.
    if (control_.GetVideoLossCount() <= 10) {
        control_.SetVideoLossCount(control_.GetVideoLossCount() + 1);
        return;
    }
    control_.SetVideoLossCount(0);
    control_.SetVideoSignalLost(true);
    if (!resetting) {
        KST_LOG(0, "C993", "Video signal not detected");
    }
    if (effects_.allRecording && effects_.allRecording() && effects_.stopAllRecording) {
        effects_.stopAllRecording();
    }
    if (!resetting) {
        Prompts().ShowMessage(std::string("C993 RECORDING STOPPED AND/OR DISABLED! VIDEO SIGNAL NOT DETECTED!\n") +
                                  "If a recording was in progress, it has been stopped.\n\n" +
                                  "When the problem is corrected, please restart Kestrio.\n" +
                                  "For more information, please see the Kestrio Manual - Appendix E.\n" +
                                  "If you continue to have difficulties, please contact Morvane at " +
                                  effects_.supportAddress,
                              PromptButtons::Ok, PromptIcon::Warning);
    }
}

void SignalWatchdog::CheckOutOfSynch()
{
    // The warning is meant for a recording that still counts as running when the signal returns;
    // with none, or without the callback, nothing is said.
    if (!effects_.anyRecording || !effects_.anyRecording()) {
        return;
    }
    WarnOutOfSynch();
}

void WarnOutOfSynch()
{
    KST_LOG(0, "C898", "Zorbel and Kestrio out of synch.");
    Prompts().ShowMessage("C898 Zorbel and Kestrio out of synch. DVR has probably been stopped prematurely.\n"
                          "Make sure Zorbel is powered on and all cable connections are secure. Press stop\n"
                          "function on Zorbel to resynch. Please contact Morvane if problem persists.",
                          PromptButtons::Ok, PromptIcon::Warning);
}

} // namespace kst
