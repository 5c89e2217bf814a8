#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Clock.h"
#include "shell/DvrFileNames.h"
#include "shell/StatusPanes.h"

namespace kst {

class GlobalEvents;
class MainFrameCore;
struct StartStopConditions;

// The recording control of the main frame: Arm, Record, Pause and Stop of all sources and of each
// source, the delayed start (timer 105) and the stop after a duration, the start and stop at input
// events, the recorders' status reports (0x401) with their stops, and the texts of the DVR status
// pane. Everything runs on the user-interface thread; the sources are reached through the core and
// the all-sources control.
class Dvr {
public:
    // How the installation records: under the acquisition system's control, or by itself.
    enum class Setup { kStandalone, kRemote };
    // The acquisition system of the remote set-up: the older one (its client application "Pralvex"),
    // the newer one (its client application "Runvoke"), or another one without a client application.
    enum class AcquisitionSystem { kZorbel, kTrivanta, kOtherQuindle };
    // Window timers of the DVR (besides 105 and 106 + i of the delayed starts).
    static constexpr int kTimerStopAfter = 114;
    static constexpr int kTimerInputPoll = 115;

    explicit Dvr(MainFrameCore& core);
    Dvr(const Dvr&) = delete;
    Dvr& operator=(const Dvr&) = delete;

    void SetSetup(Setup setup) { setup_ = setup; }
    // The installation's set-up from its settings file ("DvrSetup=Remote" or "DvrSetup=Standalone" on a
    // line of its own); standalone when the file or the line is missing, or its value is unknown (logged).
    static Setup ReadSetupFile(const std::string& path);
    Setup GetSetup() const { return setup_; }
    // The acquisition system in use from the same file ("AcquisitionSystem=Zorbel", "=Trivanta" or
    // "=Other"); Zorbel when the file or the line is missing, or its value is unknown (logged).
    static AcquisitionSystem ReadAcquisitionSystemFile(const std::string& path);
    void SetAcquisitionSystem(AcquisitionSystem system) { system_ = system; }
    AcquisitionSystem GetAcquisitionSystem() const { return system_; }
    // A driver without the experiment database (kst-run --record) names a folder: standalone
    // recordings then go there as sessions without an experiment. Empty: an experiment is needed.
    void SetFolderWithoutExperiment(std::string folder) { folderWithoutExperiment_ = std::move(folder); }
    // What the window knows: whether the video view of a source is open and defining its arena,
    // whether the wizard is open.
    void SetArenaDefinitionQuery(std::function<bool(int source)> q) { arenaDefinition_ = std::move(q); }
    void SetWizardQuery(std::function<bool()> q) { wizardOpen_ = std::move(q); }
    bool IsWizardOpen() const { return wizardOpen_ && wizardOpen_(); }
    // The file-name question of numbered and file-mode names (the window's dialog); none: the
    // generated names are used as they are.
    void SetFileNamePrompt(RecordingFileNamePrompt prompt) { fileNamePrompt_ = std::move(prompt); }
    const RecordingFileNamePrompt& FileNamePrompt() const { return fileNamePrompt_; }
    // The calendar that dates the recordings' names (tools and tests set their own; none: the
    // system's local time).
    void SetDateSource(std::function<platform::SystemTime()> source) { dateSource_ = std::move(source); }
    std::string RecordingDate() const;

    // ---- naming, called by the core's naming of a recording
    // Numbered names were built for the day date: a day other than the last recording's starts the
    // numbers again at 001 (logged); with several cameras and the 3D data recorded, the 3D data file
    // takes the recording's name.
    void OnNumberedNames(const NumberedNaming& named, const std::string& date);
    // A received name (stem, folder with its '/') renames the 3D data file of the stopped recording
    // as it renames the video and data files: never over an existing file.
    // The name the 3D data file takes from a received name (empty: no 3D file to rename), and the
    // renaming itself with the suffix the recording's other files took.
    std::string Temporary3DFileTarget(const std::string& folder, const std::string& stem);
    void RenameTemporary3DFile(const std::string& folder, const std::string& stem, int suffix);

    // ---- commands of the DVR menu
    void OnArm();
    void OnRecord();
    void OnPause();
    void OnStop();
    // Record from the video files: playback runs and every file source records from its next frame.
    void OnRecordFile();
    // The start/stop conditions were changed by their dialog: the current overlay keeps them.
    void OnConditionsChanged();
    void OnRecordSource(int source);
    void TogglePauseSource(int source);
    void StopSource(int source);
    // Stops everything and disarms (disk and file failures, lost clock).
    void ForceStopRecording();

    // ---- reports
    // The recording is over (every file closed, a received name applied): armed for the acquisition
    // system, the next recording is prepared unless the window is closing.
    void OnRecordingFinished();
    // 0x403 with 2: the clock signal is lost; everything stops and disarms, and a box says why.
    void OnClockSignalLost();
    // In the remote set-up, a source the acquisition system started and has not stopped while this
    // program no longer records (a local or forced stop) means both are out of step: logged, and a
    // box tells how to bring them together again (the acquisition system's stop). Run after arming
    // and disarming and when the clock signal is back.
    void CheckRemoteSync();
    // The acquisition system's recording command (0 start, 1 pause, 2 stop). Armed in the remote
    // set-up it starts the prepared recording (a start while paused resumes it), pauses or stops it;
    // otherwise the lead source reports it discarded (0x404).
    void OnRemoteCommand(int command);
    // 0x404: a remote command (0 start, 1 pause, 2 stop) the sources did not accept, not being armed.
    void OnRemoteCommandDiscarded(int command);
    // 0x401 with the recorder's status code for a source.
    void OnRecorderStatus(int status, int source);
    // Reads the lines of the start and stop input events; a line that became active posts its
    // report (9 start of all sources, 8 stop). The core calls it before it handles its messages.
    void PollInputEvents();

    // ---- set-up from code (tools and tests)
    // Adds an input event on input line 1-12; its index, -1 when the list is full or the line taken.
    int AddInputEventOnLine(int line);
    int InputEventCount() const;
    // The program's input events, which the start and stop conditions name.
    GlobalEvents& Events();
    // Drives the simulated input line 1-12 to its active or its rest level.
    void SetSimulatedInput(int line, bool active);

    // ---- state
    bool IsArmed() const { return armed_; }
    bool IsRecordingByDvr() const { return recordingByDvr_; }
    // Armed for the acquisition system: the source has its names and open files for the next start.
    bool IsPrepared(int source) const;
    bool IsWaitingAll() const { return waitingAll_; }
    bool IsWaiting(int source) const;
    int ElapsedAll() const { return elapsedAll_; }
    // Seconds until the delayed start, or until the stop after a duration; -1 when none counts.
    int64_t StartCountdown() const;
    int64_t StopCountdown() const;
    // The DVR status pane: "Recording paused...", "Recording...", "Ready to record...", a countdown
    // "Start in HH:MM:SS" / "Stop in HH:MM:SS" while one runs, empty when idle.
    std::string StatusText() const;
    // The values of the recording lamp, progress and queue panes now; the blink phase changes once
    // a second.
    RecordingIndicatorInput IndicatorInput() const;
    // The frame-rate, frame-delivery and recording-enabled panes now.
    void ShowSourceIndicators(StatusPanes& panes) const;

private:
    StartStopConditions& Conditions() const;
    bool Refused(bool checkStartMode) const;
    // The acquisition system's recording needs a video or a data file of some source in use: when
    // none is selected, a box says so and true is returned.
    bool NoRecordingOutputRefused() const;
    // Standalone, a recording or an arm first saves the current experiment overlay's settings.
    void SaveExperimentSettings();
    // Names every source's recording and starts the recorders; false (with its box) when it failed.
    bool StartRecordingAll();
    void ArmDelayedStartAll(bool on);
    void ArmDelayedStart(int source, bool on);
    void OnDelayedStartTick();
    void OnDelayedStartTick(int source);
    void StartStopCountdown();
    void OnStopCountdownTick();
    void ToggleInputArm();
    // Arm and disarm for the acquisition system's control (remote set-up).
    void ToggleRemoteControl();
    // Names the next remote recording and opens its files; false (logged) when that failed.
    bool PrepareRemoteRecording();
    // Each source's recorder keeps whether the acquisition system started it.
    void SetRemoteStarted(bool on);
    void SetRemoteStarted(int source, bool on);
    // Status 1 of a source: a remote start is logged with the file it writes.
    void OnRecordingStarted(int source);
    // Status 1 of a source whose recording the DVR started in the standalone set-up: a start by the
    // start input event is logged with the file it writes.
    void OnStandaloneRecordingStarted(int source);
    // Whether the acquisition system's client application runs (the one of the system in use).
    bool IsAcquisitionClientRunning() const;
    // The video view of some source in use is defining its arena.
    bool IsArenaDefinitionActive() const;
    bool IsArenaDefinitionActive(int source) const;
    // Every source has stopped while armed for the acquisition system: the next recording is prepared.
    void OnRemoteRecordingStopped();
    // What every stop runs: the recorders stop on one stamp; an armed DVR stays armed.
    void AfterRecordingStopped();
    // A source stopped by its recorder's failure; the others go on. With none left recording the
    // DVR ends as a forced stop does.
    void StopFailedSource(int source);
    // The refresh of the status indicators once a second.
    void OnSecond();
    std::string RecordingFolder() const;
    void LogFreeSpace() const;

    MainFrameCore& core_;
    Setup setup_ = Setup::kStandalone;
    std::string folderWithoutExperiment_;
    AcquisitionSystem system_ = AcquisitionSystem::kZorbel;
    std::function<bool(int)> arenaDefinition_;
    std::function<bool()> wizardOpen_;
    RecordingFileNamePrompt fileNamePrompt_;
    std::function<platform::SystemTime()> dateSource_;
    std::string lastNumberedDate_;
    bool armed_ = false;
    bool recordingByDvr_ = false;
    bool waitingAll_ = false;
    int elapsedAll_ = 0;
    std::array<bool, 8> waiting_{};
    std::array<int, 8> elapsed_{};
    bool stopCounting_ = false;
    int stopElapsed_ = 0;
    bool nextPrepared_ = false;
    std::array<bool, 8> prepared_{};
    bool startInputBlocked_ = false;
    // Line states of the start and stop input events at the last poll (edges start and stop).
    bool startLineWasActive_ = false;
    // KST_SIMULATED_INPUTS: the line and the seconds after Arm its pulse waits; seconds to go
    // (-1: none due) and whether the line is active now.
    int pulseLine_ = 0;
    int pulseSeconds_ = 0;
    int pulseCountdown_ = -1;
    bool pulseActive_ = false;
    void StepSimulatedPulse();
    bool stopLineWasActive_ = false;
    bool blink_ = false;
    RecordingEnabledPane enabledPane_;
};

} // namespace kst
