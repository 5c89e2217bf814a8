/*
 * Passes frame records from a writer to a reader through a fixed ring whose records are allocated
 * in advance by Prepare. Write fills the next slot, PeekUnread copies the oldest unread one and
 * Pop moves past it. Two counters that only grow give the slots by their remainder modulo
 * kSlotCount, and their difference is the number of unread records. The lock keeps slot contents
 * and counters in step, while HasUnread and the index getters read the counters without it.
 */
#include "equipment/FrameRecordRing.h"

#include <algorithm>

namespace kst {

FrameRecordRing::FrameRecordRing() : slots_(kSlotCount) {}
FrameRecordRing::~FrameRecordRing() = default;

// The caller holds setupLock_. Slots without a record make Write refuse frames until Prepare
// allocates new ones.
void FrameRecordRing::FreeLocked() {
    for (FrameRecordSlot& s : slots_) {
        s.record.reset();
        s.frameNumber = 0;
        s.frameTime = 0.0;
    }
    // Emptying the ring moves the read side up to the write side, so neither index runs backwards.
    readCount_.store(writeCount_.load(std::memory_order_acquire), std::memory_order_release);
}

void FrameRecordRing::FreeRecords() {
    std::lock_guard<std::mutex> guard(setupLock_);
    FreeLocked();
}

// Discards unread records as well. Type 0 stops after the release, so the ring has no records and
// each Write counts as dropped.
void FrameRecordRing::Prepare(int type, const FrameRecordShape& shape) {
    std::lock_guard<std::mutex> guard(setupLock_);
    FreeLocked();
    type_ = type;
    lastSyncFrame_.store(-1, std::memory_order_release);
    if (type == 0) {
        return;
    }
    const int objects = std::clamp(shape.objectCount, 0, kMaxObjects);
    const int events = std::clamp(shape.eventCount, 0, kMaxEvents);
    for (FrameRecordSlot& s : slots_) {
        auto r = std::make_unique<FrameRecord>();
        r->objectCount = objects;
        // Two floats for each object, so 3 objects take 6 values. Write relies on these sizes and
        // does not resize the vectors.
        r->positions.assign(static_cast<size_t>(objects) * 2, 0.0f);
        r->motionFlag = shape.motion && type == 1 ? 1 : 0;
        r->eventCount = events;
        r->events.assign(static_cast<size_t>(events), 0);
        s.record = std::move(r);
    }
}

int FrameRecordRing::GetType() const {
    std::lock_guard<std::mutex> guard(setupLock_);
    return type_;
}

bool FrameRecordRing::Write(int frameNumber, double frameTime, std::span<const float> positions, uint32_t motion,
                            std::span<const uint32_t> events) {
    std::lock_guard<std::mutex> guard(setupLock_);
    const uint64_t w = writeCount_.load(std::memory_order_relaxed);
    const uint64_t r = readCount_.load(std::memory_order_acquire);
    FrameRecordSlot& slot = slots_[static_cast<size_t>(w % kSlotCount)];
    // When the ring is full, this slot holds the oldest unread record, so the test must come
    // before anything is stored. The new frame is dropped and the unread ones are kept.
    if (w - r >= static_cast<uint64_t>(kSlotCount) || !slot.record) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    FrameRecord& rec = *slot.record;
    slot.frameNumber = frameNumber;
    slot.frameTime = frameTime;
    rec.valid = true;
    // Clearing first keeps values of an earlier frame out when the input is shorter than the
    // record. With room for 4 floats and 2 given, the last two are 0; surplus input is cut off.
    std::fill(rec.positions.begin(), rec.positions.end(), 0.0f);
    std::copy_n(positions.begin(), std::min(positions.size(), rec.positions.size()), rec.positions.begin());
    rec.motion = rec.motionFlag != 0 ? motion : 0;
    std::fill(rec.events.begin(), rec.events.end(), 0u);
    std::copy_n(events.begin(), std::min(events.size(), rec.events.size()), rec.events.begin());
    // The count moves last, once the slot is completely filled.
    writeCount_.store(w + 1, std::memory_order_release);
    return true;
}

// Takes no lock, so the answer may be out of date at once; PeekUnread tests again under the lock.
bool FrameRecordRing::HasUnread() const {
    return readCount_.load(std::memory_order_acquire) < writeCount_.load(std::memory_order_acquire);
}

// Does not advance the ring, so repeated calls return the same frame until Pop. The record is
// copied and stays valid after its slot is reused; pass null when only the number and time are
// needed. On false the outputs are left unchanged.
bool FrameRecordRing::PeekUnread(int& frameNumber, double& frameTime, FrameRecord* record) const {
    std::lock_guard<std::mutex> guard(setupLock_);
    const uint64_t r = readCount_.load(std::memory_order_relaxed);
    if (r >= writeCount_.load(std::memory_order_acquire)) {
        return false;
    }
    const FrameRecordSlot& slot = slots_[static_cast<size_t>(r % kSlotCount)];
    frameNumber = slot.frameNumber;
    frameTime = slot.frameTime;
    if (record != nullptr) {
        if (slot.record) {
            *record = *slot.record;
        } else {
            *record = FrameRecord{};
        }
    }
    return true;
}

// Does nothing on an empty ring, which keeps the read count from passing the write count.
void FrameRecordRing::Pop() {
    std::lock_guard<std::mutex> guard(setupLock_);
    const uint64_t r = readCount_.load(std::memory_order_relaxed);
    if (r < writeCount_.load(std::memory_order_acquire)) {
        readCount_.store(r + 1, std::memory_order_release);
    }
}

// An empty ring and a full one both show equal read and write indices; HasUnread tells them apart.
int FrameRecordRing::GetWriteIndex() const {
    return static_cast<int>(writeCount_.load(std::memory_order_acquire) % kSlotCount);
}

int FrameRecordRing::GetReadIndex() const {
    return static_cast<int>(readCount_.load(std::memory_order_acquire) % kSlotCount);
}

} // namespace kst
