#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "equipment/CameraStrobe.h"
#include "equipment/FrameRecordRing.h"
#include "equipment/SimulatedCameras.h"
#include "equipment/SyncEnvironment.h"
#include "engine/SourceSlots.h"

namespace kst {

class CExtSender;
class CMetr3D;
class GlobalEvents;
class SourceControl;
class SourceEngine;
class SyncThread;

// A camera configuration as the simulated camera layer offers it.
struct CameraSetup {
    int count = 1;
    CameraSceneKind scene = CameraSceneKind::kBody;
    int rate = 25; // frames per second of every camera
    int width = 640, height = 480;
    // Frames a camera loses on its link: (source index, frame index).
    std::vector<std::pair<int, uint32_t>> drops;
    // The model name every camera reports (its strobe helper's camera information).
    std::string model = "Stingray";
    // Video files the cameras look at instead of the scene: none, one for every camera, or one per
    // camera in source order. A camera takes its file's frame size; the scene kind still chooses
    // the tracker set-up, so it names what the files show.
    std::vector<std::string> videoFiles;
    // A signal lost during the run (KST_SIMULATED_CAMERAS); the watched camera is source 0.
    SimulatedSignalLoss signalLoss;
    // The file camera `source` looks at; empty for the scene.
    std::string VideoFileOf(int source) const
    {
        if (videoFiles.empty()) {
            return {};
        }
        return videoFiles.size() == 1 ? videoFiles[0] : videoFiles[static_cast<size_t>(source)];
    }
};

// What the camera configuration's back ends received during a run.
struct CameraRunReport {
    struct Camera {
        uint64_t delivered = 0;     // frames the camera delivered into its engine
        uint64_t lost = 0;          // frames it lost before they reached the engine
        uint64_t recordsDropped = 0; // frame records that found the synchronisation ring full
        uint64_t recordLevelFrames = 0; // frames whose sync line carried the recording level
        // The strobe writes the camera received, in order: pin and the control written.
        std::vector<std::pair<int, StrobeControl>> strobeWrites;
        std::vector<SimulatedStrobeCamera::RegisterWrite> registerWrites;
        // The picture properties and sync intervals a strobe-driven camera took, in order.
        std::vector<StrobePropertyValue> propertyWrites;
        std::vector<int> syncIntervals;
    };
    bool tdtConnected = false;
    int tdtPacketLength = 0;
    uint64_t tdtPackets = 0;        // packets built and handed to the sender
    uint64_t tdtDroppedPackets = 0; // packets that found the sender's ring full
    std::vector<Camera> cameras;
    uint64_t synchronised = 0; // frames the synchronisation thread lined up
    uint64_t skippedRecords = 0;
};

// The camera side of the main frame: the camera sources' frame path (engine frame step, frame
// record, "SynDataReadyEvent"), the capture threads of the simulated cameras, the frame-record rings
// and the synchronisation thread. Everything but the frame path runs on the user-interface thread.
class MainFrameCameras final : public SyncEnvironment {
public:
    // ext: the main frame's external sender, which outlives the camera side.
    MainFrameCameras(SourceControl& control, GlobalEvents& global, CExtSender& ext);
    ~MainFrameCameras() override;
    MainFrameCameras(const MainFrameCameras&) = delete;
    MainFrameCameras& operator=(const MainFrameCameras&) = delete;

    const CameraSetup& Setup() const { return setup_; }
    void SetSetup(const CameraSetup& setup) { setup_ = setup; }
    // Sets engine e up as camera source i (engine lock held): its picture (the scene or its video
    // file), size and rate. False with the reason when its video file cannot be read.
    bool SetUpCameraSource(SourceEngine& e, int source, std::string& error);
    // The tracker for the scene the cameras see (once the settings families are in place).
    void SetUpTracker(SourceEngine& e, int source);
    // Starts the synchronisation thread once; false when it cannot run.
    bool StartThreads();
    // Stops the capture and the synchronisation threads (before the sources go).
    void StopThreads();

    // A recording starts: every camera source's ring is prepared for the tracking mode.
    void PrepareRecording(const std::string& firstVideoPath);

    // Starts the capture threads for the frames of that many seconds, at CaptureRate().
    bool StartCapture(double seconds, bool fast);
    int CaptureRate() const;
    bool CaptureFinished() const;
    // In fast mode the cameras go no further than frame index `frames` until it is raised (see
    // CameraCapture::LimitFastFrames); CaptureProgress: the frames every camera has gone through.
    void LimitFastCapture(uint32_t frames) { capture_.LimitFastFrames(frames); }
    uint32_t CaptureProgress() const { return capture_.Progress(); }
    // Every camera source in use has delivered a frame of the capture running (false with none).
    bool AllCamerasDelivering() const;
    void StopCapture();
    CameraRunReport Report() const;
    // A held camera source's frames are delivered but not processed: no frame step, no frame
    // record, no synchronisation signal, while the user-interface thread reconfigures it. Written
    // and read under the source's engine lock.
    void SetHeld(int source, bool held);
    bool IsHeld(int source) const;

    // The strobe helper of camera source i (null when it has none). Its camera is the simulated
    // back end, whose writes the run's report lists.
    CameraStrobe* Strobe(int source);
    // A recording of camera source i started or stopped: its strobe output (pin 1) on or off; a
    // strobe already in that state is left alone (the start and the stop each reach it twice).
    void SwitchStrobe(int source, bool on);
    // The camera sources are torn down: every strobe off and every camera re-initialised.
    void ResetStrobes();

    SyncThread& Sync() { return *sync_; }
    // The main frame's 3D metrics, which the synchronisation thread feeds in step (null: none).
    // Set before the cameras run; it outlives the camera side.
    void SetThreeD(CMetr3D* threeD) { threeD_ = threeD; }
    CExtSender& External() { return *ext_; }

    // The TDT link: connects to host (port 0: the processor's port 22022), logging the outcome
    // (C214, or C985, C986, C987); DisconnectTdt sends the closing word and logs C213 when connected.
    int ConnectTdt(const std::string& host, uint16_t port);
    void DisconnectTdt();
    // Layout and ring of the TDT packets for the recording whose first video is firstVideoPath
    // ("_UDPHeader.txt" beside it); called when a recording starts with the link connected.
    void PrepareTdtLayout(const std::string& firstVideoPath);
    FrameRecordRing& Ring(int source) { return rings_[static_cast<size_t>(source)]; }

    // SyncEnvironment (called from the synchronisation thread).
    int GetSourceSlotCount() const override;
    bool IsSourceInUse(int slot) const override;
    int GetUsedCameraCount() const override;
    FrameRecordRing* GetFrameRecordRing(int slot) override;
    int GetSyncLeaderIndex() const override;
    bool IsCameraConfiguration() const override;
    bool AreAllCamerasRecording() const override;
    int GetTrackingMode() const override { return trackingMode_.load(); }
    bool IsGlobalCombinationActive(int k) override;
    ThreeDSync* GetThreeD() override;

private:
    // One frame of a camera, on its capture thread.
    void DeliverFrame(int source, uint32_t frame);
    void WriteFrameRecord(SourceEngine& e, int source, uint32_t frame);

    SourceControl& control_;
    GlobalEvents& global_;
    CameraSetup setup_;
    std::array<bool, kMaxSources> held_{}; // under each source's engine lock
    std::atomic<int> trackingMode_{0};
    std::atomic<bool> fast_{false};
    std::array<FrameRecordRing, kMaxSources> rings_;
    std::array<std::unique_ptr<SimulatedStrobeCamera>, kMaxSources> strobeCameras_;
    std::array<std::unique_ptr<CameraStrobe>, kMaxSources> strobes_;
    std::array<std::atomic<uint64_t>, kMaxSources> recordLevelFrames_{};
    std::array<bool, kMaxSources> strobeOn_{}; // user-interface thread only
    CExtSender* ext_; // the main frame's; the synchronisation thread builds its packets
    CMetr3D* threeD_ = nullptr;
    std::unique_ptr<SyncThread> sync_;
    CameraCapture capture_;
};

} // namespace kst
