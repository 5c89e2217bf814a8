/*
 * Checks the per-frame side data from layout to bytes and back: BuildSideDataLayout turns the
 * description of a source into a list of entries, BuildHeader writes that list as pairs, and
 * StoreFrame and LoadFrame move one frame's values through a flat span. A second buffer rebuilds
 * the layout from the header with DecodeDynHeader, which has to come before LoadFrame because the
 * accepted frame size follows from the layout. Other cases fix the entry offsets, the layouts by
 * tracking mode, and what happens with odd headers and wrong sizes.
 */
#include "recording/DynValueBuffer.h"

#include <gtest/gtest.h>

#include "SettingsStandIns.h"
#include "settings/SettingsBytes.h"

namespace kst {
namespace {

// Builds expected header bytes: two int32 per pair, kind before count, so seven pairs come to 56
// bytes.
std::vector<uint8_t> Pairs(std::initializer_list<std::pair<int, int>> pairs) {
    ByteWriter w;
    for (auto [k, n] : pairs) {
        w.I32(k);
        w.I32(n);
    }
    return w.Take();
}

TEST(DynValueBuffer, ContourWithMotionTwoSpeedEventsAndAGlobalCombination) {
    DynValueBuffer buffer;
    SideDataLayoutSource source;
    source.trackingMode = 1;
    source.motionMeasure = true;
    source.eventTargets = {2, 2};
    source.globalCombinations = 1;
    BuildSideDataLayout(buffer, source);
    const std::vector<uint8_t> header = buffer.BuildHeader();
    EXPECT_EQ(header, Pairs({{2000, 1}, {2001, 1}, {2002, 1}, {3000, 1}, {2005, 1}, {2005, 1}, {2007, 1}}));
    EXPECT_EQ(header.size(), 56u);
    EXPECT_EQ(buffer.GetHeaderSize(), 56);
    // Entry sizes in header order are 16 + 8 + 12 + 8 + 16 + 16 + 12 = 88. The offsets below are
    // running sums of these: 44 for the first speed event, 44 + 16 = 60 for the second and 60 + 16
    // = 76 for the combination.
    EXPECT_EQ(buffer.GetBufferSize(), 88);
    EXPECT_EQ(buffer.GetEventOffset(DynValueBuffer::kSpeedEvent, 0), 44);
    EXPECT_EQ(buffer.GetEventOffset(DynValueBuffer::kSpeedEvent, 1), 60);
    EXPECT_EQ(buffer.GetEventOffset(DynValueBuffer::kGlobalComb, 0), 76);

    // Fill a frame, store it, and read it back through a buffer decoded from the header.
    buffer.SetTimestamp(12.25);
    buffer.SetFrameNumber(301);
    buffer.SetObjectCoords({10.5f, 470.0f}, 0);
    buffer.SetMotionMeasure(65535);
    buffer.SetSpeedEventEntry({1, 33.5f, 7.0f}, 1);
    buffer.SetGlobalCombEntry({1, 99.0f, 0.0f}, 0);
    std::vector<uint8_t> frame(88);
    ASSERT_TRUE(buffer.StoreFrame(frame));
    const ByteView v(frame);
    EXPECT_EQ(v.I32(0), 2000);
    EXPECT_EQ(v.I32(16), 2001);
    EXPECT_EQ(v.I32(24), 2002);
    EXPECT_EQ(v.I32(36), 3000);
    // An entry without a value keeps its 16 bytes but holds 0 where its kind would stand, so later
    // entries do not move.
    EXPECT_EQ(v.I32(44), 0); // speed entry 0 never set
    EXPECT_EQ(v.I32(60), 2005);
    EXPECT_EQ(v.U8(64), 1);
    // This is 8 bytes into the combination at 76; the 99.0 passed to the setter does not reach the
    // frame.
    EXPECT_EQ(v.I32(84), 0); // a combination stores int32 0

    DynValueBuffer playback;
    ASSERT_TRUE(playback.DecodeDynHeader(header));
    ASSERT_EQ(playback.GetBufferSize(), 88);
    ASSERT_TRUE(playback.LoadFrame(frame));
    EXPECT_DOUBLE_EQ(playback.GetTimestamp(), 12.25);
    EXPECT_EQ(playback.GetFrameNumber(), 301);
    EXPECT_FLOAT_EQ(playback.GetObjectCoords(0).y, 470.0f);
    EXPECT_EQ(playback.GetMotionMeasure(), 65535);
    EXPECT_EQ(playback.GetSpeedEventEntry(1).state, 1);
    EXPECT_FLOAT_EQ(playback.GetSpeedEventEntry(1).first, 33.5f);
    EXPECT_FLOAT_EQ(playback.GetSpeedEventEntry(1).second, 7.0f);
    EXPECT_EQ(playback.GetGlobalCombEntry(0).state, 1);
    EXPECT_EQ(playback.GetSpeedEventEntry(2).state, 0); // no such entry
}

TEST(DynValueBuffer, LayoutsByTrackingModeAndRole) {
    // The sizes are sums over the entries: 24 for time and frame number, then the rest in header
    // order. Five markers share one pair with count 5 and take 5 * 12 = 60 bytes, while events and
    // combinations get a pair each. In the reduced case the object, the motion measure and the
    // events with targets 0 and 2 drop out, which leaves five entries of 12.
    struct Case {
        const char* name;
        SideDataLayoutSource source;
        std::vector<uint8_t> header;
        int size;
    } cases[] = {
        {"no tracking", {}, Pairs({{2000, 1}, {2001, 1}}), 24},
        {"LEDs, none in use", {false, 2, false, 0, 0, {}, 0, 0}, Pairs({{2000, 1}, {2001, 1}}), 24},
        {"markers", {false, 4, false, 0, 5, {0, 6}, 1, 0}, Pairs({{2000, 1}, {2001, 1}, {2002, 5}, {2004, 1}, {2009, 1}, {2010, 1}}), 24 + 60 + 36},
        {"contour, motion off", {false, 1, false, 0, 0, {3, 5, 7}, 0, 0}, Pairs({{2000, 1}, {2001, 1}, {2002, 1}, {2006, 1}, {2008, 1}}), 24 + 12 + 16 + 12},
        {"reduced", {true, 1, true, 3, 0, {0, 6, 2, 6}, 1, 2}, Pairs({{2000, 1}, {2001, 1}, {2009, 1}, {2009, 1}, {2010, 1}, {2007, 1}, {2007, 1}}), 24 + 5 * 12},
    };
    for (const Case& c : cases) {
        DynValueBuffer buffer;
        BuildSideDataLayout(buffer, c.source);
        EXPECT_EQ(buffer.BuildHeader(), c.header) << c.name;
        EXPECT_EQ(buffer.GetBufferSize(), c.size) << c.name;
    }
}

TEST(DynValueBuffer, EventEntryIMapsToTheIthEventOfItsKind) {
    DynValueBuffer buffer;
    SideDataLayoutSource source;
    source.eventTargets = {0, 2, 1}; // zone, speed, zone sequence
    BuildSideDataLayout(buffer, source);
    // The index counts within a kind, not along the event list. Target 1 shares its kind with
    // target 0, so the third event is zone entry 1, at 24 + 12 + 16 = 52.
    EXPECT_EQ(buffer.GetEventOffset(DynValueBuffer::kZoneEvent, 0), 24);
    EXPECT_EQ(buffer.GetEventOffset(DynValueBuffer::kSpeedEvent, 0), 36);
    EXPECT_EQ(buffer.GetEventOffset(DynValueBuffer::kZoneEvent, 1), 52);
    EXPECT_FLOAT_EQ(DynValueBuffer::StoredDegrees(3.14159265358979 / 2), 90.0f);
}

TEST(DynValueBuffer, DecodingOddHeaders) {
    test::RecordingUserMessages messages;
    // A bad count fails the whole header and leaves size 0, even after a good first pair. An
    // unknown or refused kind is passed over and decoding goes on: with 2002 behind 2004, the 2005
    // after it still counts, giving 52 bytes and one message.
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        bool ok;
        int size;
        int boxes;
    } cases[] = {
        {"count of 2000 ignored", Pairs({{2000, 5}, {2001, 1}}), true, 24, 0},
        {"unknown kind skipped", Pairs({{2000, 1}, {4000, 9}, {2001, 1}, {2002, 2}}), true, 48, 0},
        {"single kind after events refused", Pairs({{2000, 1}, {2001, 1}, {2004, 1}, {2002, 3}, {2005, 1}}), true, 24 + 12 + 16, 1},
        {"negative count", Pairs({{2000, 1}, {2002, -1}}), false, 0, 0},
        {"absurd count", Pairs({{2000, 1}, {2002, 0x7fffffff}}), false, 0, 0},
        {"truncated pair", [] {
             auto h = Pairs({{2000, 1}, {2001, 1}, {2004, 1}});
             // Leaves 21 bytes, two whole pairs and a cut third; the cut one adds nothing, so the
             // size stays 24.
             h.resize(h.size() - 3);
             return h;
         }(), true, 24, 0},
        {"empty", {}, true, 0, 0},
    };
    for (const Case& c : cases) {
        // One recorder serves all cases, so it is emptied for the message count to belong to this
        // case.
        messages.errors.clear();
        DynValueBuffer buffer(&messages);
        EXPECT_EQ(buffer.DecodeDynHeader(c.header), c.ok) << c.name;
        EXPECT_EQ(buffer.GetBufferSize(), c.size) << c.name;
        EXPECT_EQ(static_cast<int>(messages.errors.size()), c.boxes) << c.name;
    }
    DynValueBuffer buffer(&messages);
    messages.errors.clear();
    // Decoding skips an unknown kind silently, but adding one directly is refused with a message
    // and leaves the layout empty.
    EXPECT_FALSE(buffer.AddEvent2header(2011));
    ASSERT_EQ(messages.errors.size(), 1u);
    EXPECT_EQ(messages.errors[0], "Error in reading AVI data!: Wrong Event Id in AddEvent2header : Id = 2011!");
    EXPECT_EQ(buffer.GetLayoutSize(), 0);
}

TEST(DynValueBuffer, LoadsAFrameOnlyWhenItsSizeMatches) {
    DynValueBuffer buffer;
    BuildSideDataLayout(buffer, {});
    buffer.SetFrameNumber(7);
    // This layout takes 24 bytes, so 23 and 25 miss by one: a longer chunk is refused as well, not
    // read in part.
    for (size_t size : {0u, 23u, 25u, 4096u}) {
        std::vector<uint8_t> chunk(size, 0xEE);
        EXPECT_FALSE(buffer.LoadFrame(chunk)) << size;
        EXPECT_EQ(buffer.GetFrameNumber(), 7) << size; // previous values kept
    }
    std::vector<uint8_t> small(10);
    EXPECT_FALSE(buffer.StoreFrame(small));
}

} // namespace
} // namespace kst
