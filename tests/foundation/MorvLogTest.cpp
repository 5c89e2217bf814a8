/*
 * Checks a message log that stores its entries in a ring of 1000 slots and notifies subscribers as
 * they are written. An entry has a level, a code, a location and formatted text; levels above the
 * show level are not stored, though subscribers still hear of them. Indexes keep counting up while
 * slots are reused, and -1 means that nothing is stored. The rest covers time formats, saved text,
 * length limits and switching the log off.
 */
#include "foundation/MorvLog.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kst {
namespace {

struct Seen {
    int level;
    std::string file;
    int line;
    std::string message;
    int slot;
    int64_t lastIndex;
};

class RecordingSubscriber : public MorvLogSubscriber {
public:
    void OnLogMessage(int level, const std::string& fileName, int line, const platform::SystemTime&,
                      const std::string& message, int slot, int64_t lastIndex) override {
        seen.push_back({level, fileName, line, message, slot, lastIndex});
    }
    std::vector<Seen> seen;
};

platform::SystemTime At(int h, int m, int s, int ms) {
    platform::SystemTime t;
    t.hour = h;
    t.minute = m;
    t.second = s;
    t.milliseconds = ms;
    return t;
}

TEST(MorvLogTest, TimeTexts) {
    // The coded form leaves seconds unpadded and rounds to hundredths, so 42.999 becomes 43.00.
    // The plain form pads and cuts off, giving 42.99.
    struct Case {
        platform::SystemTime t;
        const char* coded;
        const char* plain;
    } cases[] = {
        {At(13, 2, 5, 4), "13:02:5.00", "13:02:05.00"},
        {At(9, 5, 7, 250), "09:05:7.25", "09:05:07.25"},
        {At(23, 59, 42, 999), "23:59:43.00", "23:59:42.99"},
        {At(10, 0, 7, 290), "10:00:7.29", "10:00:07.29"}, // no floating-point loss of a hundredth
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MorvLog::FormatCodedTime(c.t), c.coded);
        EXPECT_EQ(MorvLog::FormatPlainTime(c.t), c.plain);
    }
}

TEST(MorvLogTest, RingWrapsAfterThousandEntries) {
    MorvLog log;
    // The loop writes 1001 entries, so index 1000 lands in slot 1000 % 1000 = 0.
    for (int i = 0; i <= 1000; ++i) log.LogAt("f.cpp", 1, 0, "C001", "entry %d", i);
    EXPECT_EQ(log.GetLastIndex(), 1000);
    EXPECT_EQ(log.GetMessage(1000), "entry 1000");
    EXPECT_EQ(log.GetMessage(0), "entry 1000"); // slot 0 was overwritten
    EXPECT_EQ(log.GetMessage(1), "entry 1");
    std::string text = log.ToText(true);
    EXPECT_EQ(text.find("entry 0\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1000);
    // The newest entry must be the very end of the text, so entries come out oldest first even
    // after the ring has wrapped.
    EXPECT_EQ(text.rfind("C001 entry 1000\n"), text.size() - std::string("C001 entry 1000\n").size());

    log.Clear();
    log.LogAt("f.cpp", 1, 0, "C002", "after clear");
    // Clearing restarts the numbering at 0.
    EXPECT_EQ(log.GetLastIndex(), 0);
    EXPECT_EQ(log.GetMessage(0), "after clear");
}

TEST(MorvLogTest, DebugEntriesDroppedButSubscribersTold) {
    MorvLog log;
    RecordingSubscriber sub;
    log.Subscribe(&sub);
    log.LogAt("a.cpp", 10, 1, "C100", "hidden");
    ASSERT_EQ(sub.seen.size(), 1u);
    EXPECT_EQ(sub.seen[0].slot, -1);
    EXPECT_EQ(sub.seen[0].lastIndex, -1);
    EXPECT_EQ(log.GetLastIndex(), -1);

    log.LogAt("a.cpp", 11, 0, "C101", "shown");
    log.LogAt("a.cpp", 12, 1, "C102", "hidden again");
    ASSERT_EQ(sub.seen.size(), 3u);
    // A dropped entry reports the slot of the newest stored one, here C101 in slot 0.
    EXPECT_EQ(sub.seen[2].slot, 0);
    EXPECT_EQ(log.GetLastIndex(), 0);

    log.SetShowLevel(1);
    log.LogAt("a.cpp", 13, 1, "C103", "debug %s", "now");
    EXPECT_EQ(log.GetLevel(log.GetLastIndex()), 1);
    log.Unsubscribe(&sub);
    log.LogAt("a.cpp", 14, 0, "C104", "nobody told");
    // Three notifications came before C103, and C104 was written after unsubscribing, which makes
    // four.
    EXPECT_EQ(sub.seen.size(), 4u);
}

TEST(MorvLogTest, SavedTextForms) {
    MorvLog log;
    // A fixed clock makes the time stamps predictable, so the whole text can be compared.
    platform::SimulatedClock clock;
    clock.SetLocalTime(At(13, 2, 5, 4));
    log.SetClock(&clock);
    log.SetShowLevel(1);
    log.LogAt("x.cpp", 1, 0, "C165", "Opened %s", "a.avi");
    log.LogAt("x.cpp", 2, 1, "C166", "detail");
    EXPECT_EQ(log.ToText(true), "13:02:5.00 C165 Opened a.avi\n13:02:5.00 C166 *DEBUG* detail\n");
    EXPECT_EQ(log.ToText(false), "13:02:5.00 Opened a.avi\n13:02:5.00 *DEBUG* detail\n");
    MorvLog empty;
    EXPECT_EQ(empty.ToText(true), "");
}

TEST(MorvLogTest, LocationLengthsAndEmptyMessages) {
    MorvLog log;
    RecordingSubscriber sub;
    log.Subscribe(&sub);
    // The format is not empty but its result is, and such an entry is neither stored nor
    // announced.
    log.LogAt("x.cpp", 1, 0, "C001", "%s", "");
    EXPECT_TRUE(sub.seen.empty());
    EXPECT_EQ(log.GetLastIndex(), -1);

    std::string longName(600, 'p');
    log.SetLocation(longName.c_str(), 77, 0);
    log.Log("C002", "first");
    // The location stays in force after the first Log call. Its 600 character file name is cut to
    // 511.
    log.Log("C003", "second carries the same location");
    ASSERT_EQ(sub.seen.size(), 2u);
    EXPECT_EQ(sub.seen[1].file.size(), 511u);
    EXPECT_EQ(sub.seen[1].line, 77);

    std::string huge(5000, 'm');
    log.LogAt("x.cpp", 1, 0, "C004", "%s", huge.c_str());
    // Long messages are cut to 1023 characters, not refused.
    EXPECT_EQ(log.GetMessage(log.GetLastIndex()).size(), 1023u);

    log.LogPlain("plain note");
    EXPECT_EQ(log.GetCode(log.GetLastIndex()), "");
}

TEST(MorvLogTest, DisabledLogIgnoresEverything) {
    MorvLog log;
    log.SetEnabled(false);
    log.LogAt("x.cpp", 1, 0, "C001", "nothing");
    EXPECT_EQ(log.GetLastIndex(), -1);
}

} // namespace
} // namespace kst
