/*
 * Connects the 3D calibration objects to the main frame. The calibration manager and the
 * triangulation see the sources through Sources, and the calibration steps reach timers, panes and
 * engine locks through Host. Workers leave a timer period in FrontEnd, which the next calibration
 * tick collects before it advances the steps. The posted calibration result also goes to the
 * steps. The public methods are called on the user-interface thread and forward to these objects,
 * taking an engine's lock where they read its state.
 */
#include "shell/MainFrameThreeD.h"

#include <filesystem>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "foundation/UserPrompts.h"
#include "platform/Folders.h"
#include "settings/records/EngineRecordsHost.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameWindow.h"
#include "shell/ThreeDCalibrationSteps.h"
#include "shell/WindowTimers.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/CalibrationFrontEnd.h"
#include "threed/CalibrationSounds.h"
#include "threed/ReconstructionFiles.h"

namespace kst {

namespace {

// The manager has this size until StartCalibration finds a camera engine and resets it to that
// camera's frame size.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

} // namespace

// The sources as the 3D code sees them: cameras in camera configuration, files otherwise.
class MainFrameThreeD::Sources final : public ThreeDSourceView {
public:
    explicit Sources(MainFrameCore& core) : core_(core) {}

    // Read by the synchronisation thread, which holds no engine lock.
    int GetTrackingMode() const override {
        // Source 0 answers for the whole program. The published mode is read because no lock is
        // taken here, unlike GetFileSources, which reads the mode under the engine's lock.
        SourceEngine* e = core_.Engine(0);
        return e != nullptr ? e->GetPublishedTrackingMode() : 0;
    }
    bool IsSourceInUse(int source) const override {
        // The range check comes before the cast, since a negative number cast to size_t would
        // index far outside the slot arrays.
        if (source < 0 || source >= kMaxSources) return false;
        return VideoConfig == kConfigCameras ? CameraSlotInUse[static_cast<size_t>(source)] != 0
                                             : FileSlotInUse[static_cast<size_t>(source)] != 0;
    }
    bool IsCameraActive(int source) const override {
        return VideoConfig == kConfigCameras && source >= 0 && source < kMaxSources &&
               CameraSlotInUse[static_cast<size_t>(source)] != 0;
    }
    std::vector<OfflineSource> GetFileSources() const override {
        std::vector<OfflineSource> out;
        if (VideoConfig != kConfigFiles) return out;
        for (int i = 0; i < core_.SourceCount(); ++i) {
            SourceEngine* e = core_.Engine(i);
            if (e == nullptr || !IsSourceInUse(i)) continue;
            // The lock covers one engine at a time, so each entry is consistent in itself, but two
            // entries may be read at slightly different moments.
            platform::ScopedLock guard(e->Lock());
            OfflineSource s;
            // Skipped sources leave no gap in the list, so the source number is stored: with
            // sources 0 and 2 in use, the entry at index 1 carries source 2.
            s.source = i;
            s.videoPath = e->videoFilePath;
            s.dvtPath = recon_files::DvtPathFor(e->videoFilePath);
            s.trackingMode = e->GetTrackingMode();
            s.validVideo = e->HasValidVideoFile();
            s.frameWidth = e->GetFrameWidth();
            s.frameHeight = e->GetFrameHeight();
            out.push_back(s);
        }
        return out;
    }

private:
    MainFrameCore& core_;
};

// What the calibration steps reach of the main frame.
class MainFrameThreeD::Host final : public CalibrationStepsHost {
public:
    Host(MainFrameCore& core, const Sources& sources) : core_(core), sources_(sources) {}

    // This is the number of slots, not of cameras present; IsCameraInUse tells which of them are
    // taken.
    int GetSourceCount() const override { return kMaxSources; }
    bool IsCameraInUse(int source) const override { return sources_.IsCameraActive(source); }
    // The lock stays the engine's own and the caller does the locking. The result is null for a
    // source without an engine.
    platform::RecursiveLock* GetEngineLock(int source) override {
        SourceEngine* e = core_.Engine(source);
        return e != nullptr ? &e->Lock() : nullptr;
    }
    void SetCalibrationTimer(uint32_t periodMs) override {
        if (periodMs == 0) {
            core_.Timers().KillTimer(MainFrameCore::kTimerCalibration);
        } else {
            core_.Timers().SetTimer(MainFrameCore::kTimerCalibration, periodMs);
        }
    }
    void SetStatusText(const std::string& text) override { core_.Window().SetStatusText(text); }
    void RedrawArenaLayers(bool) override {
        for (int i = 0; i < core_.SourceCount(); ++i)
            if (sources_.IsCameraActive(i)) core_.Window().RedrawSourceView(i);
    }
    void UpdatePropertyWindow() override { core_.Window().RefreshPanes(-1); }
    // The calibration hides the cameras' file-name and time-code overlays and restores them after.
    bool GetOverlayFlag(int source, bool timeCode) const override {
        SourceEngine* e = core_.Engine(source);
        // A missing engine reads as off and SetOverlayFlag ignores it, so saving and restoring the
        // flags can run over every slot.
        if (e == nullptr) return false;
        platform::ScopedLock guard(e->Lock());
        return timeCode ? e->IsTimecodeVisible() : e->IsFileNameVisible();
    }
    void SetOverlayFlag(int source, bool timeCode, bool on) override {
        SourceEngine* e = core_.Engine(source);
        if (e == nullptr) return;
        platform::ScopedLock guard(e->Lock());
        if (timeCode) {
            e->SetTimecodeVisible(on);
        } else {
            e->SetFileNameVisible(on);
        }
    }

private:
    MainFrameCore& core_;
    const Sources& sources_;
};

// The workers' requests of the window: the timer period they ask for is taken up on the next tick
// (workers never touch the window's timers themselves).
class MainFrameThreeD::FrontEnd final : public CalibrationFrontEnd {
public:
    void RestartTimer(uint32_t periodMs) override { period_.store(periodMs); }
    // Reading and clearing are one atomic step, so a period stored in between is not lost.
    // Requests of 500 and then 40 before a tick give 40, and the next call gives 0, which means
    // nothing was asked.
    uint32_t TakePeriod() { return period_.exchange(0); }

private:
    std::atomic<uint32_t> period_{0};
};

// Host keeps a reference to *sources_, so the sources must be built first. Members are built in
// the order of their declaration in the class, not of this list.
MainFrameThreeD::MainFrameThreeD(MainFrameCore& core)
    : core_(core),
      sources_(std::make_unique<Sources>(core)),
      host_(std::make_unique<Host>(core, *sources_)),
      frontEnd_(std::make_unique<FrontEnd>()),
      sounds_(std::make_unique<PlatformCalibrationSounds>(SoundsFolder())),
      metr_(std::make_unique<CMetr3D>()),
      manager_(std::make_unique<CVistrel>(kDefaultWidth, kDefaultHeight)) {
    // The manager gets plain pointers to objects this class owns, so they must all outlive it.
    manager_->SetTriangulation(metr_.get());
    manager_->SetSourceView(sources_.get());
    manager_->SetFrontEnd(frontEnd_.get());
    manager_->SetSounds(sounds_.get());
    manager_->SetMainWindow(core.MainWindowId());
    metr_->SetSourceView(sources_.get());
    metr_->SetRefreshWindow(core.MainWindowId());
    steps_ = std::make_unique<ThreeDCalibrationSteps>(*manager_, *host_);
    core.OnTimerWork(MainFrameCore::kTimerCalibration, [this] {
        // The requested period is applied before the step runs, so a step that changes or stops
        // the timer has the last word. A request waits for a tick, so it takes effect only while
        // the timer is running.
        if (const uint32_t period = frontEnd_->TakePeriod(); period != 0) host_->SetCalibrationTimer(period);
        steps_->OnCalibrationTimer();
    });
    core.Messages().On(frame_msg::kCalibrationResult,
                       [this](const platform::PostedMessage& m) { steps_->On3DCalibrationEnd(m.wParam); });
}

// The steps were built on references to the manager and the host, so they are destroyed before
// either.
MainFrameThreeD::~MainFrameThreeD() {
    // The workers stop with the manager, before the triangulation and the front end it uses.
    steps_.reset();
    manager_.reset();
}

void MainFrameThreeD::InstallInto(EngineRecordsHost& host) { host.Set3DObjects(manager_.get(), metr_.get()); }

platform::FileResult MainFrameThreeD::StartCalibration(const std::string& calibrationFile) {
    const int source = sources_->GetFirstCamera();
    SourceEngine* e = core_.Engine(source);
    // Snapshots are taken at the cameras' frame size.
    if (e != nullptr) {
        platform::ScopedLock guard(e->Lock());
        // Without an engine this is skipped and the manager keeps its current size. The engine's
        // lock is released again before the steps start.
        manager_->Reset(e->GetFrameWidth(), e->GetFrameHeight());
    }
    return steps_->Start3DCalibration(calibrationFile);
}

void MainFrameThreeD::DropReconstruction() {
    // The data must be gone before the windows are told, because they redraw at once and read the
    // 3D objects again. windows_ is never null: SetWindows replaces null with noWindows_.
    metr_->Invalidate();
    windows_->SceneDropped();
}

void MainFrameThreeD::StopCalibration() {
    if (manager_->IsCalibrating()) steps_->Reset3DCalibration();
}

zkl::LoadReport MainFrameThreeD::LoadCalibrationFile(const std::string& path) {
    return zkl::LoadCalibrationCommand(*manager_, path, manager_->GetFrameWidth(), manager_->GetFrameHeight());
}

bool MainFrameThreeD::SaveCalibrationFile(const std::string& path) { return zkl::SaveCalibrationCommand(*manager_, path); }

bool MainFrameThreeD::RefusesClose() const {
    // A refusal also shows a message, so one close attempt should ask only once.
    if (!manager_->IsCalibrating()) return false;
    Prompts().ShowMessage("Cannot exit. Stop calibration first.", PromptButtons::Ok, PromptIcon::Warning);
    return true;
}

std::string MainFrameThreeD::SoundsFolder() {
    const std::string program = platform::ProgramFolder();
    if (program.empty()) return "Sounds/";
    std::filesystem::path p(program);
    // The first parent_path only removes the trailing slash: "/opt/app/bin/" becomes
    // "/opt/app/bin", then "/opt/app", and the result is "/opt/app/Sounds/".
    p = p.parent_path().parent_path(); // the program folder ends with '/'
    return (p / "Sounds").string() + "/";
}

} // namespace kst
