#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/EngineServices.h"
#include "engine/EngineThreads.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"

namespace kst {
namespace {

class EngineThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { Services() = EngineServices{}; }
    void TearDown() override
    {
        DestroyAllSourceSlots();
        Services() = EngineServices{};
        SourceCount = 0;
    }
};

// Frame threads step their engines under the engine lock while the render thread renders the
// selected one; the ordered shutdown joins them all before any engine is freed.
TEST_F(EngineThreadsTest, OrderedShutdownJoinsEveryThreadBeforeFreeing)
{
    std::atomic<int> rendered{0};
    Services().onRender = [&](SourceEngine& e) {
        // The engine is alive and locked while the render hook runs.
        if (e.FullFrame() != nullptr && e.WorkingFrame() != nullptr) {
            rendered.fetch_add(1);
        }
    };
    SourceCount = 9;
    for (int i = 0; i < 9; ++i) {
        ASSERT_NE(CreateSourceSlot(i, 0, 0, 64, 48), nullptr);
        EngineOf(i)->frameCount = 1u << 30;
    }
    EXPECT_TRUE(EngineThreads::Instance().IsRenderRunning());
    EXPECT_TRUE(EngineThreads::Instance().IsResultsRunning());
    std::atomic<int> steps{0};
    for (int i = 0; i < 9; ++i) {
        SourceEngine* e = EngineOf(i);
        ASSERT_TRUE(EngineThreads::Instance().StartFrameThread(i, [e, &steps](std::stop_token st, platform::Event& wake) {
            uint32_t f = 0;
            while (!st.stop_requested()) {
                {
                    platform::ScopedLock g(e->Lock());
                    e->FrameStep(f++, true);
                }
                steps.fetch_add(1);
                wake.Wait(1);
            }
        }));
    }
    while (steps.load() < 200 || rendered.load() < 3) {
        std::this_thread::yield();
    }
    // A user-interface resize while frames flow.
    SourceSlots[3]->SetFrameSize(33, 17, 33, 17, false);
    SelectedSource = 3;
    const int before = steps.load();
    while (steps.load() < before + 50) {
        std::this_thread::yield();
    }
    DestroyAllSourceSlots();
    EXPECT_FALSE(EngineThreads::Instance().IsRenderRunning());
    EXPECT_FALSE(EngineThreads::Instance().IsResultsRunning());
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(EngineThreads::Instance().IsFrameThreadRunning(i));
    }
    EXPECT_TRUE(NoSlotsCreated());
    const int after = steps.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(steps.load(), after); // nothing runs on after the shutdown
}

// The render thread looks the selected slot up under the table lock: a slot destroyed while the
// renderer is being woken is never touched.
TEST_F(EngineThreadsTest, RenderThreadSkipsSlotsThatAreGone)
{
    // Which slot each render reached, and whether slot 1 was already gone when it did.
    std::atomic<int> renderedOne{0}, renderedZero{0}, renderedGoneOne{0};
    std::atomic<bool> oneGone{false};
    Services().onRender = [&](SourceEngine& engine) {
        if (engine.sourceIndex == 1) {
            renderedOne.fetch_add(1);
            if (oneGone.load()) {
                renderedGoneOne.fetch_add(1);
            }
        } else {
            renderedZero.fetch_add(1);
        }
    };
    SourceCount = 2;
    CreateSourceSlot(0, 0, 0, 32, 32);
    CreateSourceSlot(1, 0, 0, 32, 32);
    SelectedSource = 1;
    while (renderedOne.load() == 0) {
        EngineThreads::Instance().SignalRender();
        std::this_thread::yield();
    }
    // Wakes in flight while the selected slot is destroyed, and after it.
    for (int round = 0; round < 50; ++round) {
        EngineThreads::Instance().SignalRender();
        if (round == 25) {
            DestroySourceSlot(1);
            oneGone.store(true);
        }
        std::this_thread::yield();
    }
    // The thread lives on: once slot 0 is selected it renders that one.
    SelectedSource = 0;
    while (renderedZero.load() == 0) {
        EngineThreads::Instance().SignalRender();
        std::this_thread::yield();
    }
    DestroyAllSourceSlots();
    EXPECT_EQ(renderedGoneOne.load(), 0);
    EXPECT_GT(renderedOne.load(), 0);
}

} // namespace
} // namespace kst
