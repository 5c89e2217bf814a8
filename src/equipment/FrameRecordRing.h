#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace kst {

// What one source's records carry, fixed when the ring is prepared for a recording.
struct FrameRecordShape {
    int objectCount = 0; // 1 for the object contour, the LED or marker count otherwise
    bool motion = false; // object contour: the record carries the motion measure
    int eventCount = 0;  // tracking events of the source
};

struct FrameRecord {
    bool valid = false;
    int objectCount = 0;
    std::vector<float> positions; // objectCount pairs of x, y
    int motionFlag = 0;
    uint32_t motion = 0;
    int eventCount = 0;
    std::vector<uint32_t> events; // one 32-bit entry per tracking event
};

struct FrameRecordSlot {
    int frameNumber = 0;
    double frameTime = 0.0;
    std::unique_ptr<FrameRecord> record;
};

// The 100-record queue from a source's frame thread (the only writer) to the synchronisation thread
// (the only reader). The counts are atomics: the writer publishes a record with a release store of
// the write count, the reader frees it with a release store of the read count. A full ring drops
// the new frame and counts it. Prepare and FreeRecords may run while both threads are live: a small
// lock keeps them from freeing a record that is being written or read.
class FrameRecordRing {
public:
    static constexpr int kSlotCount = 100;
    static constexpr int kMaxObjects = 12;
    static constexpr int kMaxEvents = 1024;

    FrameRecordRing();
    ~FrameRecordRing();
    FrameRecordRing(const FrameRecordRing&) = delete;
    FrameRecordRing& operator=(const FrameRecordRing&) = delete;

    void SetSourceIndex(int i) { sourceIndex_ = i; }
    int GetSourceIndex() const { return sourceIndex_; }

    // Sets the ring up for a tracking mode (0 leaves it without records): every queued record is
    // dropped and the last synchronised frame forgotten. Counts beyond the maxima are held there.
    void Prepare(int type, const FrameRecordShape& shape);
    void FreeRecords();
    int GetType() const;

    // Writer: stores the frame at the write position; false (and counted) when the ring is full or
    // has no records. Positions and events beyond the record's shape are left out, missing ones are 0.
    bool Write(int frameNumber, double frameTime, std::span<const float> positions, uint32_t motion,
               std::span<const uint32_t> events);

    // Reader.
    bool HasUnread() const;
    // Copies the oldest unread record; false when none.
    bool PeekUnread(int& frameNumber, double& frameTime, FrameRecord* record = nullptr) const;
    void Pop();

    int GetWriteIndex() const;
    int GetReadIndex() const;
    int GetLastSyncFrame() const { return lastSyncFrame_.load(std::memory_order_acquire); }
    void SetLastSyncFrame(int frame) { lastSyncFrame_.store(frame, std::memory_order_release); }
    uint64_t GetDroppedCount() const { return dropped_.load(std::memory_order_relaxed); }

private:
    void FreeLocked();

    mutable std::mutex setupLock_;
    std::atomic<uint64_t> writeCount_{0};
    std::atomic<uint64_t> readCount_{0};
    std::atomic<int> lastSyncFrame_{-1};
    std::atomic<uint64_t> dropped_{0};
    int sourceIndex_ = 0;
    int type_ = 0;
    std::vector<FrameRecordSlot> slots_;
};

} // namespace kst
