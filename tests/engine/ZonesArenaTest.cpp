/*
 * Checks that an arena built from zone shapes is the one the engine works with. The factory is
 * placed in the shared Services() before CreateArena, a rectangle goes into the arena's zone, and
 * RecomputeBounds runs before the queries on points, outline and box.
 */
#include <gtest/gtest.h>

#include "EngineStandIns.h"
#include "engine/ZonesArena.h"
#include "zones/Shape.h"

namespace kst {
namespace {

TEST(ZonesArenaTest, EngineSeesTheArenaOfZones)
{
    test::StandInWorld world;
    ZonesArenaFactory factory;
    Services().arenas = &factory;
    SourceCount = 1;
    CreateSourceSlot(0, 0, 0, 640, 480);
    SourceEngine* e = EngineOf(0);
    e->CreateArena();
    auto* arena = dynamic_cast<ZonesArena*>(e->Arena());
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(arena->Arena().GetName(), "Arena");
    EXPECT_EQ(e->Objects()->arena, e->Arena());
    // The 100 and 50 are half extents: around (320, 240) they give x 220 to 420 and y 190 to 290,
    // the limits expected below.
    ASSERT_TRUE(arena->Arena().AddShape(std::make_unique<KST_RectangleShape>(0, 320.0f, 240.0f, 100.0f, 50.0f, 0.0f, 3)));
    arena->RecomputeBounds(640, 480);
    EXPECT_TRUE(arena->ContainsPoint(320, 240));
    EXPECT_FALSE(arena->ContainsPoint(100, 100));
    EXPECT_TRUE(arena->OutlineCrossesRect(200, 200, 50, 50)); // straddles the left side
    EXPECT_FALSE(arena->OutlineCrossesRect(300, 230, 10, 10));
    int l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(arena->Bounds(l, t, r, b));
    EXPECT_NEAR(l, 220, 2);
    EXPECT_NEAR(r, 420, 2);
    // The restart window of the tracked objects is the arena's box.
    e->RestartBodyDefaults();
    EXPECT_NEAR(e->Objects()->body.full.limitLeft, 220, 2);
    EXPECT_NEAR(e->Objects()->body.full.limitBottom, 290, 2);
    // The factory is a local object, so the shared pointer to it is cleared before it goes out of
    // scope.
    Services().arenas = nullptr;
}

} // namespace
} // namespace kst
