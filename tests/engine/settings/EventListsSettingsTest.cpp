/*
 * Three sources each get their own event set over one shared DigitalOutputs, and the tests reach
 * events, zone sequences and analysis events through the engine's index-based accessors. An event
 * holds one index whose meaning depends on its target, a zone or a sequence, and the lookups must
 * take both into account. Indexes outside a list are ignored on writing and give an empty result
 * on reading.
 */
#include <gtest/gtest.h>

#include "../EngineStandIns.h"
#include "equipment/DigitalOutputs.h"

namespace kst {
namespace {

class EventListsSettingsTest : public ::testing::Test {
protected:
    test::StandInWorld world;
    DigitalOutputs outputs;
    SourceEngine* e = nullptr;
    void SetUp() override
    {
        SourceCount = 3;
        for (int k = 0; k < 3; ++k) {
            CreateSourceSlot(k, 0, 0, 64, 48);
            EngineOf(k)->CreateEventSet(outputs);
        }
        e = EngineOf(0);
    }
};

TEST_F(EventListsSettingsTest, RenamingOnIdChange)
{
    ASSERT_EQ(e->EventSet()->AddTrackingEvent(), 0);
    const std::string longName = e->GetEventName(0);
    e->SetEventId(0, 4);
    EXPECT_EQ(e->GetEventId(0), 4);
    // The short name is built from the source number and the id, both counted from 1: source 0
    // with id 4 gives EV1.5. The long name does not follow the id.
    EXPECT_EQ(e->GetEventShortName(0), "EV1.5");
    EXPECT_EQ(e->GetEventName(0), longName);
    EXPECT_EQ(e->GetEvent(e->GetEventCount()), nullptr);

    SourceEngine* third = EngineOf(2);
    ASSERT_EQ(third->EventSet()->AddZoneSequence(), 0);
    third->SetZoneSeqId(0, 0);
    // Source index 2 and id 0 give SQ3.1.
    EXPECT_EQ(third->GetZoneSeqShortName(0), "SQ3.1");
    EXPECT_EQ(third->GetZoneSeqName(0), "Sequence 1");
    third->SetEventId(5, 1); // no such event: nothing happens
    EXPECT_EQ(third->GetEventCount(), 0);
}

TEST_F(EventListsSettingsTest, ZoneQueriesAndShifts)
{
    SourceEventSet& set = *e->EventSet();
    for (int k = 0; k < 6; ++k) {
        ASSERT_GE(set.AddTrackingEvent(), 0);
    }
    const int zones[6] = {0, 1, 2, 3, 5, -1};
    for (int k = 0; k < 6; ++k) {
        e->SetEventTarget(k, kTargetZone);
        e->SetEventZone(k, zones[k]);
    }
    EXPECT_TRUE(e->IsZoneUsedByEvents(5));
    EXPECT_FALSE(e->IsZoneUsedByEvents(4));
    EXPECT_FALSE(e->IsZoneUsedByEvents(-1)); // even though event 5 holds -1

    e->ShiftEventZoneIndexes(2);
    // Indexes above the removed zone 2 move down by one, 3 to 2 and 5 to 4. An index equal to 2
    // stays, as does -1.
    const int shifted[6] = {0, 1, 2, 2, 4, -1};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(e->GetEventZone(k), shifted[k]) << k;
    }

    // A sequence event reaches the zones of its steps; one without a sequence reaches none.
    ASSERT_EQ(set.AddZoneSequence(), 0);
    ASSERT_TRUE(set.AddSequenceStep(0));
    ASSERT_TRUE(set.AddSequenceStep(0));
    e->SetZoneSeqStepZone(0, 0, 7);
    e->SetZoneSeqStepZone(0, 1, 8);
    e->SetZoneSeqStepZone(0, 5, 9); // no step 5
    EXPECT_EQ(e->GetZoneSeqStepCount(0), 2);
    EXPECT_EQ(e->GetZoneSeqStepZone(0, -1), -1);
    EXPECT_TRUE(e->IsZoneInAnySequence(8));
    EXPECT_FALSE(e->IsZoneInAnySequence(9));
    // Being a step of a sequence is not enough: no event targets that sequence yet.
    EXPECT_FALSE(e->IsZoneUsedByEvents(8));
    e->SetEventTarget(5, kTargetZoneSequence); // its sequence index is -1
    EXPECT_FALSE(e->IsZoneUsedByEvents(8));
    EXPECT_FALSE(e->IsSequenceUsedByEvents(0));
    // SetEventZone writes the index that a sequence target reads as a sequence number. The 0 now
    // names sequence 0, so its step zones 7 and 8 count as used.
    e->SetEventZone(5, 0);
    EXPECT_TRUE(e->IsZoneUsedByEvents(8));
    EXPECT_TRUE(e->IsSequenceUsedByEvents(0));
    EXPECT_FALSE(e->IsSequenceUsedByEvents(-1));

    e->SetZoneSeqOutlineColor(0, 10, 20, 30);
    // Bytes are stored blue, green, red, alpha, the reverse of the argument order, with alpha at
    // 255.
    EXPECT_EQ(e->GetZoneSeq(0)->outlineColor, (std::array<uint8_t, 4>{30, 20, 10, 255}));
}

TEST_F(EventListsSettingsTest, AnalysisEventLookups)
{
    SourceEventSet& set = *e->EventSet();
    ASSERT_EQ(set.AddAnalysisEvent(), 0);
    ASSERT_EQ(set.AddAnalysisEvent(), 1);
    // Both events hold index 3 and differ in target alone, so a lookup that compared just the
    // index would return 0 for the zone as well.
    set.AnalysisEvents()[0]->target = kTargetZoneSequence;
    set.AnalysisEvents()[0]->index = 3;
    set.AnalysisEvents()[1]->target = kTargetZone;
    set.AnalysisEvents()[1]->index = 3;
    EXPECT_EQ(e->FindZoneAnalysisEvent(3), 1);
    EXPECT_EQ(e->FindAnalysisEventForSequence(3), 0);
    EXPECT_EQ(e->FindZoneAnalysisEvent(4), -1);
}

} // namespace
} // namespace kst
