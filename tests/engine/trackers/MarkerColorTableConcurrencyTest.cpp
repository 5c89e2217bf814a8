// Frame threads of several sources looking up one shared colour table at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/trackers/MarkerColorTable.h"

namespace kst {
namespace {

TEST(MarkerColorTableConcurrency, ThreadsFillingOneTableAtOnceAllSeeTheSameEntries)
{
    const auto t = SharedMarkerColorTable(90, 200, 30);
    ASSERT_NE(t, nullptr);
    // Four threads over the same cubes, two forwards and two backwards, so that they meet on cubes
    // being filled. Each entry is checked against the entry computed alone, which the whole-space
    // test holds to the flat byte table.
    constexpr size_t kFirst = MarkerColorIndex(64, 0, 0), kLast = MarkerColorIndex(72, 0, 0);
    std::vector<size_t> wrong(4, 0);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            size_t bad = 0;
            for (size_t n = 0; n < kLast - kFirst; ++n) {
                const size_t i = k % 2 == 0 ? kFirst + n : kLast - 1 - n;
                const auto r = static_cast<uint8_t>(i >> 16), g = static_cast<uint8_t>(i >> 8),
                           b = static_cast<uint8_t>(i);
                bad += t->At(r, g, b) != t->Compute(r, g, b) ? 1 : 0;
            }
            wrong[k] = bad;
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(wrong[k], 0u) << "thread " << k;
    }
    // Every cube of the range was filled once, whoever filled it.
    EXPECT_EQ(t->BytesInUse() - SharedMarkerColorTable(0, 0, 0)->BytesInUse(),
              (kLast - kFirst) / MarkerColorTable::kCubeSize * MarkerColorTable::kCubeSize);
}

} // namespace
} // namespace kst
