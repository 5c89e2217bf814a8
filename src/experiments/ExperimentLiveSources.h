#pragma once
#include <array>
#include <string>

#include "experiments/SessionDataFiles.h"
#include "platform/RecursiveLock.h"

namespace kst {

class KST_Arena;

// What the experiment database reads from and changes in the running sources: each source's arena
// and zones and its spatial calibration (the session data files copy them), its background image,
// its roles. The program's implementation works on the source slots' engines; every call that
// names the arena or the calibration must be made with that source's engine lock held.
class ExperimentLiveSources {
public:
    virtual ~ExperimentLiveSources() = default;

    // Bounds every loop over sources.
    virtual int ActiveSourceCount() const = 0;
    // The source's engine lock; null when the source has no engine.
    virtual platform::RecursiveLock* EngineLock(int source) = 0;

    // Engine lock held for these.
    virtual KST_Arena* Arena(int source) = 0;
    // Replaces the source's arena by a new empty one; null when none could be made.
    virtual KST_Arena* CreateArena(int source) = 0;
    virtual int FrameWidth(int source) const = 0;
    virtual int FrameHeight(int source) const = 0;
    // The zone layer is drawn again and the arena's zones reach the photometry function.
    virtual void ArenaChanged(int source) = 0;
    virtual bool GetCalibration(int source, SessionCalibration& out) const = 0;
    // Applies every field; the calibration type only when it is 0, 1 or 2.
    virtual void SetCalibration(int source, const SessionCalibration& c) = 0;
    virtual void SetFiberWindows(int source, int fibre, const std::array<double, 3>& seconds) = 0;
    virtual bool HasBackgroundImage(int source) const = 0;
    virtual bool SaveBackgroundImage(int source, const std::string& path) = 0;
    virtual int ZoneSequenceCount(int source) const = 0;

    virtual bool IsTrackingSource(int source) const = 0;
    virtual bool IsPhotometrySource(int source) const = 0;
    // Gives the slot the photometry role (2).
    virtual void SetPhotometryRole(int source) = 0;
    // The tracking mode every source runs (1 object contour).
    virtual int TrackingMode() const = 0;
};

// The program's sources: the process-wide source slots and their engines.
class EngineLiveSources final : public ExperimentLiveSources {
public:
    int ActiveSourceCount() const override;
    platform::RecursiveLock* EngineLock(int source) override;
    KST_Arena* Arena(int source) override;
    KST_Arena* CreateArena(int source) override;
    int FrameWidth(int source) const override;
    int FrameHeight(int source) const override;
    void ArenaChanged(int source) override;
    bool GetCalibration(int source, SessionCalibration& out) const override;
    void SetCalibration(int source, const SessionCalibration& c) override;
    void SetFiberWindows(int source, int fibre, const std::array<double, 3>& seconds) override;
    bool HasBackgroundImage(int source) const override;
    bool SaveBackgroundImage(int source, const std::string& path) override;
    int ZoneSequenceCount(int source) const override;
    bool IsTrackingSource(int source) const override;
    bool IsPhotometrySource(int source) const override;
    void SetPhotometryRole(int source) override;
    int TrackingMode() const override;
};

EngineLiveSources& EngineSources();

} // namespace kst
