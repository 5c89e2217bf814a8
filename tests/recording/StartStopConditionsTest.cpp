/*
 * Checks the start and stop conditions of a recording: the validation messages, the time format,
 * input event indexes that must follow a changing list, and the stop after a set duration. Tests
 * fill the public fields directly and then call the methods.
 */
#include "foundation/StartStopConditions.h"

#include <gtest/gtest.h>

namespace kst {
namespace {

TEST(StartStopConditionsTest, ValidationMessagesInOrder) {
    struct Case {
        int startMode, sh, sm, ss, startEvent, stopMode, th, tm, ts, stopEvent;
        const char* message;
    } cases[] = {
        {1, 0, 0, 0, -1, 1, 0, 0, 0, -1, "Start recording after 00:00:00 is selected. Please set a valid time."},
        {1, 0, 0, 1, -1, 1, 0, 0, 0, -1, "Stop recording after 00:00:00 is selected. Please set a valid time."},
        {2, 0, 0, 0, -1, 2, 0, 0, 0, -1, "Start recording at input event selected. Please set a valid input event."},
        {2, 0, 0, 0, 0, 2, 0, 0, 0, -1, "Stop recording at input event selected. Please set a valid input event."},
        {1, 0, 0, 1, -1, 0, 0, 0, 0, -1, ""},
        {0, 0, 0, 0, -1, 2, 0, 0, 0, 3, ""},
    };
    for (const Case& c : cases) {
        StartStopConditions s;
        s.startMode = c.startMode;
        s.startDelayHours = c.sh;
        s.startDelayMinutes = c.sm;
        s.startDelaySeconds = c.ss;
        s.startInputEvent = c.startEvent;
        s.stopMode = c.stopMode;
        s.stopDurationHours = c.th;
        s.stopDurationMinutes = c.tm;
        s.stopDurationSeconds = c.ts;
        s.stopInputEvent = c.stopEvent;
        // The start condition is checked first: in the first and third cases both conditions are
        // incomplete and only the start message appears. Event index 0 is valid; -1 means none.
        EXPECT_EQ(s.Validate(), c.message);
    }
}

TEST(StartStopConditionsTest, FormatHms) {
    EXPECT_EQ(StartStopConditions::FormatHMS(0), "00:00:00");
    EXPECT_EQ(StartStopConditions::FormatHMS(3725), "01:02:05");
    // 432000 seconds are 120 hours: hours neither wrap at 24 nor stop at two digits.
    EXPECT_EQ(StartStopConditions::FormatHMS(36000 * 12), "120:00:00");
}

TEST(StartStopConditionsTest, InputEventIndexesFollowTheList) {
    StartStopConditions s;
    s.startInputEvent = 4;
    s.stopInputEvent = 1;
    // Three events allow indexes 0 to 2, so 4 is reset to -1. The result tells whether something
    // changed, hence false on the second call.
    EXPECT_TRUE(s.CheckInputEvents(3));
    EXPECT_EQ(s.startInputEvent, -1);
    EXPECT_EQ(s.stopInputEvent, 1);
    EXPECT_FALSE(s.CheckInputEvents(3));

    s.startInputEvent = 2;
    // The index above the deleted event moves down with its event; the index of the deleted event
    // itself becomes -1.
    s.InputEventDeleted(1);
    EXPECT_EQ(s.startInputEvent, 1);
    EXPECT_EQ(s.stopInputEvent, -1);
}

TEST(StartStopConditionsTest, StopAfterDuration) {
    StartStopConditions s;
    s.stopMode = 1;
    s.stopDurationSeconds = 1;
    s.stopDurationMinutes = 0;
    // Called after the fields are set and before the duration is tested.
    s.UpdateSeconds();
    EXPECT_FALSE(s.StopDurationReached(0.99));
    EXPECT_TRUE(s.StopDurationReached(1.0));
    s.stopMode = 0;
    EXPECT_FALSE(s.StopDurationReached(100.0));
}

} // namespace
} // namespace kst
