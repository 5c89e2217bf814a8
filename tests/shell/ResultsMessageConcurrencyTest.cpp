// The one results thread: the selected source's tracked frames wake it, and it posts WM_USER+6 to
// the main window only while the event statistics view is open, at most once per tracked frame.
#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>

#include "engine/EngineThreads.h"
#include "engine/SourceEngine.h"
#include "equipment/ResultNotifier.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "support/ScriptedUserPrompts.h"

namespace kst {
namespace {

TEST(ResultsMessageConcurrencyTest, PostedPerTrackedFrameOnlyWhileTheStatisticsViewIsOpen)
{
    const int poolThreads = cv::getNumThreads();
    cv::setNumThreads(0);
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    MainFrameCore core;
    CameraSetup setup;
    setup.count = 2;
    setup.width = 160;
    setup.height = 120;
    std::string error;
    ASSERT_TRUE(core.OpenCameras(setup, error)) << error;
    ASSERT_TRUE(EngineThreads::Instance().IsResultsRunning());
    int posted = 0;
    core.Messages().On(frame_msg::kResultsReady, [&posted](const platform::PostedMessage& m) {
        EXPECT_EQ(m.wParam, 0u);
        EXPECT_EQ(m.lParam, 0);
        ++posted;
    });
    struct Case {
        bool viewOpen;
        int selected;
    };
    // The closed cases first: a message of an open case could still be on its way after it.
    for (const Case c : {Case{false, 0}, Case{false, 1}, Case{true, 1}}) {
        SCOPED_TRACE(std::string(c.viewOpen ? "view open" : "view closed") + ", source " +
                     std::to_string(c.selected + 1) + " selected");
        StatisticsViewShown().store(c.viewOpen);
        SelectedSource.store(c.selected);
        posted = 0;
        for (int i = 0; i < core.SourceCount(); ++i) {
            platform::ScopedLock g(core.Engine(i)->Lock());
            core.Engine(i)->playbackFrame = 0;
        }
        ASSERT_TRUE(core.RunCameras(0.4, true, nullptr));
        // What the results thread still posts for the last frames arrives with a later pump.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (c.viewOpen && posted == 0 && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            core.PumpMessages();
        }
        core.PumpMessages();
        uint32_t tracked = 0;
        {
            platform::ScopedLock g(core.Engine(c.selected)->Lock());
            tracked = core.Engine(c.selected)->playbackFrame;
        }
        ASSERT_GT(tracked, 0u);
        if (c.viewOpen) {
            EXPECT_GT(posted, 0);
            EXPECT_LE(posted, static_cast<int>(tracked)) << "one message per tracked frame at most";
        } else {
            EXPECT_EQ(posted, 0);
        }
    }
    StatisticsViewShown().store(false);
    SelectedSource.store(0);
    cv::setNumThreads(poolThreads);
}

} // namespace
} // namespace kst
