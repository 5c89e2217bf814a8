#include <gtest/gtest.h>

#include <cstdint>

#include "engine/AlignedBuffer.h"
#include "engine/ZeroedMemory.h"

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

} // namespace
} // namespace kst
