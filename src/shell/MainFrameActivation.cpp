#include <algorithm>
#include <limits>
#include <string>

#include "engine/SourceEngine.h"
#include "engine/playback/FrameThreads.h"
#include "engine/playback/PlaybackControls.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/MainFrameWindow.h"
#include "shell/RecorderLink.h"
#include "shell/WindowTimers.h"

namespace kst {

namespace {
// The file configuration's start: one file source, the first.
void UseFirstFileSourceOnly()
{
    FileSlotInUse.fill(0);
    FileSlotInUse[0] = 1;
    ActiveFileCount = 1;
}
} // namespace

bool MainFrameCore::FirstActivation()
{
    if (activated_ || !NoSlotsCreated()) {
        return false;
    }
    activated_ = true;
    // Listed once with each timer, however often the frame is created or activated.
    playback_->CreateTimers();
    if (VideoConfig == kConfigNone) {
        VideoConfig = kConfigFiles;
    }
    if (kst::SourceCount <= 0) {
        kst::SourceCount = 1;
    }
    if (VideoConfig == kConfigFiles && ActiveFileCount <= 0) {
        UseFirstFileSourceOnly();
    }
    const bool cameras = VideoConfig == kConfigCameras && OpenStartCameras();
    if (!cameras) {
        CreateConfiguredSources();
        if (!playback_->Playback().StartFileFrameThreads()) {
            KST_LOG(0, "C301", "The frame threads of the sources cannot start");
        }
    }
    SetExternalEquipment(equipment_);
    StartWindowTimers();
    ConnectAcquisitionClient();
    if (cameras) {
        StartLiveCameras(true);
    }
    window_->SourcesChanged();
    return true;
}

bool MainFrameCore::OpenStartCameras()
{
    CameraSetup setup = startCameraSetup_ ? *startCameraSetup_ : CameraSetup{};
    setup.count = std::clamp(camerasFound_, 1, kMaxSources);
    std::string error;
    if (OpenCameras(setup, error)) {
        return true;
    }
    // The program still starts: on the file configuration, as without cameras.
    KST_LOG(0, "C360", "The cameras cannot be opened (%s). Switching to File mode", error.c_str());
    CloseSources();
    VideoConfig = kConfigFiles;
    CameraSlotInUse.fill(0);
    ActiveCameraCount = 0;
    UseFirstFileSourceOnly();
    kst::SourceCount = 1;
    return false;
}

void MainFrameCore::StartLiveCameras(bool atStart)
{
    camerasInitialising_.store(true);
    if (atStart) {
        KST_LOG(0, "C211", "Initializing cameras at start");
    }
    window_->SourcesChanged();
    if (!StartCameraCapture(std::numeric_limits<double>::infinity(), false)) {
        camerasInitialising_.store(false);
        KST_LOG(0, "C361", "The cameras' capture cannot be started");
    }
}

void MainFrameCore::CheckCamerasRunning()
{
    if (camerasInitialising_.load() && cameras_ && cameras_->AllCamerasDelivering()) {
        camerasInitialising_.store(false);
    }
}

void MainFrameCore::CreateConfiguredSources()
{
    sourceCount_ = kst::SourceCount;
    for (int i = 0; i < sourceCount_; ++i) {
        VideoSourceSlot* slot = CreateSourceSlot(i, receiver_->Id(), 0, frameWidth_, frameHeight_);
        if (slot == nullptr || slot->Engine() == nullptr) {
            continue;
        }
        SourceEngine& e = *slot->Engine();
        platform::ScopedLock g(e.Lock());
        e.viewVisible = window_->IsVideoViewShown(i);
        e.outputDvt = true;
        // The data folder is every source's recording folder.
        if (RecorderLink* l = RecorderLinkOf(e)) {
            l->Worker().SetRecordingFolder(dataFolder_);
        }
    }
    ApplyStartKinds();
    CreateLoaders();
}

void MainFrameCore::CheckDisplayMode(int screenWidth, int screenHeight, int refreshHz)
{
    screenWidth_ = screenWidth;
    screenHeight_ = screenHeight;
    refreshHz_ = refreshHz;
    tiling_ = ComputeViewTiling(kst::SourceCount, frameWidth_, frameHeight_, screenWidth, screenHeight);
    // The display's mode belongs to the user and every program on it: it is logged, never changed.
    KST_LOG(0, "C103", "Current display frequency %d Hz", refreshHz);
}

MainFrameCore::CloseAnswer MainFrameCore::RequestClose()
{
    if (closePending_) {
        return CloseAnswer::kWaitForRecordings;
    }
    if (control_->IsAnySourceRecording() || recording_) {
        // Every recording source stops; the window closes when the last one has reported its stop,
        // so no recording is cut off before its index and side files are written.
        closePending_ = true;
        BeginStopRecording();
        if (!recording_) {
            control_->StopAllRecorders();
        }
        if (AllWritersClosed() && !control_->IsAnySourceRecording()) {
            FinishStopRecording();
            closePending_ = false;
        } else {
            return CloseAnswer::kWaitForRecordings;
        }
    }
    if (calibrating_ && calibrating_()) {
        Prompts().ShowMessage("Cannot exit. Stop calibration first.", PromptButtons::Ok, PromptIcon::Warning);
        return CloseAnswer::kRefused;
    }
    timers_->KillTimer(kTimerSecond);
    playback_->StopPlaybackTimer();
    // The cameras stop before the window and its views go.
    StopCameraCapture();
    return CloseAnswer::kClose;
}

} // namespace kst
