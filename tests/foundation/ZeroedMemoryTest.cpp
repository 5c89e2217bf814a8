#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "engine/AlignedBuffer.h"
#include "foundation/ZeroedMemory.h"

namespace kst {
namespace {

// Both sides of the page-block threshold: a wrong size handed back to the kernel or to the heap
// shows as a crash or a sanitizer report here.
TEST(ZeroedMemoryTest, BlocksReadAsZerosAreAlignedAndGoBack)
{
    for (size_t bytes : {size_t{1}, size_t{1000}, size_t{64 * 1024 - 1}, size_t{64 * 1024}, size_t{3 * 1024 * 1024 + 5}}) {
        auto* p = static_cast<uint8_t*>(AllocateZeroed(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kZeroedAlignment, 0u) << bytes;
        size_t nonZero = 0;
        for (size_t i = 0; i < bytes; ++i) nonZero += p[i] != 0;
        EXPECT_EQ(nonZero, 0u) << bytes;
        p[0] = 1;
        p[bytes - 1] = 2;
        FreeZeroed(p, bytes);
    }
    AlignedBuffer b(5 * 1024 * 1024);
    ASSERT_FALSE(b.Empty());
    EXPECT_EQ(b.Data()[b.Size() - 1], 0);
    b.Data()[b.Size() - 1] = 9;
    ASSERT_TRUE(b.Allocate(b.Size())); // a new block: zeros again
    EXPECT_EQ(b.Data()[b.Size() - 1], 0);
}

TEST(ZeroedMemoryTest, ImagesAreZerosAndLiveAsLongAsTheirLastHeader)
{
    cv::Mat image = ZeroedMat(480, 640, CV_8UC4);
    ASSERT_EQ(image.rows, 480);
    ASSERT_TRUE(image.isContinuous());
    EXPECT_EQ(cv::countNonZero(image.reshape(1)), 0);
    image.at<cv::Vec4b>(479, 639) = cv::Vec4b(1, 2, 3, 4);
    cv::Mat view = image(cv::Rect(600, 400, 40, 80));
    cv::Mat copy = image.clone();
    image.release();
    EXPECT_EQ(view.at<cv::Vec4b>(79, 39), cv::Vec4b(1, 2, 3, 4)); // the memory outlives the first header
    EXPECT_EQ(copy.at<cv::Vec4b>(479, 639), cv::Vec4b(1, 2, 3, 4));
    cv::Mat small = ZeroedMat(3, 5, CV_16UC1);
    EXPECT_EQ(cv::countNonZero(small), 0);
}

// Pages of the image the process holds in memory.
size_t ResidentPages(const cv::Mat& image)
{
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(image.data) / page * page;
    const uintptr_t end = reinterpret_cast<uintptr_t>(image.dataend);
    std::vector<unsigned char> in((end - begin + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, in.data()) != 0) {
        return ~size_t{0};
    }
    size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
}

// A clear sets exactly its pixels to zero whether or not their pages were ever written: a view's
// neighbours keep their values, a row that crosses from a written page into an unwritten one is
// cleared on both, and an image nobody has written stays out of memory.
TEST(ZeroedMemoryTest, ClearsSetExactlyTheirPixelsAndLeaveUnwrittenPagesAlone)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (int type : {CV_8UC1, CV_8UC4, CV_16UC1}) {
        cv::Mat image = ZeroedMat(480, 641, type);
        // Every third page written with ones, the others left alone.
        const size_t bytes = image.total() * image.elemSize();
        for (size_t at = 0; at < bytes; at += 3 * page) {
            std::memset(image.data + at, 1, std::min(page, bytes - at));
        }
        const cv::Mat before = image.clone();
        const cv::Rect view(3, 5, 600, 400);
        ClearImage(image(view));
        cv::Mat expected = before.clone();
        expected(view).setTo(cv::Scalar::all(0));
        const cv::Mat differs = image != expected;
        EXPECT_EQ(cv::countNonZero(differs.reshape(1)), 0) << "type " << type;
        ClearImage(image);
        EXPECT_EQ(cv::countNonZero(image.reshape(1)), 0) << "type " << type;
    }

    cv::Mat heap(300, 400, CV_8UC3, cv::Scalar(9, 9, 9)); // not a zeroed block: filled like any image
    ClearImage(heap(cv::Rect(10, 10, 50, 50)));
    EXPECT_EQ(cv::countNonZero(heap.reshape(1)), 300 * 400 * 3 - 50 * 50 * 3);

    if (!std::ifstream("/proc/self/pagemap")) {
        GTEST_SKIP() << "the kernel does not show this process its page table";
    }
    cv::Mat fresh = ZeroedMat(480, 640, CV_8UC4);
    ClearImage(fresh);
    ClearImage(fresh(cv::Rect(0, 0, 639, 479)));
    EXPECT_EQ(ResidentPages(fresh), 0u) << "clearing zeros wrote them";
    EXPECT_EQ(cv::countNonZero(fresh.reshape(1)), 0);
}

} // namespace
} // namespace kst
