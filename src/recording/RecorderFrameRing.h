#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recording/AviWriter.h"

namespace kst {

// The 80 frame slots between a source's frame thread and its writer thread. The frame thread
// fills the slot at the write index and queues it; the writer thread encodes queued slots in order
// and gives them back. A slot is never refilled while it waits for the writer: when all 80 are
// waiting, the frame is dropped (and counted) instead of overwriting one or blocking the frame thread.
class RecorderFrameRing {
public:
    static constexpr int kSlots = 80;

    RecorderFrameRing();
    ~RecorderFrameRing();
    RecorderFrameRing(const RecorderFrameRing&) = delete;
    RecorderFrameRing& operator=(const RecorderFrameRing&) = delete;

    // The frame size of the 80 UYVY frame buffers (width x height x 2 bytes, 16-byte aligned). Only
    // while no slot is waiting for the writer; buffers that exist are made anew at the new size.
    bool SetFrameSize(int width, int height);
    // The buffers take 80 frames of memory, so they exist only while a recording has its files
    // open: allocated when they open, released when the video file is closed.
    bool AllocateFrames();
    void FreeFrames();
    size_t AllocatedBytes() const { return allocated_.load(std::memory_order_relaxed); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    size_t FrameBytes() const { return frameBytes_; }

    // The blobs written into the file header and the size of each frame's data chunk.
    void AllocSettingsBlob(size_t size) { settingsBlob_.assign(size, 0); }
    std::vector<uint8_t>& SettingsBlob() { return settingsBlob_; }
    void FreeDataHeader() { dataHeader_.clear(); }
    void SetDataHeader(std::vector<uint8_t> header) { dataHeader_ = std::move(header); }
    const std::vector<uint8_t>& DataHeader() const { return dataHeader_; }
    void AllocFrameDataSlots(size_t size);
    size_t FrameDataSize() const { return frameDataSize_; }

    AviEncoderParams& Params() { return params_; }

    // Frame thread: the slot to fill now, or -1 when every slot still waits for the writer.
    int WriteSlot() const;
    uint8_t* FrameBuffer(int slot);
    uint8_t* FrameData(int slot);
    void SetSlotTime(int slot, double t) { slotTimes_[static_cast<size_t>(slot)] = t; }
    double SlotTime(int slot) const { return slotTimes_[static_cast<size_t>(slot)]; }
    // Frame thread: the write slot was filled; returns its index. Precondition: WriteSlot() >= 0.
    int Commit();
    // Writer thread: the slot was written (or skipped) and may be filled again.
    void Release(int slot);
    int Pending() const { return pending_.load(std::memory_order_acquire); }
    // The most frames waiting at once since ResetPeak (a recording's start): it outlives the close,
    // so the stop's log line and the summary report it.
    int PeakDepth() const { return peak_.load(std::memory_order_relaxed); }
    void ResetPeak();
    int ReadIndex() const { return readIndex_.load(std::memory_order_relaxed); }
    // Positions back to slot 0. Only while nothing is pending.
    void Reset();

    // The AVI writer (writer thread only, except opening, which happens before frames flow).
    AviStatus OpenWriter(const std::string& path);
    AviStatus WriteSlotToFile(int slot);
    AviStatus CloseWriter();
    bool IsWriterOpen() const { return writerOpen_.load(std::memory_order_acquire); }
    int64_t GetBytesWritten() const { return bytesWritten_.load(std::memory_order_relaxed); }
    int64_t GetClaimedAheadBytes() const { return writer_.GetClaimedAheadBytes(); }
    AviWriter& Writer() { return writer_; }

private:
    struct AlignedFree {
        void operator()(uint8_t* p) const;
    };
    int width_ = 0;
    int height_ = 0;
    size_t frameBytes_ = 0;
    std::unique_ptr<uint8_t, AlignedFree> frames_;
    std::atomic<size_t> allocated_{0};
    std::vector<uint8_t> frameData_;
    size_t frameDataSize_ = 0;
    std::vector<double> slotTimes_;
    std::vector<uint8_t> settingsBlob_;
    std::vector<uint8_t> dataHeader_;
    AviEncoderParams params_;

    std::atomic<int> writeIndex_{0};
    std::atomic<int> readIndex_{0};
    std::atomic<int> pending_{0};
    std::atomic<int> peak_{0};

    AviWriter writer_;
    std::atomic<bool> writerOpen_{false};
    std::atomic<int64_t> bytesWritten_{0};
};

} // namespace kst
