/*
 * Builds the main frame's object graph, opens video files as sources and takes everything down
 * again. The constructor links services, events, recording control, playback, DVR and 3D side
 * through callbacks that refer back to the frame, so the order of creation matters and the
 * destructor has to unhook them before their targets go. Opening files closes the former sources,
 * creates a slot and engine per path, sets each up under its engine lock and then builds the
 * settings loaders over the finished set. While sources run, frame threads hand in result rows
 * under a mutex; the driver's thread takes them out sorted, and a summary gathers counts from
 * engines, recorders and events.
 */
#include "shell/MainFrameCore.h"
#include "shell/ApplicationSettings.h"
#include "shell/ExternalEquipment.h"
#include "shell/Dvr.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/playback/FileFrameReader.h"
#include "engine/playback/FrameThreads.h"
#include "engine/playback/PlaybackControls.h"
#include "equipment/AccesBoard.h"
#include "equipment/CExtSender.h"
#include "equipment/DigitalOutputs.h"
#include "equipment/EventWordQueue.h"
#include "equipment/MorvClient.h"
#include "foundation/UserPrompts.h"
#include "equipment/SimulatedLineDriver.h"
#include "events/GlobalEvents.h"
#include "events/KST_EventGlobal.h"
#include "events/SourceEventSet.h"
#include "experiments/SessionAnalysisRunner.h"
#include "experiments/ExperimentList.h"
#include "foundation/FileVersionInfo.h"
#include "foundation/MorvLog.h"
#include "foundation/SupportMail.h"
#include "photometry/PhotometrySource.h"
#include "render/DisplayRenderer.h"
#include "settings/records/EngineRecordsHost.h"
#include "shell/EngineSourceControl.h"
#include "shell/EventLink.h"
#include "shell/FrameFormats.h"
#include "shell/FrameWatchdogs.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameLoaderUi.h"
#include "shell/MainFramePlayback.h"
#include "shell/MainFrameServices.h"
#include "shell/MainFrameThreeD.h"
#include "threed/CMetr3D.h"
#include "shell/MainFrameWindow.h"
#include "shell/RecorderLink.h"
#include "shell/SettingsExperiments.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"
#include "shell/WindowTimers.h"

namespace kst {

namespace {
constexpr const char* kDisplayName = "Kestrio Atelion";

// "C:\MorvaneData\" of the Windows program, in the user's home.
std::string DefaultDataFolder()
{
    // HOME is used only when it is an absolute path, otherwise /tmp takes its place. The result
    // ends in one added folder and a slash: "/home/user" gives "/home/user/MorvaneData/", and "/"
    // gives "/MorvaneData/".
    const char* home = std::getenv("HOME");
    std::string root = home != nullptr && home[0] == '/' ? home : "/tmp";
    if (root.back() != '/') {
        root += '/';
    }
    return root + "MorvaneData/";
}
} // namespace

MainFrameCore::MainFrameCore() : MainFrameCore(Options{}) {}

// Later steps use what earlier ones made: services_ takes the receiver's id, control_ takes
// environment_, and extSender_ takes a lock that lives inside threeD_. Moving a step up can
// dereference a null pointer. The clock is kept by reference, so a clock passed in the options
// must outlive the frame.
MainFrameCore::MainFrameCore(const Options& options)
    : receiver_(std::make_unique<platform::MessageReceiver>()),
      clock_(options.clock != nullptr ? *options.clock : platform::SystemClock())
{
    // With the caller's timers ownTimers_ stays null, and RunDueTimers then fires nothing and
    // returns 0.
    if (options.timers != nullptr) {
        timers_ = options.timers;
    } else {
        ownTimers_ = std::make_unique<ClockWindowTimers>(clock_);
        timers_ = ownTimers_.get();
    }
    // An object of the base window class takes the place of a missing window, so window_ is never
    // null and callers need no check.
    noWindow_ = std::make_unique<MainFrameWindow>();
    window_ = noWindow_.get();
    // The process-wide source state of a new frame: file configuration with the first file source
    // chosen, no camera, no slot yet.
    ResetProcessState();
    VideoConfig = kConfigFiles;
    FileSlotInUse[0] = 1;
    ActiveFileCount = 1;
    const FileVersionInfo version;
    KST_LOG(0, "C100", "%s version %s Starting...", kDisplayName, version.GetVersionText().c_str());
    // Only the process-wide count becomes 1. The member sourceCount_ stays 0 from the reset, so
    // Engine() returns null for every index until sources are set up.
    kst::SourceCount = 1;
    dataFolder_ = DefaultDataFolder();
    std::error_code ec;
    std::filesystem::create_directories(dataFolder_, ec);
    KST_LOG(0, "C194", "Previous video configuration was \"%s\"", VideoConfigName(options.previousConfig).c_str());
    startCameraSetup_ = options.cameraSetup;
    applicationSettings_ = options.applicationSettings;
    if (applicationSettings_ != nullptr) {
        // Applied at the first activation; an unknown name becomes the default there.
        if (const std::optional<std::string> stored = applicationSettings_->Read(kEquipmentSettingKey)) {
            equipment_ = KnownEquipmentName(*stored);
        }
    }
    services_ = std::make_unique<MainFrameServices>(receiver_->Id());
    olderClient_ = std::make_unique<SimulatedMorvClient>();
    // What the client library and the device-client module cannot do is told in a box.
    services_->WordQueue().SetWarningSink(
        [](const std::string& text) { Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning); });
    display_ = std::make_unique<DisplayRenderer>();
    services_->SetRenderer(display_.get());
    // The hook holds a plain pointer to the renderer. The destructor therefore clears onRender
    // before it destroys the display.
    Services().onRender = [display = display_.get()](SourceEngine& e) { display->OnRender(e); };
    Services().experimentHasSessions = [] { return ExperimentDb().HasSessions(); };
    DetectVideoConfiguration(options);
    // The sink stays installed for the frame's whole life; collectRows_ decides per row whether it
    // is kept or dropped. It is atomic because the frame threads read it.
    services_->SetFrameRowSink([this](SessionFrameRow row) {
        if (collectRows_.load()) {
            AddRow(std::move(row));
        }
    });
    Services().onPhotometryFrame = [this](SourceEngine& e) {
        if (collectRows_.load()) {
            AddPhotometryToRow(e);
        }
    };
    global_ = std::make_unique<GlobalEvents>(services_->Outputs());
    eventOptions_ = std::make_unique<KST_EventGlobal>();
    // The options the settings files load and the Global Config window edits are the ones the
    // evaluation reads.
    services_->EventLink().SetEventOptions(eventOptions_.get());
    loaderUi_ = std::make_unique<MainFrameLoaderUi>(*this);
    experiments_ = &ExperimentDb();
    // The display renderer lives as long as the core; the views are the window's.
    environment_ = std::make_unique<EngineSourceEnvironment>(
        experiments_, EngineSourceEnvironment::Display{
                          [this] { return display_ != nullptr; },
                          [this](int slot) { return Window().IsVideoViewShown(slot); },
                          [this] { return dvr_ != nullptr && dvr_->GetSetup() == Dvr::Setup::kRemote; },
                          // A recording start begins the photometry graph's page again (type 3).
                          [this] { platform::Post(MainWindowId(), frame_msg::kPhotometryGraph, 3, FindPhotometryCamera()); },
                          [this](int slot, bool armed) { OnSourceArmed(slot, armed); }});
    control_ = std::make_unique<SourceControl>(*environment_);
    playback_ = std::make_unique<MainFramePlayback>(receiver_->Id(), clock_);
    watchdogs_ = std::make_unique<FrameWatchdogs>(clock_);
    watchdogs_->LogStartDate();
    if (options.keepAwake) {
        KeepMachineAwake(options);
    }
    // The effects also read control_ and the reset flag at call time, so the watchdog sees the
    // state of the moment on each check.
    SignalWatchdog::Effects effects;
    effects.allRecording = [this] { return control_->AreAllSourcesRecording(); };
    effects.anyRecording = [this] { return control_->IsAnySourceRecording(); };
    effects.stopAllRecording = [this] { BeginStopRecording(); };
    effects.camerasResetting = [this] { return camerasResetting_.load(); };
    effects.supportAddress = SupportMailAddress();
    signals_ = std::make_unique<SignalWatchdog>(*control_, std::move(effects));
    RegisterCoreHandlers();
    RegisterCoreTimers();
    dvr_ = std::make_unique<Dvr>(*this);
    threeD_ = std::make_unique<MainFrameThreeD>(*this);
    // The sender thread sends under the 3D metrics lock, which the synchronisation thread holds for
    // a whole pass while it fills the packets' 3D points: 3D metrics lock, then the packet lock.
    extSender_ = std::make_unique<CExtSender>(&threeD_->Triangulation().Lock());
}

MainFrameCore::~MainFrameCore()
{
    // The C225 entry is written only when the inhibitor was really acquired, so it pairs with an
    // earlier C183.
    if (keepAwake_.Held()) {
        keepAwake_.Release();
        KST_LOG(0, "C225", "Screen saver and power management enabled");
    }
    // A running session analysis ends first: it reads the sessions and posts to this frame.
    AnalysisRunner().Stop();
    // Ordered: no tick, no recording, no frame thread, then the sources, then what they used.
    playback_->StopPlaybackTimer();
    // This waits until the video files are closed, which has to happen before CloseSources
    // destroys the engines and their recorders.
    if (recording_) {
        StopRecording();
    }
    CloseSources();
    // The processor hears the closing word whichever configuration opened the link.
    {
        // DisconnectTdtLink takes no lock itself; the caller must hold this one.
        std::lock_guard<std::mutex> link(extSender_->TdtSenderLock());
        DisconnectTdtLink();
    }
    {
        // The render thread calls its work under the slot-table lock.
        platform::ScopedLock table(SourceTableLock());
        Services().onRender = nullptr;
        Services().experimentHasSessions = nullptr;
        Services().onPhotometryFrame = nullptr;
        services_->SetRenderer(nullptr);
    }
    display_->Destroy();
    // The counts, slot flags and play state are process-wide and would otherwise outlive this
    // frame and be found by the next one.
    ResetProcessState();
    services_->WordQueue().CloseOlderClient();
    services_->WordQueue().SetWarningSink(nullptr);
    // The sink captured this frame, so it must be gone before the members it writes to are
    // destroyed.
    services_->SetFrameRowSink(nullptr);
    // Destroyed by hand here so that it goes before members declared after it, such as dvr_ and
    // extSender_, which would otherwise be destroyed first.
    playback_.reset();
}

// Failure is only logged and the frame works on without the inhibitor. An empty wrapper means
// there is no program to run; Acquire is then not called, which is why the reason text is filled
// in beforehand.
void MainFrameCore::KeepMachineAwake(const Options& options)
{
    const std::vector<std::string> wrapper =
        options.keepAwakeWrapper ? *options.keepAwakeWrapper
                                 : platform::KeepAwake::SystemWrapper(kDisplayName, "Video acquisition and tracking");
    std::string why = "no inhibitor program (systemd-inhibit) on this system";
    if (!wrapper.empty() && keepAwake_.Acquire(wrapper, why)) {
        KST_LOG(0, "C183", "Screen saver and power management disabled");
        return;
    }
    KST_LOG(0, "C310", "Screen saver and power management could not be disabled: %s", why.c_str());
}

// Resets counts and flags only and frees no slot, so existing sources must be closed before it is
// called.
void MainFrameCore::ResetProcessState()
{
    kst::SourceCount = 0;
    FileSlotInUse.fill(0);
    CameraSlotInUse.fill(0);
    ActiveFileCount = 0;
    ActiveCameraCount = 0;
    VideoConfig = kConfigNone;
    PlayState = kStopped;
    GlobalFrame = 0;
    TargetFrame = 0;
    sourceCount_ = 0;
}

// The window is not owned. Its owner passes null before destroying it, which brings back the
// frame's own empty window.
void MainFrameCore::SetWindow(MainFrameWindow* window) { window_ = window != nullptr ? window : noWindow_.get(); }

MainFrameWindow& MainFrameCore::Window() { return *window_; }

size_t MainFrameCore::PumpMessages()
{
    // An input line that changed since the last pump reports before the messages are handled.
    dvr_->PollInputEvents();
    return receiver_->Pump([this](const platform::PostedMessage& m) { HandleMessage(m); });
}

void MainFrameCore::HandleMessage(const platform::PostedMessage& m)
{
    // The statistics name events of the sources: none while the sources in use are at their
    // factory reset, which deletes the events.
    if ((m.msg == frame_msg::kResultsReady || m.msg == frame_msg::kEventTimes) && IsAnySourceAtFactoryReset()) {
        // A message dropped here is neither counted nor dispatched.
        return;
    }
    // Counted before the dispatch, so a handler that asks for the count of its own message finds
    // that message included.
    ++handled_[m.msg];
    messages_.Dispatch(m);
}

// Uses find, since indexing the map would add an entry for every id asked about.
uint64_t MainFrameCore::HandledCount(uint32_t msg) const
{
    const auto it = handled_.find(msg);
    return it == handled_.end() ? 0 : it->second;
}

int MainFrameCore::RunDueTimers()
{
    return ownTimers_ ? ownTimers_->RunDue([this](int id) { OnTimer(id); }) : 0;
}

// The caller holds the engine lock and has set videoFilePath. On failure the remaining steps are
// skipped, so the arena, recorder link and slot keep what they had.
bool MainFrameCore::SetUpFileSource(SourceEngine& e, int source, std::string& error)
{
    // The data-output kind decides whether the file's rate becomes the engine's.
    ApplyResultOptions(e);
    if (!OpenVideoFile(e)) {
        error = "cannot open video file \"" + e.videoFilePath + "\"";
        return false;
    }
    // A file of another program is tracked again; coordinate words as on a recording source
    // unless another data-output kind or the recorded results were asked for.
    ApplyResultOptions(e);
    e.viewVisible = window_->IsVideoViewShown(source);
    // The interval is in seconds: 25 frames per second give 0.04. A rate of 0 is raised to 1,
    // which avoids a division by zero.
    e.Objects()->SetFrameInterval(1.0 / std::max(e.fileFrameRate, 1));
    // An arena that already exists is kept together with its contents.
    if (e.Arena() == nullptr) {
        e.CreateArena();
    }
    OpenRecordedPhotometry(e, source);
    if (RecorderLink* l = RecorderLinkOf(e)) {
        const FileFrameReader* r = FileFrameReaderOf(e);
        // The reader's exact rate is preferred because fileFrameRate is a whole number: a file at
        // 29.97 would otherwise reach the recorder rounded.
        l->SetFileRate(r != nullptr && r->ExactFrameRate() > 0.0 ? r->ExactFrameRate() : e.fileFrameRate);
        l->SetFrameSize(e.GetFrameWidth(), e.GetFrameHeight());
    }
    // The slot keeps its own copy of the frame size, which must follow the opened file.
    if (VideoSourceSlot* slot = SourceSlots[static_cast<size_t>(source)].get()) {
        slot->width = e.GetFrameWidth();
        slot->height = e.GetFrameHeight();
    }
    return true;
}

void MainFrameCore::CloseSources()
{
    // Frame threads and cameras first, so nothing steps a source while its slot goes.
    playback_->Playback().StopFileFrameThreads();
    CloseCameras();
    // The store writes through the loader, and the loader refers to the records host, so they go
    // in that order.
    store_.reset();
    loader_.reset();
    if (host_) {
        // The event sets are detached while the engines still exist; the slots that own the
        // engines are destroyed last.
        host_->DetachEventSets();
        host_.reset();
    }
    DestroyAllSourceSlots();
}

void MainFrameCore::CreateLoaders()
{
    // The records host gives every engine its event set, registered with the global events.
    store_.reset();
    loader_.reset();
    if (host_) {
        // The new host is constructed before the assignment destroys the old one, so the old one's
        // event sets have to be detached first.
        host_->DetachEventSets();
    }
    host_ = std::make_unique<EngineRecordsHost>(*global_);
    host_->SetExperiments(*experiments_);
    threeD_->InstallInto(*host_);
    SyncEquipmentRecords();
    loader_ = std::make_unique<SettingsLoader>(*host_, *eventOptions_, *loaderUi_);
    settingsExperiments_ = std::make_unique<DatabaseExperimentList>(*experiments_);
    loader_->SetExperimentList(settingsExperiments_.get());
    store_ = std::make_unique<SettingsStore>(*loader_);
    // The record writer and the arena function below both point into the loader just built, so
    // they must be set again whenever a new loader is made.
    recordWriter_ = &loader_->RecordWriter();
    SettingsLoader* loader = loader_.get();
    arenaParts_ = [loader](SettingsMemFile& file, int source, bool zones) {
        if (zones) {
            loader->Families().Zones().WriteZones(file, source);
        } else {
            loader->Families().Zones().WriteArenaShapes(file, source);
        }
    };
}

// The number of paths is checked before anything is touched, so a wrong count leaves the present
// sources open. From the closing steps on, a failure returns false with the former sources already
// gone.
bool MainFrameCore::OpenVideoFiles(const std::vector<std::string>& paths, std::string& error)
{
    if (paths.empty() || paths.size() > static_cast<size_t>(kMaxSources)) {
        error = "between 1 and 9 video files are needed";
        return false;
    }
    playback_->StopPlaybackTimer();
    // Goes before CloseSources because the videos are closed through slots and engines that
    // CloseSources destroys.
    CloseSourceVideos();
    CloseSources();
    VideoConfig = kConfigFiles;
    CameraSlotInUse.fill(0);
    FileSlotInUse.fill(0);
    ActiveCameraCount = 0;
    sourceCount_ = static_cast<int>(paths.size());
    // Both counts must agree: Engine() checks the member, while other code reads the process-wide
    // one.
    kst::SourceCount = sourceCount_;
    SelectedSource = 0;
    for (int i = 0; i < sourceCount_; ++i) {
        VideoSourceSlot* slot = CreateSourceSlot(i, receiver_->Id(), 0, frameWidth_, frameHeight_);
        if (slot == nullptr || slot->Engine() == nullptr) {
            error = "source " + std::to_string(i + 1) + " cannot be created";
            return false;
        }
        slot->SetKind(kSourceFile);
        FileSlotInUse[static_cast<size_t>(i)] = 1;
        SourceEngine& e = *slot->Engine();
        // Held for the whole set-up of this source and released at the end of each pass, so no
        // engine lock is held when the loaders are created.
        platform::ScopedLock g(e.Lock());
        e.videoFilePath = paths[static_cast<size_t>(i)];
        if (!SetUpFileSource(e, i, error)) {
            return false;
        }
    }
    ActiveFileCount = sourceCount_;
    CreateLoaders();
    // The name is unchanged, but the engines are new and have not yet been given the equipment's
    // mode.
    SetExternalEquipment(equipment_);
    window_->SourcesChanged();
    return true;
}

SourceEngine* MainFrameCore::Engine(int source)
{
    return source >= 0 && source < sourceCount_ ? EngineOf(source) : nullptr;
}

SimulatedLineDriver& MainFrameCore::Lines() { return services_->Lines(); }

DigitalOutputs& MainFrameCore::Outputs() { return services_->Outputs(); }

void MainFrameCore::AddRow(SessionFrameRow row)
{
    // Frame threads append here while the driver's thread empties the list in TakeRows.
    std::lock_guard<std::mutex> g(rowsMutex_);
    rows_.push_back(std::move(row));
}

void MainFrameCore::AddPhotometryToRow(SourceEngine& engine)
{
    EnginePhotometry* photo = engine.Photometry();
    if (photo == nullptr) {
        return;
    }
    // A negative fibre count is treated as none. A fibre without a result keeps its default entry,
    // so the position in the list remains the fibre's index.
    std::vector<SessionFrameRow::Fibre> fibres(static_cast<size_t>(std::max(photo->FibreCount(), 0)));
    for (size_t k = 0; k < fibres.size(); ++k) {
        PhotometryFibreResult r;
        if (photo->GetFibreResult(static_cast<int>(k), r)) {
            fibres[k] = {r.f, r.f0, r.ratio, r.ready};
        }
    }
    const uint32_t frame = static_cast<uint32_t>(std::max<int64_t>(engine.currentFileFrame, 0));
    std::lock_guard<std::mutex> g(rowsMutex_);
    // Searches from the newest row and stops at the first one of this source. If that row is for
    // frame 41 and the engine is at 41, the values join it; if the engine is already at 42, a new
    // row is added below.
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
        if (it->source == engine.sourceIndex) {
            // The row this frame step gave, if it gave one.
            if (it->frame == frame && it->fibres.empty()) {
                it->fibres = std::move(fibres);
                return;
            }
            break;
        }
    }
    SessionFrameRow row;
    row.source = engine.sourceIndex;
    row.frame = frame;
    // Marks a row that carries fibre values only, with no tracking result for the frame.
    row.tracked = false;
    row.fibres = std::move(fibres);
    rows_.push_back(std::move(row));
}

std::vector<SessionFrameRow> MainFrameCore::TakeRows()
{
    std::vector<SessionFrameRow> out;
    {
        // Swapping keeps the lock short; the sort then works on a private list and holds up no
        // frame thread.
        std::lock_guard<std::mutex> g(rowsMutex_);
        out.swap(rows_);
    }
    // Orders by frame, then source: (41, source 1), (40, source 2), (41, source 0) become 40/2,
    // 41/0, 41/1. Being stable, it leaves rows with equal frame and source in the order they
    // arrived.
    std::stable_sort(out.begin(), out.end(), [](const SessionFrameRow& a, const SessionFrameRow& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.source < b.source;
    });
    return out;
}

SessionSummary MainFrameCore::Summary() const
{
    SessionSummary s;
    s.seconds = seconds_;
    for (int i = 0; i < sourceCount_; ++i) {
        SessionSourceSummary src;
        SourceEngine* e = EngineOf(i);
        if (e != nullptr) {
            platform::ScopedLock g(e->Lock());
            src.framesPlayed = std::min(e->playbackFrame, e->frameCount);
            // While recording, the figures come live from the recorder's worker; otherwise the
            // values stored per source are reported.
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
                    s.events.push_back({SessionEventSummary::kTrackingEvent, i, ev->GetName(), ev->state.count,
                                        ev->state.cumulativeTime, ev->outputLine});
                }
                for (const auto& c : set->Combinations()) {
                    s.events.push_back({SessionEventSummary::kSourceCombination, i, c->GetName(), c->state.count,
                                        c->state.cumulativeTime, c->outputLine});
                }
                for (const auto& a : set->AnalysisEvents()) {
                    src.analysisEvents.push_back(
                        {a->GetName(), a->target, a->index, a->useAvCG != 0, a->activeLed, a->activeMarker});
                }
            }
        }
        src.framesTracked = services_->TrackedFrames(i);
        src.videoPath = videoPaths_[static_cast<size_t>(i)];
        src.dataPath = dataPaths_[static_cast<size_t>(i)];
        s.sources.push_back(src);
    }
    // The leading source publishes the global combinations' states after each frame it evaluates.
    const std::vector<GlobalEvents::CombState> global = global_->GetGlobalCombSnapshot();
    // The snapshot and the list of combinations are read separately and may differ in length, so
    // the loop stops at the shorter one. The index -1 marks an event that belongs to no single
    // source.
    for (size_t k = 0; k < global.size() && k < global_->Combinations().size(); ++k) {
        const KST_EventComb& c = *global_->Combinations()[k];
        s.events.push_back({SessionEventSummary::kGlobalCombination, -1, c.GetName(), global[k].count,
                            global[k].cumulativeTime, c.outputLine});
    }
    for (const SimulatedLineDriver::Write& w : services_->Lines().Writes()) {
        // Writes to slots beyond the output lines are left out of the report.
        if (w.slot < DigitalOutputs::kOutputLineCount) {
            s.lineWrites.push_back({w.frame, w.slot, DigitalOutputs::GetLineName(w.slot), w.level});
        }
    }
    s.wordsSent = services_->WordQueue().GetDeliveredWordCount();
    s.boardWords = services_->EventLink().BoardWords();
    s.boardRequestWords = services_->BoardDriver().requestWords;
    return s;
}

} // namespace kst
