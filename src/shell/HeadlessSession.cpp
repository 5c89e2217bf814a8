/*
 * Runs tracking, events and recording on video files without windows, using simulated output lines
 * and a simulated board. The constructor builds the parts and publishes them through the global
 * engine services. Opening files comes next, then settings, zones and events, then an optional
 * recording, then playback. Frame processing calls the event hooks, which add one row per
 * evaluated frame to a locked list that playback hands to the caller. Source slots, play state and
 * source counts are globals, so sessions can't run side by side; the destructor resets them.
 */
#include "shell/HeadlessSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/ZonesArena.h"
#include "engine/playback/FileFrameReader.h"
#include "engine/playback/FrameThreads.h"
#include "engine/playback/PlaybackClock.h"
#include "engine/playback/PlaybackControls.h"
#include "engine/trackers/TrackerFactory.h"
#include "equipment/AccesBoard.h"
#include "equipment/DigitalOutputs.h"
#include "equipment/EventWordQueue.h"
#include "equipment/SimulatedLineDriver.h"
#include "events/SourceEventSet.h"
#include "foundation/MorvLog.h"
#include "platform/Clock.h"
#include "recording/MediaTimer.h"
#include "recording/RecordingNames.h"
#include "settings/SettingsMemFile.h"
#include "shell/EngineSourceControl.h"
#include "shell/EventLink.h"
#include "shell/RecorderLink.h"
#include "shell/RecordingLog.h"
#include "shell/RecordingSettings.h"
#include "shell/SettingsLoader.h"
#include "shell/SideDataLink.h"
#include "events/GlobalEvents.h"
#include "events/KST_EventGlobal.h"
#include "settings/SettingsFileOrder.h"
#include "zones/Arena.h"
#include "zones/ZoneDescription.h"

namespace kst {

namespace {

using Clock = std::chrono::steady_clock;
// Sources that stop moving for this long are stuck (no playback step takes anywhere near it).
constexpr auto kStallLimit = std::chrono::seconds(60);

// The recorder's settings as the recording settings see them, from the live engines.
class SessionSettingsEnvironment final : public RecordingSettingsEnvironment {
public:
    // Only a reference to the writer is kept, so the writer must outlive this object.
    // StartRecording makes it as a local around the session's own member.
    explicit SessionSettingsEnvironment(const HeadlessSession::ArenaPartsWriter& arenaParts) : arenaParts_(arenaParts)
    {
    }
    int ActiveSourceCount() const override { return kst::SourceCount; }
    bool IsTrackingSource(int i) const override { return kst::IsTrackingSource(i); }
    bool IsPhotometryCameraSource(int) const override { return false; }
    int CameraModelRecord(int) const override { return 0; } // file sources have no camera
    bool HasArena(int i) const override
    {
        // A source without an engine or without an arena is treated as having no arena, and the
        // two counts below then give 0.
        SourceEngine* e = EngineOf(i);
        return e != nullptr && e->Arena() != nullptr;
    }
    int ArenaShapeCount(int i) const override
    {
        SourceEngine* e = EngineOf(i);
        return e != nullptr && e->Arena() != nullptr ? e->Arena()->ShapeCount() : 0;
    }
    int ArenaZoneCount(int i) const override
    {
        SourceEngine* e = EngineOf(i);
        return e != nullptr && e->Arena() != nullptr ? e->Arena()->ZoneCount() : 0;
    }
    bool TrackingSourceHasFibres(int) const override { return false; }
    void WriteArenaShapes(SettingsMemFile& file, int i) override
    {
        // The writer is empty until files have been opened, and then nothing is written. The last
        // argument picks the part: false for shapes, true for zones.
        if (arenaParts_) {
            arenaParts_(file, i, false);
        }
    }
    void WriteZones(SettingsMemFile& file, int i) override
    {
        if (arenaParts_) {
            arenaParts_(file, i, true);
        }
    }
    bool Is3DCalibrated() const override { return false; }
    bool IsChosenInVideoConfig(int i) const override
    {
        // The range is tested first because the source number indexes a fixed array.
        return i >= 0 && i < kMaxSources && FileSlotInUse[static_cast<size_t>(i)] != 0;
    }
    bool HasPairwiseCalibration() const override { return false; }
    std::vector<int> PresentCameraPairs() const override { return {}; }
    bool HasExternalSender() const override { return false; }
    bool StoreSettingsBlob(int i, const std::vector<uint8_t>& blob) override
    {
        SourceEngine* e = EngineOf(i);
        if (e == nullptr) {
            return false;
        }
        // The lock covers sizing, fetching and filling the buffer, so nobody who takes the engine
        // lock sees a half-copied blob.
        platform::ScopedLock g(e->Lock());
        const auto bytes = static_cast<uint64_t>(blob.size());
        // The size is passed as low and high 32-bit halves: 5000 bytes give 5000 and 0, and
        // exactly 4 GiB would give 0 and 1.
        if (!e->SetRecorderSettingsSize(static_cast<uint32_t>(bytes & 0xFFFFFFFFu), static_cast<uint32_t>(bytes >> 32))) {
            return false;
        }
        uint8_t* buffer = e->GetRecorderSettingsBuffer();
        if (buffer == nullptr) {
            // Without a buffer there is nowhere to copy to, which is a success only when there was
            // nothing to copy.
            return blob.empty();
        }
        std::copy(blob.begin(), blob.end(), buffer);
        return true;
    }

private:
    const HeadlessSession::ArenaPartsWriter& arenaParts_;
};

// The recorders' state for the recording log lines.
class EngineLogSources final : public RecordingLogSources {
public:
    int ActiveSourceCount() const override { return kst::SourceCount; }
    RecordingLogSource Source(int i) const override
    {
        RecordingLogSource s;
        VideoSourceSlot* slot = i >= 0 && i < kMaxSources ? SourceSlots[static_cast<size_t>(i)].get() : nullptr;
        SourceEngine* e = EngineOf(i);
        RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
        // A source without a slot or recorder gives a default entry, so callers need no check of
        // their own before they ask.
        if (slot == nullptr || l == nullptr) {
            return s;
        }
        s.kind = slot->kind;
        s.writesVideo = l->Worker().GetWriteAvi();
        s.writesData = l->Worker().GetWriteSideFile();
        s.videoWriterOpen = l->Worker().IsWriterOpen();
        s.sideFileOpen = false;
        s.videoName = l->Worker().GetVideoFileName();
        s.dataName = l->Worker().GetDataFileName();
        s.droppedFrames = l->Worker().GetDroppedFrames();
        s.peakQueue = l->Worker().GetPeakQueueDepth();
        return s;
    }
};

} // namespace

// The engine's hooks with the session's per-frame rows added after the events of each frame.
class HeadlessSession::Hooks final : public EngineEventHooks {
public:
    // The hooks keep a reference to the session and pass the equipment on to the link, so both
    // must outlive them.
    Hooks(HeadlessSession& session, DigitalOutputs& outputs, EventWordQueue* queue, AccesBoard* board)
        : session_(session), link_(outputs, queue, board)
    {
    }
    EventHooksLink& Link() { return link_; }

    void BuildCoordinateWords(SourceEngine& e) override { link_.BuildCoordinateWords(e); }
    void DeliverWordsToBoard(SourceEngine& e) override { link_.DeliverWordsToBoard(e); }
    void DeliverWordsToQueue(SourceEngine& e) override { link_.DeliverWordsToQueue(e); }
    void EvaluateSourceCombinations(SourceEngine& e) override { link_.EvaluateSourceCombinations(e); }
    void EvaluateGlobalCombinations(SourceEngine& e) override { link_.EvaluateGlobalCombinations(e); }
    void EvaluateEvents(SourceEngine& e) override
    {
        // The link must evaluate first: the row copies the active states, and taken earlier it
        // would show those of the frame before.
        link_.EvaluateEvents(e);
        SessionFrameRow row;
        row.source = e.sourceIndex;
        // Play sets the current frame to -1 before the first one is read; the clamp keeps that
        // from wrapping to a huge unsigned number.
        row.frame = static_cast<uint32_t>(std::max<int64_t>(e.currentFileFrame, 0));
        // The file's own rate goes before the engine's. Frame 45 at 30 frames per second gives 1.5
        // seconds; with neither rate known the time stays 0 and no division takes place.
        const int rate = e.fileFrameRate > 0 ? e.fileFrameRate : e.frameRate;
        row.time = rate > 0 ? row.frame / static_cast<double>(rate) : 0.0;
        if (const KST_OneRat* rat = e.Objects()) {
            // One position stands for the whole frame: the first LED in LED mode, the first marker
            // in the marker modes, and the body otherwise.
            const KST_TrackObject* o = &rat->body;
            if (e.trackingMode == kTrackLEDs) {
                o = &rat->leds[0];
            } else if (e.IsMarkerMode()) {
                o = &rat->markers[0];
            }
            row.found = o->found;
            row.x = o->full.x;
            row.y = o->full.y;
        }
        if (SourceEventSet* set = e.EventSet()) {
            for (const auto& ev : set->Events()) {
                // The flags follow the order of the event set, so a flag's place in the row is the
                // index of its event.
                row.eventActive.push_back(ev->state.active ? 1 : 0);
            }
        }
        // Rows are added here for every source's engine, so AddRow has to cope with calls from
        // several threads.
        session_.AddRow(std::move(row));
    }

private:
    HeadlessSession& session_;
    EventHooksLink link_;
};

// The loaders' calls on the windows: there are none; the tracking mode goes to every source.
class HeadlessSession::LoaderUi final : public SettingsLoaderUi {
public:
    explicit LoaderUi(HeadlessSession& session) : session_(session) {}
    // With no window to show a box, warnings and errors become log lines and loading goes on
    // without waiting for an answer.
    void ShowWarning(const std::string& text) override { KST_LOG(0, "", "Settings: %s", text.c_str()); }
    void ShowError(const std::string& text, const std::string&) override
    {
        KST_LOG(0, "", "Settings: %s", text.c_str());
    }
    void StopPlaybackTimer() override {}
    void StartPlaybackTimer() override {}
    void ApplyTrackingMode(int mode) override { session_.Control().ApplyTrackingMode(mode); }
    void ApplyFactoryDefaults() override {}
    void SetOverlayStatusText(const std::string&) override {}
    void ClearSourcePanes(int) override {}
    void ClearGlobalPanes() override {}
    void RedrawSourceView(int) override {}
    void RefreshPanes(int) override {}
    void ChangeFrameResolution(int source, int width, int height, bool keepZones) override
    {
        if (VideoSourceSlot* slot = source >= 0 && source < kMaxSources ? SourceSlots[static_cast<size_t>(source)].get()
                                                                        : nullptr) {
            // A source number out of range or without a slot is ignored, since settings can name
            // sources this session doesn't have.
            slot->SetFrameSize(width, height, width, height, keepZones);
        }
    }
    bool IsVideoViewShown(int) const override { return false; }

private:
    HeadlessSession& session_;
};

// Builds from the equipment upwards, because later parts hold pointers or references to earlier
// ones. No source exists yet when this returns; OpenVideoFiles creates them.
HeadlessSession::HeadlessSession()
{
    outputs_ = std::make_unique<DigitalOutputs>();
    auto driver = std::make_unique<SimulatedLineDriver>();
    // The plain pointer is taken before ownership moves to the outputs. Summary reads the recorded
    // writes through it, so it is valid only while the driver stays attached.
    lines_ = driver.get();
    outputs_->Attach(std::move(driver));
    queue_ = std::make_unique<EventWordQueue>();
    board_ = std::make_unique<AccesBoard>();
    board_->Open(std::make_shared<SimulatedIoBoardDriver>(), 0x300);
    recorders_ = std::make_unique<RecorderLinkFactory>();
    sideData_ = std::make_unique<SideDataLinkFactory>();
    arenas_ = std::make_unique<ZonesArenaFactory>();
    trackers_ = std::make_unique<KstTrackerFactory>();
    hooks_ = std::make_unique<Hooks>(*this, *outputs_, queue_.get(), board_.get());
    hooks_->Link().SetLineHistory(lines_);
    lineLink_ = std::make_unique<OutputLinesLink>(*outputs_);
    // The services get plain pointers and own nothing, which is why the destructor sets each one
    // back to null.
    EngineServices& s = Services();
    s.recorders = recorders_.get();
    s.sideData = sideData_.get();
    s.arenas = arenas_.get();
    s.trackers = trackers_.get();
    s.events = hooks_.get();
    s.outputs = lineLink_.get();
    global_ = std::make_unique<GlobalEvents>(*outputs_);
    eventOptions_ = std::make_unique<KST_EventGlobal>();
    loaderUi_ = std::make_unique<LoaderUi>(*this);
    environment_ = std::make_unique<EngineSourceEnvironment>();
    control_ = std::make_unique<SourceControl>(*environment_);
    playback_ = std::make_unique<FilePlayback>();
    playTimer_ = std::make_unique<CMediaTimer>();
    // The clock refers to the playback and the timer, so both must exist before it. The timer then
    // calls it as a listener when playback runs in real time.
    clock_ = std::make_unique<FilePlaybackClock>(*playback_, *playTimer_);
    clock_->SetEndOfPlayback([] { return false; });
    playTimer_->AddListener(clock_.get());
}

// Takes everything down in an order that keeps users ahead of what they use: timer, recording,
// frame threads, loader and host, then the slots with their engines. The service pointers are
// cleared only after the engines are gone.
HeadlessSession::~HeadlessSession()
{
    playTimer_->Stop();
    // A recording still running is closed while its engines and recorders exist; later its files
    // could no longer be finished.
    if (recording_) {
        StopRecording();
    }
    playback_->StopFileFrameThreads();
    // The loader was built on the host and goes first. The event sets are detached before the host
    // itself is destroyed.
    loader_.reset();
    if (host_) {
        host_->DetachEventSets();
        host_.reset();
    }
    DestroyAllSourceSlots();
    kst::SourceCount = 0;
    FileSlotInUse.fill(0);
    ActiveFileCount = 0;
    VideoConfig = kConfigNone;
    PlayState = kStopped;
    GlobalFrame = 0;
    TargetFrame = 0;
    EngineServices& s = Services();
    s.recorders = nullptr;
    s.sideData = nullptr;
    s.arenas = nullptr;
    s.trackers = nullptr;
    s.events = nullptr;
    s.outputs = nullptr;
    outputs_->Detach();
    board_->Close();
}

// Replaces all sources with one file source per path, in the order given. Stops at the first path
// that can't be used and returns its error, with the sources before it already created.
bool HeadlessSession::OpenVideoFiles(const std::vector<std::string>& paths, std::string& error)
{
    if (paths.empty() || paths.size() > static_cast<size_t>(kMaxSources)) {
        error = "between 1 and 9 video files are needed";
        return false;
    }
    DestroyAllSourceSlots();
    VideoConfig = kConfigFiles;
    CameraSlotInUse.fill(0);
    FileSlotInUse.fill(0);
    ActiveCameraCount = 0;
    // The session's count is set before the loop because Engine and the other methods use it as
    // their upper bound.
    sourceCount_ = static_cast<int>(paths.size());
    kst::SourceCount = sourceCount_;
    SelectedSource = 0;
    for (int i = 0; i < sourceCount_; ++i) {
        // 640 by 480 is only a starting size; the slot takes over the real frame size at the end
        // of this pass, once the file is open.
        VideoSourceSlot* slot = CreateSourceSlot(i, 0, 0, 640, 480);
        if (slot == nullptr || slot->Engine() == nullptr) {
            error = "source " + std::to_string(i + 1) + " cannot be created";
            return false;
        }
        slot->SetKind(kSourceFile);
        FileSlotInUse[static_cast<size_t>(i)] = 1;
        SourceEngine& e = *slot->Engine();
        // Held to the end of the pass, so the whole set-up of this engine is one step for others
        // who take its lock.
        platform::ScopedLock g(e.Lock());
        e.videoFilePath = paths[static_cast<size_t>(i)];
        if (!OpenVideoFile(e)) {
            error = "cannot open video file \"" + paths[static_cast<size_t>(i)] + "\"";
            return false;
        }
        // A file of another program is tracked again; coordinate words as on a recording source.
        e.retrack = true;
        e.dataOutputKind = 1;
        e.viewVisible = false;
        e.SetNominalFrameRate(e.fileFrameRate);
        // A rate of 25 gives 0.04 seconds between frames; a rate of 0 is raised to 1 so that the
        // division stays defined.
        e.Objects()->SetFrameInterval(1.0 / std::max(e.fileFrameRate, 1));
        e.CreateArena();
        if (RecorderLink* l = RecorderLinkOf(e)) {
            const FileFrameReader* r = FileFrameReaderOf(e);
            // The recorder prefers the reader's exact rate, as the engine's rate is a whole number
            // and would turn 29.97 into something slightly off. The whole number serves when no
            // exact rate is known.
            l->SetFileRate(r != nullptr && r->ExactFrameRate() > 0.0 ? r->ExactFrameRate() : e.fileFrameRate);
            l->SetFrameSize(e.GetFrameWidth(), e.GetFrameHeight());
        }
        slot->width = e.GetFrameWidth();
        slot->height = e.GetFrameHeight();
    }
    ActiveFileCount = sourceCount_;
    // The records host gives every engine its event set, registered with the global events.
    loader_.reset();
    // An earlier call may have left a host; its event sets are detached before the assignment
    // below destroys it.
    if (host_) {
        host_->DetachEventSets();
    }
    host_ = std::make_unique<EngineRecordsHost>(*global_);
    loader_ = std::make_unique<SettingsLoader>(*host_, *eventOptions_, *loaderUi_);
    recordWriter_ = &loader_->RecordWriter();
    SettingsLoader* loader = loader_.get();
    // The lambda holds a plain pointer to the loader just made. Both are replaced together here,
    // and it must not be called after the loader is reset.
    arenaParts_ = [loader](SettingsMemFile& file, int source, bool zones) {
        if (zones) {
            loader->Families().Zones().WriteZones(file, source);
        } else {
            loader->Families().Zones().WriteArenaShapes(file, source);
        }
    };
    return true;
}

// Loads a text settings file into the open sources and then puts back what a file session depends
// on. Files must be open first, because the loader is created with them.
bool HeadlessSession::ApplySettingsFile(const std::string& path, std::string& error)
{
    if (!loader_) {
        error = "no video file is open";
        return false;
    }
    if (!loader_->LoadTextSettings(path, false)) {
        error = "the settings file \"" + path + "\" was not applied (see the log)";
        return false;
    }
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = Engine(i);
        platform::ScopedLock g(e->Lock());
        // The files are tracked again whatever the settings say about replaying them.
        e->retrack = true;
        // The loaded settings may carry another rate, so the nominal rate is set back to the
        // file's own before the event items are brought in line.
        e->SetNominalFrameRate(e->fileFrameRate);
        SyncEngineEventItems(*e);
    }
    return true;
}

bool HeadlessSession::WriteSettingsFile(const std::string& path, std::string& error)
{
    if (!loader_) {
        error = "no video file is open";
        return false;
    }
    // The layout supplies the order of the text and the loader's writer the content, so the file
    // is written by the same object that loads settings.
    if (!WriteWholeTextFile(path, TextFileOrder(loader_->Layout()), loader_->TextWriter())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

SourceEngine* HeadlessSession::Engine(int source)
{
    // The bound is the number of opened files, not the size of the slot table, so callers get null
    // for a source this session doesn't use.
    return source >= 0 && source < sourceCount_ ? EngineOf(source) : nullptr;
}

void HeadlessSession::UseObjectContourTracker(int source)
{
    SourceEngine* e = Engine(source);
    if (e == nullptr) {
        return;
    }
    platform::ScopedLock g(e->Lock());
    // The mode is set before the body defaults are restarted, and both happen under one lock so
    // that no frame is tracked between them.
    e->SetTrackingMode(kTrackBody);
    e->RestartBodyDefaults();
}

// Adds a zone from its text description and returns its index, or -1 with an error. The zone is
// completed on its own first, so a description that fails to parse leaves the arena as it was.
int HeadlessSession::AddStaticZone(int source, const std::string& name, const std::string& description,
                                   std::string& error)
{
    SourceEngine* e = Engine(source);
    KST_Arena* arena = e != nullptr ? ArenaOf(*e) : nullptr;
    if (arena == nullptr) {
        error = "source " + std::to_string(source + 1) + " has no arena";
        return -1;
    }
    platform::ScopedLock g(e->Lock());
    auto zone = std::make_unique<KST_BasicZOI>(source);
    ZoneDescription d;
    if (!ParseZoneDescription(description, *zone, d, error)) {
        return -1;
    }
    zone->name = name;
    // The default names a zone of this place gets when a settings file brings it.
    zone->id = arena->ZoneCount();
    zone->shortName = "ZS" + std::to_string(source + 1) + "." + std::to_string(zone->id + 1);
    zone->labelName = "Zone " + std::to_string(zone->id + 1);
    zone->ComputeBounds(e->GetFrameWidth(), e->GetFrameHeight());
    // The next call moves ownership away from the local pointer, so the address is kept for
    // choosing the colour afterwards.
    KST_BasicZOI* added = zone.get();
    if (!arena->AddZone(std::move(zone))) {
        error = "the arena holds no more zones";
        return -1;
    }
    arena->PickZoneColor(*added, false);
    arena->ComputeBounds(e->GetFrameWidth(), e->GetFrameHeight());
    // Events are told the new number of zones before the lock is released, so the next evaluated
    // frame finds both in step.
    if (SourceEventSet* set = e->EventSet()) {
        set->UpdateEventsZoneCount(arena->ZoneCount());
    }
    return arena->ZoneCount() - 1;
}

// Adds an event for the tracked target being in a zone and returns its index, or -1. Zone and line
// name are checked before anything is added, so those refusals leave the event set unchanged.
int HeadlessSession::AddInZoneEvent(int source, const std::string& name, int zone, const std::string& lineName,
                                    int signalType, int timeThresholdFrames)
{
    SourceEngine* e = Engine(source);
    SourceEventSet* set = e != nullptr ? e->EventSet() : nullptr;
    KST_Arena* arena = e != nullptr ? ArenaOf(*e) : nullptr;
    if (set == nullptr || arena == nullptr || zone < 0 || zone >= arena->ZoneCount()) {
        return -1;
    }
    int line = -1;
    // An empty name means an event without an output line; a name that matches no line is refused.
    if (!lineName.empty()) {
        for (int l = 0; l < DigitalOutputs::kOutputLineCount; ++l) {
            if (DigitalOutputs::GetLineName(l) == lineName) {
                line = l;
            }
        }
        if (line < 0) {
            return -1;
        }
    }
    // Adding an event takes every source's engine lock in slot order itself: holding this source's
    // lock first would take them out of order.
    const int i = set->AddTrackingEvent();
    // The lock is taken only for filling in the new event, after the adding call has released its
    // own locks.
    platform::ScopedLock g(e->Lock());
    KST_TrackEvent* ev = set->GetEvent(i);
    if (ev == nullptr) {
        return -1;
    }
    // The index counts from 0 and the id from 1, so the first event has index 0 and id 1.
    set->SetEventId(i, i + 1);
    ev->SetName(name);
    ev->target = kTargetZone;
    ev->condition = kConditionInZone;
    ev->index = zone;
    // A threshold of 0 or less becomes 1, so the condition has to hold for at least one frame.
    ev->timeThreshold = std::max(timeThresholdFrames, 1);
    ev->signalType = signalType;
    set->UpdateEventsZoneCount(arena->ZoneCount());
    if (line >= 0) {
        set->AssignEventOutputLine(i, line, 0);
    }
    // Done last, so the engine's items reflect the finished event with its line and zone count.
    SyncEngineEventItems(*e);
    return i;
}

void HeadlessSession::RefreshEventItems()
{
    for (int i = 0; i < sourceCount_; ++i) {
        // Each engine is locked by itself and released before the next, so no two engine locks are
        // held at once here.
        if (SourceEngine* e = Engine(i)) {
            platform::ScopedLock g(e->Lock());
            SyncEngineEventItems(*e);
        }
    }
}

// Names the files, stores the settings, starts the recorders and requests the start, in that
// order. Frames come only from Play, so this has to be called before it for the playback to be
// recorded.
bool HeadlessSession::StartRecording(const std::string& folderIn, std::string& error)
{
    if (sourceCount_ <= 0) {
        error = "no source to record";
        return false;
    }
    std::string folder = folderIn;
    if (folder.empty()) {
        error = "no recording folder";
        return false;
    }
    // The names are made by joining onto the folder, so it must end in a slash: "/data/run"
    // becomes "/data/run/".
    if (folder.back() != '/') {
        folder += '/';
    }
    std::error_code ec;
    // An existing folder is no error here, and failures arrive in the error code instead of as an
    // exception.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create the recording folder " + folder + ": " + ec.message();
        return false;
    }
    const RecordingNaming naming = ChooseRecordingNaming(VideoConfig, ActiveFileCount, -1, false, false);
    if (naming == RecordingNaming::kNone || naming == RecordingNaming::kPhotometryOnlyRefused) {
        error = naming == RecordingNaming::kNone ? "no source is in use" : kPhotometryOnlyText;
        return false;
    }
    const bool single = naming == RecordingNaming::kSession;
    std::vector<int> numbers;
    // Session naming gives 0 for a source; otherwise the sources are numbered from 1, so three
    // sources give 1, 2 and 3.
    for (int i = 0; i < sourceCount_; ++i) {
        numbers.push_back(single ? 0 : i + 1);
    }
    const std::string date = FormatRecordingDate(platform::GetLocalTime());
    // One session number is sought for all source numbers together, so the files of one recording
    // share it.
    const std::optional<int> number = FindSessionNumber(folder, date, 1, numbers, false, FileSystemPathExists());
    if (!number) {
        error = "no free session number in " + folder;
        return false;
    }
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = Engine(i);
        RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
        if (l == nullptr) {
            error = "source " + std::to_string(i + 1) + " has no recorder";
            return false;
        }
        const SessionNames names = MakeSessionNames(folder, date, *number, numbers[static_cast<size_t>(i)], false);
        // Names, switches and bit rate are set under the engine lock and before the recorders
        // start, as the start opens files by these names.
        platform::ScopedLock g(e->Lock());
        RecorderWorker& w = l->Worker();
        w.SetVideoFileNames(names.main.videoPath, names.main.videoName, names.main.dataPath, names.main.dataName);
        w.SetRecordingFolder(folder);
        w.SetWriteAvi(e->outputAvi);
        w.SetWriteSideFile(e->outputDvt);
        w.SetOutputKind(e->dataOutputKind);
        // Each quality step is worth 500000 up to a ceiling: quality 6 gives 3000000, while 10 and
        // above give 5000000.
        w.SetBitRate(std::min(e->compressionQuality * 500000, 5000000));
        SyncEngineEventItems(*e);
        e->CreateSideDataRecord();
        // A path is kept only for a file that will be written, so the summary shows an empty one
        // for an output that is switched off.
        videoPaths_[static_cast<size_t>(i)] = e->outputAvi ? names.main.videoPath : std::string();
        dataPaths_[static_cast<size_t>(i)] = e->outputDvt ? names.main.dataPath : std::string();
    }
    // The settings have to be stored before the recorders start. The environment is a local, used
    // only during this call.
    if (recordWriter_ != nullptr) {
        SessionSettingsEnvironment env(arenaParts_);
        WriteRecordingSettings(*recordWriter_, env);
    }
    control_->StartAllRecorders();
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = Engine(i);
        platform::ScopedLock g(e->Lock());
        RecorderLink* l = RecorderLinkOf(*e);
        // The result of opening is checked for every source before the start is requested, so no
        // source begins while another has no files.
        if (l->OpenFilesResult() != 0) {
            error = "source " + std::to_string(i + 1) + ": the recording files cannot be opened (" +
                    std::to_string(l->OpenFilesResult()) + ")";
            // StopRecording returns at once unless this flag is set, and the recorders already
            // started have to be stopped.
            recording_ = true;
            StopRecording();
            return false;
        }
    }
    control_->RequestStartAll();
    recording_ = true;
    EngineLogSources logSources;
    LogRecordingStarted(logSources, 0, -1, "C185", "Standalone recording \"%s\" started");
    return true;
}

// Stops all recorders and waits for their video files to close. Does nothing when no recording
// runs, so it can be called again or from the destructor.
void HeadlessSession::StopRecording()
{
    if (!recording_) {
        return;
    }
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = Engine(i);
        RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
        if (l == nullptr) {
            continue;
        }
        platform::ScopedLock g(e->Lock());
        // The counters are copied before the recorders stop, because Summary reads these copies
        // once the recording has ended.
        recorded_[static_cast<size_t>(i)] = l->QueuedFrames();
        dropped_[static_cast<size_t>(i)] = l->Worker().GetDroppedFrames();
        peak_[static_cast<size_t>(i)] = l->Worker().GetPeakQueueDepth();
    }
    control_->StopAllRecorders();
    EngineLogSources logSources;
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = Engine(i);
        RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
        if (l == nullptr) {
            continue;
        }
        // The writer thread closes the video once it has written every queued frame.
        const auto guard = Clock::now() + kStallLimit;
        // The wait holds no engine lock and gives up after 60 seconds per source, so a stuck
        // writer delays the stop but can't block it for good.
        while (l->Worker().IsWriterOpen() && Clock::now() < guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (l->Worker().IsWriterOpen()) {
            KST_LOG(0, "", "Source %d: the video file was not closed in time", i + 1);
        }
        // Logged after the wait, so that the line describes the recorder once its queue has been
        // written.
        LogRecordingStopped(logSources, i, "C186", "Standalone recording \"%s\" stopped (%d dropped frame(s), %d MQU)");
    }
    recording_ = false;
}

void HeadlessSession::AddRow(SessionFrameRow row)
{
    if (row.source >= 0 && row.source < kMaxSources) {
        // The count is kept apart from the rows because TakeRows empties the list, while the
        // summary needs the total. A row with a source out of range is kept but not counted.
        tracked_[static_cast<size_t>(row.source)].fetch_add(1);
    }
    std::lock_guard<std::mutex> g(rowsMutex_);
    rows_.push_back(std::move(row));
}

std::vector<SessionFrameRow> HeadlessSession::TakeRows()
{
    std::vector<SessionFrameRow> out;
    {
        // Only the swap happens under the lock, so threads adding rows never wait for the sort.
        std::lock_guard<std::mutex> g(rowsMutex_);
        out.swap(rows_);
    }
    // Sources finish a frame in no fixed order, so rows are sorted by frame and then source: frame
    // 4 of source 1 comes before frame 5 of source 0. Equal keys keep their order of arrival.
    std::stable_sort(out.begin(), out.end(), [](const SessionFrameRow& a, const SessionFrameRow& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.source < b.source;
    });
    return out;
}

bool HeadlessSession::AllAtEnd() const
{
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = EngineOf(i);
        if (e == nullptr) {
            continue;
        }
        platform::ScopedLock g(e->Lock());
        // The position counts frames, so a file of 100 frames is finished at 100. Missing engines
        // and sources that aren't files don't hold up the end.
        if (e->IsFileSource() && e->playbackFrame < e->frameCount) {
            return false;
        }
    }
    return true;
}

// Plays all files from the start to the end of the longest and returns false if playback can't
// start or stalls. Rows reach the callback on the calling thread, sorted within each batch.
bool HeadlessSession::Play(bool fast, const std::function<void(const std::vector<SessionFrameRow>&)>& onRows)
{
    if (sourceCount_ <= 0) {
        return false;
    }
    clock_->Rewind();
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = Engine(i);
        platform::ScopedLock g(e->Lock());
        e->playbackFrame = 0;
        e->currentFileFrame = -1;
        e->sequentialRead = false;
        // An engine already in recording playback keeps that state; overwriting it would end the
        // recording that StartRecording set up.
        if (e->playbackState != kRecordingPlayback) {
            e->playbackState = kPlaying;
        }
    }
    PlayState = kPlaying;
    // The positions and the play state are set before the threads start, so their first look finds
    // playback at the beginning.
    if (!playback_->StartFileFrameThreads()) {
        PlayState = kStopped;
        return false;
    }
    auto deliver = [&] {
        // The list is emptied even without a callback, so rows don't pile up over a long file.
        std::vector<SessionFrameRow> rows = TakeRows();
        if (!rows.empty() && onRows) {
            onRows(rows);
        }
    };
    // Sum of the positions of every source: it grows while playback moves.
    auto progress = [&] {
        uint64_t sum = 0;
        for (int i = 0; i < sourceCount_; ++i) {
            SourceEngine* e = EngineOf(i);
            platform::ScopedLock g(e->Lock());
            sum += e->playbackFrame;
        }
        return sum;
    };
    const auto started = Clock::now();
    bool ok = true;
    if (fast) {
        while (!AllAtEnd()) {
            // A file plays faster than real time here: leave the writers room so no frame is dropped.
            for (int i = 0; i < sourceCount_ && recording_; ++i) {
                RecorderLink* l = RecorderLinkOf(*EngineOf(i));
                const auto guard = Clock::now() + kStallLimit;
                // Waits until at most kSlots - 8 frames are pending, which keeps eight slots free
                // for the next step. After 60 seconds it goes on regardless.
                while (l != nullptr && l->Worker().IsWriterOpen() &&
                       l->Worker().Ring().Pending() > RecorderFrameRing::kSlots - 8 && Clock::now() < guard) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            clock_->Step();
            // Read after the step, so it is the position the sources now have to reach. No further
            // step is taken until they do, which keeps files of different speed together.
            const uint32_t target = TargetFrame.load();
            const auto guard = Clock::now() + kStallLimit;
            for (;;) {
                bool caughtUp = true;
                for (int i = 0; i < sourceCount_ && caughtUp; ++i) {
                    SourceEngine* e = EngineOf(i);
                    platform::ScopedLock g(e->Lock());
                    // The target is capped at the file's length: with a target of 120, a file of
                    // 100 frames has caught up at 100 and doesn't hold back longer ones.
                    caughtUp = !e->IsFileSource() || e->playbackFrame >= std::min(target, e->frameCount);
                }
                if (caughtUp) {
                    break;
                }
                if (Clock::now() > guard) {
                    ok = false;
                    break;
                }
                std::this_thread::yield();
            }
            // Rows are handed over after a stall too, so the caller gets everything tracked up to
            // that point before the loop ends.
            deliver();
            if (!ok) {
                break;
            }
        }
    } else {
        // The first source sets the pace for all. At 30 frames per second the delay is 1000 / 30 =
        // 33 ms; rates above 1000 would give 0 and are held at 1 ms.
        const int rate = std::max(EngineOf(0)->fileFrameRate, 1);
        playTimer_->SetDelay(std::max<uint32_t>(1u, static_cast<uint32_t>(1000 / rate)));
        playTimer_->SetResolution(1);
        if (!playTimer_->Start()) {
            ok = false;
        }
        uint64_t last = progress();
        auto lastMove = Clock::now();
        while (ok && !AllAtEnd()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            deliver();
            const uint64_t now = progress();
            // The sum over all sources changes when one of them moves, so only a standstill of
            // every source for more than 60 seconds ends playback as failed.
            if (now != last) {
                last = now;
                lastMove = Clock::now();
            } else if (Clock::now() - lastMove > kStallLimit) {
                ok = false;
            }
        }
        playTimer_->Stop();
    }
    playback_->StopFileFrameThreads();
    // The threads are stopped first, so rows of the last frames are in the list before this final
    // hand-over.
    deliver();
    // The time includes waiting for writers, the callbacks and stopping the threads, so it
    // measures the whole run and not just decoding.
    seconds_ = std::chrono::duration<double>(Clock::now() - started).count();
    PlayState = kStopped;
    return ok;
}

// Gathers the results so far and may be called during a recording or after it. Each engine is read
// under its own lock, so the sources aren't all taken at the same instant.
SessionSummary HeadlessSession::Summary() const
{
    SessionSummary s;
    s.seconds = seconds_;
    for (int i = 0; i < sourceCount_; ++i) {
        SessionSourceSummary src;
        SourceEngine* e = EngineOf(i);
        if (e != nullptr) {
            platform::ScopedLock g(e->Lock());
            // The position can be past the end of a shorter file, so it is capped at the number of
            // frames the file has.
            src.framesPlayed = std::min(e->playbackFrame, e->frameCount);
            // While recording, the counters come live from the recorder; afterwards they come from
            // the copies StopRecording made.
            if (RecorderLink* l = RecorderLinkOf(*e); l != nullptr && recording_) {
                src.framesRecorded = l->QueuedFrames();
                src.droppedFrames = l->Worker().GetDroppedFrames();
                src.peakQueue = l->Worker().GetPeakQueueDepth();
            } else {
                src.framesRecorded = recorded_[static_cast<size_t>(i)];
                src.droppedFrames = dropped_[static_cast<size_t>(i)];
                src.peakQueue = peak_[static_cast<size_t>(i)];
            }
            if (SourceEventSet* set = e->EventSet()) {
                for (const auto& ev : set->Events()) {
                    // Events are listed by source and then by their place in the set, each with
                    // the source it belongs to.
                    s.events.push_back({i, ev->GetName(), ev->state.count, ev->state.cumulativeTime, ev->outputLine});
                }
            }
        }
        src.framesTracked = tracked_[static_cast<size_t>(i)].load();
        src.videoPath = videoPaths_[static_cast<size_t>(i)];
        src.dataPath = dataPaths_[static_cast<size_t>(i)];
        s.sources.push_back(src);
    }
    for (const SimulatedLineDriver::Write& w : lines_->Writes()) {
        // Only slots below the line count are listed, the same range in which AddInZoneEvent looks
        // up line names.
        if (w.slot < DigitalOutputs::kOutputLineCount) {
            s.lineWrites.push_back({w.frame, w.slot, DigitalOutputs::GetLineName(w.slot), w.level});
        }
    }
    s.wordsSent = queue_->GetWordsAdded();
    s.boardWords = hooks_->Link().BoardWords();
    return s;
}

} // namespace kst
