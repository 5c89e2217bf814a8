/*
 * Checks how DigitalOutputs maps lines to names and list entries, and how it turns active and idle
 * into electrical levels. The Lines helper attaches a SimulatedLineDriver and keeps a pointer to
 * it, so a test acts through outputs and then reads the recorded tasks and writes from sim. Slots
 * 0 to 5 are low-true outputs and 6 to 11 high-true outputs, while the slots from 12 up serve as
 * inputs. Failure reports are checked by counting codes in the shared MorvLog before and after an
 * action.
 */
#include "equipment/DigitalOutputs.h"

#include <gtest/gtest.h>

#include "equipment/SimulatedLineDriver.h"
#include "foundation/MorvLog.h"

namespace kst {
namespace {

struct Lines {
    DigitalOutputs outputs;
    // Does not own the driver: outputs does after Attach, so this pointer is valid only while
    // outputs keeps that driver.
    SimulatedLineDriver* sim = nullptr;
    explicit Lines(bool library = true, bool device = true) {
        auto d = std::make_unique<SimulatedLineDriver>(library, device);
        // The pointer must be taken before the move, because d is empty afterwards.
        sim = d.get();
        outputs.Attach(std::move(d));
    }
};

// Counts the entries with this code that the ring can still hold. The log is one instance for the
// whole process and may contain entries from earlier tests, so callers compare a count taken
// before with one taken after.
int CountLogged(const char* code) {
    MorvLog& log = MorvLog::Instance();
    int n = 0;
    const int64_t last = log.GetLastIndex();
    // The window is the last kRingSize indices. The lower bound of 0 keeps the start from going
    // negative while fewer entries than that have been logged.
    for (int64_t i = std::max<int64_t>(0, last - MorvLog::kRingSize + 1); i <= last; ++i) {
        if (log.GetCode(i) == code) ++n;
    }
    return n;
}

TEST(DigitalOutputsTest, LineNamesAndSelectionMappings) {
    struct Case {
        int line;
        const char* name;
        int itemData;
    };
    const Case cases[] = {{0, "LTO6", 7},  {3, "LTO3", 4},  {5, "LTO1", 2},  {6, "HTO6", 13}, {11, "HTO1", 8},
                          {12, "N/A", 1}, {-1, "N/A", 1}, {23, "N/A", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(DigitalOutputs::GetLineName(c.line), c.name) << c.line;
        EXPECT_EQ(DigitalOutputs::LineToItemData(c.line), c.itemData) << c.line;
    }
    // The selection list shows LTO1..LTO6, then HTO1..HTO6; position and item data agree.
    for (int p = 0; p < 12; ++p) {
        const int line = DigitalOutputs::PositionToLine(p);
        EXPECT_EQ(DigitalOutputs::LineToItemData(line), p + 2) << p;
    }
    EXPECT_EQ(DigitalOutputs::PositionToLine(0), 5);
    EXPECT_EQ(DigitalOutputs::PositionToLine(6), 11);
    EXPECT_EQ(DigitalOutputs::PositionToLine(12), -1);
    EXPECT_EQ(DigitalOutputs::PositionToLine(-1), -1);

    // Input slots fall from 21 to 12 over the first ten positions, then the last two positions
    // take 23 and 22.
    const int slotAt[] = {21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 23, 22};
    for (int p = 0; p < 12; ++p) {
        EXPECT_EQ(DigitalOutputs::InputPositionToSlot(p), slotAt[p]) << p;
        EXPECT_EQ(DigitalOutputs::InputSlotToItemData(slotAt[p]), p + 2) << p;
    }
    EXPECT_EQ(DigitalOutputs::InputPositionToSlot(12), -1);
    EXPECT_EQ(DigitalOutputs::InputSlotToItemData(11), 1);
}

TEST(DigitalOutputsTest, PolarityOfLowAndHighTrueLines) {
    Lines l;
    l.outputs.ConfigureOutputLine(3);
    l.outputs.ConfigureOutputLine(8);
    EXPECT_FALSE(l.outputs.IsLineActive(3));
    EXPECT_FALSE(l.outputs.IsLineActive(8));
    l.outputs.SetLineActive(3);
    l.outputs.SetLineActive(8);
    EXPECT_TRUE(l.outputs.IsLineActive(3));
    EXPECT_TRUE(l.outputs.IsLineActive(8));
    l.outputs.SetLineIdle(3);
    l.outputs.ResetLine(8);
    EXPECT_EQ(l.sim->Levels(3), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(l.sim->Levels(8), (std::vector<int>{0, 1, 0}));

    // RestoreLine: 0 and 2 idle, 1 active, anything else nothing.
    l.outputs.RestoreLine(1, 3);
    l.outputs.RestoreLine(2, 3);
    l.outputs.RestoreLine(7, 3);
    // RestoreLine(1, 3) added the 0 and RestoreLine(2, 3) the last 1. State 7 added no write.
    EXPECT_EQ(l.sim->Levels(3), (std::vector<int>{1, 0, 1, 0, 1}));

    const auto tasks = l.sim->Tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_FALSE(tasks[0].activeDrive); // open collector for a low-true line
    EXPECT_TRUE(tasks[1].activeDrive);
}

TEST(DigitalOutputsTest, InputSlotsAndOutOfRangeLinesChangeNothing) {
    Lines l;
    // Slot 12 is the first one past the output lines, so configuring it as an output must create
    // no task, just as with -1.
    l.outputs.ConfigureOutputLine(12);
    l.outputs.ConfigureOutputLine(-1);
    l.outputs.SetLineActive(-1);
    l.outputs.SetLineActive(30);
    EXPECT_TRUE(l.sim->Tasks().empty());
    EXPECT_TRUE(l.sim->Writes().empty());

    l.outputs.CreateInputTask(13);
    l.outputs.CreateInputTask(17);
    l.outputs.CreateInputTask(5); // not an input slot
    EXPECT_EQ(l.outputs.GetLineMode(13), DigitalOutputs::kInputActiveHigh);
    EXPECT_EQ(l.outputs.GetLineMode(17), DigitalOutputs::kInputActiveLow);
    l.outputs.SetLineActive(13); // inputs are never driven
    EXPECT_FALSE(l.outputs.IsLineActive(13));
    // Two tasks for three requests: slots 13 and 17 got one each, the request for slot 5 none.
    ASSERT_EQ(l.sim->Tasks().size(), 2u);
    EXPECT_TRUE(l.sim->Tasks()[0].input);
    EXPECT_TRUE(l.sim->Writes().empty());
}

TEST(DigitalOutputsTest, WithoutLibraryOrDeviceNothingIsDriven) {
    struct Case {
        bool library;
        bool device;
        const char* code;
    };
    for (const Case c : {Case{false, false, "C989"}, Case{true, false, "C990"}}) {
        // Must be read before Lines is built, since attaching the driver is what logs the code.
        const int before = CountLogged(c.code);
        Lines l(c.library, c.device);
        EXPECT_EQ(CountLogged(c.code), before + 1);
        l.outputs.ConfigureOutputLine(6);
        l.outputs.SetLineActive(6);
        l.outputs.SetAllIdle();
        EXPECT_FALSE(l.outputs.IsLineActive(6));
        EXPECT_EQ(l.outputs.GetLineCount(), 0);
        EXPECT_FALSE(l.outputs.IsDevicePresent());
        EXPECT_TRUE(l.sim->Writes().empty());
    }
    // With no driver attached at all, calls must still be harmless and the line must read as not
    // active.
    DigitalOutputs none;
    none.SetLineActive(6);
    EXPECT_FALSE(none.IsLineActive(6));
}

TEST(DigitalOutputsTest, RefusedWriteIsLoggedOnceAndLineUnavailable) {
    Lines l;
    l.outputs.ConfigureOutputLine(7);
    ASSERT_TRUE(l.outputs.IsLineAvailable(7));
    l.sim->FailWrites(7, true);
    const int before = CountLogged("C422");
    l.outputs.SetLineActive(7);
    l.outputs.SetLineActive(7);
    EXPECT_EQ(CountLogged("C422"), before + 1);
    EXPECT_FALSE(l.outputs.IsLineAvailable(7));
    EXPECT_FALSE(l.outputs.IsLineActive(7)); // never reported as driven when it was not

    l.sim->FailWrites(7, false);
    // An unavailable line is still written to when asked. That is how it recovers: the first
    // accepted write makes it available again.
    l.outputs.SetLineActive(7);
    EXPECT_TRUE(l.outputs.IsLineActive(7));
    EXPECT_TRUE(l.outputs.IsLineAvailable(7));

    // Set before the line is configured, so it is the creation of the task that fails, not a
    // write.
    l.sim->FailTasks(2, true);
    l.outputs.ConfigureOutputLine(2);
    EXPECT_FALSE(l.outputs.IsLineAvailable(2));
    l.outputs.SetLineActive(2);
    EXPECT_FALSE(l.outputs.IsLineActive(2));
}

TEST(DigitalOutputsTest, ResetStatesAndSetAllIdle) {
    Lines l;
    for (int line : {1, 9}) l.outputs.ConfigureOutputLine(line);
    l.outputs.SetLineActive(1);
    l.outputs.SetLineActive(9);
    // Drops the writes made by configuring and activating, so that only those of SetAllIdle are
    // compared below.
    l.sim->ClearHistory();
    const int refusedBefore = CountLogged("C422");
    l.outputs.SetAllIdle();
    EXPECT_FALSE(l.outputs.IsLineActive(1));
    EXPECT_FALSE(l.outputs.IsLineActive(9));
    // Only the configured lines are driven; the others have no task, so nothing was refused.
    std::vector<int> driven;
    for (const SimulatedLineDriver::Write& w : l.sim->Writes()) driven.push_back(w.slot);
    EXPECT_EQ(driven, (std::vector<int>{1, 9}));
    EXPECT_EQ(CountLogged("C422"), refusedBefore);
    for (int line = 0; line < DigitalOutputs::kOutputLineCount; ++line) EXPECT_TRUE(l.outputs.IsLineAvailable(line)) << line;
    l.outputs.SetLineActive(9);
    l.outputs.ResetStates(); // the recorded levels only
    EXPECT_EQ(l.outputs.GetLineLevel(9), 0);
    EXPECT_EQ(l.outputs.GetLineLevel(1), 1);
    // Slots that were never configured get a level too: 1 for slot 16 and 0 for slot 12.
    EXPECT_EQ(l.outputs.GetLineLevel(16), 1);
    EXPECT_EQ(l.outputs.GetLineLevel(12), 0);
}

} // namespace
} // namespace kst
