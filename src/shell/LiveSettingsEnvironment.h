#pragma once
#include <cstdint>
#include <vector>

#include "shell/MainFrameCore.h"
#include "shell/RecordingSettings.h"

namespace kst {

class CVistrel;

// The questions of the recording settings answered from the running engines: the sources, their
// arenas (through the arena parts writer the main frame was given) and, for a recording, the
// sources chosen in the configuration and the external sender. Where each finished blob goes is the
// caller's: a recording's start hands it to the source's recorder, a duplication keeps the origin's.
// User-interface thread; the engines are read as the recording settings ask.
class LiveSettingsEnvironment : public RecordingSettingsEnvironment {
public:
    // describeSetup: the records tell which sources the configuration chose and whether an external
    // data sender is configured (externalSender), as a recording does; a copy between sources leaves
    // both out.
    LiveSettingsEnvironment(const MainFrameCore::ArenaPartsWriter& arenaParts, bool describeSetup, bool externalSender);

    int ActiveSourceCount() const override;
    bool IsTrackingSource(int source) const override;
    bool IsPhotometryCameraSource(int source) const override;
    int CameraModelRecord(int source) const override;
    bool HasArena(int source) const override;
    int ArenaShapeCount(int source) const override;
    int ArenaZoneCount(int source) const override;
    bool TrackingSourceHasFibres(int source) const override;
    void WriteArenaShapes(SettingsMemFile& file, int source) override;
    void WriteZones(SettingsMemFile& file, int source) override;
    bool Is3DCalibrated() const override;
    bool IsChosenInVideoConfig(int source) const override;
    bool HasPairwiseCalibration() const override;
    std::vector<int> PresentCameraPairs() const override;
    bool HasExternalSender() const override { return describeSetup_ && externalSender_; }

    // The 3D calibration a recording describes (none: the records say the system is not calibrated).
    void SetCalibration(const CVistrel* calibration) { calibration_ = calibration; }

private:
    const CVistrel* calibration_ = nullptr;
    const MainFrameCore::ArenaPartsWriter& arenaParts_;
    bool describeSetup_;
    bool externalSender_;
};

} // namespace kst
