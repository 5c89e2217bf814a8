/*
 * Provides zero-filled memory and OpenCV images whose new pixel buffers start at zero. Large
 * blocks are mapped from the kernel, small ones come from the heap and are cleared by hand. No
 * header is kept in a block, so FreeZeroed works out its origin from the byte count and must be
 * given the count used to allocate it.
 */
#include "engine/ZeroedMemory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace kst {

namespace {

// Below this the page-granular kernel allocation wastes more than a fill costs.
constexpr size_t kPageBlockMinimum = 64 * 1024;

// Rounds up to a multiple of the alignment. A size close to the maximum of size_t wraps to a small
// result, which AllocateZeroed detects.
size_t Rounded(size_t bytes) { return (bytes + kZeroedAlignment - 1) / kZeroedAlignment * kZeroedAlignment; }

// OpenCV's own allocator with the zeroed blocks; images keep it through every copy of their header,
// so the memory goes back through FreeZeroed whichever copy is released last.
class ZeroedMatAllocator final : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override
    {
        // Works from the innermost dimension outwards. A 3 x 5 image of 3-byte pixels gets steps 3
        // and 15 and a total of 45 bytes; caller's data with a row step of 16 gives 48.
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step != nullptr) {
                if (data0 != nullptr && step[i] != cv::Mat::AUTO_STEP) {
                    CV_Assert(total <= step[i]);
                    total = step[i];
                } else {
                    step[i] = total;
                }
            }
            total *= static_cast<size_t>(sizes[i]);
        }
        auto* data = static_cast<uchar*>(data0 != nullptr ? data0 : AllocateZeroed(total));
        if (data == nullptr) {
            CV_Error(cv::Error::StsNoMem, "out of memory for an image");
        }
        auto* u = new cv::UMatData(this);
        u->data = u->origdata = data;
        // deallocate passes this size to FreeZeroed, so it must stay the size that was allocated.
        u->size = total;
        if (data0 != nullptr) {
            // Marks memory that belongs to the caller, which deallocate must leave alone.
            u->flags |= cv::UMatData::USER_ALLOCATED;
        }
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData* u) const override
    {
        if (u == nullptr) {
            return;
        }
        CV_Assert(u->urefcount == 0);
        CV_Assert(u->refcount == 0);
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
            FreeZeroed(u->origdata, u->size);
            u->origdata = nullptr;
        }
        delete u;
    }
};

cv::MatAllocator* TheZeroedMatAllocator()
{
    // Never destroyed: images held by statics may be released after every other static is gone.
    static auto* allocator = new ZeroedMatAllocator();
    return allocator;
}

} // namespace

void* AllocateZeroed(size_t bytes)
{
    // A request for nothing still yields a block of its own, so null always means failure.
    // FreeZeroed makes the same substitution.
    if (bytes == 0) {
        bytes = 1;
    }
    const size_t rounded = Rounded(bytes);
    if (rounded < bytes) {
        return nullptr;
    }
    // The rounded size decides, here and in FreeZeroed alike; if the two tests differed, a mapped
    // block could reach free. Anonymous pages arrive zeroed and need no fill.
    if (rounded >= kPageBlockMinimum) {
        void* p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure with MAP_FAILED, which is not null.
        return p == MAP_FAILED ? nullptr : p;
    }
    void* p = std::aligned_alloc(kZeroedAlignment, rounded);
    if (p != nullptr) {
        std::memset(p, 0, rounded);
    }
    return p;
}

void FreeZeroed(void* p, size_t bytes)
{
    if (p == nullptr) {
        return;
    }
    if (bytes == 0) {
        bytes = 1;
    }
    const size_t rounded = Rounded(bytes);
    if (rounded >= kPageBlockMinimum) {
        munmap(p, rounded);
    } else {
        std::free(p);
    }
}

cv::Mat ZeroedMat(int rows, int cols, int type)
{
    cv::Mat m;
    // Must be set before create, which takes the buffer from it. A later create with the same size
    // and type keeps the buffer and its old pixels.
    m.allocator = TheZeroedMatAllocator();
    m.create(rows, cols, type);
    return m;
}

} // namespace kst
