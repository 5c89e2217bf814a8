// The camera configuration of the main frame: camera sources on the simulated camera layer.
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/SourceEngine.h"
#include "engine/camera/SimulatedCamera.h"
#include "engine/camera/SourceCameras.h"
#include "engine/playback/FrameThreads.h"
#include "engine/playback/PlaybackControls.h"
#include "foundation/MorvLog.h"
#include "settings/records/EngineRecordsHost.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/MainFrameThreeD.h"
#include "threed/CMetr3D.h"
#include "shell/MainFrameWindow.h"
#include "shell/MainFrameServices.h"
#include "shell/RecorderLink.h"
#include "equipment/AccesBoard.h"
#include "shell/SettingsLoader.h"
#include "recording/SourceControl.h"
#include "events/GlobalEvents.h"

namespace kst {

bool MainFrameCore::OpenCameras(const CameraSetup& setup, std::string& error)
{
    if (setup.count < 1 || setup.count > kMaxSources) {
        error = "between 1 and 9 cameras are needed";
        return false;
    }
    if (setup.rate < 1 || setup.rate > 500 || setup.width < 16 || setup.height < 16 || setup.width > 4096 ||
        setup.height > 4096) {
        error = "a camera runs at 1 to 500 frames per second with 16 to 4096 pixels a side";
        return false;
    }
    if (setup.videoFiles.size() > 1 && setup.videoFiles.size() != static_cast<size_t>(setup.count)) {
        error = "one video file for every camera, or one per camera, is needed";
        return false;
    }
    playback_->StopPlaybackTimer();
    CloseSourceVideos();
    CloseSources();
    // The cameras of a configuration opened before go with its sources.
    DetachSourceCameras();
    // The camera layer reports the simulated cameras: every one of the first kind, the first the
    // master whose frame step evaluates the global combinations.
    auto manager = std::make_unique<SimulatedCameraManager>();
    // FireFly cameras are driven through their strobe helpers; every other name is a Stingray.
    const bool firefly = setup.model == CameraStrobe::kFireflyColor || setup.model == CameraStrobe::kFireflyMono;
    const CameraModel model = setup.model == CameraStrobe::kFireflyColor  ? CameraModel::kFireflyColor
                              : setup.model == CameraStrobe::kFireflyMono ? CameraModel::kFireflyMono
                                                                          : CameraModel::kStingray;
    for (int i = 0; i < setup.count; ++i) {
        manager->models[i] = model;
    }
    manager->master = 0;
    // The master camera's signals are the ones timer 100 watches.
    manager->watched = 0;
    // Cameras offer at least the rate they run at; the monochrome model sees in grey only.
    manager->maxFrameRate = std::max(manager->maxFrameRate, setup.rate);
    manager->monochrome = setup.model == CameraStrobe::kFireflyMono ? setup.count : 0;
    InstallCameraManager(std::move(manager));
    cameraManagerInstalled_ = true;
    if (!cameras_) {
        cameras_ = std::make_unique<MainFrameCameras>(*control_, *global_, *extSender_);
        cameras_->SetThreeD(&threeD_->Triangulation());
    }
    CameraSetup withLoss = setup;
    if (std::string why; !SimulatedSignalLossFromEnvironment(withLoss.signalLoss, why)) {
        KST_LOG(0, "C797", "%s; no signal is lost", why.c_str());
    }
    cameras_->SetSetup(withLoss);
    SetWatchedCameraQuery([this] { return WatchedCameraNow(); });
    VideoConfig = kConfigCameras;
    CameraSlotInUse.fill(0);
    FileSlotInUse.fill(0);
    ActiveFileCount = 0;
    sourceCount_ = setup.count;
    kst::SourceCount = sourceCount_;
    SelectedSource = 0;
    for (int i = 0; i < sourceCount_; ++i) {
        VideoSourceSlot* slot = CreateSourceSlot(i, receiver_->Id(), 0, setup.width, setup.height);
        if (slot == nullptr || slot->Engine() == nullptr) {
            error = "source " + std::to_string(i + 1) + " cannot be created";
            return false;
        }
        slot->SetKind(kSourceCamera);
        slot->width = setup.width;
        slot->height = setup.height;
        CameraSlotInUse[static_cast<size_t>(i)] = 1;
        SourceEngine& e = *slot->Engine();
        platform::ScopedLock g(e.Lock());
        e.viewVisible = window_->IsVideoViewShown(i);
        if (!cameras_->SetUpCameraSource(e, i, error)) {
            return false;
        }
        // A camera watching a video file has the file's frame size.
        slot->width = e.FullFrame()->width;
        slot->height = e.FullFrame()->height;
        if (firefly) {
            SetStrobeCameraOfSource(i, cameras_->Strobe(i));
        } else {
            AttachSimulatedCamera(i, CameraModel::kStingray, setup.rate, slot->width, slot->height);
        }
        e.SetCameraStarted(true); // the camera layer started it with its source
        ApplyResultOptions(e);
    }
    ActiveCameraCount = sourceCount_;
    // The simulated board receives the acquisition system's 1 MHz clock and triggers the cameras.
    services_->Board().SetClockRate(1.0e6);
    CreateLoaders();
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine& e = *Engine(i);
        platform::ScopedLock g(e.Lock());
        cameras_->SetUpTracker(e, i);
    }
    if (!cameras_->StartThreads()) {
        error = "the synchronisation thread cannot be started";
        return false;
    }
    KST_LOG(0, "C521", "%d simulated camera(s) at %d frames per second, %dx%d", setup.count, setup.rate, setup.width,
            setup.height);
    // The new engines take the equipment's mode as those they replace had it.
    SetExternalEquipment(equipment_);
    window_->SourcesChanged();
    return true;
}

bool MainFrameCore::RunCameras(double seconds, bool fast,
                               const std::function<void(const std::vector<SessionFrameRow>&)>& onRows)
{
    collectRows_.store(true);
    const auto started = std::chrono::steady_clock::now();
    if (!StartCameraCapture(seconds, fast)) {
        collectRows_.store(false);
        return false;
    }
    auto deliver = [&] {
        std::vector<SessionFrameRow> rows = TakeRows();
        if (!rows.empty() && onRows) {
            onRows(rows);
        }
        if (roundWork_) {
            roundWork_();
        }
        PumpMessages();
        RunDueTimers();
        PollServer();
    };
    stoppedEarly_ = false;
    while (!cameras_->CaptureFinished()) {
        if (stopRequest_ && stopRequest_()) {
            stoppedEarly_ = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        deliver();
    }
    StopCameraCapture();
    collectRows_.store(false);
    deliver();
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return true;
}

std::optional<WatchedCamera> MainFrameCore::WatchedCameraNow()
{
    const int w = Cameras().GetWatchedSourceIndex();
    if (w < 0 || w >= sourceCount_ || w >= kMaxSources || CameraSlotInUse[static_cast<size_t>(w)] == 0) {
        return std::nullopt;
    }
    SourceEngine* e = EngineOf(w);
    if (e == nullptr) {
        return std::nullopt;
    }
    WatchedCamera c;
    c.source = w;
    // A camera with its feature object numbers the frames its trigger (the clock) gives; a
    // strobe-driven one is known only by the frames it delivers.
    c.hasFeatures = CameraOfSource(w) != nullptr;
    c.delivers = !c.hasFeatures && StrobeCameraOfSource(w) != nullptr;
    platform::ScopedLock g(e->Lock());
    c.measuredRate = e->GetMeasuredFrameRate();
    RecorderLink* l = RecorderLinkOf(*e);
    c.rateCeiling = l != nullptr ? l->Worker().GetMaxFrameRate() : 0.0;
    c.frameNumber = c.hasFeatures ? e->runningFrameNumber : e->shownFrameNumber;
    return c;
}

bool MainFrameCore::StartCameraCapture(double seconds, bool fast)
{
    if (!cameras_ || VideoConfig != kConfigCameras || sourceCount_ <= 0) {
        return false;
    }
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = Engine(i);
        platform::ScopedLock g(e->Lock());
        if (e->playbackState != kRecordingPlayback) {
            e->playbackState = kPlaying;
        }
    }
    return cameras_->StartCapture(seconds, fast);
}

void MainFrameCore::StopCameraCapture()
{
    if (cameras_) {
        cameras_->StopCapture();
    }
    camerasInitialising_.store(false);
}

void MainFrameCore::CloseCameras()
{
    camerasInitialising_.store(false);
    if (cameras_) {
        cameras_->StopThreads();
        cameras_->ResetStrobes();
    }
    DetachSourceCameras();
    if (cameraManagerInstalled_) {
        InstallCameraManager(nullptr);
        cameraManagerInstalled_ = false;
    }
}

CameraRunReport MainFrameCore::CameraReport() const { return cameras_ ? cameras_->Report() : CameraRunReport{}; }

} // namespace kst
