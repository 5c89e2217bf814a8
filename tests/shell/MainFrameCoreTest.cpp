#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/ScriptedUserPrompts.h"
#include "foundation/MorvLog.h"
#include "platform/Clock.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/WindowTimers.h"

namespace kst {
namespace {

constexpr uint64_t kUs = 1000000; // simulated clock ticks per second

// Log lines (code and text) written since mark.
std::vector<std::string> LogSince(int64_t mark)
{
    std::vector<std::string> out;
    MorvLog& log = MorvLog::Instance();
    for (int64_t i = mark + 1; i <= log.GetLastIndex(); ++i) {
        out.push_back(log.GetCode(i) + " " + log.GetMessage(i));
    }
    return out;
}

TEST(WindowTimersTest, DueTimersFireInDeadlineOrderOncePerPoll)
{
    platform::SimulatedClock clock(kUs);
    ClockWindowTimers timers(clock);
    timers.SetTimer(100, 1000);
    timers.SetTimer(103, 300);
    std::vector<int> fired;
    auto poll = [&] { timers.RunDue([&](int id) { fired.push_back(id); }); };

    poll();
    EXPECT_TRUE(fired.empty()) << "nothing is due before its first period";
    EXPECT_EQ(timers.MillisecondsToNext(), 300);
    clock.Advance(1000 * 1000);
    poll();
    // 103 passed its deadline three times but fires once, before 100 whose deadline is later.
    EXPECT_EQ(fired, (std::vector<int>{103, 100}));
    fired.clear();
    clock.Advance(300 * 1000);
    poll();
    EXPECT_EQ(fired, (std::vector<int>{103})) << "the next deadline counts from the poll";
}

TEST(WindowTimersTest, AKilledTimerNeverFiresAgainEvenWhenDue)
{
    platform::SimulatedClock clock(kUs);
    ClockWindowTimers timers(clock);
    timers.SetTimer(105, 1000);
    timers.SetTimer(106, 1000);
    clock.Advance(2000 * 1000);
    std::vector<int> fired;
    // The first handler kills the other timer, which was due in the same poll.
    timers.RunDue([&](int id) {
        fired.push_back(id);
        timers.KillTimer(id == 105 ? 106 : 105);
    });
    EXPECT_EQ(fired, (std::vector<int>{105}));
    EXPECT_FALSE(timers.IsTimerSet(106));
    EXPECT_TRUE(timers.IsTimerSet(105));
    timers.KillTimer(105);
    EXPECT_EQ(timers.MillisecondsToNext(), -1);
}

TEST(PlaybackPeriodTest, PeriodFollowsTheFileRate)
{
    const struct {
        int rate;
        uint32_t ms;
    } cases[] = {{25, 50}, {15, 66}, {20, 50}, {1, 1000}, {30, 50}, {0, 50}, {-3, 50}};
    for (const auto& c : cases) {
        EXPECT_EQ(PlaybackPeriodMs(c.rate), c.ms) << c.rate;
    }
}

class ScopedPrompts {
public:
    explicit ScopedPrompts(UserPrompts& p) { SetPrompts(&p); }
    ~ScopedPrompts() { SetPrompts(nullptr); }
};

TEST(MainFrameCoreTest, PostedMessagesReachTheirHandlersOnThePumpingThread)
{
    test::ScriptedUserPrompts prompts;
    ScopedPrompts scoped(prompts);
    MainFrameCore core;
    std::vector<std::pair<uint64_t, std::thread::id>> seen;
    core.Messages().On(frame_msg::kFileCorrupted, [&](const platform::PostedMessage& m) {
        seen.emplace_back(m.wParam, std::this_thread::get_id());
    });
    std::thread poster([&] {
        EXPECT_TRUE(platform::Post(core.MainWindowId(), frame_msg::kFileCorrupted, 2, 0));
        EXPECT_TRUE(platform::Post(core.MainWindowId(), 0x4FF, 0, 0));
    });
    poster.join();
    EXPECT_TRUE(seen.empty()) << "nothing runs before the receiver is pumped";
    EXPECT_EQ(core.PumpMessages(), 2u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 2u);
    EXPECT_EQ(seen[0].second, std::this_thread::get_id());
    // The core's own handler ran first and told the user.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Cannot open selected file, since it is corrupted");
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Warning);
}

TEST(MainFrameCoreTest, TheDateIsComparedOnlyAroundMidnightAndLoggedOnce)
{
    platform::SimulatedClock clock(kUs);
    platform::SystemTime t;
    t.year = 2024;
    t.month = 12;
    t.day = 31;
    t.hour = 23;
    t.minute = 59;
    t.second = 50;
    clock.SetLocalTime(t);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    MainFrameCore::Options options;
    options.clock = &clock;
    MainFrameCore core(options);
    core.StartWindowTimers();
    auto seconds = [&](int n) {
        for (int i = 0; i < n; ++i) {
            clock.Advance(kUs);
            core.RunDueTimers();
        }
    };
    seconds(5); // still the old date
    t = {2025, 1, 3, 1, 0, 0, 5, 0};
    clock.SetLocalTime(t);
    seconds(3);
    std::vector<std::string> dates;
    for (const std::string& line : LogSince(mark)) {
        if (line.rfind("C10", 0) == 0) {
            dates.push_back(line);
        }
    }
    EXPECT_EQ(dates, (std::vector<std::string>{"C101 Current date: 12.31.2024", "C102 Date changed. Current date: 1.1.2025"}));

    // At noon the hourly tick clears the flags: a changed date goes unnoticed until midnight.
    t = {2025, 1, 3, 1, 12, 0, 0, 0};
    clock.SetLocalTime(t);
    core.OnTimer(MainFrameCore::kTimerHour);
    t.day = 2;
    clock.SetLocalTime(t);
    const int64_t noon = MorvLog::Instance().GetLastIndex();
    seconds(2);
    for (const std::string& line : LogSince(noon)) {
        EXPECT_NE(line.rfind("C102", 0), 0u) << line;
    }
}

} // namespace
} // namespace kst
