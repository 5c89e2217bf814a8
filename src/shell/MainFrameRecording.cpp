#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/SourceEngine.h"
#include "events/GlobalEvents.h"
#include "experiments/ExperimentListAccess.h"
#include "experiments/SessionNaming.h"
#include "experiments/SessionValuesPrompt.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "photometry/PhotometryTrackFile.h"
#include "platform/Clock.h"
#include "recording/RecorderWorker.h"
#include "recording/RecordingNames.h"
#include "recording/SourceControl.h"
#include "settings/SettingsMemFile.h"
#include "shell/Dvr.h"
#include "shell/DvrFileNames.h"
#include "shell/EngineSourceControl.h"
#include "shell/EventLink.h"
#include "shell/MainFrameCameras.h"
#include "shell/LiveSettingsEnvironment.h"
#include "shell/MainFrameThreeD.h"
#include "threed/CMetr3D.h"
#include "shell/FrameFormats.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/MainFrameWindow.h"
#include "shell/WindowTimers.h"
#include "shell/RecorderLink.h"
#include "shell/RecordingLog.h"
#include "shell/RecordingSettings.h"
#include "shell/SettingsLoader.h"
#include "zones/Arena.h"

namespace kst {

namespace {

using Clock = std::chrono::steady_clock;
// A writer that has not closed its file after this long is stuck (closing takes milliseconds).
constexpr auto kCloseLimit = std::chrono::seconds(60);

// The recorder's settings as the recording settings see them, from the live engines; each
// source's blob goes to its recorder.
class SessionSettingsEnvironment final : public LiveSettingsEnvironment {
public:
    // externalSender: the records host knows an external data sender (its record goes in too).
    SessionSettingsEnvironment(const MainFrameCore::ArenaPartsWriter& arenaParts, bool externalSender)
        : LiveSettingsEnvironment(arenaParts, true, externalSender)
    {
    }
    bool StoreSettingsBlob(int i, const std::vector<uint8_t>& blob) override
    {
        SourceEngine* e = EngineOf(i);
        if (e == nullptr) {
            return false;
        }
        platform::ScopedLock g(e->Lock());
        const auto bytes = static_cast<uint64_t>(blob.size());
        if (!e->SetRecorderSettingsSize(static_cast<uint32_t>(bytes & 0xFFFFFFFFu), static_cast<uint32_t>(bytes >> 32))) {
            return false;
        }
        uint8_t* buffer = e->GetRecorderSettingsBuffer();
        if (buffer == nullptr) {
            return blob.empty();
        }
        std::copy(blob.begin(), blob.end(), buffer);
        return true;
    }
};

} // namespace

int EngineLogSources::ActiveSourceCount() const { return kst::SourceCount; }

RecordingLogSource EngineLogSources::Source(int i) const
{
    RecordingLogSource s;
    VideoSourceSlot* slot = i >= 0 && i < kMaxSources ? SourceSlots[static_cast<size_t>(i)].get() : nullptr;
    SourceEngine* e = EngineOf(i);
    RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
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

bool MainFrameCore::StartRecording(const std::string& folder, std::string& error)
{
    stopCode_ = "C186";
    stopFormat_ = "Standalone recording \"%s\" stopped (%d dropped frame(s), %d MQU)";
    return StartRecordingLogged(folder, error, "C185", "Standalone recording \"%s\" started");
}

bool MainFrameCore::StartRecordingLogged(const std::string& folder, std::string& error, const char* startCode,
                                         const char* startFormat)
{
    return NameAndOpenRecording(folder, error, true, startCode, startFormat);
}

bool MainFrameCore::OpenRecordingFiles(const std::string& folder, std::string& error)
{
    return NameAndOpenRecording(folder, error, false, nullptr, nullptr);
}

void MainFrameCore::StartOpenedRecording(const char* stopCode, const char* stopFormat)
{
    stopCode_ = stopCode;
    stopFormat_ = stopFormat;
    const uint64_t stamp = environment_->Now();
    for (int i = 0; i < sourceCount_; ++i) {
        if (EngineSourceView* v = environment_->View(i)) {
            v->StartOpenedRecorder(stamp);
        }
    }
    control_->RequestStartAll();
    recording_ = true;
    stopping_ = false;
    stopLogged_.fill(false);
    window_->SourcesChanged();
}

void MainFrameCore::LogRecordingFreeSpace()
{
    control_->RefreshFreeSpace();
    KST_LOG(0, "C134", "%s of disk space remaining", FormatByteSize(control_->GetFreeSpace(0)).c_str());
}

bool MainFrameCore::NameAndOpenRecording(const std::string& folderIn, std::string& error, bool start,
                                         const char* startCode, const char* startFormat)
{
    refusalHasBox_ = false;
    if (sourceCount_ <= 0) {
        error = "no source to record";
        return false;
    }
    if (askingSessionValues_) {
        error.clear();
        return false;
    }
    ExperimentListAccess& experiments = *experiments_;
    const KST_Experiment* experiment = experiments.CurrentExperiment();
    // A session of the current experiment goes into the experiment's own folder.
    std::string folder = experiment != nullptr ? experiments.CurrentExperimentFolder() : folderIn;
    if (folder.empty()) {
        error = "no recording folder";
        return false;
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create the recording folder " + folder + ": " + ec.message();
        return false;
    }
    const std::string date = dvr_->RecordingDate();
    // Numbered naming names the 3D data file afresh; the last recording's name never carries over.
    threeD_->Triangulation().SetDataPath(std::string());
    std::array<KST_Trial, kMaxSources> sessions;
    std::array<RecordingNames, kMaxSources> names;
    std::string headerVideoPath;
    const bool numbered = dvr_->GetSetup() == Dvr::Setup::kRemote;
    if (numbered) {
        // The remote set-up numbers the recordings of a day in the recording folder; no session.
        experiment = nullptr;
        const NumberedNaming named = NameNumbered(folder, date);
        if (!named.named) {
            return false; // cancelled, or its box said why
        }
        for (int i = 0; i < sourceCount_ && static_cast<size_t>(i) < named.names.size(); ++i) {
            if (named.names[static_cast<size_t>(i)]) {
                names[static_cast<size_t>(i)] = *named.names[static_cast<size_t>(i)];
            }
        }
        headerVideoPath = named.headerVideoPath;
        dvr_->OnNumberedNames(named, date);
    } else if (!NameSessions(folder, date, experiment, sessions, names, error)) {
        return false;
    } else if (experiment != nullptr && experiments.CurrentExperiment() != experiment) {
        // Messages handled while the question was open selected another experiment.
        error = "the experiment changed while its session values were asked for";
        return false;
    }
    for (int i = 0; i < sourceCount_; ++i) {
        // A source switched off records nothing: its recorder is never opened, so it is left alone.
        if (!IsSourceSlotInUse(i)) {
            videoPaths_[static_cast<size_t>(i)].clear();
            dataPaths_[static_cast<size_t>(i)].clear();
            continue;
        }
        SourceEngine* e = Engine(i);
        RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
        if (l == nullptr) {
            error = "source " + std::to_string(i + 1) + " has no recorder";
            return false;
        }
        const RecordingNames& n = names[static_cast<size_t>(i)];
        platform::ScopedLock g(e->Lock());
        RecorderWorker& w = l->Worker();
        w.SetVideoFileNames(n.videoPath, n.videoName, n.dataPath, n.dataName);
        w.SetRecordingFolder(folder);
        w.SetWriteAvi(e->outputAvi);
        // A photometry pair's session names the photometry source's data file: the source writes
        // its fibres there itself, and the recorder writes no tracking file under that name.
        const bool fibreData = IsPhotometryTrackPath(n.dataPath);
        w.SetWriteSideFile(e->outputDvt && !fibreData);
        w.SetOutputKind(fibreData ? RecorderWorker::kNoSideFileKind : e->dataOutputKind);
        w.SetBitRate(e->recorderBitRate);
        e->CreateSideDataRecord();
        videoPaths_[static_cast<size_t>(i)] = e->outputAvi ? n.videoPath : std::string();
        dataPaths_[static_cast<size_t>(i)] = e->outputDvt ? n.dataPath : std::string();
    }
    if (cameras_ && VideoConfig == kConfigCameras) {
        // The frame records are prepared for the 3D data only once its file is open.
        Open3DDataFile();
        // Numbered names under remote control leave the UDP header unnamed; sessions name it after
        // the first source's video.
        cameras_->PrepareRecording(numbered ? headerVideoPath : videoPaths_[0]);
    }
    if (recordWriter_ != nullptr) {
        SessionSettingsEnvironment env(arenaParts_, loader_ && loader_->Host().HasExternalDataSender());
        env.SetCalibration(&threeD_->Calibration());
        WriteRecordingSettings(*recordWriter_, env);
    }
    if (start) {
        control_->StartAllRecorders();
    } else {
        for (int i = 0; i < sourceCount_; ++i) {
            if (EngineSourceView* v = environment_->View(i)) {
                v->ReopenRecorder();
            }
        }
    }
    for (int i = 0; i < sourceCount_; ++i) {
        if (!IsSourceSlotInUse(i)) {
            continue;
        }
        SourceEngine* e = Engine(i);
        bool failed = false;
        int result = 0;
        std::string failure;
        {
            platform::ScopedLock g(e->Lock());
            RecorderLink* l = RecorderLinkOf(*e);
            result = l->OpenFilesResult();
            failed = result != 0;
            failure = l->Worker().GetOpenFailureText();
        }
        if (failed) {
            error = "source " + std::to_string(i + 1) + ": the recording files cannot be opened: " + failure;
            // No file name, no volume information, no space: the recorder's status brings the box.
            refusalHasBox_ = result == -1 || result == 3 || result == 5;
            if (start) {
                // The files that did open are closed; a recording that never started logs no stop.
                recording_ = true;
                stopLogged_.fill(true);
                StopRecording();
            } else {
                control_->DiscardAll();
                Discard3DDataFile();
            }
            return false;
        }
    }
    if (!start) {
        return true;
    }
    if (experiment != nullptr) {
        // The number is taken once its files exist, whether or not every session is stored.
        experiments.AdvanceFileNumber();
        for (int i = 0; i < sourceCount_; ++i) {
            // The photometry source of a pair has no session of its own.
            if (sessions[static_cast<size_t>(i)].videoFile.empty()) {
                continue;
            }
            if (!experiments.RecordSession(i, sessions[static_cast<size_t>(i)])) {
                error = "the session of source " + std::to_string(i + 1) + " could not be stored in experiment \"" +
                        experiment->name + "\"";
                recording_ = true;
                StopRecording();
                return false;
            }
        }
    }
    control_->RequestStartAll();
    recording_ = true;
    stopLogged_.fill(false);
    LogRecordingFreeSpace();
    EngineLogSources logSources;
    LogRecordingStarted(logSources, 0, -1, startCode, startFormat);
    window_->SourcesChanged();
    return true;
}

bool MainFrameCore::NameSessions(const std::string& folder, const std::string& date, const KST_Experiment* experiment,
                                 std::array<KST_Trial, kMaxSources>& sessions, std::array<RecordingNames, kMaxSources>& out,
                                 std::string& error)
{
    ExperimentListAccess& experiments = *experiments_;
    const int inUse = VideoConfig == kConfigCameras ? ActiveCameraCount : ActiveFileCount;
    // A photometry source recorded with one behavioural source makes a photometry pair.
    const auto& slotInUse = VideoConfig == kConfigCameras ? CameraSlotInUse : FileSlotInUse;
    bool photometryInUse = false;
    for (int i = 0; i < sourceCount_ && i < kMaxSources; ++i) {
        photometryInUse = photometryInUse || (slotInUse[static_cast<size_t>(i)] != 0 && IsAuxiliaryCameraSource(i));
    }
    const RecordingNaming naming =
        ChooseRecordingNaming(VideoConfig, inUse, -1, inUse == 2 && photometryInUse, inUse == 1 && photometryInUse);
    if (naming == RecordingNaming::kPhotometryOnlyRefused) {
        // The box says why; nothing is named.
        Prompts().ShowMessage(kPhotometryOnlyText, PromptButtons::Ok, PromptIcon::Warning);
        error.clear();
        return false;
    }
    if (naming == RecordingNaming::kNone) {
        error = "no source is in use";
        return false;
    }
    const bool pair = naming == RecordingNaming::kPhotometrySessionForAll;
    const int photometrySource = pair ? FirstAuxiliaryCameraSource() : -1;
    const bool single = naming == RecordingNaming::kSession;
    std::vector<int> numbers;
    for (int i = 0; i < sourceCount_; ++i) {
        numbers.push_back(single || (pair && i == 0) ? 0 : i + 1);
    }
    std::optional<int> number;
    if (experiment == nullptr) {
        number = FindSessionNumber(folder, date, 1, numbers, pair, FileSystemPathExists());
    } else if (experiments.GetNextFileNumber() <= kMaxSessionNumber) {
        // The experiment's counter alone numbers its sessions.
        number = experiments.GetNextFileNumber();
    } else {
        KST_LOG(0, "C968", "%s", kSessionNumberExhaustedText);
    }
    if (!number) {
        error = experiment != nullptr ? std::string("C968 ") + kSessionNumberExhaustedText
                                      : "no free session number in " + folder;
        return false;
    }
    if (pair) {
        // One session of the first slot, its behavioural source, with the photometry source's
        // names; the photometry source records under them and has no session of its own.
        SessionNames names = MakeSessionNames(folder, date, *number, 0, true);
        if (experiment != nullptr) {
            names = NamePhotometryPairSession(*experiment, folder, date, *number, 0, photometrySource, sessions[0]);
            askingSessionValues_ = true;
            const bool confirmed =
                AskSessionValues(sessionPrompt_.get(), *experiment, VideoConfig == kConfigCameras, true, 1, sessions[0]);
            askingSessionValues_ = false;
            if (!confirmed) {
                error.clear();
                return false;
            }
        }
        for (int i = 0; i < sourceCount_ && i < kMaxSources; ++i) {
            out[static_cast<size_t>(i)] =
                i == 0 ? names.main
                       : i == photometrySource ? names.photometry
                                               : MakeSessionNames(folder, date, *number, i + 1, false).main;
        }
        return true;
    }
    for (int i = 0; i < sourceCount_ && i < kMaxSources; ++i) {
        const int k = numbers[static_cast<size_t>(i)];
        // Only a tracking source in use makes a session of the experiment; a source switched off
        // records nothing, and a photometry source records its files without a session.
        if (experiment == nullptr || !IsSourceSlotInUse(i) || !IsTrackingSource(i)) {
            out[static_cast<size_t>(i)] = MakeSessionNames(folder, date, *number, k, false).main;
            continue;
        }
        KST_Trial& session = sessions[static_cast<size_t>(i)];
        out[static_cast<size_t>(i)] = NameExperimentSession(*experiment, folder, date, *number, i, k, session).main;
        // The first Cancel starts nothing; the experiment's number stays.
        askingSessionValues_ = true;
        const bool confirmed =
            AskSessionValues(sessionPrompt_.get(), *experiment, VideoConfig == kConfigCameras, single, i + 1, session);
        askingSessionValues_ = false;
        if (!confirmed) {
            error.clear();
            return false;
        }
    }
    return true;
}

NumberedNaming MainFrameCore::NameNumbered(const std::string& folder, const std::string& date)
{
    NumberedNamingRequest request;
    request.folder = folder;
    request.date = date;
    request.cameras = VideoConfig == kConfigCameras;
    request.remoteControl = dvr_->IsArmed();
    for (int i = 0; i < sourceCount_ && i < kMaxSources; ++i) {
        NamingSlot slot;
        slot.inUse = (request.cameras ? CameraSlotInUse : FileSlotInUse)[static_cast<size_t>(i)] != 0;
        if (SourceEngine* e = Engine(i)) {
            platform::ScopedLock g(e->Lock());
            slot.writesVideo = e->outputAvi;
            slot.writesData = e->outputDvt;
            slot.playedFile = e->IsFileSource() ? e->videoFilePath : std::string();
        }
        request.sourceSlots.push_back(slot);
    }
    return BuildNumberedRecordingNames(request, FileSystemPathExists(), dvr_->FileNamePrompt());
}

void MainFrameCore::LogSourceStopped(int source, const char* code, const char* format) const
{
    EngineLogSources logSources;
    LogRecordingStopped(logSources, source, code, format);
}

void MainFrameCore::BeginStopRecording()
{
    if (!recording_ || stopping_) {
        return;
    }
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = Engine(i);
        RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
        if (l == nullptr) {
            continue;
        }
        platform::ScopedLock g(e->Lock());
        recorded_[static_cast<size_t>(i)] = l->QueuedFrames();
        dropped_[static_cast<size_t>(i)] = l->Worker().GetDroppedFrames();
        peak_[static_cast<size_t>(i)] = l->Worker().GetPeakQueueDepth();
    }
    stopping_ = true;
    control_->StopAllRecorders();
    SwitchOffRecordingStrobes();
}

bool MainFrameCore::AllWritersClosed() const
{
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = EngineOf(i);
        RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
        if (l != nullptr && l->Worker().IsWriterOpen()) {
            return false;
        }
    }
    return true;
}

void MainFrameCore::FinishStopRecording()
{
    if (!recording_) {
        return;
    }
    EngineLogSources logSources;
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = Engine(i);
        if (RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr) {
            // A frame queued while the stop was on its way is in the file too: count it.
            {
                platform::ScopedLock g(e->Lock());
                recorded_[static_cast<size_t>(i)] = l->QueuedFrames();
                dropped_[static_cast<size_t>(i)] = l->Worker().GetDroppedFrames();
                peak_[static_cast<size_t>(i)] = l->Worker().GetPeakQueueDepth();
            }
            if (!stopLogged_[static_cast<size_t>(i)]) {
                LogRecordingStopped(logSources, i, stopCode_.c_str(), stopFormat_.c_str());
            }
        }
    }
    recording_ = false;
    stopping_ = false;
    Close3DDataFile();
    ApplyReceivedName();
    dvr_->OnRecordingFinished();
    window_->SourcesChanged();
}

void MainFrameCore::FinishStopWhenClosed()
{
    if (!recording_ || !AllWritersClosed()) {
        return;
    }
    stopping_ = true;
    FinishStopRecording();
}

void MainFrameCore::StopRecording()
{
    if (!recording_) {
        return;
    }
    BeginStopRecording();
    // The writer threads close the videos once they have written every queued frame.
    const auto guard = Clock::now() + kCloseLimit;
    while (!AllWritersClosed() && Clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = Engine(i);
        RecorderLink* l = e != nullptr ? RecorderLinkOf(*e) : nullptr;
        if (l != nullptr && l->Worker().IsWriterOpen()) {
            KST_LOG(0, "C300", "Source %d: the video file was not closed in time", i + 1);
        }
    }
    FinishStopRecording();
}

void MainFrameCore::CancelPendingSequenceEvents()
{
    const GlobalEvents::AllSourcesLock all(*global_);
    for (int i = 0; i < sourceCount_ && i < kMaxSources; ++i) {
        if (SourceEngine* e = Engine(i)) {
            e->CancelPendingSequenceEvents();
        }
    }
}

void MainFrameCore::OnSourceRecordingStopped(int source)
{
    if (source < 0 || source >= sourceCount_ || source >= kMaxSources) {
        return;
    }
    // A recorder already stopped takes the stop as a no-op, as the stop of every source gives it.
    if (RecordingSourceView* view = environment_->Source(source)) {
        view->StopRecorder(environment_->Now());
    }
    CancelPendingSequenceEvents();
    // The camera's sync line no longer carries the recording level (a stop of every source clears
    // every camera's entry; this one stopped alone).
    if (VideoConfig == kConfigCameras && CameraSlotInUse[static_cast<size_t>(source)] != 0) {
        environment_->SetSyncOutputRecording(source, false);
    }
    if (closePending_) {
        return;
    }
    for (int i = 0; i < sourceCount_ && i < kMaxSources; ++i) {
        if (SourceEngine* e = Engine(i)) {
            platform::ScopedLock g(e->Lock());
            e->SetDvrRequestPending(false);
        }
    }
    // The status panes, the source's panes and the sessions view follow the recording states.
    window_->RefreshPanes(source);
    window_->SourcesChanged();
}

void MainFrameCore::OnRecorderStatus(const platform::PostedMessage& m)
{
    const int status = static_cast<int>(static_cast<int64_t>(m.wParam));
    const int source = static_cast<int>(m.lParam);
    if (status == kRecorderStarted) {
        OnCameraRecordingStarted(source);
    } else if (status == kRecorderStopped) {
        OnCameraRecordingStopped(source);
        // A file source's recording ends with its file or its stop: the same tidying as a source's
        // own Stop in the camera configuration.
        if (VideoConfig == kConfigFiles) {
            OnSourceRecordingStopped(source);
        }
    }
    if (status == kRecorderStopped && AllWritersClosed()) {
        if (stopping_) {
            FinishStopRecording();
        }
        if (closePending_ && !control_->IsAnySourceRecording()) {
            FinishClose();
        }
    }
    window_->SourcesChanged();
}

void MainFrameCore::FinishClose()
{
    closePending_ = false;
    closePendingSeconds_ = 0;
    timers_->KillTimer(kTimerSecond);
    playback_->StopPlaybackTimer();
    window_->CloseWindow();
}

void MainFrameCore::CheckPendingClose()
{
    if (!closePending_ || control_->IsAnySourceRecording()) {
        return;
    }
    constexpr int kWriterSeconds = 10;
    if (AllWritersClosed() || ++closePendingSeconds_ > kWriterSeconds) {
        if (!AllWritersClosed()) {
            KST_LOG(0, "C306", "The recorders did not report their stop in time; the window closes");
        }
        if (stopping_) {
            FinishStopRecording();
        }
        FinishClose();
    }
}

} // namespace kst
