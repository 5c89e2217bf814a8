#pragma once
#include <cstdint>
#include <string>

#include "platform/FileResult.h"

namespace kst {

class CVistrel;
class MorvLogSubscriber;

namespace platform {
class RecursiveLock;
}

// What the main frame's calibration steps reach of the main frame: the 3D property window's
// status item, the camera drivers, the engines' locks, window timer 104 and the views. The main
// frame core implements it; tools and tests install their own. Optional operations do nothing.
class CalibrationStepsHost {
public:
    virtual ~CalibrationStepsHost() = default;
    // Required.
    virtual int GetSourceCount() const = 0; // slots
    virtual bool IsCameraInUse(int source) const = 0;
    // The source's engine lock (capture requests are set under it); null without an engine.
    virtual platform::RecursiveLock* GetEngineLock(int source) = 0;
    // Window timer 104 (re)started with a period; 0 kills it.
    virtual void SetCalibrationTimer(uint32_t periodMs) = 0;
    // Optional.
    virtual void SetStatusText(const std::string& /*text*/) {}
    virtual void FlushCameraDriver(int /*source*/) {}
    virtual void ClearViews() {}
    // Arena layers of the camera sources' video views; onlyOpen: only views whose pane exists.
    virtual void RedrawArenaLayers(bool /*onlyOpen*/) {}
    // The reference camera's engine: the calibration has taken its last frame.
    virtual void SetCalibrationFinished(int /*source*/) {}
    virtual void UpdatePropertyWindow() {}
    // The file-name and time-code overlays of a source.
    virtual bool GetOverlayFlag(int /*source*/, bool /*timeCode*/) const { return false; }
    virtual void SetOverlayFlag(int /*source*/, bool /*timeCode*/, bool /*on*/) {}
};

// The main frame's side of a 3D calibration: starting it, the steps on window timer 104 (which
// tell the user which frame is due and ask the cameras for it), the end message 0x414 from the
// calibration workers, and the reset. User-interface thread only.
class ThreeDCalibrationSteps {
public:
    static constexpr uint32_t kTimerId = 104;
    static constexpr uint32_t kStartPauseMs = 2000;

    ThreeDCalibrationSteps(CVistrel& manager, CalibrationStepsHost& host);

    // The start command with the file that will receive the calibration: the file is begun
    // (header and settings), the manager started, timer 104 armed with the reference delay. The
    // first tick comes the start pause later, without holding the user-interface thread.
    platform::FileResult Start3DCalibration(const std::string& calibrationFile);
    // Timer 104.
    void OnCalibrationTimer();
    void StartCalibrationStep();
    // Message 0x414: 1 finished, 2 a camera without reference frame, 0 failed.
    void On3DCalibrationEnd(uint64_t outcome);
    // Stops the procedure (the stop command, or the end of a calibration): every request and phase
    // flag cleared and the sources' overlays restored.
    void Reset3DCalibration();

    const std::string& GetStatusText() const { return status_; }
    uint32_t GetTimerPeriod() const { return timerPeriod_; }
    // Camera i as the status shows it: A, B, C …
    static char CameraLetter(int camera) { return static_cast<char>('A' + camera); }

private:
    void Status(const std::string& text);
    void RequestFrom(int source, int kind);
    void Timer(uint32_t periodMs);
    void Finish(bool onlyOpenViews);
    int ReferenceCamera() const;

    CVistrel& m_;
    CalibrationStepsHost& host_;
    std::string status_;
    uint32_t timerPeriod_ = 0;
    bool viewClearPending_ = false;
    bool firstTick_ = false;
};

} // namespace kst
