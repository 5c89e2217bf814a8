#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/SourceSlots.h"
#include "platform/Clock.h"
#include "platform/KeepAwake.h"
#include "platform/PostedMessages.h"
#include "shell/CommandStates.h"
#include "shell/CopyDataChannel.h"
#include "shell/FrameWatchdogs.h"
#include "shell/FrameMessages.h"
#include "shell/SessionReport.h"
#include "shell/SaveSuppression.h"
#include "shell/StatusPanes.h"
#include "shell/ViewTiling.h"

namespace kst {

class DigitalOutputs;
class DisplayRenderer;
class Dvr;
class ApplicationSettings;
class KST_Experiment;
class KST_Trial;
struct NumberedNaming;
struct RecordingNames;
class EngineRecordsHost;
class CExtSender;
class MainFrameCameras;
struct CameraRunReport;
struct CameraSetup;
class EngineSourceEnvironment;
class DatabaseExperimentList;
class ExperimentListAccess;
class GlobalEvents;
class KST_EventGlobal;
class MainFrameLoaderUi;
class MainFramePlayback;
class MainFrameServices;
class MainFrameThreeD;
class MainFrameWindow;
class ClockWindowTimers;
class SettingsLoader;
class SettingsStore;
enum class OverlaySave; // shell/SettingsStore.h
class SettingsMemFile;
class SettingsRecordWriter;
class SimulatedLineDriver;
class SimulatedMorvClient;
class SessionValuesPrompt;
class SourceControl;
class SourceEngine;
class WindowTimerHost;

// The main frame without its window: the source slots and their engines with every engine service
// installed (recorders, side data, arenas, trackers, event hooks, lines, overlays), the equipment,
// the settings loaders and stores, the all-sources recording control, the media timers and the
// file-playback clock, the window-timer table and the main window's message receiver with its one
// handler table. The program's window (src/shell/ui) and kst-run are two drivers over this object:
// the window pumps the receiver and the timers from its event loop; kst-run from its run loop.
//
// One main frame per process (the source table and the engine services are process-wide). Every
// call comes from the user-interface thread (the driver's thread); the frame threads only touch
// the engines under their own locks. The pieces live in files by concern: construction and
// sources (MainFrameCore.cpp), settings (MainFrameSettings.cpp), recording
// (MainFrameRecording.cpp), timers and messages (MainFrameTimers.cpp), the headless run
// (MainFrameRun.cpp) and the set-up from code (MainFrameSetup.cpp).
class MainFrameCore {
public:
    struct Options {
        // The clock of the media timers and the window timers (null: the system's).
        const platform::Clock* clock = nullptr;
        // The window's timers (null: timers on the clock, polled by RunDueTimers).
        WindowTimerHost* timers = nullptr;
        // Keep the display and the system awake while the frame exists (the program's drivers do;
        // an acquisition must not be cut off by the screen saver or sleep).
        bool keepAwake = false;
        // The inhibitor's command line (none: the system's).
        std::optional<std::vector<std::string>> keepAwakeWrapper;
        // What the camera layer and the I/O board report at start-up: the cameras found (the
        // simulated layer finds those it is told of) and whether the acquisition system's clock
        // reaches the board.
        int cameras = 0;
        bool acquisitionClock = true;
        // The video configuration the program ran in last (1 cameras, 2 files, 0 none): the start
        // keeps it when the machine still offers it.
        int previousConfig = kConfigFiles;
        // What the cameras found see, at what rate and size (null: the simulated layer's default).
        std::shared_ptr<const CameraSetup> cameraSetup;
        // The installation's settings: the external equipment is read from them at the start and
        // kept in them when the user chooses another (null: none; the default equipment).
        ApplicationSettings* applicationSettings = nullptr;
    };
    MainFrameCore();
    explicit MainFrameCore(const Options& options);
    ~MainFrameCore();
    MainFrameCore(const MainFrameCore&) = delete;
    MainFrameCore& operator=(const MainFrameCore&) = delete;

    // ---- the window, its messages and timers
    // The window the core refreshes (not owned; null: none).
    void SetWindow(MainFrameWindow* window);
    MainFrameWindow& Window();
    // The main window's receiver: engines, recorders and the playback clock post to it.
    platform::ReceiverId MainWindowId() const { return receiver_->Id(); }
    platform::MessageReceiver& Receiver() { return *receiver_; }
    FrameMessageTable& Messages() { return messages_; }
    // Handles every message posted so far, on the calling thread; returns how many.
    size_t PumpMessages();
    // Handles one message as if it had been posted (for the window's synchronous sends).
    void HandleMessage(const platform::PostedMessage& m);
    // Messages of that id handled so far.
    uint64_t HandledCount(uint32_t msg) const;
    WindowTimerHost& Timers() { return *timers_; }
    // The window timers of the main frame: 100 every second (status, watchdogs, date check), 102
    // hourly and 103 every minute (near-midnight flags), 104 the 3D calibration step, 105 the delayed
    // start of every source and 106 + i that of source i.
    static constexpr int kTimerSecond = 100;
    static constexpr int kTimerHour = 102;
    static constexpr int kTimerMinute = 103;
    static constexpr int kTimerCalibration = 104;
    static constexpr int kTimerDelayedStartAll = 105;
    static constexpr int kTimerDelayedStartFirst = 106;
    // The work of a window timer on its tick: every piece of work entered for its id, in order.
    void OnTimer(int id);
    // Adds work to a timer id (the subsystems that own timers 104 to 113 enter theirs).
    void OnTimerWork(int id, std::function<void()> work);
    // Sets timers 100, 102 and 103 (the first activation does).
    void StartWindowTimers();
    FrameWatchdogs& Watchdogs() { return *watchdogs_; }
    // The camera layer names the camera whose clock and video signal timer 100 watches.
    void SetWatchedCameraQuery(std::function<std::optional<WatchedCamera>()> query) { watchedCamera_ = std::move(query); }
    // The camera configuration's answer: the watched camera source's kind, measured rate, rate
    // ceiling and frame number (none without a watched camera source in use).
    std::optional<WatchedCamera> WatchedCameraNow();
    // With the core's own timers: fires the due ones. Returns how many fired.
    int RunDueTimers();

    // ---- start-up and close
    // The first activation: the media timers (the frame listed once with each), the source slots
    // of the configuration (file configuration: the chosen file sources), their frame threads and
    // the window timers 100, 102 and 103. Later calls change nothing; false then.
    bool FirstActivation();
    bool IsActivated() const { return activated_; }
    // What closing the window does now.
    enum class CloseAnswer { kClose, kWaitForRecordings, kRefused };
    // The close request (window close, Exit, SIGTERM): with any source recording, every recording
    // source stops and the window closes once the last has reported its stop (CloseWindow of the
    // window); while a 3D calibration runs the close is refused with a box. Timer 100 is killed
    // only when the close goes ahead.
    CloseAnswer RequestClose();
    bool IsClosePending() const { return closePending_; }
    // Whether a 3D calibration runs (the 3D subsystem installs the query; none: never).
    void SetCalibrationQuery(std::function<bool()> calibrating) { calibrating_ = std::move(calibrating); }

    // ---- the acquisition system's server
    // Listens for the server's records (path empty: the program's socket in the runtime folder).
    bool ListenForServer(const std::string& path, std::string& error);
    // Handles the records that arrived; returns how many.
    int PollServer();
    // One record: tag 60 the recording file name (a bare name, at most 255 bytes), tag 61 the
    // recording time zero (bytes 0-4, 40 bits, least significant first), tag 62 a recording command
    // (byte 0: 0 start, 1 pause, 2 stop); others are ignored.
    // True when the record was taken, false when it was refused (the log says why).
    bool OnCopyData(uint32_t tag, const std::vector<uint8_t>& bytes);
    const std::string& ReceivedFileName() const { return receivedName_; }
    bool FileNameReceived(int source) const
    {
        return source >= 0 && source < kMaxSources && nameReceived_[static_cast<size_t>(source)];
    }

    // ---- the acquisition system's client (MainFrameClient.cpp)
    // Which client application runs (by default the running processes are looked up: "Pralvex" for
    // the older system, "Runvoke" for the newer) and the absolute path of the newer system's
    // device-client module named in the settings (none: the newer system cannot be joined).
    struct AcquisitionClientHints {
        std::optional<bool> olderRunning, newerRunning;
        std::string modulePath;
    };
    void SetAcquisitionClientHints(AcquisitionClientHints hints) { clientHints_ = std::move(hints); }
    // Whether the client application of the older ("Pralvex") or the newer ("Runvoke") system runs.
    bool IsClientApplicationRunning(bool newer) const;
    // Joins the acquisition system once, as the first activation does: nothing without a camera
    // system or the I/O board's clock; the older system's (simulated) client library when its client
    // application runs, else the device-client module when the newer system's application runs; the
    // reason logged when neither is joined (C979, C980, C981).
    void ConnectAcquisitionClient();
    // The older system's client library (simulated: it keeps every word it was given).
    const SimulatedMorvClient& OlderClient() const { return *olderClient_; }

    // ---- file commands
    // Opens a video file in file source i (the slot is created when missing) as the playback of a
    // file opens it, then restarts playback at the file's period. False with a message.
    // logOpened false: the caller logs the outcome itself (C108 once its checks passed).
    bool OpenFileInSource(int source, const std::string& path, std::string& error, bool logOpened = true);
    // A video file chosen for a session of the current experiment (MainFrameVideoFiles.cpp): opened
    // in file source i with the playback timer stopped, then checked against the experiment under
    // the engine lock: with sessions its frame size and rate must be the experiment's, without
    // sessions a background image of the object-contour tracker must have its size. A refused or
    // unreadable file is closed again and its path forgotten (C109, C802, C803 logged; the background
    // refusal is not); C108 when it stays open. No box is shown: the caller tells the user, after the
    // engine lock is given back.
    struct VideoFileCheck {
        enum Result { kOpened, kUnreadable, kFrameSize, kFrameRate, kBackground };
        Result result = kOpened;
        int fileRate = 0;
        int experimentRate = 0;
    };
    VideoFileCheck OpenSessionVideoFile(int source, const std::string& path);
    // Play back (32939), Pause (32940) and Stop (32941) of the file sources.
    bool OnPlaybackFile();
    // Play back without starting the playback timer, for a driver that ticks it itself (false with
    // the end-of-file box when a file stands at its end).
    bool PreparePlayback();
    void OnPauseFile();
    void OnStopFile();
    // Closes the file of a view (its path logged with C109) with the playback timer stopped.
    void CloseViewFile(int source);
    // Close Video Files (33016): every file source's file.
    void OnCloseVideoFiles();
    // Seeks every open file to frame n; it is shown by the next playback step.
    void SetFilePosition(uint32_t frame);
    // A new frame size for every source (view -1: none named): C111, the status pane, the slots.
    void ChangeFrameResolution(int view, int width, int height, bool rescale);
    // The display check at start and after a frame-size change: the tiles of the views for the
    // screen and the display frequency logged (C103; the system's display mode is never changed).
    void CheckDisplayMode(int screenWidth, int screenHeight, int refreshHz);
    const ViewTiling& Tiling() const { return tiling_; }
    // The data folder ($HOME/MorvaneData/, created when missing): the recording folder of every
    // source and the root of the experiment database.
    const std::string& DataFolder() const { return dataFolder_; }
    // Rebuilds that must not save the overlay half-way hold a guard of this.
    SaveSuppression& SaveSuppressed() { return saveSuppression_; }
    int FrameWidth() const { return frameWidth_; }
    int FrameHeight() const { return frameHeight_; }

    // ---- command states
    // The conditions of the command-update rules now (panes as the window reports them).
    FrameConditions Conditions() const;
    CommandState CommandStateOf(int id) const;
    // What the status bar shows now (the frame rates are measured once a second, on timer 100).
    StatusPanes StatusPanesNow() const;

    // ---- sources
    // Creates one file source per path and opens its video; false with a message when a file does not
    // open or there are none or more than nine.
    bool OpenVideoFiles(const std::vector<std::string>& paths, std::string& error);
    int SourceCount() const { return sourceCount_; }

    // ---- the camera configuration (MainFrameCameraSources.cpp)
    // Creates one camera source per simulated camera of the setup (at most nine) in the camera
    // configuration, each with its tracker for the scene, and starts the synchronisation thread.
    // False with a message.
    bool OpenCameras(const CameraSetup& setup, std::string& error);
    // Runs the cameras for that many seconds of their frames: paced at their rate, or (fast) each
    // frame as soon as every camera has finished the last. onRows, messages and window timers as in
    // Play. False when the capture does not start.
    bool RunCameras(double seconds, bool fast, const std::function<void(const std::vector<SessionFrameRow>&)>& onRows);
    // The cameras' capture for that many seconds of frames (infinity: until stopped), every camera
    // source playing; the start of a camera configuration and kst-run's run both start it here.
    // False when the capture does not start.
    bool StartCameraCapture(double seconds, bool fast);
    // Stops the capture threads, then lets the synchronisation thread line up the last frames.
    void StopCameraCapture();
    // Set from the start of a camera configuration until every camera in use delivers frames.
    bool AreCamerasInitialising() const { return camerasInitialising_.load(); }
    // Tools > Reset Cameras (33015, MainFrameCameraReset.cpp): every camera in use stopped, reset
    // (C110) and started again, then the factory defaults with no experiment. Nothing while a camera
    // records. The signal watchdog neither logs nor warns while it runs.
    void OnResetCameras();
    bool AreCamerasResetting() const { return camerasResetting_.load(); }
    // The camera side (null before OpenCameras).
    MainFrameCameras* CameraSide() { return cameras_.get(); }
    CameraRunReport CameraReport() const;

    // The engine of a source (lock it for anything but reading fixed state); null when out of range.
    SourceEngine* Engine(int source);

    // Set-up from code (what a settings file gives): object-contour tracking of the source, a static
    // zone from a zone description, an in-zone event driving a line ("LTO1"), the data output kind.
    void UseObjectContourTracker(int source);
    // The zone's index, -1 with a message when the description is bad.
    int AddStaticZone(int source, const std::string& name, const std::string& description, std::string& error);
    // The event's index, -1 when the zone or line does not exist. signalType 0 pulse, 1 and 2 levels.
    int AddInZoneEvent(int source, const std::string& name, int zone, const std::string& lineName, int signalType,
                       int timeThresholdFrames);
    // A global combination without operands (it stays inactive); its index, -1 when the list is full.
    int AddGlobalCombination();

    // How the sources deliver their results (MainFrameResults.cpp); each applies to the open sources
    // and to those opened or loaded later.
    // The data-output kind of every source: 0 side file, 1-4 coordinate words, 5 and 6 float values
    // (these also switch the body tracker's motion measure on).
    void SetDataOutputKind(int kind);
    // "Data from AVI": a recording of the program plays with the positions it stores instead of
    // being tracked again; its own settings records are applied to its source. Files of other
    // programs are tracked again. False with a message when a recording's settings are refused.
    bool UseRecordedResults(std::string& error);
    // The factory settings of every source (tracking off, start/stop conditions, the slots' own
    // defaults, the sources' model items cleared); logged as C107.
    void ApplyFactoryDefaults();

    // ---- settings
    // Applies a settings file, text or binary (told by its first bytes), to the sources (after
    // OpenVideoFiles); false with a message when the loader refused it. The settings of every
    // recording then come from the same families.
    bool ApplySettingsFile(const std::string& path, std::string& error);
    // Writes the sources' complete settings as a text settings file, and beside it the background
    // image of each source that holds one.
    bool WriteSettingsFile(const std::string& path, std::string& error);
    // Applies the settings each source's recording carries (what opening a recorded file does).
    // A source whose file carries no settings of this program keeps its set-up; false with the
    // messages when a source refused its file (recorded on another source, or from another kind of
    // source), nothing of that source changed.
    bool ApplyRecordedSettings(std::string& error);
    // The loaders of the open sources (null before OpenVideoFiles).
    SettingsLoader* Loader() { return loader_.get(); }
    // The store writing the open sources' settings (null with the loader).
    SettingsStore* Store() { return store_.get(); }
    // A window's edit saved into the selected experiment's current overlay: the changed block
    // rewritten in place or appended, or the whole file where the block cannot be updated on its
    // own. NotSaved without sources, without a selected experiment or while saving is held.
    OverlaySave UpdateOverlaySettingsBlock(uint16_t id, int32_t a = -1, int32_t b = -1, int32_t c = -1);

    // The record writer whose families give the settings written into every recording (not owned;
    // null: recordings carry no settings records) and the writer of the arena's shape and zone
    // records (zones false: the arena's own shapes).
    using ArenaPartsWriter = std::function<void(SettingsMemFile& file, int source, bool zones)>;
    void SetRecordingSettings(const SettingsRecordWriter* writer, ArenaPartsWriter arenaParts)
    {
        recordWriter_ = writer;
        arenaParts_ = std::move(arenaParts);
    }

    // The experiment list the frame records into and the settings records read (the program's).
    ExperimentListAccess& Experiments() { return *experiments_; }

    // ---- recording
    // Names every source's recording in folder (session naming: one "<date><n:05>.AVI" for one
    // source, "<date><n:05>_k.AVI" per source of several) and starts the recorders; the recording
    // begins at the frame each source plays next. While an experiment is current the recording is
    // a session of it instead: named in the experiment's folder from its own next number, each
    // source's session record stored into the experiment as the recorders start. False with a
    // message when a name, a file or storing a session fails.
    bool StartRecording(const std::string& folder, std::string& error);
    // The question for each new session's variable values and comment (the window's dialog; null:
    // none, the sessions get their defaults). A Cancel there starts no recording.
    void SetSessionValuesPrompt(std::shared_ptr<SessionValuesPrompt> prompt) { sessionPrompt_ = std::move(prompt); }
    // The question is open: a start reached meanwhile (the DVR's timers and input events run in
    // the dialog's event loop) names and starts nothing.
    bool IsAskingSessionValues() const { return askingSessionValues_; }
    // Stops every recorder and waits until its video file is closed.
    void StopRecording();
    // Source i's recording stopped (its own Stop, or its file's stop in the file configuration):
    // the recorder stopped, every source's pending zone-sequence attempt taken back, the camera's
    // sync line out of its recording level, and (unless the window closes) no DVR request left
    // pending; the panes follow the sources' recording states.
    void OnSourceRecordingStopped(int source);
    // A zone-sequence attempt under way cannot complete once its recording stopped: every source's
    // is taken back (their locks in slot order, as the events are evaluated).
    void CancelPendingSequenceEvents();
    bool IsRecording() const { return recording_; }
    // The DVR: the recording commands, delayed and conditional starts and the recorders' reports.
    Dvr& DvrControl() { return *dvr_; }

    // ---- playback
    // Plays every file from its start to its end. fast: the next frame as soon as every source has
    // finished the last; otherwise the playback timer paced as the window plays (50 ms ticks moving
    // the play speed's frames). onRows receives the tracked frames of each round on this thread,
    // ordered by frame and source. Messages and window timers are handled meanwhile. False when the
    // frame threads do not start or the sources stop moving for a long time.
    bool Play(bool fast, const std::function<void(const std::vector<SessionFrameRow>&)>& onRows);
    MainFramePlayback& Playback() { return *playback_; }
    // Work a driver does between two rounds of frames, before the messages and timers are handled
    // (kst-run moves its frame clock and its simulated input lines there).
    void SetRoundWork(std::function<void()> work) { roundWork_ = std::move(work); }
    // Play ends early (and returns true) once this says so: a driver's termination request.
    void SetStopRequest(std::function<bool()> stop) { stopRequest_ = std::move(stop); }
    bool StoppedEarly() const { return stoppedEarly_; }

    // Every source's event outputs and counters back to rest, the global combinations reset and
    // every line idle (the statistics view clears its counters through its own handler).
    void ResetEventCounters();

    // ---- tracking and working modes (MainFrameModes.cpp)
    // The Tracker menu's mode commands (mode 1 object contour, 2 LED, 3 colour markers, 4 extended
    // colour markers): the active mode switches tracking off, another mode switches to it. Switching
    // on needs a selected experiment (refused with a box, nothing changed). Every source follows,
    // the panes rebuild, the log says what happened and block 10000 of the current overlay holds
    // the new mode. False when refused.
    bool OnTrackingModeCommand(int mode);
    // The file-data mode of the "File Data or Retrack" box: 0 "Data from AVI" (a recording plays
    // the positions it stores), 1 "Retrack AVI" (the files are tracked again); the first file
    // source's flag tells which is in force.
    int FileDataMode() const;
    // The box's notification: nothing for an empty selection (-1) or the mode already in force;
    // otherwise every source's tracker restarts in the new mode (C206 or C207 for each source) and
    // the event counters are reset. False when nothing changed or the recordings' settings were
    // refused.
    bool OnFileDataOrRetrack(int selection);
    // The same switches without the notification (factory defaults, settings loading, playback
    // restarts): every source at once, one log entry.
    void SetDataFromAviMode();
    void SetRetrackAviMode();
    // The "Existing or New Data" box: 0 "View Sessions As Recorded", 1 "Analyze Session Data",
    // 2 "Add New Sessions".
    void SetExperimentMode(int mode);
    // The box's notification: nothing for no entry or the mode in force; "Add New Sessions" is
    // refused while an overlay other than the master is applied; otherwise the trackers restart,
    // the mode is switched and the event counters are reset. False when nothing changed.
    bool OnDataModeSelected(int entry);
    // After another experiment was opened: in the file configuration the experiment mode it is
    // worked in (an experiment without sessions is added to, one with sessions opens in the start
    // mode of the experiment options), each mode loading what it needs into the sources.
    void RefreshAfterExperimentChange();
    // The current overlay's settings into the sources (the loader's), noted by the store as what
    // the sources hold. False when nothing was loaded.
    bool LoadCurrentOverlaySettings(bool startup);
    // The analysis elements follow what is analysed: with cameras, or with files outside "View
    // Sessions As Recorded", and a tracking mode set, an empty list is built from source 1 (a list
    // already built is kept); otherwise the list is emptied. The analysis windows forget their
    // selection either way.
    void RefreshAnalysisElements();
    // Every source's analysis events are made anew from the analysis elements: one per zone or zone
    // sequence element, with the element's averaged-centre flag, LED and marker (its common flag and
    // values).
    void ApplyAnalysisElements();
    // The file sources the current experiment uses (each mode's arrangement): the files closed;
    // the experiment's camera count recounted from its sessions; then, in the file configuration,
    // every file source the sessions came from is switched on and every other one off (C188 /
    // C189), the behavioural File 1 always on, and the video views follow. An experiment without
    // sessions keeps the sources in use (its count covers them). Nothing is switched while an
    // arrangement runs.
    void ApplyExperimentSources();
    void SetViewSessionsAsRecordedMode();
    void SetAnalyzeSessionDataMode();
    // Every engine's session-data flag (set in the two modes of recorded sessions).
    void SetSessionDataModes(bool on);
    void SetAddNewSessionsMode();
    // The "Video Source" box (32992): entry k of the configurations available. Another entry than
    // the one in force switches the source mode. False when nothing changed.
    bool OnVideoSourceSelected(int entry);
    // Every source rebuilt for the configuration (1 cameras: one source per camera found; 2 files:
    // the file sources the file configuration had in use), C195 or C198, then the factory defaults
    // with no experiment selected and the default layout. Refused while recording or armed; false
    // with the reason.
    bool SwitchSourceMode(int config, std::string& error);
    // The LED entries of the triangulation's point table follow the tracking sources' active LEDs.
    void UpdateLedPointMapping();

    // ---- settings-file commands and the overlay job (MainFrameSettingsCommands.cpp)
    // Save Settings (32773, 33365): into the current overlay's settings file; with no experiment
    // selected, Save As.
    void OnSaveSettings();
    // Save Settings As (32774): the save dialog; the experiment's own settings file is refused while
    // the experiment has sessions, another existing file is replaced only when the user agrees.
    // True when written (the file becomes the current settings file).
    bool SaveSettingsAs();
    // Load Settings (32775): the open dialog, then LoadSettingsFile.
    void OnLoadSettings();
    // A settings file applied to the sources for the current experiment (its version chooses the
    // form; without an experiment the file's own bytes do): playback stopped, the session scenes
    // checked (checkSessions), trackers restarted, the files tracked again, the panes rebuilt.
    // A missing file changes nothing. False when the file was not applied.
    bool LoadSettingsFile(const std::string& path, bool checkSessions);
    // Restore Factory Settings (32776): the factory defaults with the experiment deselected.
    void OnRestoreFactorySettings();
    // The factory defaults of the whole frame: tracking off, the TDT link closed and its packets
    // freed (C213 when it was open), every source's defaults and items, the files closed, the
    // experiment deselected when asked, the current settings file forgotten; C107.
    void LoadFactoryDefaults(bool resetExperiment);
    // The settings file last loaded or stored (empty: none).
    const std::string& CurrentSettingsPath() const;
    // The experiment list's overlay job after an arena or zone edit (for an experiment of version
    // 4.1.1 or later, not while its settings load): the job runs on its own thread; its end message
    // (0x412 with 1) gives the windows back. False when no job was started.
    bool StartOverlayJob();
    void EndOverlayJob();
    // The windows that change the arena, the zones or the calibration record the kind of their
    // change in the experiment list (0-10) and then call this: the sessions' files get the same
    // change through the overlay job of that kind, with the frame's progress panes and the windows
    // closed to edits until it ends. False when no job was started (another kind, no experiment of
    // a version that keeps session scenes, settings loading, a job running).
    bool ApplyPendingChange();
    // The session analysis of the current experiment (groups by its grouping variable, the first
    // source's zones and sequences, the time window) on its worker; false when none starts.
    bool StartAnalysis();
    // 0x411: a session done, the analysis stopped (1) or finished (2).
    void OnAnalysisProgress(const platform::PostedMessage& m);
    bool IsOverlayJobRunning() const { return overlayJobRunning_; }

    // ---- duplicating settings (MainFrameDuplicate.cpp)
    // Tools > Duplicate All Settings from Camera n / File n: the origin's source, tracker, scene,
    // zone-sequence and tracking-event settings (and, from a camera, its combinations) replace those
    // of every other active tracking source, under the target's own names; the global combinations
    // stay. Refused with a box when a single source of the kind is in use. False when nothing was
    // copied.
    bool DuplicateFromCamera(int origin);
    bool DuplicateFromFile(int origin);
    bool DuplicateSettings(int origin, bool fromFile);
    // The popup is open with two or more sources of the configuration in use.
    bool IsDuplicateMenuEnabled() const;

    // ---- experiment selection (MainFrameExperiments.cpp)
    // Opens experiment a of the database as the current one (message 0x416, the experiments view):
    // the checks of the source mode first (cameras: the settings file's source count and frame size,
    // then the photometry camera's slot); the files closed (files), every source at its factory
    // state, the overlay's settings loaded (cameras), its side files and the groups read, and every
    // window that shows the experiment told. An index below 0 or beyond the list, or the experiment
    // already open, leaves none open. A refused experiment leaves the previous one open as it was
    // opened, without its checks being run again.
    void SelectExperiment(int experiment);
    // Camera configuration: the frame size stored in the experiment's settings file against source
    // 1's (a warning box when they differ or the file has none). Files: always true.
    bool CheckExperimentFrameSize(int experiment);
    // The number of sources the experiment's settings file was written for against the active
    // sources (a warning box when they differ; false without a box when the file does not open).
    bool CheckExperimentSourceCount(int experiment);
    // With a photometry camera at source 2: its camera slot in use for an experiment without
    // sessions or with photometry sessions, out of use for one whose sessions have none. changed
    // tells whether the slot changed.
    bool SyncPhotometrySlot(int experiment, bool& changed);
    // Windows that show the current experiment follow every selection (the experiments and
    // sessions views register here).
    void OnExperimentSelected(std::function<void()> listener) { experimentListeners_.push_back(std::move(listener)); }
    // Called at the end of each experiment mode switch.
    void OnExperimentModeChanged(std::function<void()> listener) { modeListeners_.push_back(std::move(listener)); }

    // ---- source activation (MainFrameSourceActivation.cpp)
    // A File toolbar source button (33033-33040 "Video Camera N", 33403 "Photo Device", 33041-33048
    // "Video File N"): the behavioural source 1 is not switched off while it tracks, and with a
    // photometry device at source 2 an experiment with sessions decides whether source 2 may change
    // (warning boxes); then the source is switched. False when refused or nothing changed.
    bool OnSourceButton(int id);
    // Switches camera or file source i on or off (C196/C197, C188/C189): the slot's in-use flag,
    // its kind, the counts, the selected source, the 3D state. Nothing while a source records or the
    // sources are armed. False when nothing changed.
    bool ToggleCameraSource(int source);
    bool ToggleVideoFile(int source);
    // The 3D calibration manager re-initialised for the frame size and the triangulation's data
    // dropped (not while a calibration runs): the cameras in use have changed.
    void Reset3DState();
    // The camera sources' frames are delivered but left unprocessed while held: every source of
    // camera kind is held; a release clears every source. For reconfigurations of the sources.
    void HoldCameraSources();
    void ReleaseCameraSources();
    // Every source in use in the current configuration is held (true with none in use; file
    // sources are never held).
    bool AreInUseSourcesHeld() const;
    // Holds the camera sources for one reconfiguration unless an enclosing one already holds them,
    // and releases them at its end only when it held them.
    class CameraHold {
    public:
        explicit CameraHold(MainFrameCore& core) : core_(core), held_(!core.AreInUseSourcesHeld())
        {
            if (held_) {
                core_.HoldCameraSources();
            }
        }
        ~CameraHold()
        {
            if (held_) {
                core_.ReleaseCameraSources();
            }
        }
        CameraHold(const CameraHold&) = delete;
        CameraHold& operator=(const CameraHold&) = delete;

    private:
        MainFrameCore& core_;
        bool held_;
    };

    // ---- the external equipment and the global options (MainFrameGlobalSettings.cpp)
    // The process's one external sender (the TDT link), created with the frame.
    CExtSender& ExternalSender() { return *extSender_; }
    // The equipment choice: -1 no external system, 0 the TDT system. Choosing TDT connects a closed
    // link whose name is set (an open link stays as it is); choosing none closes the link. Each
    // connects or closes under TdtSenderLock and logs after releasing it.
    void SetEquipmentChoice(int choice);
    // Moves the link to another computer: closed (C213 when it was open), renamed and connected,
    // the result logged. A name equal to the sender's changes nothing: false then.
    bool ApplyTdtNetBiosName(const std::string& name);
    // Closes an open link and logs C213; takes no lock (the caller holds TdtSenderLock).
    void DisconnectTdtLink();
    // Closes an open link and, with the TDT system chosen, connects it again (for the settings
    // readers once they changed the name or found the link closed).
    void ReconnectTdtLink();
    // After a settings load: the file's equipment choice reaches the sender; a TDT computer the
    // file named anew is connected only when the user agrees; the computer already chosen is
    // connected again when its link is closed.
    void ApplyLoadedTdtLink();
    // C214 with the name and address, or the failure's code (C985, C986, C987).
    static void LogTdtConnectResult(int result, const std::string& name, const std::string& address);
    // The global event options the event evaluation of every source reads.
    KST_EventGlobal& EventOptions() { return *eventOptions_; }
    // The recording folder of every source and the root of the experiment database.
    const std::string& RecordingFolder() const { return dataFolder_; }
    // A recording folder the user chose: every engine records there, the video files close, the
    // folder is scanned as the experiment database, the factory settings return and C157 is logged.
    void ChangeRecordingFolder(const std::string& folder);
    // Every engine records into the recording folder (nothing while it is unset).
    void ApplyRecordingFolder();
    // The 3D metrics follow the trackers after a file was opened or its settings applied: source 0's
    // LEDs (LED mode) or markers (marker modes) give the points their colours (centre of gravity)
    // and the connections theirs (track), and source i's tracked LEDs or markers are its mapped points.
    void UpdateMetr3DPoints(int source);
    // Source i's video goes as the configuration changes: a file closes (its frame buffer freed),
    // the slot's kind becomes none, and the 3D side drops what it reconstructed from the sources.
    void CloseSourceVideo(int source);
    void CloseSourceVideos();
    // A file was opened for source i by the user: playback stopped and the 3D state reset; a
    // recording of this program gives the source the settings stored in it (a refusal closes the
    // file again and restarts playback, false); then the recording folder, the 3D points and the
    // file's rate for the engine and its recorder, and file playback restarts.
    bool ApplyOpenedFile(int source);
    // The same for a file the source window opened for a session to come (settings it cannot
    // apply are logged, the file stays open): then, while the experiment has no session, its frame
    // size written into the current overlay (block 10039), and the source's view redrawn.
    bool ApplyOpenedFileSettings(int source);
    // The same for a session's video the sessions view opened (settings it cannot apply are
    // logged, the file stays open): outside "View Sessions As Recorded", in a tracking source, the
    // current session's data flags are cleared and its scene (and calibration) read as the
    // experiment's version keeps them; then the view's track cleared and its arena redrawn, the
    // windows refreshed, file playback restarted and the event counters reset.
    bool AfterSessionVideoOpened(int source);
    // After a video file of source i was opened, or refused and closed again: in file
    // configuration "Data from AVI" when source i holds a recording of this program, else
    // "Retrack AVI" with the windows open for editing again; playback stops, and the playback
    // timer runs again (at the rate of the first shown file source's file) when some active file
    // source with a shown view has a file.
    void RestartFilePlayback(int source);

    // ---- what the run left
    SessionSummary Summary() const;
    SimulatedLineDriver& Lines();
    DigitalOutputs& Outputs();
    SourceControl& Control() { return *control_; }
    // The program's event model: global combinations, input events, the sources' event sets.
    GlobalEvents& GlobalEventModel() { return *global_; }
    MainFrameServices& Neighbours() { return *services_; }
    // The 3D calibration manager, triangulation object and calibration steps.
    MainFrameThreeD& ThreeD() { return *threeD_; }
    // The display: the engines' renderer, holding the views' compositor once a video view asked.
    DisplayRenderer& Display() { return *display_; }

    // Called on the frame threads after the events of a frame while rows are collected.
    void AddRow(SessionFrameRow row);
    // Called on the photometry source's frame thread after its fibres took the frame: the source's
    // newest row carries their values.
    void AddPhotometryToRow(SourceEngine& engine);

    // ---- the external equipment and the video configurations found at start-up
    // Stores the name (an unknown one becomes the default) and hands its mode to every engine and
    // to the I/O board; the open global window follows.
    void SetExternalEquipment(const std::string& name);
    const std::string& ExternalEquipment() const { return equipment_; }
    // The equipment dialog's OK.
    void OnExternalEquipmentChosen(const std::string& name);
    // Configurations the machine allows (1 cameras, 2 files, in the order found) and the index of
    // the one in use (-1 none); forced: no cameras could be used, so files it is.
    const std::vector<int>& AvailableVideoConfigurations() const { return availableConfigs_; }
    int SelectedVideoConfiguration() const { return selectedConfig_; }
    bool IsFileModeForced() const { return fileModeForced_; }

private:
    friend class Dvr;
    void KeepMachineAwake(const Options& options);
    void DetectVideoConfiguration(const Options& options);
    // The steps every opened file takes (ApplyOpenedFile and its variants): playback stopped, the
    // 3D state reset, a recording's own settings applied (a refusal closes the file: false), the
    // recording folder, the 3D points and the file's rates. A refusal closes the file (false) when
    // refusalCloses, else it is logged (C362) and the file stays.
    bool TakeOpenedFile(int source, bool refusalCloses);
    void ApplyVideoConfiguration(int previous, int cameras);
    // The factory state of every source without the frame-wide steps (no log entry).
    void ResetSourcesToFactory();
    void ResetTdtLink();
    // The settings records store the sender's equipment choice and name (block 10060).
    void SyncEquipmentRecords();
    void OnOverlayJobProgress(const platform::PostedMessage& m);
    // Where the settings dialogs open: the current experiment's folder, else the data root.
    std::string SettingsFolder() const;
    bool overlayJobRunning_ = false;
    bool arrangingSources_ = false;
    // The number of sources an experiment without sessions records with.
    int newExperimentSourceCount_ = 1;
    int overlayJobPercent_ = 0; // the progress pane's value while the job runs
    std::shared_ptr<SessionValuesPrompt> sessionPrompt_;
    bool askingSessionValues_ = false;
    // The selection steps after the checks passed, and the steps that leave no experiment open.
    void OpenExperiment(int experiment);
    void LeaveNoExperiment();
    // The video views follow the sources in use once an experiment opened.
    void FollowSourcesWithVideoViews();
    void ExperimentSelectionChanged();
    std::vector<std::function<void()>> experimentListeners_;
    std::vector<std::function<void()>> modeListeners_;
    // StartRecording with the code and text of its start entry (one per source).
    bool StartRecordingLogged(const std::string& folder, std::string& error, const char* code, const char* format);
    // Names every source's next recording and opens its files without starting it: the acquisition
    // system starts it later (StartOpenedRecording). False with a message when naming or opening
    // failed; the files that did open are discarded.
    bool OpenRecordingFiles(const std::string& folder, std::string& error);
    // Starts the recording whose files are open on one stamp; each source records from its next frame.
    void StartOpenedRecording(const char* stopCode, const char* stopFormat);
    // The common part: names, opens and, when start is set, starts the recording.
    bool NameAndOpenRecording(const std::string& folder, std::string& error, bool start, const char* code,
                              const char* format);
    // Once every writer has closed after sources stopped one by one: the recording is over.
    void FinishStopWhenClosed();
    // The free space of the recording volume, refreshed and logged (C134) as a start logs it.
    void LogRecordingFreeSpace();
    // The last start was refused by a recorder whose status message brings its own box (no file
    // number left, no volume information, no space): the caller adds none.
    bool StartRefusalHasItsOwnBox() const { return refusalHasBox_; }
    bool refusalHasBox_ = false;
    void RegisterCoreHandlers();
    void RegisterCoreTimers();
    std::vector<SessionFrameRow> TakeRows();
    bool AllAtEnd() const;
    void ResetProcessState();
    // Opens the engine's file and sets it up as a file source of this frame (engine lock held).
    bool SetUpFileSource(SourceEngine& e, int source, std::string& error);
    // A recording played in the photometry source brings its fibres and their recorded values
    // from the photometry data file beside its video, when there is one (engine lock held).
    void OpenRecordedPhotometry(SourceEngine& e, int source);
    // Stops the frame threads and cameras, then frees the loaders, the records host and every slot.
    void CloseSources();
    void CreateLoaders();
    // Stops every recorder without waiting; FinishStopRecording once every writer has closed.
    void BeginStopRecording();
    bool AllWritersClosed() const;
    void FinishStopRecording();
    // A recording name the server gave replaces the names of the recording just stopped.
    void ApplyReceivedName();
    // The names of a recording: sessions (standalone set-up) or numbered names (remote set-up).
    bool NameSessions(const std::string& folder, const std::string& date, const KST_Experiment* experiment,
                      std::array<KST_Trial, kMaxSources>& sessions, std::array<RecordingNames, kMaxSources>& out,
                      std::string& error);
    NumberedNaming NameNumbered(const std::string& folder, const std::string& date);
    void OnRecorderStatus(const platform::PostedMessage& m);
    // The camera side of a recording's start and stop: the strobes of the camera tracking sources
    // (standalone set-up; under remote control the acquisition system triggers the cameras).
    void OnCameraRecordingStarted(int source);
    void OnCameraRecordingStopped(int source);
    void SwitchOffRecordingStrobes();
    // The 3D data file of a camera recording: opened when its files are (two or more cameras in use,
    // the 3D system calibrated, its data recorded and named), closed once the recording stopped,
    // deleted with the prepared files of a recording that will not come.
    void Open3DDataFile();
    void Close3DDataFile();
    void Discard3DDataFile();
    // Source slot was armed or disarmed (its engine lock held): the leading source's event-word
    // batch starts again and waits for the recording's time zero.
    void OnSourceArmed(int slot, bool armed);
    void MeasureFrameRates();
    // Once a second while a close waits: closes when nothing records and every writer has closed
    // (or the writers have had their time), in case a stop report never comes.
    void CheckPendingClose();
    void FinishClose();
    // A recording-stopped log line of one source ("%s" file name, "%d" drops, "%d" peak queue).
    void LogSourceStopped(int source, const char* code, const char* format) const;

    // Declared first, destroyed last: everything below may post to it.
    std::unique_ptr<platform::MessageReceiver> receiver_;
    FrameMessageTable messages_;
    std::map<uint32_t, uint64_t> handled_;
    const platform::Clock& clock_;
    std::unique_ptr<ClockWindowTimers> ownTimers_;
    WindowTimerHost* timers_ = nullptr;
    MainFrameWindow* window_ = nullptr;
    std::unique_ptr<MainFrameWindow> noWindow_;
    std::map<int, std::vector<std::function<void()>>> timerWork_;
    std::unique_ptr<FrameWatchdogs> watchdogs_;
    std::unique_ptr<SignalWatchdog> signals_;
    std::function<std::optional<WatchedCamera>()> watchedCamera_;

    int sourceCount_ = 0;
    const SettingsRecordWriter* recordWriter_ = nullptr;
    ArenaPartsWriter arenaParts_;
    std::unique_ptr<MainFrameServices> services_;
    std::unique_ptr<DisplayRenderer> display_;
    std::unique_ptr<GlobalEvents> global_;
    std::unique_ptr<KST_EventGlobal> eventOptions_;
    std::unique_ptr<MainFrameLoaderUi> loaderUi_;
    std::unique_ptr<MainFrameThreeD> threeD_; // before the records host, which points at it
    std::unique_ptr<EngineRecordsHost> host_;
    // Declared before the loader, which keeps a pointer to it.
    std::unique_ptr<DatabaseExperimentList> settingsExperiments_;
    std::unique_ptr<SettingsLoader> loader_;
    std::unique_ptr<SettingsStore> store_; // writes from the loader: destroyed before it
    ExperimentListAccess* experiments_ = nullptr;
    std::unique_ptr<EngineSourceEnvironment> environment_;
    std::unique_ptr<SourceControl> control_;
    std::unique_ptr<MainFramePlayback> playback_;
    std::unique_ptr<CExtSender> extSender_; // outlives the camera side, which sends through it
    std::unique_ptr<MainFrameCameras> cameras_;
    std::unique_ptr<SimulatedMorvClient> olderClient_;
    AcquisitionClientHints clientHints_;
    bool connectAtActivation_ = true;
    bool cameraManagerInstalled_ = false;
    // The capture and synchronisation threads stopped, the driverless camera layer back.
    void CloseCameras();
    // The slots of the configuration's sources (kst::SourceCount of them, kinds from the in-use
    // flags) with their loaders, without files.
    void CreateConfiguredSources();
    int camerasFound_ = 0; // what the camera layer reported at start-up
    std::shared_ptr<const CameraSetup> startCameraSetup_;
    std::atomic<bool> camerasInitialising_{false};
    std::atomic<bool> camerasResetting_{false};
    // Message 0x413: source's background image beside the current overlay's settings file.
    void OnStoreBackgroundImage(int source);
    // The camera configuration's sources at the first activation (false: none could be opened).
    bool OpenStartCameras();
    // The cameras' live capture of a camera configuration the program starts or switches to: the
    // status pane says the cameras are initialising until they all deliver (C211).
    void StartLiveCameras(bool atStart);
    // On the second's tick: once every camera in use has delivered, the cameras are running.
    void CheckCamerasRunning();
    // Every source's factory-reset flag while the factory defaults run (set for the sources
    // present, written under each source's engine lock; cleared for all at the end).
    class FactoryReset {
    public:
        explicit FactoryReset(MainFrameCore& core);
        ~FactoryReset();
        FactoryReset(const FactoryReset&) = delete;
        FactoryReset& operator=(const FactoryReset&) = delete;

    private:
        MainFrameCore& core_;
    };
    bool IsAnySourceAtFactoryReset() const;
    std::array<bool, kMaxSources> factoryReset_{};
    // A camera of a second kind switched on takes the reference camera's rate and frame size.
    void TakeReferenceCameraFormat(int source);
    // The switching flag of a camera source for one switch: its frames are held, then the hold it
    // had before is restored.
    class SourceSwitching {
    public:
        SourceSwitching(MainFrameCore& core, int source);
        ~SourceSwitching();
        SourceSwitching(const SourceSwitching&) = delete;
        SourceSwitching& operator=(const SourceSwitching&) = delete;

    private:
        MainFrameCore& core_;
        int source_;
        bool wasHeld_ = false;
    };
    std::array<std::string, kMaxSources> videoPaths_;
    std::array<std::string, kMaxSources> dataPaths_;
    std::array<int, kMaxSources> recorded_{};
    std::array<int, kMaxSources> dropped_{};
    std::array<int, kMaxSources> peak_{};
    std::atomic<bool> collectRows_{false};
    mutable std::mutex rowsMutex_;
    std::vector<SessionFrameRow> rows_;
    bool recording_ = false;
    int outputKind_ = 1;
    bool replayRecorded_ = false;
    // Per source after a load: recorded results replayed, the data-output kind set.
    void ApplyResultOptions(SourceEngine& e) const;
    // Whether each source's video view is shown, read before any engine lock is taken (the window
    // is never asked under one).
    std::array<bool, kMaxSources> ShownVideoViews(int n) const;
    // A mode switch's fresh start of source i's tracker (or photometry), under its engine lock.
    void RestartSourceTracking(SourceEngine& e, int i, bool viewShown);
    bool stopping_ = false;
    // The stop entry of every source (the DVR's own, or the headless session's), and the sources
    // whose stop a failure has already logged.
    std::string stopCode_ = "C186";
    std::string stopFormat_ = "Standalone recording \"%s\" stopped (%d dropped frame(s), %d MQU)";
    std::array<bool, kMaxSources> stopLogged_{};
    std::unique_ptr<Dvr> dvr_;
    bool closePending_ = false;
    int closePendingSeconds_ = 0;
    bool activated_ = false;
    ViewTiling tiling_;
    CopyDataChannel server_;
    std::string receivedName_;
    std::array<bool, kMaxSources> nameReceived_{};
    int screenWidth_ = 0, screenHeight_ = 0, refreshHz_ = 0;
    std::string dataFolder_;
    std::string equipment_ = "Morvane Zorbel";
    ApplicationSettings* applicationSettings_ = nullptr;
    std::vector<int> availableConfigs_;
    int selectedConfig_ = -1;
    bool fileModeForced_ = false;
    SaveSuppression saveSuppression_;
    int frameWidth_ = 640;
    int frameHeight_ = 480;
    std::function<bool()> calibrating_;
    std::function<bool()> stopRequest_;
    std::function<void()> roundWork_;
    bool stoppedEarly_ = false;
    std::array<uint32_t, kMaxSources> lastTracked_{};
    std::array<double, kMaxSources> rates_{};
    double lastRateSeconds_ = -1.0;
    double seconds_ = 0.0;
    platform::KeepAwake keepAwake_;
};

} // namespace kst
