#include "foundation/ZeroedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kst {

namespace {

// Below this the page-granular kernel allocation wastes more than a fill costs.
constexpr size_t kPageBlockMinimum = 64 * 1024;

size_t Rounded(size_t bytes) { return (bytes + kZeroedAlignment - 1) / kZeroedAlignment * kZeroedAlignment; }

// OpenCV's own allocator with the zeroed blocks; images keep it through every copy of their header,
// so the memory goes back through FreeZeroed whichever copy is released last.
class ZeroedMatAllocator final : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override
    {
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
        u->size = total;
        if (data0 != nullptr) {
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

// The kernel's page table of this process: one 64-bit entry per page, bit 63 set while the page is
// in memory, bit 62 while it is swapped out. A page with neither has never been written.
int PageMapFile()
{
    static const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    return fd;
}

size_t PageSize()
{
    static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Whether each page of [first, first + count pages) has ever been written; false when the kernel
// does not say (then every page counts as written).
bool WrittenPages(uintptr_t firstPage, size_t count, std::vector<bool>& written)
{
    constexpr uint64_t kPresent = uint64_t{1} << 63, kSwapped = uint64_t{1} << 62;
    const int fd = PageMapFile();
    if (fd < 0) {
        return false;
    }
    std::vector<uint64_t> entries(count);
    const size_t bytes = count * sizeof(uint64_t);
    const auto offset = static_cast<off_t>(firstPage * sizeof(uint64_t));
    if (::pread(fd, entries.data(), bytes, offset) != static_cast<ssize_t>(bytes)) {
        return false;
    }
    written.resize(count);
    for (size_t i = 0; i < count; ++i) {
        written[i] = (entries[i] & (kPresent | kSwapped)) != 0;
    }
    return true;
}

void FillRows(const cv::Mat& image)
{
    const size_t rowBytes = static_cast<size_t>(image.cols) * image.elemSize();
    for (int y = 0; y < image.rows; ++y) {
        std::memset(image.data + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(image.step), 0, rowBytes);
    }
}

} // namespace

void* AllocateZeroed(size_t bytes)
{
    if (bytes == 0) {
        bytes = 1;
    }
    const size_t rounded = Rounded(bytes);
    if (rounded < bytes) {
        return nullptr;
    }
    if (rounded >= kPageBlockMinimum) {
        void* p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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
    m.allocator = TheZeroedMatAllocator();
    m.create(rows, cols, type);
    return m;
}

void ClearImage(const cv::Mat& image)
{
    if (image.empty() || image.dims != 2) {
        if (!image.empty()) {
            cv::Mat(image).setTo(cv::Scalar::all(0));
        }
        return;
    }
    const bool zeroedBlock = image.u != nullptr && image.u->currAllocator == TheZeroedMatAllocator() &&
                             !(image.u->flags & cv::UMatData::USER_ALLOCATED) && Rounded(image.u->size) >= kPageBlockMinimum;
    if (!zeroedBlock) {
        FillRows(image);
        return;
    }
    const size_t page = PageSize();
    const size_t rowBytes = static_cast<size_t>(image.cols) * image.elemSize();
    const auto begin = reinterpret_cast<uintptr_t>(image.data);
    const uintptr_t end = begin + static_cast<uintptr_t>(image.rows - 1) * image.step + rowBytes;
    const uintptr_t firstPage = begin / page;
    std::vector<bool> written;
    if (!WrittenPages(firstPage, (end - 1) / page - firstPage + 1, written)) {
        FillRows(image);
        return;
    }
    // Row by row (a view's rows are apart), and within a row only its parts on written pages.
    for (int y = 0; y < image.rows; ++y) {
        uintptr_t from = begin + static_cast<uintptr_t>(y) * image.step;
        const uintptr_t to = from + rowBytes;
        while (from < to) {
            const uintptr_t pageEnd = std::min(to, (from / page + 1) * page);
            if (written[from / page - firstPage]) {
                std::memset(reinterpret_cast<void*>(from), 0, pageEnd - from);
            }
            from = pageEnd;
        }
    }
}

} // namespace kst
