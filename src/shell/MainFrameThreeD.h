#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "platform/FileResult.h"
#include "threed/CalibrationFile.h"

namespace kst {

class CMetr3D;
class CVistrel;
class CalibrationSounds;
class EngineRecordsHost;
class MainFrameCore;
class ThreeDCalibrationSteps;

// What the main frame asks of the 3D windows when the data or settings behind them change. The
// window layer installs one while its panes can exist; without windows nothing needs doing.
// User-interface thread.
class ThreeDWindows {
public:
    virtual ~ThreeDWindows() = default;
    // The reconstructed data were dropped: the view draws only its axes until the next rebuild
    // (redrawn at once) and the property window re-reads the 3D objects.
    virtual void SceneDropped() {}
    // The property window empties its grid, or builds it again from the 3D objects.
    virtual void ClearPropertyGrid() {}
    virtual void BuildPropertyGrid() {}
};

// The main frame's 3D objects: the calibration manager with its workers and the triangulation
// object, created with the main frame and kept for its life; the calibration steps on window
// timer 104; the end of a calibration (0x414); and the property window's calibration commands.
// User-interface thread, except where the workers reach it through the manager.
class MainFrameThreeD {
public:
    explicit MainFrameThreeD(MainFrameCore& core);
    ~MainFrameThreeD();
    MainFrameThreeD(const MainFrameThreeD&) = delete;
    MainFrameThreeD& operator=(const MainFrameThreeD&) = delete;

    CVistrel& Calibration() { return *manager_; }
    CMetr3D& Triangulation() { return *metr_; }
    ThreeDCalibrationSteps& Steps() { return *steps_; }

    // The records host of the sources answers the 3D records with these objects.
    void InstallInto(EngineRecordsHost& host);

    // The property window's start, stop, load and save commands.
    platform::FileResult StartCalibration(const std::string& calibrationFile);
    void StopCalibration();
    zkl::LoadReport LoadCalibrationFile(const std::string& path);
    bool SaveCalibrationFile(const std::string& path);
    // The 3D windows the main frame keeps up to date (none installed: nothing to update).
    void SetWindows(ThreeDWindows* windows) { windows_ = windows != nullptr ? windows : &noWindows_; }
    ThreeDWindows& Windows() { return *windows_; }
    // The triangulation's tables and reconstructed frames are dropped (a file closed, the 3D state
    // reset); the windows follow.
    void DropReconstruction();

    // Closing the main window waits for a running calibration.
    bool RefusesClose() const;

    // The folder of the calibration sounds: the program folder's parent + "Sounds/".
    static std::string SoundsFolder();

private:
    class Sources;
    class Host;
    class FrontEnd;

    MainFrameCore& core_;
    std::unique_ptr<Sources> sources_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<FrontEnd> frontEnd_;
    std::unique_ptr<CalibrationSounds> sounds_;
    std::unique_ptr<CMetr3D> metr_;
    std::unique_ptr<CVistrel> manager_; // after the triangulation: its workers stop first
    std::unique_ptr<ThreeDCalibrationSteps> steps_;
    ThreeDWindows noWindows_;
    ThreeDWindows* windows_ = &noWindows_;
};

} // namespace kst
