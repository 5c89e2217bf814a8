/*
 * Looks up the time stamp of a frame in up to two open files of tagged chunks. Attach opens a file
 * and takes over its chunk index, ReadTimestamp turns a frame number into a file position through
 * that index and reads the chunk that follows the frame's, and Close gives everything back. Each
 * slot keeps one buffer that is reused between reads and only grows until the slot is closed.
 */
#include "recording/LegacyFrameFileSlots.h"

#include <bit>
#include <new>

#include "foundation/MorvLog.h"

namespace kst {

void FrameFileSlots::ResetAll() {
    for (int i = 0; i < kSlotCount; ++i) Close(i);
}

void FrameFileSlots::Close(int slot) {
    if (!ValidSlot(slot)) return;
    Slot& s = slots_[size_t(slot)];
    // clear alone would keep the capacity; shrink_to_fit asks for the memory back, which matters
    // after a large chunk.
    s.buffer.clear();
    s.buffer.shrink_to_fit();
    s.index.clear();
    s.index.shrink_to_fit();
    std::fill(s.status.begin(), s.status.begin() + 4, uint8_t(0));
    s.file.reset();
    s.fileSize = 0;
}

bool FrameFileSlots::Attach(int slot, const std::string& path, std::vector<IndexSegment> index) {
    if (!ValidSlot(slot)) return false;
    Close(slot);
    Slot& s = slots_[size_t(slot)];
    s.file.reset(std::fopen(path.c_str(), "rb"));
    if (!s.file) return false;
    // The size is taken once here, and ReadTimestamp checks its positions against it.
    s.fileSize = riff::FileSize(s.file.get());
    if (s.fileSize < 0) {
        s.file.reset();
        return false;
    }
    s.index = std::move(index);
    return true;
}

bool FrameFileSlots::IsOpen(int slot) const { return ValidSlot(slot) && slots_[size_t(slot)].file != nullptr; }

bool FrameFileSlots::GrowBuffer(int slot, size_t size) {
    if (!ValidSlot(slot)) return false;
    std::vector<uint8_t>& buf = slots_[size_t(slot)].buffer;
    if (buf.size() >= size) return true;
    if (size > kMaxChunkData) return false;
    try {
        // assign zeroes the buffer and drops its old contents, so callers must fill it after
        // growing. A larger buffer from an earlier read stays, so its size can exceed the current
        // chunk's.
        buf.assign(size, 0);
    } catch (const std::bad_alloc&) {
        buf.clear();
        KST_LOG(0, "C620", "Frame file: no memory for a chunk of %zu bytes", size);
        return false;
    }
    return true;
}

int FrameFileSlots::ReadTimestamp(int slot, int64_t n, double* time) {
    if (!IsOpen(slot) || !time) return 2;
    Slot& s = slots_[size_t(slot)];
    if (s.index.empty()) return 2;

    // The last segment is the default because no later one bounds it. With segments starting at 0
    // and 100, frame 99 takes the first and frame 100 the last. A frame before the first segment
    // also lands here and fails the range check below.
    const IndexSegment* seg = &s.index.back();
    if (s.index.size() == 1) {
        seg = &s.index.front();
    } else {
        for (size_t i = 0; i + 1 < s.index.size(); ++i)
            if (s.index[i].firstFrame <= n && s.index[i + 1].firstFrame > n) {
                seg = &s.index[i];
                break;
            }
    }
    const int64_t local = n - seg->firstFrame;
    if (local < 0 || local >= int64_t(seg->positions.size())) return 2;
    const int64_t pos = seg->positions[size_t(local)];

    std::FILE* f = s.file.get();
    uint8_t h[8];
    if (pos < 0 || pos > s.fileSize - 8 || !riff::SeekTo(f, pos) || !riff::ReadExact(f, h, 8)) {
        KST_LOG(0, "C621", "Frame file: frame %lld lies outside the file", static_cast<long long>(n));
        return 2;
    }
    // A frame chunk at 1000 with 500 data bytes puts the next header at 1508. The 64-bit sum
    // cannot wrap for a 32-bit size.
    const int64_t next = pos + 8 + int64_t(riff::GetU32(h + 4));
    if (next > s.fileSize - 8 || !riff::SeekTo(f, next) || !riff::ReadExact(f, h, 8)) {
        KST_LOG(0, "C621", "Frame file: frame %lld is cut short", static_cast<long long>(n));
        return 2;
    }
    const uint32_t size = riff::GetU32(h + 4);
    if (riff::GetU32(h) != riff::FourCC("qrdn")) return 2;
    // The size is checked against the rest of the file before the buffer grows, so a damaged size
    // cannot cause a large allocation.
    if (size < 8 || int64_t(size) > s.fileSize - (next + 8) || !GrowBuffer(slot, size) ||
        !riff::ReadExact(f, s.buffer.data(), size)) {
        KST_LOG(0, "C621", "Frame file: time stamp of frame %lld is damaged", static_cast<long long>(n));
        return 2;
    }
    *time = std::bit_cast<double>(riff::GetU64(s.buffer.data()));
    return 0;
}

} // namespace kst
