#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/EngineServices.h"
#include "engine/EngineThreads.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"

namespace kst {
namespace {

// Yields until the render thread has timed out n more times (each wait is a 500 ms slice).
void WaitForTimeouts(uint64_t n)
{
    const uint64_t target = EngineThreads::Instance().RenderTimeouts() + n;
    while (EngineThreads::Instance().RenderTimeouts() < target) {
        std::this_thread::yield();
    }
}

// The render thread renders only when "RendEvent" was signalled; a time-out renders nothing,
// however many slices pass. The geometry-changed flag is handed to the render step once.
TEST(RenderWaitConcurrencyTest, RendersOnlyAfterTheEventIsSignalled)
{
    Services() = EngineServices{};
    std::atomic<int> renders{0};
    std::atomic<int> geometryTaken{0};
    Services().onRender = [&](SourceEngine& e) {
        if (e.TakeGeometryChanged()) {
            geometryTaken.fetch_add(1);
        }
        renders.fetch_add(1);
    };
    SourceCount = 1;
    ASSERT_TRUE(EngineThreads::Instance().StartRenderThread());
    WaitForTimeouts(1); // a signal left from before has been taken by now
    ASSERT_NE(CreateSourceSlot(0, 0, 0, 32, 32), nullptr);
    SelectedSource = 0;
    {
        platform::ScopedLock g(EngineOf(0)->Lock());
        EngineOf(0)->geometryChanged = true;
    }

    WaitForTimeouts(4); // two seconds of waiting without a signal
    EXPECT_EQ(renders.load(), 0);
    EXPECT_EQ(geometryTaken.load(), 0);

    EngineThreads::Instance().SignalRender();
    while (renders.load() < 1) {
        std::this_thread::yield();
    }
    EngineThreads::Instance().SignalRender();
    while (renders.load() < 2) {
        std::this_thread::yield();
    }
    EXPECT_EQ(geometryTaken.load(), 1);
    {
        platform::ScopedLock g(EngineOf(0)->Lock());
        EXPECT_FALSE(EngineOf(0)->geometryChanged);
    }

    DestroyAllSourceSlots();
    Services() = EngineServices{};
    SourceCount = 0;
}

} // namespace
} // namespace kst
