#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "recording/RiffChunks.h"

namespace kst {

// The two slots of legacy frame files: files of tagged chunks (4-byte tag, 32-bit little-endian
// size, data) in which every frame's chunk is followed by a "qrdn" chunk whose data begins with the
// frame's time stamp (a little-endian double, seconds). The slots answer one question: the time
// stamp of frame n.
//
// Reading these files' own tags into a chunk index is not done here: whoever opens such a file
// hands its index to Attach. The frames' JPEG pictures are never decoded by this program.
// Not thread-safe; the engine resets and closes the slots, the export tool reads time stamps.
class FrameFileSlots {
public:
    static constexpr int kSlotCount = 2;
    static constexpr uint32_t kMaxChunkData = 64u << 20; // largest "qrdn" chunk read into the buffer

    // Positions of the frames' chunks, one per frame from firstFrame on.
    struct IndexSegment {
        int64_t firstFrame = 0;
        std::vector<int64_t> positions;
    };

    FrameFileSlots() = default;
    FrameFileSlots(const FrameFileSlots&) = delete;
    FrameFileSlots& operator=(const FrameFileSlots&) = delete;

    // Both slots empty.
    void ResetAll();
    // Frees slot i's buffer and index and closes its file; an empty or unknown slot is left as is.
    void Close(int slot);
    // Opens the file for slot i with its chunk index; false (slot left empty) when it cannot be opened.
    bool Attach(int slot, const std::string& path, std::vector<IndexSegment> index);
    bool IsOpen(int slot) const;

    // 0 with *time set; 2 when the chunk after frame n is not "qrdn", the slot is empty, n is not in
    // the index or the file is damaged there (nothing is stored into *time then).
    int ReadTimestamp(int slot, int64_t n, double* time);
    // Makes slot i's buffer hold at least size bytes; false when the size is beyond kMaxChunkData or
    // the memory is not there (the buffer is then empty). Never ends the program.
    bool GrowBuffer(int slot, size_t size);

private:
    struct Slot {
        riff::FilePtr file;
        int64_t fileSize = 0;
        std::vector<IndexSegment> index;
        std::vector<uint8_t> buffer;
        std::array<uint8_t, 24> status{}; // first word cleared on close
    };
    static bool ValidSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

    std::array<Slot, kSlotCount> slots_;
};

} // namespace kst
