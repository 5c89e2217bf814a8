#include <gtest/gtest.h>

#include <functional>

#include "engine/EngineServices.h"
#include "engine/SourceSlots.h"
#include "photometry/PhotometrySource.h"

namespace kst {
namespace {

// A stored photometry index is valid from 0 up to the active source count; the photometry source is
// the first source whose camera is the photometry model, and none past the active sources.
TEST(PhotometrySourceTest, IndexesAndTheFirstPhotometryCamera)
{
    const int32_t savedCount = SourceCount;
    const std::function<bool(int)> savedQuery = Services().isAuxiliaryCamera;
    SourceCount = 3;
    const struct {
        int index;
        bool valid;
    } cases[] = {{-1, false}, {0, true}, {2, true}, {3, false}, {9, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidPhotometrySource(c.index), c.valid) << c.index;
    }
    Services().isAuxiliaryCamera = nullptr;
    EXPECT_EQ(FindPhotometryCamera(), -1);
    Services().isAuxiliaryCamera = [](int s) { return s == 1 || s == 2 || s == 5; };
    EXPECT_EQ(FindPhotometryCamera(), 1);
    EXPECT_TRUE(IsPhotometryCamera(2));
    EXPECT_FALSE(IsPhotometryCamera(5));
    Services().isAuxiliaryCamera = [](int s) { return s == 5; };
    EXPECT_EQ(FindPhotometryCamera(), -1);
    Services().isAuxiliaryCamera = savedQuery;
    SourceCount = savedCount;
}

} // namespace
} // namespace kst
