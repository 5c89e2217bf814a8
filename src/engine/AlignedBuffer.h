#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "foundation/ZeroedMemory.h"

namespace kst {

// Gives a zeroed block back with the size it was taken with.
struct ZeroedDeleter {
    size_t bytes = 0;
    void operator()(uint8_t* p) const { FreeZeroed(p, bytes); }
};

// An owned, zero-filled byte buffer whose first byte lies on a 16-byte boundary, so that the SIMD
// image loops may use aligned loads. Allocate replaces the contents; Reset frees them. The zeros
// are the kernel's (ZeroedMemory.h): a buffer costs resident memory only where it is written.
class AlignedBuffer {
public:
    static constexpr size_t kAlignment = 16;

    AlignedBuffer() = default;
    explicit AlignedBuffer(size_t bytes) { Allocate(bytes); }

    // False (and empty) when the memory cannot be had; sizes are rounded up to the alignment.
    bool Allocate(size_t bytes)
    {
        data_.reset();
        size_ = 0;
        if (bytes == 0) {
            return true;
        }
        const size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
        if (rounded < bytes) {
            return false;
        }
        static_assert(kZeroedAlignment % kAlignment == 0);
        void* p = AllocateZeroed(rounded);
        if (p == nullptr) {
            return false;
        }
        data_ = std::unique_ptr<uint8_t, ZeroedDeleter>(static_cast<uint8_t*>(p), ZeroedDeleter{rounded});
        size_ = bytes;
        return true;
    }
    void Reset()
    {
        data_.reset();
        size_ = 0;
    }
    void Zero()
    {
        if (data_) {
            std::memset(data_.get(), 0, size_);
        }
    }

    uint8_t* Data() { return data_.get(); }
    const uint8_t* Data() const { return data_.get(); }
    size_t Size() const { return size_; }
    bool Empty() const { return !data_; }
    // Exchanges the blocks: a picture decoded elsewhere becomes this buffer's without a copy.
    void swap(AlignedBuffer& other) noexcept
    {
        data_.swap(other.data_);
        std::swap(size_, other.size_);
    }

private:
    std::unique_ptr<uint8_t, ZeroedDeleter> data_;
    size_t size_ = 0;
};

} // namespace kst
