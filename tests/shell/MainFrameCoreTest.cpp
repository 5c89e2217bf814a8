#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "foundation/MorvLog.h"
#include "platform/Clock.h"
#include "recording/SourceControl.h"
#include "shell/CopyDataChannel.h"
#include "shell/EngineSourceControl.h"
#include "shell/FrameMessages.h"
#include "shell/FrameWatchdogs.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameServices.h"
#include "shell/MainFramePlayback.h"
#include "shell/SaveSuppression.h"
#include "shell/ViewTiling.h"
#include "shell/WindowTimers.h"

namespace kst {
namespace {

constexpr uint64_t kUs = 1000000; // simulated clock ticks per second

// Log lines (code and text) written since mark.
std::vector<std::string> LogSince(int64_t mark)
{
    std::vector<std::string> out;
    MorvLog& log = MorvLog::Instance();
    // The mark is the index of the last line already there, so reading starts one after it; with
    // nothing new the result is empty.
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
    // The nearer of the two deadlines, 300 and 1000 ms, decides.
    EXPECT_EQ(timers.MillisecondsToNext(), 300);
    clock.Advance(1000 * 1000);
    poll();
    // 103 passed its deadline three times but fires once, before 100 whose deadline is later.
    EXPECT_EQ(fired, (std::vector<int>{103, 100}));
    fired.clear();
    // The poll at 1000 ms moved the deadlines to 1300 for timer 103 and 2000 for timer 100. The
    // clock now stands at exactly 1300, which already counts as due.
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
    // Both deadlines were at 1000 ms, so at 2000 ms both timers are due when the poll begins.
    clock.Advance(2000 * 1000);
    std::vector<int> fired;
    // The first handler kills the other timer, which was due in the same poll.
    timers.RunDue([&](int id) {
        fired.push_back(id);
        // Whichever timer fires first removes the other, so RunDue has to check that a timer still
        // exists just before firing it, and must cope with the set changing under it.
        timers.KillTimer(id == 105 ? 106 : 105);
    });
    EXPECT_EQ(fired, (std::vector<int>{105}));
    EXPECT_FALSE(timers.IsTimerSet(106));
    EXPECT_TRUE(timers.IsTimerSet(105));
    timers.KillTimer(105);
    // With no timer left there is no next deadline, which is told by -1.
    EXPECT_EQ(timers.MillisecondsToNext(), -1);
}

TEST(PlaybackPeriodTest, PeriodFollowsTheFileRate)
{
    // The period is 1000 / rate in whole milliseconds, but at least 50: rate 15 gives 66, while 25
    // would give 40 and is raised to 50. A rate of zero or below gives 50 too.
    const struct {
        int rate;
        uint32_t ms;
    } cases[] = {{25, 50}, {15, 66}, {20, 50}, {1, 1000}, {30, 50}, {0, 50}, {-3, 50}};
    for (const auto& c : cases) {
        EXPECT_EQ(PlaybackPeriodMs(c.rate), c.ms) << c.rate;
    }
}

// Installs the given prompts for the life of a scope. The end clears the pointer instead of
// putting an earlier one back, so two of these must not be nested, and the prompts object must
// outlive this one.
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
        // No handler is registered here for 0x4FF, yet the pump counts it: two messages are taken
        // and one is seen.
        EXPECT_TRUE(platform::Post(core.MainWindowId(), 0x4FF, 0, 0));
    });
    // Joining first makes sure that both messages are posted before the pump runs, so the count of
    // 2 does not depend on timing.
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

// The clock is set to just before midnight, just after it and then noon, and the date lines in the
// log show when the frame looked at the date.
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
    // The core is given the address of the local clock, which is declared earlier and so outlives
    // it.
    options.clock = &clock;
    MainFrameCore core(options);
    core.StartWindowTimers();
    auto seconds = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // Time moves in single seconds with a poll after each, because a timer that has missed
            // several deadlines fires once per poll; one big jump would hide ticks.
            clock.Advance(kUs);
            core.RunDueTimers();
        }
    };
    seconds(5); // still the old date
    // The order is year, month, weekday, day and then the time: Wednesday, 1 January 2025, five
    // seconds past midnight.
    t = {2025, 1, 3, 1, 0, 0, 5, 0};
    clock.SetLocalTime(t);
    seconds(3);
    std::vector<std::string> dates;
    for (const std::string& line : LogSince(mark)) {
        // rfind with position 0 compares the beginning of the line alone, so this keeps lines
        // starting with either code.
        if (line.rfind("C101", 0) == 0 || line.rfind("C102", 0) == 0) {
            dates.push_back(line);
        }
    }
    // Three seconds pass after midnight, but the change is told once. The dates are written as
    // month, day, year.
    EXPECT_EQ(dates, (std::vector<std::string>{"C101 Current date: 12.31.2024", "C102 Date changed. Current date: 1.1.2025"}));

    // At noon the hourly tick clears the flags: a changed date goes unnoticed until midnight.
    t = {2025, 1, 3, 1, 12, 0, 0, 0};
    clock.SetLocalTime(t);
    // The hourly handler is called directly, which spares stepping through an hour of simulated
    // seconds.
    core.OnTimer(MainFrameCore::kTimerHour);
    // The date now differs from the one last logged, so the silence below comes from the cleared
    // flags and not from an unchanged date.
    t.day = 2;
    clock.SetLocalTime(t);
    const int64_t noon = MorvLog::Instance().GetLastIndex();
    seconds(2);
    for (const std::string& line : LogSince(noon)) {
        EXPECT_NE(line.rfind("C102", 0), 0u) << line;
    }
}

TEST(ViewTilingTest, TilesFitTheScreen)
{
    // The side is that of the smallest square grid holding all sources, and the divisor doubles
    // until the grid fits the screen. Nine views of 960x960 on 1920x1080 need 3 * 960 = 2880;
    // halved, 1440 is still too high; quartered, 720 fits. A divisor of 3 would fit as well, but
    // is not tried. On a screen of size 0 nothing fits, and the doubling ends at 512, where 480 /
    // 512 is 0.
    const struct {
        int sources, fw, fh, sw, sh;
        int side, divisor, tw, th;
    } cases[] = {{4, 640, 480, 1280, 1024, 2, 1, 640, 480}, {5, 640, 480, 1280, 1024, 3, 2, 320, 240},
                 {1, 640, 480, 1920, 1080, 1, 1, 640, 480}, {9, 960, 960, 1920, 1080, 3, 4, 240, 240},
                 {1, 640, 480, 0, 0, 1, 512, 1, 0}};
    for (const auto& c : cases) {
        const ViewTiling t = ComputeViewTiling(c.sources, c.fw, c.fh, c.sw, c.sh);
        EXPECT_EQ(t.side, c.side) << c.sources;
        EXPECT_EQ(t.divisor, c.divisor) << c.sources;
        EXPECT_EQ(t.tileWidth, c.tw) << c.sources;
        EXPECT_EQ(t.tileHeight, c.th) << c.sources;
    }
}

TEST(SaveSuppressionTest, AnInnerRebuildDoesNotLiftTheOuterOnesSuppression)
{
    SaveSuppression s;
    EXPECT_FALSE(s.IsSuppressed());
    {
        SaveSuppression::Guard outer(s);
        {
            // A plain flag that the inner guard cleared would fail the check after this block; the
            // suppression has to last until the outermost guard ends.
            SaveSuppression::Guard inner(s);
            EXPECT_TRUE(s.IsSuppressed());
        }
        EXPECT_TRUE(s.IsSuppressed()) << "the outer rebuild still runs";
    }
    EXPECT_FALSE(s.IsSuppressed());
}

TEST(MainFrameCoreTest, FrameSizeChangesAreLoggedAndTheDisplayModeIsLeftAlone)
{
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    MainFrameCore core;
    core.CheckDisplayMode(1280, 1024, 60);
    // The index -1 stands for the whole frame and 0 for the first source, which the log counts
    // from 1 as View 1.
    core.ChangeFrameResolution(-1, 320, 240, false);
    core.ChangeFrameResolution(0, 640, 480, false);
    const std::vector<std::string> lines = LogSince(mark);
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("C103 Current display frequency 60 Hz"));
    EXPECT_TRUE(has("C111 Frame resolution changed to 320x240"));
    EXPECT_TRUE(has("C111 Frame resolution for View 1 changed to 640x480"));
    for (const std::string& l : lines) {
        EXPECT_NE(l.rfind("C104", 0), 0u) << "the display frequency is never changed";
    }
    EXPECT_EQ(core.FrameWidth(), 640);
    EXPECT_EQ(core.Tiling().tileWidth, 640);
    EXPECT_FALSE(core.DataFolder().empty());
    EXPECT_EQ(core.DataFolder().back(), '/');
}

TEST(SignalWatchdogTest, LossesAreReportedOnceOnTheirSecondAndTheirReturnIsChecked)
{
    test::ScriptedUserPrompts prompts;
    ScopedPrompts scoped(prompts);
    EngineSourceEnvironment env;
    SourceControl control(env);
    bool recording = true;
    int stops = 0;
    SignalWatchdog::Effects effects;
    // The effects read the local variables by reference, so changing recording later in the test
    // changes what the watchdog is told.
    effects.allRecording = [&] { return recording; };
    effects.anyRecording = [&] { return recording; };
    effects.stopAllRecording = [&] { ++stops; };
    effects.supportAddress = "support@example.org";
    SignalWatchdog watch(control, effects);
    auto codes = [](int64_t mark) {
        std::vector<std::string> out;
        for (const std::string& l : LogSince(mark)) {
            // Keeps the four characters of the code, so the wording of the log lines does not
            // matter here.
            out.push_back(l.substr(0, 4));
        }
        return out;
    };
    // A camera with features whose frame number stands still: the clock is missing.
    WatchedCamera still{0, true, false, 30.0, 60.0, 5};
    watch.Watch(true, still); // frame 5 is new: the clock is there
    int64_t mark = MorvLog::Instance().GetLastIndex();
    for (int second = 1; second <= 61; ++second) {
        watch.Watch(true, still);
    }
    EXPECT_TRUE(codes(mark).empty()) << "61 seconds without the clock are not reported";
    EXPECT_FALSE(control.IsClockLost());
    // This is the 62nd call in a row with frame 5. It logs C900, stops the recording and shows a
    // message, whose text carries the code C902 that the log does not get.
    watch.Watch(true, still);
    EXPECT_EQ(codes(mark), (std::vector<std::string>{"C900"}));
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.rfind("C902 RECORDING STOPPED", 0), 0u);
    EXPECT_NE(prompts.messages[0].text.find("support@example.org"), std::string::npos);
    watch.Watch(true, still);
    EXPECT_EQ(prompts.messages.size(), 1u) << "reported once";
    // The clock is back while a recording is still marked as running: out of step.
    mark = MorvLog::Instance().GetLastIndex();
    WatchedCamera moving = still;
    // A frame number other than the last one, 6 after 5, is the sign that the clock is back.
    moving.frameNumber = 6;
    watch.Watch(true, moving);
    EXPECT_EQ(codes(mark), (std::vector<std::string>{"C901", "C898"}));
    // A frame-delivering camera without new frames: the video signal goes on the 12th second.
    recording = false;
    mark = MorvLog::Instance().GetLastIndex();
    WatchedCamera delivering{1, false, true, 30.0, 60.0, 9};
    watch.Watch(true, delivering); // frame 9 is new
    for (int second = 1; second <= 11; ++second) {
        watch.Watch(true, delivering);
    }
    EXPECT_TRUE(codes(mark).empty()) << "11 seconds without a new frame are not reported";
    for (int second = 12; second <= 12; ++second) {
        watch.Watch(true, delivering);
    }
    EXPECT_EQ(codes(mark), (std::vector<std::string>{"C993"}));
    EXPECT_TRUE(control.IsVideoSignalLost());
    // In the file configuration nothing is watched.
    mark = MorvLog::Instance().GetLastIndex();
    // A hundred calls are more than both limits, 62 and 12, so a count that went on running here
    // would show in the log.
    for (int second = 0; second < 100; ++second) {
        watch.Watch(false, still);
    }
    EXPECT_TRUE(codes(mark).empty());
}

TEST(CopyDataTest, TheServersRecordsAreCheckedBeforeTheyAreUsed)
{
    test::TempFolder dir("kst-copydata");
    MainFrameCore core;
    std::string error;
    const std::string socket = dir.File("server.sock");
    ASSERT_TRUE(core.ListenForServer(socket, error)) << error;
    // The record is handled inside PollServer on this thread, so polling after each send keeps the
    // log in the order of sending.
    auto send = [&](uint32_t tag, std::vector<uint8_t> bytes) {
        EXPECT_TRUE(CopyDataChannel::Send(socket, tag, bytes));
        core.PollServer();
    };
    int64_t mark = MorvLog::Instance().GetLastIndex();
    // The time zero: bytes 0-4 only, least significant first.
    std::vector<uint8_t> zero(32, 0xEE);
    zero[0] = 0, zero[1] = 0, zero[2] = 0, zero[3] = 0, zero[4] = 1;
    send(61, zero);
    send(61, {1, 2, 3}); // too short: refused
    // A name without its terminator stops at 255 bytes; a name with path parts is refused whole, so
    // a sender cannot steer the recording out of its folder by a name that only looks cut.
    std::vector<uint8_t> name(256, 0);
    const std::string plain = "session_07";
    std::copy(plain.begin(), plain.end(), name.begin());
    send(60, name);
    const std::string evil = "../../etc/x";
    std::vector<uint8_t> bad(256, 0);
    std::copy(evil.begin(), evil.end(), bad.begin());
    send(60, bad);
    std::vector<uint8_t> up(256, 0);
    up[0] = '.', up[1] = '.', up[2] = '/', up[3] = '.', up[4] = '.';
    send(60, up);
    send(99, {1, 2});
    const std::vector<std::string> lines = LogSince(mark);
    // Six records were sent and five leave a line: time zero taken, time zero refused, name taken
    // and two names refused.
    ASSERT_EQ(lines.size(), 5u) << "the unknown tag is ignored";
    EXPECT_EQ(lines[0], "C185 Recording time zero 4294967296 received from Morvane Server");
    EXPECT_EQ(lines[1].rfind("C308", 0), 0u);
    EXPECT_EQ(lines[2], "C186 File name session_07 received from Morvane Server to rename temp files at the end of "
                        "recording");
    EXPECT_EQ(lines[3].rfind("C307", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4].rfind("C307", 0), 0u) << lines[4];
    // The two refused names came later and have not replaced the accepted one.
    EXPECT_EQ(core.ReceivedFileName(), "session_07");
    EXPECT_TRUE(core.FileNameReceived(0));
    EXPECT_FALSE(core.FileNameReceived(1)) << "only the sources below the source count";
    const struct {
        const char* name;
        bool ok;
    } names[] = {{"a.AVI", true}, {"", false}, {"a/b", false}, {"a\\b", false}, {"..", false}, {"x\ty", false}};
    // Besides the empty name, both kinds of slash, the two dots and a control character such as
    // the tab are refused.
    for (const auto& n : names) {
        EXPECT_EQ(IsAcceptableRecordingName(n.name), n.ok) << n.name;
    }
    // A record longer than the bound closes the connection without being handled.
    EXPECT_TRUE(CopyDataChannel::Send(socket, 60, std::vector<uint8_t>(CopyDataChannel::kMaxRecord + 1, 'a')));
    // Sending the record, one byte over the bound, succeeds all the same: the sender's result says
    // nothing about whether the record is accepted, and the 0 here shows that none was handled.
    EXPECT_EQ(core.PollServer(), 0);
}

// The frame keeps the machine awake while it exists: the helper holds the inhibitor as long as the
// frame's pipe is open and ends when the frame goes. An inhibitor that cannot be had is logged with
// the helper's own reason and nothing claims the machine stays awake.
TEST(MainFrameCoreTest, TheFrameKeepsTheMachineAwakeWhileItExistsAndSaysWhyWhenItCannot)
{
    test::TempFolder dir;
    const std::string marker = dir / "helper.pid";
    auto has = [](const std::vector<std::string>& lines, const std::string& prefix) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    {
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        MainFrameCore::Options options;
        options.keepAwake = true;
        // The wrapper notes its process id and becomes the holder, as the system's inhibitor runs it.
        options.keepAwakeWrapper = std::vector<std::string>{"/bin/sh", "-c", "echo $$ > \"$0\"; exec \"$@\"", marker};
        // The shell gets the marker as $0 and the command to run as "$@", and exec keeps the
        // process id, so the number in the file is that of the holder itself. It is declared
        // outside the inner block to be probed after the frame has gone.
        pid_t helper = 0;
        {
            MainFrameCore core(options);
            const std::vector<std::string> lines = LogSince(mark);
            const auto date = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("C101", 0) == 0; });
            const auto awake = std::find(lines.begin(), lines.end(), "C183 Screen saver and power management disabled");
            ASSERT_NE(awake, lines.end());
            // Had the date line been missing, date would be the end of the list and this check
            // would fail too.
            EXPECT_LT(date, awake) << "the start date comes first";
            // The file is read without waiting, so the constructor must not return before the
            // helper has started.
            std::ifstream in(marker);
            ASSERT_TRUE(in >> helper);
            // Signal 0 is not delivered; kill merely tells whether the process exists.
            EXPECT_EQ(kill(helper, 0), 0) << "the helper holds the inhibitor while the frame exists";
            EXPECT_FALSE(has(lines, "C225"));
        }
        EXPECT_TRUE(has(LogSince(mark), "C225 Screen saver and power management enabled"));
        // A child that has ended but was not waited for still answers to its id, so the frame has
        // to reap the helper as well as end it.
        EXPECT_EQ(kill(helper, 0), -1) << "the helper ended with the frame";
        EXPECT_EQ(errno, ESRCH);
    }
    {
        // A fresh mark keeps the C183 and C225 lines of the first frame out of the checks below.
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        MainFrameCore::Options options;
        options.keepAwake = true;
        // This wrapper writes its reason to the error output and fails without running the command
        // it is given.
        options.keepAwakeWrapper = std::vector<std::string>{"/bin/sh", "-c", "echo 'Failed to connect to bus' >&2; exit 1"};
        {
            // The frame is built and destroyed before the log is read, so a C225 written at its
            // end would be found.
            MainFrameCore core(options);
        }
        const std::vector<std::string> lines = LogSince(mark);
        EXPECT_TRUE(has(lines, "C310 Screen saver and power management could not be disabled: Failed to connect to bus"));
        EXPECT_FALSE(has(lines, "C183"));
        EXPECT_FALSE(has(lines, "C225"));
    }
}

} // namespace
} // namespace kst

namespace kst {
namespace {

// KST_SIMULATED_INPUTS: LINE:SECONDS in range is the pulse; any other value asks for none and says why.
TEST(SimulatedInputPulseTest, TheVariableNamesALineAndTheSecondsAfterArm)
{
    struct Case {
        const char* value;
        int line;
        int seconds;
    };
    // Lines run from 1 to 12 and seconds from 1 to 3600, and 13 and 3601 are the first values
    // beyond. A missing part, a sign, trailing text or a second colon refuses the whole value, and
    // so does "0000003:2", although it would read as 3 and 2.
    const Case cases[] = {
        {"3:2", 3, 2},     {"12:3600", 12, 3600}, {"1:1", 1, 1},  {"0:2", 0, 0},  {"13:2", 0, 0},
        {"3:0", 0, 0},     {"3:3601", 0, 0},      {"3", 0, 0},    {"3:", 0, 0},   {"3:2x", 0, 0},
        {"a:2", 0, 0},     {"3:-1", 0, 0},        {":2", 0, 0},   {"3:2:1", 0, 0}, {"0000003:2", 0, 0},
    };
    MorvLog& log = MorvLog::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv(kSimulatedInputsVariable, c.value, 1);
        const int64_t mark = log.GetLastIndex();
        // The variable is set just for this call and removed right after it, so a value cannot
        // reach the next case or another test.
        const SimulatedInputPulse pulse = SimulatedInputPulseFromEnvironment();
        ::unsetenv(kSimulatedInputsVariable);
        EXPECT_EQ(pulse.line, c.line);
        EXPECT_EQ(pulse.seconds, c.seconds);
        // The index must have moved past the mark, or the line of an earlier refused case could be
        // taken for this one's. The text must begin with the variable and the value as given.
        const bool logged = log.GetLastIndex() > mark && log.GetCode(log.GetLastIndex()) == "C797" &&
                            log.GetMessage(log.GetLastIndex()).find(std::string("KST_SIMULATED_INPUTS=") + c.value) == 0;
        // Works both ways: a refused value must be logged, and an accepted one must not be.
        EXPECT_EQ(logged, c.line == 0);
    }
    EXPECT_EQ(SimulatedInputPulseFromEnvironment().line, 0) << "unset, no line moves";
}

} // namespace
} // namespace kst
