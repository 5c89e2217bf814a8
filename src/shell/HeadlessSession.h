#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/SourceSlots.h"
#include "platform/PostedMessages.h"

namespace kst {

class AccesBoard;
class EngineRecordsHost;
class GlobalEvents;
class KST_EventGlobal;
class SettingsLoader;
class DigitalOutputs;
class EventHooksLink;
class EventWordQueue;
class FilePlayback;
class FilePlaybackClock;
class CMediaTimer;
class KstTrackerFactory;
class OutputLinesLink;
class RecorderLinkFactory;
class SettingsMemFile;
class SettingsRecordWriter;
class SideDataLinkFactory;
class SimulatedLineDriver;
class SourceControl;
class EngineSourceEnvironment;
class ZonesArenaFactory;
class SourceEngine;
class RecordingSettingsEnvironment;

// One tracked frame of one source, as the frame step left it.
struct SessionFrameRow {
    int source = 0;
    uint32_t frame = 0;
    double time = 0.0;
    bool found = false;
    float x = 0.0f, y = 0.0f;
    std::vector<uint8_t> eventActive; // per tracking event, in list order
};

struct SessionEventSummary {
    int source = 0;
    std::string name;
    int count = 0;
    double cumulativeTime = 0.0;
    int outputLine = -1;
};

struct SessionLineWrite {
    int64_t frame = 0;
    int line = 0;
    std::string name;
    int level = 0;
};

struct SessionSourceSummary {
    uint32_t framesPlayed = 0;
    uint32_t framesTracked = 0;
    int framesRecorded = 0;
    int droppedFrames = 0;
    int peakQueue = 0;
    std::string videoPath;
    std::string dataPath;
};

struct SessionSummary {
    std::vector<SessionSourceSummary> sources;
    std::vector<SessionEventSummary> events;
    std::vector<SessionLineWrite> lineWrites;
    int wordsSent = 0;        // to the acquisition system's word queue
    uint64_t boardWords = 0;  // handed to the I/O board
    double seconds = 0.0; // wall time of the playback
};

// What the main frame does in file mode, without windows: the source slots and their engines with
// the program's recorder, side data, arenas, trackers, event evaluation and simulated lines; one to
// nine video files played in lock-step by the frame threads, paced by the media timer at the file
// rate or as fast as the frame threads go; optionally every source recorded.
//
// One session at a time (the source table and the engine services are process-wide). All calls
// come from one thread; the frame threads only touch the engines under their own locks.
class HeadlessSession {
public:
    HeadlessSession();
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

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

    // Applies a text settings file to the sources (after OpenVideoFiles); false with a message when
    // the loader refused it. The settings of every recording then come from the same families.
    bool ApplySettingsFile(const std::string& path, std::string& error);
    // Writes the sources' complete settings as a text settings file.
    bool WriteSettingsFile(const std::string& path, std::string& error);

    // The record writer whose families give the settings written into every recording (not owned;
    // null: recordings carry no settings records) and the writer of the arena's shape and zone
    // records (zones false: the arena's own shapes).
    using ArenaPartsWriter = std::function<void(SettingsMemFile& file, int source, bool zones)>;
    void SetRecordingSettings(const SettingsRecordWriter* writer, ArenaPartsWriter arenaParts)
    {
        recordWriter_ = writer;
        arenaParts_ = std::move(arenaParts);
    }

    // Names every source's recording in folder (session naming: one "<date><n:05>.AVI" for one
    // source, "<date><n:05>_k.AVI" per source of several) and starts the recorders; the recording
    // begins at the frame each source plays next. False with a message when a name or file fails.
    bool StartRecording(const std::string& folder, std::string& error);
    // Stops every recorder and waits until its video file is closed.
    void StopRecording();

    // Plays every file from its start to its end. fast: the next frame as soon as every source has
    // finished the last; otherwise the play timer at the file rate. onRows receives the tracked
    // frames of each round on this thread, ordered by frame and source. False when the frame threads
    // do not start or the sources stop moving for a long time.
    bool Play(bool fast, const std::function<void(const std::vector<SessionFrameRow>&)>& onRows);

    SessionSummary Summary() const;
    SimulatedLineDriver& Lines() { return *lines_; }
    DigitalOutputs& Outputs() { return *outputs_; }
    SourceControl& Control() { return *control_; }

    // Called on the frame threads after the events of a frame (tests add checks here).
    void AddRow(SessionFrameRow row);

private:
    class Hooks;
    class LoaderUi;
    std::vector<SessionFrameRow> TakeRows();
    bool AllAtEnd() const;

    int sourceCount_ = 0;
    const SettingsRecordWriter* recordWriter_ = nullptr;
    ArenaPartsWriter arenaParts_;
    std::unique_ptr<DigitalOutputs> outputs_;
    SimulatedLineDriver* lines_ = nullptr;
    std::unique_ptr<EventWordQueue> queue_;
    std::unique_ptr<AccesBoard> board_;
    std::unique_ptr<RecorderLinkFactory> recorders_;
    std::unique_ptr<SideDataLinkFactory> sideData_;
    std::unique_ptr<ZonesArenaFactory> arenas_;
    std::unique_ptr<KstTrackerFactory> trackers_;
    std::unique_ptr<Hooks> hooks_;
    std::unique_ptr<OutputLinesLink> lineLink_;
    std::unique_ptr<GlobalEvents> global_;
    std::unique_ptr<KST_EventGlobal> eventOptions_;
    std::unique_ptr<LoaderUi> loaderUi_;
    std::unique_ptr<EngineRecordsHost> host_;
    std::unique_ptr<SettingsLoader> loader_;
    std::unique_ptr<EngineSourceEnvironment> environment_;
    std::unique_ptr<SourceControl> control_;
    std::unique_ptr<FilePlayback> playback_;
    std::unique_ptr<CMediaTimer> playTimer_;
    std::unique_ptr<FilePlaybackClock> clock_;
    std::array<std::string, kMaxSources> videoPaths_;
    std::array<std::string, kMaxSources> dataPaths_;
    std::array<int, kMaxSources> recorded_{};
    std::array<int, kMaxSources> dropped_{};
    std::array<int, kMaxSources> peak_{};
    std::array<std::atomic<uint32_t>, kMaxSources> tracked_{};
    mutable std::mutex rowsMutex_;
    std::vector<SessionFrameRow> rows_;
    bool recording_ = false;
    double seconds_ = 0.0;
};

} // namespace kst
