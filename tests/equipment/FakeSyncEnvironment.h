#pragma once
#include <array>
#include <atomic>

#include "equipment/FrameRecordRing.h"
#include "equipment/SyncEnvironment.h"

namespace kst::test {

// Sources for the synchronisation thread, set by the test; every flag is atomic because the thread
// reads them while the test changes them.
class FakeSyncEnvironment final : public SyncEnvironment {
public:
    int GetSourceSlotCount() const override { return 9; }
    bool IsSourceInUse(int slot) const override { return inUse[static_cast<size_t>(slot)].load(); }
    int GetUsedCameraCount() const override {
        int n = 0;
        for (const auto& u : inUse) {
            n += u.load() ? 1 : 0;
        }
        return n;
    }
    FrameRecordRing* GetFrameRecordRing(int slot) override { return &rings[static_cast<size_t>(slot)]; }
    int GetSyncLeaderIndex() const override { return leader.load(); }
    bool IsCameraConfiguration() const override { return cameras.load(); }
    bool AreAllCamerasRecording() const override { return recording.load(); }
    int GetTrackingMode() const override { return mode.load(); }
    bool IsGlobalCombinationActive(int k) override { return k == activeCombination.load(); }

    // Sources 0..n-1 in use, rings prepared for `objects` LEDs (mode 2) or the body (mode 1).
    void Use(int n, int trackingMode, int objects, int events = 0) {
        mode = trackingMode;
        for (int i = 0; i < 9; ++i) {
            inUse[static_cast<size_t>(i)] = i < n;
            rings[static_cast<size_t>(i)].SetSourceIndex(i);
            rings[static_cast<size_t>(i)].Prepare(i < n ? trackingMode : 0, {objects, false, events});
        }
    }

    std::array<FrameRecordRing, 9> rings;
    std::array<std::atomic<bool>, 9> inUse{};
    std::atomic<int> leader{0};
    std::atomic<bool> cameras{true};
    std::atomic<bool> recording{true};
    std::atomic<int> mode{2};
    std::atomic<int> activeCombination{-1};
};

} // namespace kst::test
