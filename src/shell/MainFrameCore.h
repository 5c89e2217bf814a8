#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/SourceSlots.h"
#include "platform/Clock.h"
#include "platform/PostedMessages.h"
#include "shell/FrameMessages.h"
#include "shell/SessionReport.h"

namespace kst {

class DigitalOutputs;
class FrameWatchdogs;
class EngineRecordsHost;
class EngineSourceEnvironment;
class ExperimentListAccess;
class GlobalEvents;
class KST_EventGlobal;
class MainFrameLoaderUi;
class MainFramePlayback;
class MainFrameServices;
class MainFrameWindow;
class ClockWindowTimers;
class SettingsLoader;
class SettingsMemFile;
class SettingsRecordWriter;
class SimulatedLineDriver;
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
    // With the core's own timers: fires the due ones. Returns how many fired.
    int RunDueTimers();

    // ---- sources
    // Creates one file source per path and opens its video; false with a message when a file does not
    // open or there are none or more than nine.
    bool OpenVideoFiles(const std::vector<std::string>& paths, std::string& error);
    int SourceCount() const { return sourceCount_; }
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
    // Makes the engines' event items follow their event sets again (after the sets changed).
    void RefreshEventItems();

    // ---- settings
    // Applies a text settings file to the sources (after OpenVideoFiles); false with a message when
    // the loader refused it. The settings of every recording then come from the same families.
    bool ApplySettingsFile(const std::string& path, std::string& error);
    // Writes the sources' complete settings as a text settings file.
    bool WriteSettingsFile(const std::string& path, std::string& error);
    // The loaders of the open sources (null before OpenVideoFiles).
    SettingsLoader* Loader() { return loader_.get(); }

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
    // Stops every recorder and waits until its video file is closed.
    void StopRecording();
    bool IsRecording() const { return recording_; }

    // ---- playback
    // Plays every file from its start to its end. fast: the next frame as soon as every source has
    // finished the last; otherwise the playback timer paced as the window plays (50 ms ticks moving
    // the play speed's frames). onRows receives the tracked frames of each round on this thread,
    // ordered by frame and source. Messages and window timers are handled meanwhile. False when the
    // frame threads do not start or the sources stop moving for a long time.
    bool Play(bool fast, const std::function<void(const std::vector<SessionFrameRow>&)>& onRows);
    MainFramePlayback& Playback() { return *playback_; }

    // ---- what the run left
    SessionSummary Summary() const;
    SimulatedLineDriver& Lines();
    DigitalOutputs& Outputs();
    SourceControl& Control() { return *control_; }
    MainFrameServices& Neighbours() { return *services_; }

    // Called on the frame threads after the events of a frame while rows are collected.
    void AddRow(SessionFrameRow row);

private:
    void RegisterCoreHandlers();
    void RegisterCoreTimers();
    std::vector<SessionFrameRow> TakeRows();
    bool AllAtEnd() const;
    void ResetProcessState();

    // Declared first, destroyed last: everything below may post to it.
    std::unique_ptr<platform::MessageReceiver> receiver_;
    FrameMessageTable messages_;
    const platform::Clock& clock_;
    std::unique_ptr<ClockWindowTimers> ownTimers_;
    WindowTimerHost* timers_ = nullptr;
    MainFrameWindow* window_ = nullptr;
    std::unique_ptr<MainFrameWindow> noWindow_;
    std::map<int, std::vector<std::function<void()>>> timerWork_;
    std::unique_ptr<FrameWatchdogs> watchdogs_;

    int sourceCount_ = 0;
    const SettingsRecordWriter* recordWriter_ = nullptr;
    ArenaPartsWriter arenaParts_;
    std::unique_ptr<MainFrameServices> services_;
    std::unique_ptr<GlobalEvents> global_;
    std::unique_ptr<KST_EventGlobal> eventOptions_;
    std::unique_ptr<MainFrameLoaderUi> loaderUi_;
    std::unique_ptr<EngineRecordsHost> host_;
    std::unique_ptr<SettingsLoader> loader_;
    ExperimentListAccess* experiments_ = nullptr;
    std::unique_ptr<EngineSourceEnvironment> environment_;
    std::unique_ptr<SourceControl> control_;
    std::unique_ptr<MainFramePlayback> playback_;
    std::array<std::string, kMaxSources> videoPaths_;
    std::array<std::string, kMaxSources> dataPaths_;
    std::array<int, kMaxSources> recorded_{};
    std::array<int, kMaxSources> dropped_{};
    std::array<int, kMaxSources> peak_{};
    std::atomic<bool> collectRows_{false};
    mutable std::mutex rowsMutex_;
    std::vector<SessionFrameRow> rows_;
    bool recording_ = false;
    double seconds_ = 0.0;
};

} // namespace kst
