#pragma once
#include <span>
#include <vector>

#include "equipment/CTDTSender.h"
#include "platform/PostedMessages.h"
#include "platform/RecursiveLock.h"

namespace kst {

class FrameRecordRing;

// What the synchronisation thread needs of the 3D metrics object. Called only under Lock().
class ThreeDSync {
public:
    virtual ~ThreeDSync() = default;
    // Required.
    virtual platform::RecursiveLock& Lock() = 0;
    virtual bool IsCalibrated() const = 0;
    virtual bool Reconstructs() const = 0;
    virtual bool RecordsData() const = 0; // writes a per-frame data file
    virtual void MarkNewData() = 0;
    virtual void SetFrame(int frameNumber, double frameTime) = 0;
    virtual void SetPositions(int source, std::span<const float> xy, bool markers) = 0;
    virtual void Reconstruct() = 0;
    // The reconstructed points (three LEDs or twelve markers), with how many in-use sources track each.
    virtual std::vector<TdtPoint3D> GetPoints(bool markers) = 0;
};

// What the synchronisation thread reads of the sources; implemented over the source slots and the
// camera interface. Called from the synchronisation thread.
class SyncEnvironment {
public:
    virtual ~SyncEnvironment() = default;
    // Required.
    virtual int GetSourceSlotCount() const = 0; // at most 9
    virtual bool IsSourceInUse(int slot) const = 0;
    virtual int GetUsedCameraCount() const = 0;
    virtual FrameRecordRing* GetFrameRecordRing(int slot) = 0; // null when the slot has no engine
    virtual int GetSyncLeaderIndex() const = 0;
    virtual bool IsCameraConfiguration() const = 0;
    virtual bool AreAllCamerasRecording() const = 0;
    virtual int GetTrackingMode() const = 0; // 0 none, 1 object contour, 2 LEDs, 3 and 4 markers
    // Global combination k: operands set and the tree true on the leading source's engine.
    virtual bool IsGlobalCombinationActive(int k) = 0;
    // Optional: the 3D metrics object, null when there is none.
    virtual ThreeDSync* GetThreeD() { return nullptr; }
};

// The selected source as the results thread sees it.
struct SelectedSourceState {
    bool exists = false;
    bool activated = false;
    bool statisticsShown = false;
    bool newResults = false;
    platform::ReceiverId notifyWindow = 0;
};

class ResultEnvironment {
public:
    virtual ~ResultEnvironment() = default;
    // Required; called from the results thread.
    virtual SelectedSourceState GetSelectedSourceState() = 0;
};

} // namespace kst
