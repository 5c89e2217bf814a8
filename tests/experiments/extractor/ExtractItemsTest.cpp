// The Available Data items a recording offers, derived from its per-frame layout and settings.
#include <gtest/gtest.h>

#include "ExtractTestSupport.h"
#include "experiments/extractor/ExtractItems.h"

namespace kst {
namespace {

using test::AddEvent;
using test::AddFixed;
using test::AddObjects;
using test::AddViewInfo;
using test::PutText;

std::vector<std::string> Texts(const std::vector<ExtractListEntry>& list)
{
    std::vector<std::string> t;
    for (const ExtractListEntry& e : list) t.push_back(e.text);
    return t;
}

DynValueBuffer Layout(int mode, int objects, bool motion, std::vector<int> targets = {})
{
    SideDataLayoutSource s;
    s.trackingMode = mode;
    // Both counts are set so that one helper serves LEDs (mode 2) and markers (mode 3); the mode
    // decides which objects the layout holds. targets gives the event types in event order.
    s.ledsInUse = s.markersInUse = objects;
    s.motionMeasure = motion;
    s.eventTargets = std::move(targets);
    DynValueBuffer b;
    BuildSideDataLayout(b, s);
    return b;
}

TEST(ExtractItems, PositionItemsFollowTheTrackingModeAndTheLayout)
{
    struct Case {
        const char* what;
        int mode;
        int objects;
        bool motion;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"body without motion measure", 1, 1, false, {"Timestamp", "Frame Number", "Center of Gravity"}},
        {"body with motion measure", 1, 1, true, {"Timestamp", "Frame Number", "Center of Gravity", "Motion Measure"}},
        {"three LEDs", 2, 3, false, {"Timestamp", "Frame Number", "LED 1 Coords", "LED 2 Coords", "LED 3 Coords"}},
        {"two markers", 3, 2, false, {"Timestamp", "Frame Number", "Marker 1 Coords", "Marker 2 Coords"}},
        {"no tracking", 0, 0, false, {"Timestamp", "Frame Number"}},
    };
    SettingsMemFile mem;
    const SettingsRecordSet set = test::ReadSet(mem);
    for (const Case& c : cases) {
        const DynValueBuffer layout = Layout(c.mode, c.objects, c.motion);
        const auto list = AvailableItems(0, c.mode, &layout, set);
        EXPECT_EQ(Texts(list), c.texts) << c.what;
        // The first two entries are the timestamp and the frame number, so objects start at index
        // 2. Texts count from 1 and subIndex from 0: LED 1 Coords has subIndex 0.
        for (size_t k = 2; k < list.size(); ++k) {
            if (list[k].item.kind == kItemLEDCoords || list[k].item.kind == kItemMarkerCoords) {
                EXPECT_EQ(list[k].item.subIndex, k - 2) << c.what;
            }
        }
    }
}

TEST(ExtractItems, EventOrdinalsCountPerEntryKindInEventOrder)
{
    SettingsMemFile mem;
    // View number 1 and seven events. The texts show the view number plus one, hence EV2; a view
    // number of 0 gives EV1.
    AddViewInfo(mem, 1, 7);
    // zone, speed, sequence, angle, head direction, then a heading-to-zone event and one of type 6.
    const int types[] = {0, 2, 1, 4, 3, 5, 6};
    for (int i = 0; i < 7; ++i) AddEvent(mem, 1083, i, "E" + std::to_string(i), types[i]);
    const SettingsRecordSet set = test::ReadSet(mem);
    const DynValueBuffer layout = Layout(1, 1, false, {0, 2, 1, 4, 3, 5, 6});
    const auto list = AvailableItems(1, 1, &layout, set);
    ASSERT_EQ(list.size(), 3u + 7u);
    const std::vector<std::string> all = Texts(list);
    const std::vector<std::string> texts(all.begin() + 3, all.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"EV2.1, Zone Event", "EV2.2, Speed Event", "EV2.3, Sequence Event",
                                               "EV2.4, Angle Event", "EV2.5, Head Direction Event",
                                               "EV2.6, Head Direction to Zone Event",
                                               "EV2.7 \"E6\", Head Direction to Zone Event"}));
    const uint8_t kinds[] = {kItemZoneEvent,  kItemSpeedEvent,         kItemSequenceEvent, kItemAngleEvent,
                             kItemHeadDirectionEvent, kItemHeadingToZoneEvent, kItemType6Event};
    // The ordinal is not the position in the list: the sequence event, third, gets 1 because one
    // earlier event shares its entry kind, while the angle event after it starts at 0 again.
    // subIndex holds the plain event position, 0 to 6.
    const int ordinals[] = {0, 0, 1, 0, 1, 0, 0};
    for (int i = 0; i < 7; ++i) {
        const ExtractDataItem& item = list[static_cast<size_t>(3 + i)].item;
        EXPECT_EQ(item.kind, kinds[i]) << i;
        EXPECT_EQ(item.ordinal, ordinals[i]) << i;
        EXPECT_EQ(item.subIndex, i) << i;
        // The item keeps the event's name even where the text leaves it out, as for E0 to E5.
        EXPECT_EQ(item.name, "E" + std::to_string(i)) << i;
        EXPECT_EQ(item.source, 1) << i;
    }
}

TEST(ExtractItems, EventFormsNameTheirEventsAndOlderFormsKnowFiveTypes)
{
    SettingsMemFile mem;
    // The count of 3 covers indexes 0 to 2, so the event Heading is left out for its type and not
    // for its index.
    AddViewInfo(mem, 0, 3);
    AddEvent(mem, 1078, 0, "Left", 0);
    AddEvent(mem, 1054, 0, "Hidden", 1); // index 0 is taken from the newer form
    AddEvent(mem, 1054, 1, "Fast", 2);
    AddEvent(mem, 1054, 2, "Heading", 5); // the form knows types 0 to 4 only
    const SettingsRecordSet set = test::ReadSet(mem);
    const DynValueBuffer layout = Layout(1, 1, false, {0, 2});
    const auto list = AvailableItems(0, 1, &layout, set);
    // Each index is looked up in the newest form that holds it: 0 in 1078, 1 and 2 in 1054.
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Timestamp", "Frame Number", "Center of Gravity",
                                                     "EV1.1 \"Left\", Zone Event", "EV1.2, Speed Event"}));
}

TEST(ExtractItems, CombinationsTakeTheOlderFormWhenPresentAndGlobalOnesHaveNoSource)
{
    const auto comb = [](SettingsMemFile& mem, int id, const std::string& name) {
        // The name starts at byte 8 of the payload in records 1084 and 1097, and at byte 4 in
        // record 1098.
        AddFixed(mem, id, [&](std::vector<uint8_t>& p) { PutText(p, id == 1084 || id == 1097 ? 8 : 4, name); });
    };
    SettingsMemFile mem;
    // Once a 1084 record is present, 1097 records are not listed, so Newer appears nowhere below
    // although it is stored first.
    comb(mem, 1097, "Newer");
    comb(mem, 1084, "Both");
    comb(mem, 1084, "Either");
    comb(mem, 1098, "Global");
    const SettingsRecordSet set = test::ReadSet(mem);
    const DynValueBuffer layout = Layout(0, 0, false);
    const auto list = AvailableItems(2, 0, &layout, set);
    // Without record 1004 there are no events, and the view number is -1.
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Timestamp", "Frame Number", "EC0.1 \"Both\", Event Comb",
                                                     "EC0.2 \"Either\", Event Comb", "EC1 \"Global\", Event Comb"}));
    EXPECT_EQ(list[2].item.kind, kItemSourceCombination);
    EXPECT_EQ(list[2].item.subIndex, 0);
    // The source is the first argument, 2, and does not depend on the view number, which is -1
    // here and shows as EC0. A global combination belongs to no source and gets -1.
    EXPECT_EQ(list[2].item.source, 2);
    EXPECT_EQ(list[4].item.kind, kItemGlobalCombination);
    EXPECT_EQ(list[4].item.source, -1);
}

TEST(ExtractItems, AFileWithoutSideDataOffersOnlyTheTimestamp)
{
    SettingsMemFile mem;
    AddViewInfo(mem, 0, 1);
    AddEvent(mem, 1083, 0, "Zone", 0);
    // The null layout decides alone: with a layout, tracking mode 1 and the stored zone event
    // would add further items.
    const auto list = AvailableItems(0, 1, nullptr, test::ReadSet(mem));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].text, "Timestamp");
    EXPECT_EQ(list[0].item.kind, kItemTimestamp);
}

TEST(ExtractItems, AnAbsurdEventCountOnlyLooksAtStoredRecords)
{
    SettingsMemFile mem;
    // A loop up to this count would take very long. The four items expected are the timestamp, the
    // frame number, the center of gravity and the one stored event.
    AddViewInfo(mem, 0, 2000000000);
    AddEvent(mem, 1083, 0, "Zone", 0);
    const DynValueBuffer layout = Layout(1, 1, false, {0});
    const auto list = AvailableItems(0, 1, &layout, test::ReadSet(mem));
    EXPECT_EQ(list.size(), 4u);
}

TEST(ExtractItems, ActiveObjectsComeFromTheObjectRecordWithinTheTrackersLimits)
{
    SettingsMemFile mem;
    AddObjects(mem, 1016, {1, 0, 1, 1, 1}); // more LEDs than a tracker has
    AddObjects(mem, 1018, {0, 1});
    const SettingsRecordSet set = test::ReadSet(mem);
    // The result lists the indexes of active objects: flags 1, 0, 1 give 0 and 2, and the set
    // flags at 3 and 4 are dropped. true reads the LED record 1016, false the marker record 1018.
    EXPECT_EQ(extract_records::ActiveObjects(set, true), (std::vector<int>{0, 2}));
    EXPECT_EQ(extract_records::ActiveObjects(set, false), (std::vector<int>{1}));
    SettingsMemFile two;
    AddObjects(two, 1016, {1});
    // A second 1016 record makes the result empty: neither the first nor the last is taken, though
    // both hold the same flag.
    AddObjects(two, 1016, {1});
    EXPECT_TRUE(extract_records::ActiveObjects(test::ReadSet(two), true).empty());
}

} // namespace
} // namespace kst
