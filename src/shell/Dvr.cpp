/*
 * Arms, starts, pauses and stops recordings for the sources of the session, and supplies the
 * status texts, indicators and 3D file names that go with them. In the standalone set-up the
 * Record button, a delay or a digital input line starts a recording; in the remote one the
 * acquisition system's commands start it into files opened at arming. Local starts meet in
 * StartRecordingAll, stops of the whole set in AfterRecordingStopped. Timers drive the countdowns
 * and input polling, and recorder reports and due input events arrive in OnRecorderStatus. The
 * paths share armed_, prepared_, waiting_ and recordingByDvr_, so a change to one path must keep
 * these flags in step.
 */
#include "shell/Dvr.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "engine/SourceEngine.h"
#include "equipment/DigitalOutputs.h"
#include "events/GlobalEvents.h"
#include "experiments/ExperimentListAccess.h"
#include "foundation/MorvLog.h"
#include "foundation/StartStopConditions.h"
#include "foundation/SupportMail.h"
#include "foundation/UserPrompts.h"
#include "platform/FileAttributes.h"
#include "platform/SafeFiles.h"
#include "recording/RecorderWorker.h"
#include "recording/SourceControl.h"
#include "shell/EngineSourceControl.h"
#include "shell/FrameFormats.h"
#include "shell/FrameMessages.h"
#include "shell/FrameWatchdogs.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameServices.h"
#include "shell/MainFrameThreeD.h"
#include "threed/CMetr3D.h"
#include "shell/MainFrameWindow.h"
#include "shell/RecorderLink.h"
#include "equipment/SimulatedLineDriver.h"
#include "shell/RecordingLog.h"
#include "shell/WindowTimers.h"

namespace kst {

namespace {

// Period of the start and stop countdown timers. The tick handlers add 1 per tick and compare the
// sum with a number of seconds, so another period here would stretch or shorten the configured
// delays.
constexpr uint32_t kSecondMs = 1000;
constexpr uint32_t kInputPollMs = 20;
// These three codes travel in the same message as the recorder's own status codes and are told
// apart in the switch of OnRecorderStatus, so their values must differ from those of the kRecorder
// constants.
constexpr int kStatusStopRequested = 7;
constexpr int kStatusStopInput = 8;
constexpr int kStatusStartAllDue = 9;
// The arguments are the recording's name, the dropped frames and the MQU count, in this order; a
// changed text must keep the same three conversions.
constexpr const char* kStoppedFormat = "Recording \"%s\" stopped (%d dropped frame(s), %d MQU)";

std::string DisplayName() { return "Kestrio Atelion"; }

// The "%s" texts of the boxes name the program as often as they hold a "%s".
std::string WithName(const char* format)
{
    // Just the pair "%s" is replaced, any other percent sign is copied as it stands. Looking at
    // p[1] stays within the text, since the last character is followed by the terminating zero.
    std::string out;
    const std::string name = DisplayName();
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += name;
            // Steps over the "s"; the loop's own increment then moves past the pair.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Guards the indexing of the per-source arrays. The limit of 8 agrees with the eight delayed-start
// timers registered in the constructor.
bool ValidSource(int source) { return source >= 0 && source < 8; }

} // namespace

// Ties each timer to its handler and reads the simulated pulse. The handlers hold a pointer to
// this object, so it must stay alive for as long as the core can deliver a tick.
Dvr::Dvr(MainFrameCore& core) : core_(core)
{
    core_.OnTimerWork(MainFrameCore::kTimerDelayedStartAll, [this] { OnDelayedStartTick(); });
    for (int i = 0; i < 8; ++i) {
        // Source i owns the timer number kTimerDelayedStartFirst + i, so the eight numbers have to
        // stay consecutive and free of other timers. The index is captured by value, because the
        // loop variable is gone when the tick comes.
        core_.OnTimerWork(MainFrameCore::kTimerDelayedStartFirst + i, [this, i] { OnDelayedStartTick(i); });
    }
    core_.OnTimerWork(kTimerStopAfter, [this] { OnStopCountdownTick(); });
    core_.OnTimerWork(kTimerInputPoll, [this] { PollInputEvents(); });
    core_.OnTimerWork(MainFrameCore::kTimerSecond, [this] { OnSecond(); });
    // Read once, at construction. A line of 0 or less leaves the simulated pulse out:
    // ToggleInputArm then sets no countdown for it.
    const SimulatedInputPulse pulse = SimulatedInputPulseFromEnvironment();
    pulseLine_ = pulse.line;
    pulseSeconds_ = pulse.seconds;
}

namespace {
// The value of "KEY=value" on a line of its own in the installation's DVR settings file; none when
// the file or the line is missing.
std::optional<std::string> ReadSetupValue(const std::string& path, const std::string& key)
{
    constexpr uint64_t kMaxBytes = 64 * 1024;
    std::string text;
    // A file that cannot be read, for whatever reason, counts the same as a missing key; the
    // caller then takes its default without a log line.
    if (!platform::ReadRegularFile(path, kMaxBytes, text).ok()) {
        return std::nullopt;
    }
    // The equals sign belongs to the prefix, so that looking for "DvrSetup" does not stop at a
    // longer key such as "DvrSetupOld=".
    const std::string prefix = key + "=";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The last line may lack its newline: it then ends with the text, and the next start, one
        // past the size, ends the loop.
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Carriage returns and blanks at the end go, so that a file with Windows line ends still
        // compares equal to the plain words the callers look for.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        // The key must stand at the very start of the line, in the same case. The first matching
        // line wins; later ones are not looked at.
        if (line.rfind(prefix, 0) == 0) {
            return line.substr(prefix.size());
        }
    }
    return std::nullopt;
}
} // namespace

Dvr::Setup Dvr::ReadSetupFile(const std::string& path)
{
    // A missing value is the normal standalone installation and is not logged, while an unknown
    // word also falls back to standalone but leaves C582 in the log.
    const std::optional<std::string> value = ReadSetupValue(path, "DvrSetup");
    if (!value) {
        return Setup::kStandalone;
    }
    if (*value == "Remote") {
        return Setup::kRemote;
    }
    if (*value != "Standalone") {
        KST_LOG(0, "C582", "The DVR set-up \"%s\" of %s is unknown; the DVR records standalone", value->c_str(),
                path.c_str());
    }
    return Setup::kStandalone;
}

Dvr::AcquisitionSystem Dvr::ReadAcquisitionSystemFile(const std::string& path)
{
    // Works as ReadSetupFile does: nothing given means Zorbel in silence, an unknown word means
    // Zorbel with a log line. The result decides which client application
    // IsAcquisitionClientRunning looks for.
    const std::optional<std::string> value = ReadSetupValue(path, "AcquisitionSystem");
    if (!value || *value == "Zorbel") {
        return AcquisitionSystem::kZorbel;
    }
    if (*value == "Trivanta") {
        return AcquisitionSystem::kTrivanta;
    }
    if (*value == "Other") {
        return AcquisitionSystem::kOtherQuindle;
    }
    KST_LOG(0, "C331", "The acquisition system \"%s\" of %s is unknown; Zorbel is taken", value->c_str(), path.c_str());
    return AcquisitionSystem::kZorbel;
}

StartStopConditions& Dvr::Conditions() const { return GlobalStartStopConditions(); }

// The callback may be unset; then no source counts as having its arena defined.
bool Dvr::IsArenaDefinitionActive(int source) const { return arenaDefinition_ && arenaDefinition_(source); }

bool Dvr::IsArenaDefinitionActive() const
{
    // Just the slots in use under the current video configuration count, so a definition left open
    // on an unused slot does not block arming or recording.
    for (int i = 0; i < core_.SourceCount() && i < kMaxSources; ++i) {
        const bool inUse = (VideoConfig == kConfigCameras ? CameraSlotInUse : FileSlotInUse)[static_cast<size_t>(i)] != 0;
        if (inUse && IsArenaDefinitionActive(i)) {
            return true;
        }
    }
    return false;
}

// A source number out of range is simply not waiting, which lets the tick handler use this as its
// only check.
bool Dvr::IsWaiting(int source) const { return ValidSource(source) && waiting_[static_cast<size_t>(source)]; }

std::string Dvr::RecordingFolder() const
{
    // A current experiment takes precedence over the folder chosen without one. The result is
    // empty when neither is set, and callers that need a folder have to test for that.
    ExperimentListAccess& experiments = core_.Experiments();
    if (experiments.CurrentExperiment() != nullptr) {
        return experiments.CurrentExperimentFolder();
    }
    return folderWithoutExperiment_;
}

void Dvr::LogFreeSpace() const { core_.LogRecordingFreeSpace(); }

// ---------------------------------------------------------------- Arm

void Dvr::OnArm()
{
    // Disarming is never refused: whatever changed while armed, the user must be able to stop waiting.
    if (armed_) {
        // The set-up picks the same toggle that armed the DVR, since the two keep different
        // things: a poll timer and pulse for standalone, opened files for remote.
        if (setup_ == Setup::kStandalone) {
            ToggleInputArm();
        } else {
            ToggleRemoteControl();
        }
        return;
    }
    if (IsArenaDefinitionActive()) {
        WarningBox("C905 Can not be armed for remote recording before arena definition is finished.");
        return;
    }
    if (wizardOpen_ && wizardOpen_()) {
        WarningBox("C914 Can not be armed for remote recording until Wizard is exited.");
        return;
    }
    // The remote set-up passes over the checks in Refused, which deal with digital inputs,
    // experiment and overlay. ToggleRemoteControl makes its own check of the recording folder.
    if (setup_ == Setup::kRemote) {
        ToggleRemoteControl();
        return;
    }
    if (Refused(true)) {
        return;
    }
    ToggleInputArm();
}

bool Dvr::Refused(bool checkStartMode) const
{
    // Each failed check shows its own box and the method goes on, so the user learns of several
    // obstacles in one attempt. True means that arming must not go ahead.
    const StartStopConditions& c = Conditions();
    GlobalEvents& global = (*core_.global_);
    bool refused = false;
    if (!core_.Outputs().IsDevicePresent()) {
        WarningBox(WithName("Cannot arm %s to start recording from a digital input event, since %s USB DIO Interface has "
                            "not been detected. Close %s, connect the Interface and start %s again."));
        refused = true;
    }
    // Start mode 2 is the start by input event, and checkStartMode lets a caller leave this check
    // out. The event number is counted from 0 in the settings and shown from 1: event 0 appears as
    // 1 in the box.
    if (checkStartMode && c.startMode == 2 && c.startInputEvent >= 0) {
        const KST_InputEvent* ie = global.GetInputEvent(c.startInputEvent);
        if (ie == nullptr || ie->inputLine < 0) {
            std::string text = "Cannot arm " + DisplayName() + " to start recording from a digital input event " +
                               std::to_string(c.startInputEvent + 1) +
                               ", since no digital inputs are associated with this event. Check if " + DisplayName() +
                               " USB DIO Interface is connected and associate a digital input line with this event.";
            WarningBox(text);
            refused = true;
        }
    }
    // Not tied to checkStartMode: a recording whose stop event has no input line could not be
    // ended by that event, however it was started.
    if (c.stopMode == 2 && c.stopInputEvent >= 0) {
        const KST_InputEvent* ie = global.GetInputEvent(c.stopInputEvent);
        if (ie == nullptr || ie->inputLine < 0) {
            WarningBox("Cannot arm " + DisplayName() + " to start recording, since no digital inputs are associated with "
                       "input event " + std::to_string(c.stopInputEvent + 1) + " responsible for stop recording.");
            refused = true;
        }
    }
    // Either an experiment or a folder chosen without one is enough; the check fails when both are
    // missing, since the recording would have no place to go.
    if (core_.Experiments().GetCurExperimentIndex() < 0 && folderWithoutExperiment_.empty()) {
        WarningBox(WithName("Cannot arm %s to start recording from a digital input event, since experiment has not been "
                            "selected."));
        refused = true;
    }
    // Overlay index 0 is the original overlay. This check alone waits for the others to pass, so
    // its box does not add to theirs.
    if (!refused && core_.Experiments().CurrentExperiment() != nullptr && core_.Experiments().GetCurOverlayIndex() > 0) {
        WarningBox(WithName("%s will only be able to start recording with an original overlay. Please load an original "
                            "overlay using Restore original overlay button from Experiments View."));
        refused = true;
    }
    return refused;
}

void Dvr::ToggleRemoteControl()
{
    // The acquisition system starts the recording at any moment once armed: its folder must be there.
    std::string folder = RecordingFolder();
    // Tested when arming and skipped when disarming, so a folder that has vanished cannot keep the
    // DVR armed.
    if (!armed_ && (folder.empty() || !platform::IsFolder(folder))) {
        WarningBox("C900 Recording folder doesn't exist. Please choose another folder.");
        return;
    }
    // The flag turns before the files are opened, so a failed preparation has to turn it back
    // together with both armed states of the source control.
    armed_ = !armed_;
    core_.Control().SetArmed(armed_);
    core_.Control().SetArmedAll(armed_);
    core_.Window().ClearShapeSelections();
    if (armed_) {
        // The files are opened now so that the acquisition system's start loses no frame.
        if (!PrepareRemoteRecording()) {
            // Takes back all three armed states. Leaving any of them set would show the DVR as
            // armed with no files open for the start command.
            armed_ = false;
            core_.Control().SetArmed(false);
            core_.Control().SetArmedAll(false);
            core_.Window().SourcesChanged();
            return;
        }
        KST_LOG(0, "C135", "Armed for remote control - DVR control by Morvane Quindle system is now enabled");
    } else {
        // Disarming has two cases: a running recording is stopped and kept, while files opened
        // ahead but not yet recorded into are thrown away along with the 3D data file.
        if (core_.IsRecording()) {
            // A recording the acquisition system started is kept: it stops as every stop does (the
            // system, still recording, is then out of step, which the check below tells).
            AfterRecordingStopped();
        } else {
            // The files opened for the next recording hold nothing yet: they go.
            core_.Control().DiscardAll();
            core_.Discard3DDataFile();
        }
        // With the marks cleared, neither a start command nor a local start takes the old files
        // for open ones; the next arming opens new ones.
        prepared_.fill(false);
        KST_LOG(0, "C136", "Remote control disabled - DVR control by Morvane Quindle system is now disabled");
    }
    core_.Window().SourcesChanged();
    // Reached after arming and after disarming. It warns when a source is still marked as started
    // by the acquisition system, as after disarming in the middle of its recording.
    CheckRemoteSync();
}

bool Dvr::PrepareRemoteRecording()
{
    std::string error;
    // When the opening fails without an error text, nothing is logged or shown here; the caller
    // still gets false and must not count on open files.
    if (!core_.OpenRecordingFiles(RecordingFolder(), error)) {
        if (!error.empty()) {
            KST_LOG(0, "C577", "The next recording could not be prepared: %s", error.c_str());
            WarningBox("C577 The next recording could not be prepared: " + error);
        }
        prepared_.fill(false);
        return false;
    }
    for (int i = 0; i < core_.SourceCount() && i < kMaxSources; ++i) {
        // Just the slots in use are marked. StartRecordingAll and OnRemoteCommand ask whether any
        // mark is set to learn that files stand open.
        prepared_[static_cast<size_t>(i)] =
            (VideoConfig == kConfigCameras ? CameraSlotInUse : FileSlotInUse)[static_cast<size_t>(i)] != 0;
    }
    // The counters go back to their start here, because the start branch of OnRemoteCommand does
    // not reset them and has no time to lose.
    core_.ResetEventCounters();
    return true;
}

bool Dvr::IsPrepared(int source) const { return ValidSource(source) && prepared_[static_cast<size_t>(source)]; }

void Dvr::SetRemoteStarted(bool on)
{
    for (int i = 0; i < core_.SourceCount() && i < kMaxSources; ++i) {
        SetRemoteStarted(i, on);
    }
}

void Dvr::SetRemoteStarted(int source, bool on)
{
    // A source without an engine or without a recorder link is passed over in silence, so callers
    // may loop over the sources without testing each one.
    SourceEngine* e = core_.Engine(source);
    RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
    if (l != nullptr) {
        // The worker is reached under the engine's lock, which the frame thread holds while it
        // changes the recorder's state.
        platform::ScopedLock g(e->Lock());
        l->Worker().SetRemoteLevel(on);
    }
}

void Dvr::CheckRemoteSync()
{
    if (setup_ != Setup::kRemote) {
        return; // standalone, a start by the input event is no acquisition system's
    }
    for (int i = 0; i < core_.SourceCount() && i < kMaxSources; ++i) {
        const bool inUse = (VideoConfig == kConfigCameras ? CameraSlotInUse : FileSlotInUse)[static_cast<size_t>(i)] != 0;
        // The first source in use that is still marked as remotely started settles it: one warning
        // covers the whole set, however many sources are marked.
        RecordingSourceView* view = inUse ? core_.environment_->Source(i) : nullptr;
        if (view != nullptr && view->IsRemoteStarted()) {
            WarnOutOfSynch();
            return;
        }
    }
}

void Dvr::OnRemoteCommand(int command)
{
    // The commands are 0 for start, 1 for pause and 2 for stop. The range is settled here, so the
    // later else and default branches can stand for stop.
    if (command < 0 || command > 2) {
        KST_LOG(0, "C578", "A recording command %d from the acquisition system was ignored: it is none of start, "
                "pause and stop", command);
        return;
    }
    SourceControl& control = core_.Control();
    if (command == 2) {
        // The acquisition system has stopped whatever it had started, armed or not: both are in step
        // again.
        SetRemoteStarted(false);
    }
    if (!armed_ || setup_ != Setup::kRemote) {
        // Not armed: the lead source takes the command and reports it as discarded.
        for (int i = 0; i < core_.SourceCount() && i < kMaxSources; ++i) {
            // The first source that has a recorder link acts as the lead, and the loop ends after
            // it, so that one command is reported once and not once per source.
            SourceEngine* e = core_.Engine(i);
            RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
            if (l == nullptr) {
                continue;
            }
            platform::ScopedLock g(e->Lock());
            RecorderWorker& w = l->Worker();
            if (command == 0) {
                w.SetRemoteStartRequest(true);
            } else if (command == 1) {
                w.SetRemotePauseRequest(true);
            } else {
                w.SetRemoteStopRequest(true);
            }
            // The request is set and polled under the same lock, so the frame thread cannot come
            // in between and take the request first.
            e->PollRemoteCommands();
            break;
        }
        return;
    }
    EngineLogSources logSources;
    const int mode = Conditions().startMode;
    switch (command) {
    case 0:
        // A start during a recording serves as a resume, and then only when all sources are
        // paused. While any of them still runs, the command changes nothing.
        if (core_.IsRecording()) {
            if (control.AreAllSourcesPaused()) {
                LogRecordingStarted(logSources, mode, -1, "C139", "Recording \"%s\" resumed by Morvane Quindle system");
                control.ResumeAll();
            }
            break;
        }
        // With no files open, for instance because the preparation after the last stop failed, the
        // files are opened now. If that fails too, the start is given up and
        // PrepareRemoteRecording has dealt with the message.
        if (std::none_of(prepared_.begin(), prepared_.end(), [](bool p) { return p; }) && !PrepareRemoteRecording()) {
            break;
        }
        // The mark is set before the start, so that the first started report already finds it when
        // OnRecordingStarted asks whether the acquisition system began this recording.
        SetRemoteStarted(true);
        core_.StartOpenedRecording("C140",
                                   "Recording \"%s\" stopped by Morvane Quindle system (%d dropped frame(s), %d MQU)");
        break;
    case 1:
        // A second pause while everything is paused is dropped, which keeps a second "paused" line
        // out of the log.
        if (core_.IsRecording() && !control.AreAllSourcesPaused()) {
            LogRecordingStarted(logSources, mode, -1, "C138", "Recording \"%s\" paused by Morvane Quindle system");
            control.PauseAll();
        }
        break;
    // After the range check above this can only be a stop. The remote marks were already cleared
    // at the top of the method.
    default:
        if (core_.IsRecording()) {
            AfterRecordingStopped();
        }
        break;
    }
    core_.Window().SourcesChanged();
}

void Dvr::OnRecordingStarted(int source)
{
    // Tells of a start by the acquisition system. In the standalone set-up, or when disarmed,
    // there is nothing to tell.
    if (setup_ != Setup::kRemote || !armed_) {
        return;
    }
    // With the system's client application running, the start is the client's to report.
    if (IsAcquisitionClientRunning()) {
        return;
    }
    RecordingSourceView* view = core_.environment_->Source(source);
    // A local start while armed carries no remote mark; StartRecordingAll has logged that one as
    // C141, and a second line here would name the wrong cause.
    if (view == nullptr || !view->IsRemoteStarted()) {
        return;
    }
    SourceControl& control = core_.Control();
    // The free space is measured again first, so that the logged figure belongs to this start and
    // not to an earlier reading.
    control.RefreshFreeSpace();
    KST_LOG(0, "C134", "%s of disk space remaining", FormatByteSize(control.GetRecordingFreeSpace()).c_str());
    EngineLogSources logSources;
    LogRecordingStarted(logSources, Conditions().startMode, source, "C137",
                        "Recording \"%s\" started by Morvane Quindle system");
}

bool Dvr::IsAcquisitionClientRunning() const
{
    switch (system_) {
    // The argument picks the client looked for: false for the Zorbel system, true for the Trivanta
    // one.
    case AcquisitionSystem::kZorbel: return core_.IsClientApplicationRunning(false);
    case AcquisitionSystem::kTrivanta: return core_.IsClientApplicationRunning(true);
    default: return false; // another system has no client application to look for
    }
}

void Dvr::OnStandaloneRecordingStarted(int source)
{
    RecordingSourceView* view = core_.environment_->Source(source);
    // Here the remote mark stands for a start by the input event, which OnRecorderStatus sets on
    // an armed standalone DVR. A start by the Record button has no mark and is not logged again.
    if (view == nullptr || !view->IsArmed() || !view->IsRemoteStarted()) {
        return;
    }
    SourceControl& control = core_.Control();
    control.RefreshFreeSpace();
    KST_LOG(0, "C134", "%s of disk space remaining", FormatByteSize(control.GetRecordingFreeSpace()).c_str());
    EngineLogSources logSources;
    LogRecordingStarted(logSources, Conditions().startMode, source, "C185", "Standalone recording \"%s\" started");
}

void Dvr::OnRecordingFinished()
{
    // Only an armed remote DVR prepares the next recording. Nothing is done while closePending_ is
    // set, as opening new files belongs after the closing of the old ones.
    if (armed_ && setup_ == Setup::kRemote && !core_.closePending_) {
        OnRemoteRecordingStopped();
    }
}

void Dvr::OnRemoteRecordingStopped()
{
    // The files of the finished recording are no longer open for use. The marks go first, so that
    // a failed or skipped preparation leaves none behind.
    prepared_.fill(false);
    // The stopped recording has its final names; the acquisition system may start the next at once.
    if (core_.Control().IsClockLost() || core_.Control().IsVideoSignalLost()) {
        // Without a clock or video signal no next recording can come, so the DVR disarms itself
        // and opens no files.
        ForceStopRecording();
        return;
    }
    (void)PrepareRemoteRecording();
}

void Dvr::OnClockSignalLost()
{
    KST_LOG(0, "C900", "Clock signal not detected");
    // Logged before the stop, while the sources still count as recording. When not all of them
    // record, the stop below still happens but this line is left out.
    if (core_.Control().AreAllSourcesRecording()) {
        EngineLogSources logSources;
        LogRecordingStarted(logSources, Conditions().startMode, -1, "C902",
                            "Recording \"%s\" stopped due to loss of clock");
    }
    ForceStopRecording();
    // The box comes last, after the recording has been told to stop, so the stop does not depend
    // on the user answering it.
    WarningBox(std::string("C902 RECORDING STOPPED AND/OR DISABLED! CLOCK or TRIGGER SIGNAL NOT DETECTED!\n") +
               "If a recording was in progress, it has been stopped.\n\n" +
               "Please check cable connections from Kestrio to your Zorbel equipment\n" +
               "and trigger cable(s) from Kestrio computer to camera(s).\n" +
               "Be sure that Pralvex is running and Start button in Pralvex is pressed.\n" +
               "Kestrio requires an incoming 1 MHz clock signal to provide trigger pulses for video camera(s).\n" +
               "This clock signal is supplied by a Morvane Zorbel system. The signal has now been absent for 2 seconds.\n" +
               "When the problem is corrected, Kestrio recording will be enabled.\n" +
               "For more information, please see the Kestrio Manual - Appendix E.\n" +
               "If you continue to have difficulties, please contact Morvane at " + SupportMailAddress());
}

void Dvr::OnRemoteCommandDiscarded(int command)
{
    // Indexed by the command number: 0 start, 1 pause, 2 stop. The log codes do not follow that
    // order (pause is C129, stop is C128), so the rows must not be sorted by code.
    static const char* const kTexts[][3] = {
        {"C127", "Remote start received and discarded", "start"},
        {"C129", "Remote pause received and discarded", "pause"},
        {"C128", "Remote stop received and discarded", "stop"},
    };
    // Keeps the index within the three rows. Any other number is left unreported and merely
    // refreshes the window.
    if (command >= 0 && command <= 2) {
        const char* const* t = kTexts[command];
        KST_LOG(0, t[0], "%s", t[1]);
        // Standalone, remote commands are expected to be ignored; remote, one means lost data ahead.
        if (setup_ == Setup::kRemote) {
            WarningBox(std::string(t[0]) + " Unexpected remote " + t[2] +
                       " command received and discarded. Kestrio is not in armed mode so no actions are taken when "
                       "receiving remote commands. Please check your experimental setup to ensure that video and/or "
                       "neural data are not lost unexpectedly.");
        }
    }
    core_.Window().SourcesChanged();
}

void Dvr::ToggleInputArm()
{
    // Turns waiting for the input event on or off. No files are opened ahead as in the remote
    // set-up; the start itself goes through StartRecordingAll when the line becomes active.
    armed_ = !armed_;
    core_.Control().SetArmed(armed_);
    core_.Control().SetArmedAll(armed_);
    // Set back so that the end of the next recording can log "Waiting to start recording" once
    // more.
    nextPrepared_ = false;
    if (armed_) {
        SaveExperimentSettings();
    }
    // A line that is already active when the DVR arms is no start: only a change to active counts.
    const StartStopConditions& c = Conditions();
    const KST_InputEvent* start = (*core_.global_).GetInputEvent(c.startInputEvent);
    // This is the state PollInputEvents compares with. If the line is active now, the first poll
    // sees no change, and the line has to drop and rise again before a recording starts.
    startLineWasActive_ = start != nullptr && start->inputLine >= 0 && core_.Outputs().IsInputActive(start->inputLine);
    // Armed, the lines are read on a timer of their own: the message pump alone reads them only when
    // a message comes, and armed cameras that do not record post none.
    if (armed_) {
        core_.Timers().SetTimer(kTimerInputPoll, kInputPollMs);
    } else {
        core_.Timers().KillTimer(kTimerInputPoll);
    }
    if (pulseLine_ > 0) {
        // A toggle in the middle of a simulated pulse takes the line back first; otherwise it
        // would stay active with nothing left to release it.
        if (pulseActive_) {
            SetSimulatedInput(pulseLine_, false);
            pulseActive_ = false;
        }
        // Arming starts the countdown afresh, so there is one pulse per arming; disarming sets -1,
        // which StepSimulatedPulse leaves alone.
        pulseCountdown_ = armed_ ? pulseSeconds_ : -1;
    }
    if (armed_) {
        core_.Window().ClearShapeSelections();
        KST_LOG(0, "C224", "Waiting to start recording");
    } else {
        KST_LOG(0, "C136", "Remote control disabled");
    }
    core_.Window().SourcesChanged();
}

// ---------------------------------------------------------------- Record, Pause, Stop

void Dvr::OnRecord()
{
    if (IsArenaDefinitionActive()) {
        WarningBox("C905 Can not start recording before arena definition is finished");
        return;
    }
    if (wizardOpen_ && wizardOpen_()) {
        WarningBox("C915 Can not start recording until Wizard is exited.");
        return;
    }
    if (core_.Control().IsAnySourceRecording() || waitingAll_) {
        return; // already recording or counting down: a second Record starts nothing more
    }
    // In the remote set-up Record is a local start at once, whatever the start mode says; the one
    // condition is that some source writes a file.
    if (setup_ == Setup::kRemote) {
        if (!NoRecordingOutputRefused()) {
            StartRecordingAll();
        }
        return;
    }
    ExperimentListAccess& experiments = core_.Experiments();
    // With neither an experiment nor a folder there is nowhere to record, and the button does
    // nothing, without a box.
    if (experiments.CurrentExperiment() == nullptr && folderWithoutExperiment_.empty()) {
        return;
    }
    if (experiments.CurrentExperiment() != nullptr && experiments.GetCurOverlayIndex() > 0 && experiments.HasSessions()) {
        WarningBox("Quessanar will only be able to start recording with an original overlay. Please load an original "
                   "overlay using Restore original overlay button from Experiments View.");
        return;
    }
    // Saved before the start mode is looked at, so that a delayed start also has its settings on
    // file by the time it is due.
    SaveExperimentSettings();
    // Mode 0 starts at once, mode 1 after the delay; with mode 2 the button itself starts nothing.
    switch (Conditions().startMode) {
    case 0: StartRecordingAll(); break;
    case 1:
        core_.Window().ClearShapeSelections();
        // The wait concerns the whole set. waitingAll_ stays true until the delay is over or
        // called off, and a further press of Record returns early because of it.
        ArmDelayedStartAll(true);
        KST_LOG(0, "C224", "Waiting to start recording");
        break;
    default: break; // the start input event starts it, through Arm
    }
}

bool Dvr::NoRecordingOutputRefused() const
{
    for (int i = 0; i < core_.SourceCount() && i < kMaxSources; ++i) {
        const bool inUse = (VideoConfig == kConfigCameras ? CameraSlotInUse : FileSlotInUse)[static_cast<size_t>(i)] != 0;
        SourceEngine* e = inUse ? core_.Engine(i) : nullptr;
        if (e == nullptr) {
            continue;
        }
        // The output choices are read under the engine's lock, one source at a time, and the lock
        // is let go before the box comes up.
        platform::ScopedLock g(e->Lock());
        // One source with one of the two outputs is enough for a recording; the box appears when
        // no source in use has either.
        if (e->outputAvi || e->outputDvt) {
            return false;
        }
    }
    WarningBox("Can not start recording, since no AVI and DVT files are selected to record.");
    return true;
}

void Dvr::SaveExperimentSettings()
{
    // The session's settings file then holds what this recording is made with.
    if (core_.Experiments().CurrentExperiment() != nullptr && core_.SourceCount() > 0) {
        core_.OnSaveSettings();
    }
}

void Dvr::OnRecordFile()
{
    if (IsArenaDefinitionActive()) {
        WarningBox("C905 Can not start recording before arena definition is finished");
        return;
    }
    if (wizardOpen_ && wizardOpen_()) {
        WarningBox("C915 Can not start recording until Wizard is exited.");
        return;
    }
    // Tested before anything starts: at the last frame the playback would have no further picture
    // to record.
    if (AnyFileSourceAtLastFrame()) {
        WarningBox("C160 End of File. Can not start recording");
        return;
    }
    // A recording that already runs makes the command do nothing. Unlike OnRecordSource, no box
    // tells of it.
    if (core_.Control().IsAnySourceRecording()) {
        return;
    }
    ExperimentListAccess& experiments = core_.Experiments();
    // The standalone set-up needs a folder and an original overlay, the remote one an output to
    // write. These are the same conditions as in OnRecord, though the start mode plays no part
    // here.
    if (setup_ == Setup::kStandalone) {
        if (experiments.CurrentExperiment() == nullptr && folderWithoutExperiment_.empty()) {
            return;
        }
        if (experiments.CurrentExperiment() != nullptr && experiments.GetCurOverlayIndex() > 0 &&
            experiments.HasSessions()) {
            WarningBox("Quessanar will only be able to start recording with an original overlay. Please load an original "
                       "overlay using Restore original overlay button from Experiments View.");
            return;
        }
        SaveExperimentSettings();
    } else if (NoRecordingOutputRefused()) {
        return;
    }
    // The recording follows the playback: when the playback does not start, no recording is begun,
    // since no frames would come.
    if (core_.OnPlaybackFile()) {
        StartRecordingAll();
    }
}

void Dvr::OnConditionsChanged()
{
    (void)core_.UpdateOverlaySettingsBlock(10085);
    core_.Window().SourcesChanged();
}

bool Dvr::StartRecordingAll()
{
    // No shape stays selected or half moved while the recording holds the scene.
    core_.Window().ClearShapeSelections();
    const std::string folder = RecordingFolder();
    std::string error;
    // True when an armed remote DVR already holds open files. The start then uses those and
    // neither checks the folder nor opens anything.
    const bool prepared = setup_ == Setup::kRemote && armed_ &&
                          std::any_of(prepared_.begin(), prepared_.end(), [](bool p) { return p; });
    // A recording folder that is gone (an unplugged disk, a renamed share) is not made again here:
    // the recording would land somewhere nobody looks for it.
    ExperimentListAccess& experiments = core_.Experiments();
    // This is the folder the recordings live under, not the experiment's own folder used for the
    // file names. The check below concerns this one.
    const std::string root =
        experiments.CurrentExperiment() != nullptr ? experiments.GetRecordingFolder() : folderWithoutExperiment_;
    std::error_code ec;
    // The form with an error code throws nothing: a folder whose state cannot be read, such as one
    // on a lost network share, gives false and counts as missing.
    if (!prepared && !root.empty() && !std::filesystem::is_directory(root, ec)) {
        KST_LOG(0, "C583", "Recording folder %s doesn't exist; the recording did not start", root.c_str());
        WarningBox("C911 Recording folder doesn't exist. Please choose another one.");
        return false;
    }
    // Set before the start, because the started reports ask for it to tell a recording of the DVR
    // from others. A failed start sets it back below.
    recordingByDvr_ = true;
    nextPrepared_ = false;
    // The code and text for the log line that will end this recording are fixed at its start.
    core_.stopCode_ = "C142";
    core_.stopFormat_ = kStoppedFormat;
    if (prepared) {
        // Armed for the acquisition system, a local start records into the files already open.
        core_.StartOpenedRecording("C142", kStoppedFormat);
        LogFreeSpace();
        EngineLogSources logSources;
        LogRecordingStarted(logSources, Conditions().startMode, -1, "C141", "Recording \"%s\" started locally");
    } else if (!core_.StartRecordingLogged(folder, error, "C141", "Recording \"%s\" started")) {
        // No recording came about. Left set, the flag would make a later stop request end the
        // whole set instead of one source.
        recordingByDvr_ = false;
        // Logged and shown here unless the refusal has had a box of its own, so the user is not
        // told twice.
        if (!error.empty() && !core_.StartRefusalHasItsOwnBox()) {
            KST_LOG(0, "C575", "The recording could not start: %s", error.c_str());
            WarningBox("C575 The recording could not start: " + error);
        }
        return false;
    }
    // Done after a successful start on either path, so a refused start leaves the event counters
    // and the stop countdown untouched.
    core_.ResetEventCounters();
    StartStopCountdown();
    core_.Window().SourcesChanged();
    return true;
}

void Dvr::OnPause()
{
    EngineLogSources logSources;
    const int mode = Conditions().startMode;
    // Resumes only when all sources are paused. With one paused and one running, the button pauses
    // the rest, and the next press resumes them together.
    if (core_.Control().AreAllSourcesPaused()) {
        LogRecordingStarted(logSources, mode, -1, "C144", "Recording \"%s\" resumed");
        core_.Control().ResumeAll();
    } else {
        LogRecordingStarted(logSources, mode, -1, "C143", "Recording \"%s\" paused");
        core_.Control().PauseAll();
    }
    core_.Window().SourcesChanged();
}

void Dvr::AfterRecordingStopped()
{
    core_.BeginStopRecording();
    core_.CancelPendingSequenceEvents();
    // The timer goes and the flag falls as well: a tick already on its way when the timer is
    // removed finds stopCounting_ false and does nothing.
    core_.Timers().KillTimer(kTimerStopAfter);
    stopCounting_ = false;
}

void Dvr::OnStop()
{
    if (setup_ == Setup::kRemote && core_.IsRecording()) {
        // Stopped here, not by the acquisition system: the log says so. The system still counts its
        // recording as running until it stops it.
        core_.stopCode_ = "C142";
        core_.stopFormat_ = kStoppedFormat;
    }
    AfterRecordingStopped();
    // Stop also calls off a start that is still counting down, so that no recording begins after
    // the user has pressed it.
    if (waitingAll_) {
        ArmDelayedStartAll(false);
    }
    for (int i = 0; i < 8; ++i) {
        if (waiting_[static_cast<size_t>(i)]) {
            // Goes through ArmDelayedStart and not just the flag, so that the source's own timer
            // is removed too.
            ArmDelayedStart(i, false);
        }
    }
    recordingByDvr_ = false;
    core_.Window().SourcesChanged();
}

void Dvr::OnRecordSource(int source)
{
    // The number must lie within the eight slots and also name a source the session has; anything
    // else is ignored without a box.
    if (!ValidSource(source) || source >= core_.SourceCount()) {
        return;
    }
    // Asks about this source alone, so an arena definition open on another source does not stop
    // the request at this point.
    if (IsArenaDefinitionActive(source)) {
        WarningBox("C905 Can not start recording before arena definition is finished", "Kestrio Atelion");
        return;
    }
    if (wizardOpen_ && wizardOpen_()) {
        WarningBox("C915 Can not start recording until Wizard is exited.", "Kestrio Atelion");
        return;
    }
    if (core_.Control().IsSourceRecording(source)) {
        WarningBox("Source " + std::to_string(source + 1) + " is already recording");
        return;
    }
    if (Conditions().startMode == 1) {
        core_.Window().ClearShapeSelections();
    }
    switch (Conditions().startMode) {
    case 0:
        // One source alone records as the whole set-up does: its names and recorder come from the same
        // sequence, so a source records only together with the others here.
        StartRecordingAll();
        break;
    // The wait is kept per source, but when it is over OnDelayedStartTick starts the whole set, as
    // mode 0 does here at once.
    case 1: ArmDelayedStart(source, true); break;
    default: break;
    }
}

void Dvr::TogglePauseSource(int source)
{
    if (!ValidSource(source)) {
        return;
    }
    RecordingSourceView* view = core_.environment_->Source(source);
    // A source that has not started has nothing to pause, and the request is dropped without a log
    // line.
    if (view == nullptr || !view->IsStarted()) {
        return;
    }
    EngineLogSources logSources;
    const int mode = Conditions().startMode;
    // The log line is written before the recorder changes state, as in OnPause. The code depends
    // on this source alone, whatever the others do.
    if (view->IsPaused()) {
        LogRecordingStarted(logSources, mode, source, "C144", "Recording \"%s\" resumed locally");
        view->ResumeRecorder(core_.environment_->Now());
    } else {
        LogRecordingStarted(logSources, mode, source, "C143", "Recording \"%s\" paused locally");
        view->PauseRecorder(core_.environment_->Now());
    }
    core_.Window().SourcesChanged();
}

void Dvr::StopSource(int source)
{
    if (!ValidSource(source)) {
        return;
    }
    core_.OnSourceRecordingStopped(source);
    // A source may be counting down and not yet recording; stopping it then means calling off its
    // wait.
    if (waiting_[static_cast<size_t>(source)]) {
        ArmDelayedStart(source, false);
    }
}

void Dvr::ForceStopRecording()
{
    if (armed_) {
        // Files opened ahead exist only in the remote set-up before a start. With a recording
        // running, its files hold data and are left to the normal stop below.
        if (setup_ == Setup::kRemote && !core_.IsRecording()) {
            core_.Control().DiscardAll(); // the prepared files of a recording that will not come
            core_.Discard3DDataFile();
        }
        prepared_.fill(false);
        // In the standalone set-up the mark means a start by the input event, which is over now.
        // In the remote one it stays until the acquisition system sends its own stop, so the two
        // can be seen to be out of step.
        if (setup_ == Setup::kStandalone) {
            SetRemoteStarted(false);
        }
        // A forced stop also disarms, which is the difference from OnStop: after a lost clock or a
        // failed start the DVR must not begin again by itself.
        armed_ = false;
        core_.Control().SetArmed(false);
        core_.Control().SetArmedAll(false);
    }
    AfterRecordingStopped();
    if (waitingAll_) {
        ArmDelayedStartAll(false);
    }
    // Cleared after the stop has been set going, so later reports are no longer taken for a
    // recording of the DVR.
    recordingByDvr_ = false;
    core_.Window().SourcesChanged();
}

void Dvr::StopFailedSource(int source)
{
    if (source >= 0 && source < kMaxSources) {
        // The caller has already logged why this source stopped (C159 or C576); the mark records
        // that its stop has been told.
        core_.stopLogged_[static_cast<size_t>(source)] = true;
    }
    StopSource(source);
    bool othersRecord = false;
    for (int i = 0; i < core_.SourceCount(); ++i) {
        // The failed source itself is left out, since it may still count as recording just after
        // it was told to stop.
        othersRecord = othersRecord || (i != source && core_.Control().IsSourceRecording(i));
    }
    // When the failed source was the last one recording, the whole recording is over and the DVR
    // disarms as well; otherwise the others go on undisturbed.
    if (!othersRecord) {
        ForceStopRecording();
    }
}

// ---------------------------------------------------------------- delayed start and stop

void Dvr::ArmDelayedStartAll(bool on)
{
    if (!on) {
        core_.Timers().KillTimer(MainFrameCore::kTimerDelayedStartAll);
    }
    // Turning the common wait on or off clears the waits of the single sources as well, so their
    // countdowns do not run beside it. A late tick of theirs finds no wait and returns.
    elapsed_.fill(0);
    waiting_.fill(false);
    elapsedAll_ = 0;
    waitingAll_ = on;
    if (on) {
        core_.Timers().SetTimer(MainFrameCore::kTimerDelayedStartAll, kSecondMs);
    }
    core_.Window().SourcesChanged();
}

void Dvr::ArmDelayedStart(int source, bool on)
{
    if (!ValidSource(source)) {
        return;
    }
    const size_t s = static_cast<size_t>(source);
    if (!on) {
        core_.Timers().KillTimer(MainFrameCore::kTimerDelayedStartFirst + source);
    }
    // Cleared both ways: a wait turned on again begins from the full delay and not from where an
    // earlier one was left.
    elapsed_[s] = 0;
    waiting_[s] = on;
    if (on) {
        core_.Timers().SetTimer(MainFrameCore::kTimerDelayedStartFirst + source, kSecondMs);
    }
    core_.Window().SourcesChanged();
}

// The tick that completes the delay starts the recording: a delay of 3 s starts at 3 s, not a
// second later.
void Dvr::OnDelayedStartTick()
{
    // A tick may still arrive after the wait was called off; it must not start a recording.
    if (!waitingAll_) {
        return;
    }
    ++elapsedAll_;
    // The count is raised before the comparison, so a delay of 0 still waits for the first tick
    // and starts after one second.
    if (Conditions().startDelayInSeconds <= elapsedAll_) {
        // The wait ends before the start, so the timer cannot tick again during it and the status
        // no longer shows a countdown if the start is refused.
        ArmDelayedStartAll(false);
        StartRecordingAll();
        return;
    }
    core_.Window().SourcesChanged();
}

void Dvr::OnDelayedStartTick(int source)
{
    if (!IsWaiting(source)) {
        return;
    }
    const size_t s = static_cast<size_t>(source);
    ++elapsed_[s];
    if (Conditions().startDelayInSeconds <= elapsed_[s]) {
        ArmDelayedStart(source, false);
        // One source's delay starts the whole set, for the reason given in OnRecordSource. The
        // source's own wait is cleared first, so its timer does not fire a second start.
        StartRecordingAll();
        return;
    }
    core_.Window().SourcesChanged();
}

void Dvr::StartStopCountdown()
{
    stopElapsed_ = 0;
    // Stop mode 1 is the stop after a duration. A duration of 0 means no countdown at all, not an
    // immediate stop.
    stopCounting_ = Conditions().stopMode == 1 && Conditions().stopDurationInSeconds > 0.0;
    if (stopCounting_) {
        core_.Timers().SetTimer(kTimerStopAfter, kSecondMs);
    }
}

void Dvr::OnStopCountdownTick()
{
    if (!stopCounting_) {
        return;
    }
    // A paused recording does not grow: its pause does not count against the duration.
    if (core_.Control().AreAllSourcesPaused()) {
        return;
    }
    ++stopElapsed_;
    // The full OnStop is used, so a stop by duration clears the same waits and flags as the button
    // does.
    if (Conditions().StopDurationReached(stopElapsed_)) {
        OnStop();
        return;
    }
    core_.Window().SourcesChanged();
}

int64_t Dvr::StartCountdown() const
{
    // Seconds left until a delayed start, or -1 when none is pending. With a delay of 5 and two
    // ticks counted the result is 3. A fraction of the delay is cut off for the display.
    const double delay = Conditions().startDelayInSeconds;
    if (waitingAll_) {
        return static_cast<int64_t>(delay) - elapsedAll_;
    }
    // With several sources waiting, the one with the lowest number gives the figure shown.
    for (size_t i = 0; i < waiting_.size(); ++i) {
        if (waiting_[i]) {
            return static_cast<int64_t>(delay) - elapsed_[i];
        }
    }
    return -1;
}

int64_t Dvr::StopCountdown() const
{
    if (!stopCounting_) {
        return -1;
    }
    // Counts down what OnStopCountdownTick counts up: 90 seconds with 30 ticks gone gives 60.
    // Pauses are not in the ticks, so the figure stands still during them.
    return static_cast<int64_t>(Conditions().stopDurationInSeconds) - stopElapsed_;
}

std::string Dvr::StatusText() const
{
    SourceControl& control = core_.Control();
    // The order of the tests is the order of importance. One paused source is enough for "paused",
    // even while others record, and the armed text shows only when nothing records or counts down.
    if (control.IsAnySourcePaused()) {
        return "Recording paused...";
    }
    if (control.IsAnySourceRecording()) {
        const int64_t left = StopCountdown();
        // A value of -1 means no stop countdown, and then the text carries no time.
        return left >= 0 ? "Recording... stop in " + StartStopConditions::FormatHMS(left) : "Recording...";
    }
    const int64_t start = StartCountdown();
    if (start >= 0) {
        return "Start in " + StartStopConditions::FormatHMS(start);
    }
    if (armed_) {
        return "Ready to record...";
    }
    return {};
}

RecordingIndicatorInput Dvr::IndicatorInput() const
{
    SourceControl& control = core_.Control();
    RecordingIndicatorInput in;
    in.blinkPhase = blink_;
    in.allPaused = control.AreAllSourcesPaused();
    in.allRecording = control.AreAllSourcesRecording();
    // Besides the cameras having started, this asks that the DVR itself began the recording, so
    // cameras recording for another reason do not light it.
    in.allCamerasStarted = VideoConfig == kConfigCameras && recordingByDvr_ && control.AreAllCamerasStarted();
    in.recordingRuns = control.IsAnySourceRecording();
    bool fileLampsFound = false;
    for (int i = 0; i < core_.SourceCount() && i < kMaxSources; ++i) {
        const bool inUse = (VideoConfig == kConfigCameras ? CameraSlotInUse : FileSlotInUse)[static_cast<size_t>(i)] != 0;
        SourceEngine* e = core_.Engine(i);
        RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
        if (!inUse || l == nullptr) {
            continue;
        }
        // The recorder's figures change under the frame thread, which holds the engine lock.
        platform::ScopedLock g(e->Lock());
        RecorderWorker& w = l->Worker();
        // The queue depths are added up over all sources in use, unlike the figures below, which
        // come from one source.
        in.peakQueueSum += w.GetPeakQueueDepth();
        // The file lamps describe the first source that writes an AVI or a side file; later
        // sources do not change them.
        if (!fileLampsFound && (w.GetWriteAvi() || w.GetWriteSideFile())) {
            fileLampsFound = true;
            in.writesVideo = w.GetWriteAvi();
            in.videoOpen = w.IsWriterOpen();
        }
        // Time and size come from the source that has recorded longest, all four from the same
        // one, so they belong together. With 12 s on one source and 15 s on the next, the second
        // gives the figures; on a tie the later source does.
        if (control.IsSourceRecording(i) && w.GetRecordedDuration() >= in.recordedSeconds) {
            in.recordedSeconds = w.GetRecordedDuration();
            in.remainingSeconds = w.EstimateRemainingSeconds();
            in.recordedBytes = static_cast<double>(w.GetBytesWritten());
            in.remainingBytes = static_cast<double>(w.GetRemainingBytes());
        }
    }
    return in;
}

// ---------------------------------------------------------------- naming

std::string Dvr::RecordingDate() const
{
    // A date source that has been set replaces the local clock, so the date in the names can be
    // fixed from outside.
    return FormatRecordingDate(dateSource_ ? dateSource_() : platform::GetLocalTime());
}

namespace {
// The 3D data file is named with a recording only while the calibrated 3D system records its data.
bool Records3DData(CMetr3D& metr) { return metr.IsCalibrated() && metr.GetRecordOnline(); }
} // namespace

void Dvr::OnNumberedNames(const NumberedNaming& named, const std::string& date)
{
    if (VideoConfig != kConfigCameras) {
        return; // the names of recordings from files carry no date
    }
    // The first recording has no earlier date to compare with, so it logs nothing about a change.
    if (!lastNumberedDate_.empty() && lastNumberedDate_ != date) {
        KST_LOG(0, "C167", "Date has changed since the last file was recorded. The file number reset to 001.");
    }
    lastNumberedDate_ = date;
    int named_cameras = 0;
    std::string first;
    for (const auto& n : named.names) {
        // A slot without a name is a camera that does not take part. The rest are counted, and the
        // first path is kept as the fallback for the 3D file's name.
        if (n) {
            ++named_cameras;
            if (first.empty()) {
                first = n->videoPath;
            }
        }
    }
    CMetr3D& metr = core_.ThreeD().Triangulation();
    // Triangulation needs two views, so with a single named camera there are no 3D data and no
    // file to name.
    if (named_cameras < 2 || !Records3DData(metr)) {
        return;
    }
    // Asked for a name, the first camera confirmed names it; armed for the acquisition system, the
    // first camera named.
    const std::string& from = named.headerVideoPath.empty() ? first : named.headerVideoPath;
    metr.SetDataPath(Dv3PathFor(from));
    // The second path belongs to the previous recording and is emptied; RenameTemporary3DFile sets
    // it when this one gets its final name.
    metr.SetSecondPath(std::string());
}

std::string Dvr::Temporary3DFileTarget(const std::string& folder, const std::string& stem)
{
    CMetr3D& metr = core_.ThreeD().Triangulation();
    const std::string temp = metr.GetDataPath();
    // An empty result tells the caller that there is nothing to rename: no cameras, no 3D data
    // being recorded, no path set or no file on the disk.
    if (VideoConfig != kConfigCameras || !Records3DData(metr) || temp.empty() || !FileSystemPathExists()(temp)) {
        return std::string();
    }
    // Nothing is put between the two parts, so the folder must come with its closing slash.
    return folder + stem + ".DV3";
}

void Dvr::RenameTemporary3DFile(const std::string& folder, const std::string& stem, int suffix)
{
    CMetr3D& metr = core_.ThreeD().Triangulation();
    const std::string temp = metr.GetDataPath();
    // The target is worked out while the data path still names the temporary file, since the
    // file's existence is part of the decision.
    const std::string wanted = Temporary3DFileTarget(folder, stem);
    if (wanted.empty()) {
        return;
    }
    metr.SetSecondPath(wanted);
    // The stopped recording's 3D data are complete: the file is closed before it changes its name.
    metr.CloseOnlineFile();
    // An earlier 3D file of that name is kept: the new one takes the suffix its recording's videos
    // took (the next free one, should a file of that name appear meanwhile).
    const PathExists exists = FileSystemPathExists();
    std::string target;
    std::string why;
    bool renamed = false;
    // Another program may take the free name between the look and the rename, so the choice is
    // made anew on each of at most five attempts.
    for (int attempt = 0; attempt < 5 && !renamed; ++attempt) {
        // The larger number wins: with a suffix of 2 from the videos and 3 as the first free one,
        // the 3D file takes 3.
        target = PathWithSuffix(wanted, std::max(suffix, FirstFreeSuffix({wanted}, exists)));
        // RENAME_NOREPLACE makes the call fail when the target exists, where a plain rename would
        // replace the earlier file without a word.
        renamed = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
        // The error text is fetched straight after the rename, before another call can change
        // errno.
        why = renamed ? std::string() : std::strerror(errno);
    }
    if (renamed) {
        KST_LOG(0, "C181", "Temporary DV3 file \"%s\" renamed to \"%s\"", temp.c_str(), target.c_str());
        // The data path follows the file only after a successful rename. On failure it goes on
        // naming the temporary file, which is where the data still are.
        metr.SetDataPath(target);
    } else {
        KST_LOG(0, "C182", "Renaming temporary DV3 file \"%s\" failed", temp.c_str());
        KST_LOG(0, "C524", "Recording %s keeps its name: %s cannot be used (%s)", temp.c_str(), target.c_str(),
                why.c_str());
    }
}

void Dvr::StepSimulatedPulse()
{
    // Called once a second. With 3 seconds set, the countdown goes 2, 1, 0 and the third tick
    // raises the line; the fourth lowers it, so the pulse lasts about a second. With -1 or 0
    // nothing happens.
    if (pulseActive_) {
        SetSimulatedInput(pulseLine_, false);
        pulseActive_ = false;
    } else if (pulseCountdown_ > 0 && --pulseCountdown_ == 0) {
        SetSimulatedInput(pulseLine_, true);
        pulseActive_ = true;
        pulseCountdown_ = -1;

    }
}

void Dvr::OnSecond()
{
    StepSimulatedPulse();
    // The blink phase turns once a second and is shared by IndicatorInput and
    // ShowSourceIndicators, so the lamps blink together.
    blink_ = !blink_;
    SourceControl& control = core_.Control();
    // While everything records the pane keeps what it said.
    const bool camerasStarted = VideoConfig == kConfigCameras && control.AreAllCamerasStarted();
    if (!camerasStarted && !control.AreAllSourcesRecording()) {
        enabledPane_.Refresh(control.IsTrackingReady());
    }
}

void Dvr::ShowSourceIndicators(StatusPanes& p) const
{
    SourceControl& control = core_.Control();
    RateIndicatorInput in;
    in.cameras = VideoConfig == kConfigCameras;
    in.clockLost = control.IsClockLost() || control.IsVideoSignalLost();
    in.blinkPhase = blink_;
    for (int i = 0; i < core_.SourceCount() && i < kMaxSources; ++i) {
        const bool inUse = (in.cameras ? CameraSlotInUse : FileSlotInUse)[static_cast<size_t>(i)] != 0;
        SourceEngine* e = core_.Engine(i);
        if (!inUse || e == nullptr) {
            continue;
        }
        SourceRateInput s;
        // Held to the end of this turn of the loop, so that the rates and the playback state of
        // one source are read as a matching set.
        platform::ScopedLock g(e->Lock());
        RecorderLink* l = RecorderLinkOf(*e);
        // A file whose frame rate is unknown or 0 counts as no file, so its rate is not shown as a
        // real one.
        s.hasFile = e->IsFileSource() && e->fileFrameRate > 0;
        s.recordingPlayback = e->playbackState == kRecordingPlayback && l != nullptr && l->Worker().IsRecording();
        s.nominalRate = in.cameras ? e->GetFrameRate() : e->fileFrameRate;
        if (l != nullptr) {
            // Cameras are measured by the rate at which their frames arrive, files by the rate
            // measured while they are worked through.
            s.measuredRate = in.cameras ? l->Worker().GetCameraFrameRate() : l->Worker().GetMeasuredFrameRate();
        }
        s.fdm = e->GetFrameNoise();
        in.sources.push_back(s);
    }
    ShowFrameRates(in, p);
    // The frame-delivery values describe the idle picture; armed or recording the pane makes room.
    p.fdmShown = !armed_ && !control.IsAnySourceRecording();
    if (p.fdmShown) {
        p.fdm = FdmText(in.sources);
    }
    p.recordingEnabled = enabledPane_.Text();
    p.recordingEnabledAlert = enabledPane_.Alert();
    // The record and pause marks speak of one source: the selected camera, or the first file in use.
    int marked = -1;
    if (in.cameras) {
        marked = SelectedSource.load();
    } else {
        // The condition on marked ends the loop at the first file in use; with none in use it
        // stays at -1 and both marks below are blank.
        for (int i = 0; i < core_.SourceCount() && i < kMaxSources && marked < 0; ++i) {
            marked = FileSlotInUse[static_cast<size_t>(i)] != 0 ? i : -1;
        }
    }
    RecordingSourceView* view = ValidSource(marked) ? core_.environment_->Source(marked) : nullptr;
    // The blank text is as long as the mark, three characters, so the pane keeps its length when
    // the mark comes and goes.
    p.recordMark = view != nullptr && view->IsRecording() ? " R " : "   ";
    p.pauseMark = view != nullptr && view->IsStarted() && view->IsPaused() ? " P " : "   ";
}

// ---------------------------------------------------------------- set-up from code

int Dvr::AddInputEventOnLine(int line)
{
    const int slot = DigitalOutputs::InputPositionToSlot(line - 1);
    if (slot < 0) {
        return -1;
    }
    GlobalEvents& global = *core_.global_;
    // Held over adding the event, giving it the line and a possible removal, so that others who
    // take this lock do not see an event without its line.
    const GlobalEvents::AllSourcesLock lock(global);
    const int index = global.AddInputEvent();
    if (index >= 0 && !global.SetInputEventLine(index, slot)) {
        // An event that cannot get its line is removed again, so a failed call leaves the list as
        // it was.
        global.DeleteInputEvent(index);
        return -1;
    }
    return index;
}

GlobalEvents& Dvr::Events() { return *core_.global_; }

int Dvr::InputEventCount() const { return static_cast<int>(core_.global_->InputEvents().size()); }

void Dvr::SetSimulatedInput(int line, bool active)
{
    const int slot = DigitalOutputs::InputPositionToSlot(line - 1);
    if (slot < 0) {
        return;
    }
    // On an active-low line "active" means level 0, so the level is turned round: active gives 0
    // and inactive 1. On an active-high line active gives 1.
    const bool activeLow = core_.Outputs().GetLineMode(slot) == DigitalOutputs::kInputActiveLow;
    core_.Lines().SetInputLevel(slot, active != activeLow ? 1 : 0);
}

// ---------------------------------------------------------------- reports

void Dvr::PollInputEvents()
{
    const StartStopConditions& c = Conditions();
    GlobalEvents& global = (*core_.global_);
    // An event that does not exist or has no line reads as inactive, so it cannot set off a start
    // or a stop.
    auto lineActive = [&](int event) {
        const KST_InputEvent* ie = global.GetInputEvent(event);
        return ie != nullptr && ie->inputLine >= 0 && core_.Outputs().IsInputActive(ie->inputLine);
    };
    if (c.startMode == 2 && c.startInputEvent >= 0) {
        const bool active = lineActive(c.startInputEvent);
        // Only the change from inactive to active counts, so a line held active for a minute asks
        // for one start and not one per poll.
        if (active && !startLineWasActive_ && armed_ && setup_ == Setup::kStandalone) {
            // Posted to the main window instead of started here, so the start goes through
            // OnRecorderStatus like the recorder's own reports and not from within the poll.
            platform::Post(core_.MainWindowId(), frame_msg::kRecorderStatus, kStatusStartAllDue, 0);
        }
        // Kept up to date even when no start is asked for, so that a line which rose earlier is
        // not taken for a fresh change later.
        startLineWasActive_ = active;
    }
    if (c.stopMode == 2 && c.stopInputEvent >= 0) {
        const bool active = lineActive(c.stopInputEvent);
        // A rise while nothing records is noted but asks for no stop. If the line is still active
        // when a recording begins, it must drop and rise again to end it.
        if (active && !stopLineWasActive_ && core_.Control().IsAnySourceRecording()) {
            platform::Post(core_.MainWindowId(), frame_msg::kRecorderStatus, kStatusStopInput, 0);
        }
        stopLineWasActive_ = active;
    }
}

void Dvr::OnRecorderStatus(int status, int source)
{
    switch (status) {
    case kRecorderByteBudgetReached:
        core_.LogSourceStopped(source, "C158",
                               "Recording \"%s\" stopped since file size on on FAT32 drive cannot exceed 4GB (%d "
                               "dropped frame(s), %d MQU)");
        WarningBox("C158 Can't create AVI files more than 4GB on FAT32 drive. \n Please consult the manual about "
                   "changing the external hard drive format to NTFS.");
        break;
    case kRecorderStarted:
        // A recording the DVR began in the standalone set-up is logged as such; the other branch
        // speaks for the acquisition system and returns at once unless the DVR is armed for it.
        if (setup_ == Setup::kStandalone && recordingByDvr_) {
            OnStandaloneRecordingStarted(source);
        } else {
            OnRecordingStarted(source);
        }
        break;
    case kRecorderStopped:
        if (setup_ == Setup::kStandalone) {
            SetRemoteStarted(source, false); // its start by the input event is over
        }
        // Stopped reports come per source, and the closing steps wait for the last of them; with
        // one source still recording nothing more is done here.
        if (!core_.Control().IsAnySourceRecording()) {
            // Every source has stopped (one by one, or after a failure): the recording is over.
            core_.FinishStopWhenClosed();
            if (armed_ && setup_ == Setup::kStandalone && !nextPrepared_) {
                // Several stopped reports may find no source recording. The flag lets the first of
                // them write the waiting line and keeps the others from repeating it.
                nextPrepared_ = true;
                KST_LOG(0, "C224", "Waiting to start recording");
            }
        }
        break;
    case kRecorderDiskFull:
        // The source's own line is logged before StopFailedSource marks its stop as told; in the
        // other order the mark would already be set.
        core_.LogSourceStopped(source, "C159",
                               "Recording \"%s\" stopped due to low disk space (%d dropped frame(s), %d MQU)");
        StopFailedSource(source);
        WarningBox("C159 Recording stopped due to low disk space.");
        break;
    case kRecorderVolumeUnreadable:
        KST_LOG(0, "C967", "Can not start recording since disk information cannot be retrieved");
        // No source can record without this information, so the whole start is undone and the DVR
        // disarmed, not just the source that reported. The next two cases do the same.
        ForceStopRecording();
        WarningBox("C967 Can not start recording since disk information cannot be retrieved.");
        break;
    case kRecorderNoFileName:
        KST_LOG(0, "C968",
                "Can not start recording. File number cannot exceed 999. Delete or rename video (*.AVI and *.DVT) "
                "files in the recording folder and try again.");
        ForceStopRecording();
        WarningBox("C968 Can not start recording. File number cannot exceed 999. Delete or rename video (*.AVI and "
                   "*.DVT) files in the recording folder and try again.");
        break;
    case kRecorderNoSpaceAtStart:
        KST_LOG(0, "C969", "Can not start recording due to low disk space.");
        ForceStopRecording();
        WarningBox("C969 Can not start recording due to low disk space.");
        break;
    case kRecorderWriteFailed: {
        // This recorder reports a failed write with 6: that source stops, readable to its last frame.
        std::string why;
        // The reason is fetched before the source is stopped. Without an engine or link the text
        // stays empty, and the source is still stopped and reported.
        if (SourceEngine* e = core_.Engine(source)) {
            if (RecorderLink* l = RecorderLinkOf(*e)) {
                why = l->Worker().GetStopReasonText();
            }
        }
        KST_LOG(0, "C576", "Recording of source %d stopped: %s", source + 1, why.c_str());
        StopFailedSource(source);
        WarningBox("C576 Recording of source " + std::to_string(source + 1) + " stopped: " + why);
        break;
    }
    case kStatusStopRequested:
        // A recording the DVR started ends as a whole; otherwise the request concerns the one
        // source that sent it.
        if (recordingByDvr_) {
            OnStop();
        } else {
            StopSource(source);
        }
        break;
    case kStatusStopInput: {
        const StartStopConditions& c = Conditions();
        if (c.stopMode != 2) {
            StopSource(source);
        } else if (c.stopInputEvent >= 0 && !(*core_.global_).InputEvents().empty()) {
            OnStop();
        }
        break;
    }
    case kStatusStartAllDue:
        // The message was posted a moment ago, and a recording may have begun since by another
        // route; a second start must not run into it.
        if (core_.Control().IsAnySourceRecording() || startInputBlocked_) {
            break;
        }
        // Armed, the sources are started by their input event: their first frames report it.
        if (StartRecordingAll() && armed_ && setup_ == Setup::kStandalone) {
            // Marked after the start has succeeded, so a refused start leaves no source looking as
            // if the event had started it. OnStandaloneRecordingStarted relies on this mark, and
            // the stopped report clears it.
            SetRemoteStarted(true);
        }
        break;
    default: break;
    }
    // Reached after each case, including unknown codes, because the reports may have changed what
    // the window shows.
    core_.Window().SourcesChanged();
}

} // namespace kst
