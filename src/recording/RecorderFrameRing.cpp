/*
 * Passes frames from a source's thread to a writer thread through a fixed ring of slots, and
 * writes them to an AVI file. The frame thread asks WriteSlot for a free slot, fills its picture
 * and data, then calls Commit; the writer thread calls WriteSlotToFile and then Release. The
 * pending count is what links the two threads: it decides whether a slot is free and publishes the
 * filled contents. Sizes and buffers must be settled before frames flow.
 */
#include "recording/RecorderFrameRing.h"

#include <cstdlib>
#include <cstring>

namespace kst {

void RecorderFrameRing::AlignedFree::operator()(uint8_t* p) const { std::free(p); }

RecorderFrameRing::RecorderFrameRing() : slotTimes_(kSlots, 0.0) {}

RecorderFrameRing::~RecorderFrameRing() {
    if (writer_.IsOpen()) (void)writer_.Close();
}

bool RecorderFrameRing::SetFrameSize(int width, int height) {
    if (width <= 0 || height <= 0 || width > AviWriter::kMaxDimension || height > AviWriter::kMaxDimension) return false;
    // Queued slots still point into the buffers that are freed below.
    if (Pending() != 0) return false;
    // Remembered before FreeFrames clears the pointer. Without earlier buffers only the size is
    // recorded, and AllocateFrames does the work later.
    const bool had = frames_ != nullptr;
    FreeFrames();
    width_ = width;
    height_ = height;
    frameBytes_ = static_cast<size_t>(width) * static_cast<size_t>(height) * 2;
    params_.width = width;
    params_.height = height;
    Reset();
    return !had || AllocateFrames();
}

bool RecorderFrameRing::AllocateFrames() {
    if (frames_) return true;
    if (frameBytes_ == 0) return false;
    // Rounded up to a multiple of 16 so that every slot starts aligned, not just the first: 18
    // bytes become 32. FrameBuffer must use the same stride.
    const size_t stride = (frameBytes_ + 15) & ~size_t(15);
    void* p = std::aligned_alloc(16, stride * kSlots);
    if (!p) return false;
    frames_.reset(static_cast<uint8_t*>(p));
    allocated_.store(stride * kSlots, std::memory_order_relaxed);
    return true;
}

void RecorderFrameRing::FreeFrames() {
    frames_.reset();
    allocated_.store(0, std::memory_order_relaxed);
}

void RecorderFrameRing::AllocFrameDataSlots(size_t size) {
    frameDataSize_ = size;
    // May move the storage, so pointers obtained from FrameData before this call are no longer
    // valid. With size 0, FrameData returns null.
    frameData_.assign(size * kSlots, 0);
}

int RecorderFrameRing::WriteSlot() const { return Pending() < kSlots ? writeIndex_.load(std::memory_order_relaxed) : -1; }

uint8_t* RecorderFrameRing::FrameBuffer(int slot) {
    if (!frames_ || slot < 0 || slot >= kSlots) return nullptr;
    const size_t stride = (frameBytes_ + 15) & ~size_t(15);
    return frames_.get() + stride * static_cast<size_t>(slot);
}

uint8_t* RecorderFrameRing::FrameData(int slot) {
    if (frameDataSize_ == 0 || slot < 0 || slot >= kSlots) return nullptr;
    return frameData_.data() + frameDataSize_ * static_cast<size_t>(slot);
}

int RecorderFrameRing::Commit() {
    const int slot = writeIndex_.load(std::memory_order_relaxed);
    writeIndex_.store((slot + 1) % kSlots, std::memory_order_relaxed);
    // Raised only after the slot is filled: the release half makes its contents visible to a
    // thread that sees the new count through Pending. After slot 79 the write index wraps to 0.
    const int depth = pending_.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (depth > peak_.load(std::memory_order_relaxed)) peak_.store(depth, std::memory_order_relaxed);
    return slot;
}

void RecorderFrameRing::Release(int slot) {
    // Holds the slot last given back, not the next one to read. The count drops last, because from
    // then on the frame thread may refill the slot.
    readIndex_.store(slot, std::memory_order_relaxed);
    pending_.fetch_sub(1, std::memory_order_acq_rel);
}

void RecorderFrameRing::Reset() {
    writeIndex_.store(0, std::memory_order_relaxed);
    readIndex_.store(0, std::memory_order_relaxed);
}

void RecorderFrameRing::ResetPeak() { peak_.store(0, std::memory_order_relaxed); }

AviStatus RecorderFrameRing::OpenWriter(const std::string& path) {
    params_.width = width_;
    params_.height = height_;
    params_.layout = AviInputLayout::Uyvy;
    // The per-frame data size is handed over here, so it has to be set with AllocFrameDataSlots
    // before opening.
    AviStatus s = writer_.Open(path, params_, settingsBlob_, dataHeader_, frameDataSize_);
    writerOpen_.store(s.Ok(), std::memory_order_release);
    bytesWritten_.store(0, std::memory_order_relaxed);
    return s;
}

AviStatus RecorderFrameRing::WriteSlotToFile(int slot) {
    const uint8_t* frame = FrameBuffer(slot);
    if (!frame) return AviStatus{AviError::InvalidArgument, 0, "no frame buffer"};
    std::span<const uint8_t> data;
    // Stays an empty span when the recording has no per-frame data.
    if (frameDataSize_ > 0) data = std::span<const uint8_t>(FrameData(slot), frameDataSize_);
    AviStatus s = writer_.WriteFrame(std::span<const uint8_t>(frame, frameBytes_), data);
    // Copied into an atomic so that other threads can read the progress without touching the
    // writer.
    bytesWritten_.store(writer_.GetBytesWritten(), std::memory_order_relaxed);
    return s;
}

AviStatus RecorderFrameRing::CloseWriter() {
    // The file counts as open until its index and headers are written: whoever waits for the close
    // (stopping a recording, then reading the file) must find a complete file.
    AviStatus s = writer_.Close();
    writerOpen_.store(false, std::memory_order_release);
    return s;
}

} // namespace kst
