/*
 * Checks how calibration bars, measured in pixels, and reference lengths, given in units, become
 * the scale factors of a source. Each test starts from freshly reset bars on a 640 x 480 frame,
 * changes bars, type or units, and reads the factors back. Type 0 uses one bar for both
 * directions, type 1 a horizontal and a vertical bar. The last tests save the record, disturb the
 * live one and restore it, down to the event thresholds that depend on the mean factor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "../EngineStandIns.h"
#include "equipment/DigitalOutputs.h"

namespace kst {
namespace {

class CalibrationSettingsTest : public ::testing::Test {
protected:
    test::StandInWorld world;
    SourceEngine* e = nullptr;
    void SetUp() override
    {
        SourceCount = 1;
        CreateSourceSlot(0, 0, 0, 640, 480);
        e = EngineOf(0);
        e->ResetCalibration();
    }
    std::tuple<int, int, int, int> Horiz() const
    {
        int a, b, c, d;
        e->GetCalibHorizBarEnds(a, b, c, d);
        return {a, b, c, d};
    }
};

TEST_F(CalibrationSettingsTest, ResetPlacesTheBarsForTheFrame)
{
    // The bars span the middle half of the frame: x from 640 / 4 = 160 to 480 and y from 480 / 4 =
    // 120 to 360. With a reference of 100 units, the factor is 100 / 320 = 0.3125.
    EXPECT_EQ(Horiz(), std::make_tuple(160, 240, 480, 240));
    int a, b, c, d;
    e->GetCalibVertBarEnds(a, b, c, d);
    EXPECT_EQ(std::make_tuple(a, b, c, d), std::make_tuple(320, 120, 320, 360));
    e->GetCalibBarEnds(a, b, c, d);
    EXPECT_EQ(std::make_tuple(a, b, c, d), std::make_tuple(160, 240, 480, 240));
    EXPECT_DOUBLE_EQ(e->GetHorizScale(), 0.3125);
    EXPECT_DOUBLE_EQ(e->GetMeanScale(), 0.3125);
    EXPECT_EQ(e->GetCalibUnits(), 0);
    EXPECT_FALSE(e->GetUseCalibration());
}

TEST_F(CalibrationSettingsTest, FactorRulesForBothTypes)
{
    e->SetCalibType(1);
    e->SetCalibNumHorizUnits(50.0);
    // 50 units over 300 - 100 = 200 pixels give 0.25. The vertical bar keeps its reset length of
    // 240 and its reference of 100.
    ASSERT_TRUE(e->SetCalibHorizBarEnds(100, 50, 300, 80)); // only the x extent counts
    EXPECT_DOUBLE_EQ(e->GetHorizScale(), 0.25);
    EXPECT_DOUBLE_EQ(e->GetVertScale(), 100.0 / 240);
    EXPECT_DOUBLE_EQ(e->GetMeanScale(), (0.25 + 100.0 / 240) * 0.5);

    e->SetCalibType(0);
    struct Case {
        int x2, y2, length;
    };
    // The bar length is a whole number, and the factor uses it: (1, 1) measures 1.41, becomes 1
    // and gives 100 / 1, not 70.7.
    for (const Case c : {Case{3, 4, 5}, Case{1, 1, 1}, Case{0, 10, 10}}) {
        ASSERT_TRUE(e->SetCalibBarEnds(0, 0, c.x2, c.y2));
        EXPECT_EQ(e->GetCalibBarLength(), c.length);
        EXPECT_DOUBLE_EQ(e->GetHorizScale(), 100.0 / c.length);
        EXPECT_DOUBLE_EQ(e->GetVertScale(), 100.0 / c.length);
    }
}

TEST_F(CalibrationSettingsTest, ZeroLengthBarsAreRefusedAndFactorsKept)
{
    e->SetCalibType(1);
    ASSERT_TRUE(e->SetCalibHorizBarEnds(100, 240, 300, 240));
    const double h = e->GetHorizScale(), v = e->GetVertScale();
    // The end moves far in y, but only x counts for this bar, so its length would be 0 and the
    // factor a division by zero. The whole change is refused, and the bar keeps both ends.
    EXPECT_FALSE(e->SetCalibHorizBarEnd2(100, 400)); // same x as the other end
    EXPECT_FALSE(e->SetCalibVertBarEnds(10, 200, 90, 200));
    EXPECT_EQ(Horiz(), std::make_tuple(100, 240, 300, 240));
    EXPECT_DOUBLE_EQ(e->GetHorizScale(), h);
    EXPECT_DOUBLE_EQ(e->GetVertScale(), v);
    e->SetCalibType(0);
    e->SetCalibNumUnits(100.0); // recomputes for the one-bar type
    EXPECT_DOUBLE_EQ(e->GetMeanScale(), 0.3125);
    EXPECT_FALSE(e->SetCalibBarEnd1(480, 240)); // onto its other end
    EXPECT_DOUBLE_EQ(e->GetMeanScale(), 0.3125);
}

TEST_F(CalibrationSettingsTest, UnitChangeConvertsReferencesNotBars)
{
    e->SetCalibUnits(1);
    EXPECT_EQ(e->GetCalibUnits(), 1);
    EXPECT_NEAR(e->GetCalibNumUnits(), 39.37007874, 1e-6);
    EXPECT_NEAR(e->GetCalibNumHorizUnits(), 39.37007874, 1e-6);
    // 100 / 2.54 = 39.37 units now cover the same 320 pixels, so the factor shrinks by 2.54 too.
    EXPECT_NEAR(e->GetMeanScale(), 0.3125 / 2.54, 1e-12);
    EXPECT_EQ(Horiz(), std::make_tuple(160, 240, 480, 240));
    // Setting the same unit again must not convert twice, which would leave 39.37 / 2.54 = 15.5.
    e->SetCalibUnits(1); // already inches
    EXPECT_NEAR(e->GetCalibNumUnits(), 39.37007874, 1e-6);
    e->SetCalibUnits(0);
    EXPECT_NEAR(e->GetCalibNumUnits(), 100.0, 1e-9);
}

TEST_F(CalibrationSettingsTest, SaveAndRestoreBringTheLiveRecordBack)
{
    e->SetUseCalibration(true);
    e->SetCalibType(1);
    e->SetCalibBarsColor(10, 20, 30);
    ASSERT_TRUE(e->SetCalibHorizBarEnds(0, 0, 200, 0));
    e->SetCalibNumHorizUnits(50.0);
    e->SetCalibUnits(1);
    e->SaveCalibration();
    const double h = e->GetHorizScale();

    // The live record must differ from the saved one here, or a restore that did nothing would
    // pass.
    e->ResetCalibration();
    e->SetUseCalibration(false);
    EXPECT_EQ(e->GetCalibUnits(), 0);
    e->RestoreCalibration();
    EXPECT_TRUE(e->GetUseCalibration());
    EXPECT_EQ(e->GetCalibUnits(), 1);
    EXPECT_EQ(e->GetCalibType(), 1);
    EXPECT_EQ(Horiz(), std::make_tuple(0, 0, 200, 0));
    EXPECT_DOUBLE_EQ(e->GetHorizScale(), h);
    uint8_t bgr[3];
    // The colour is set as red, green, blue but read back as blue, green, red.
    e->GetCalibBarsColor(bgr);
    EXPECT_EQ(std::make_tuple(bgr[0], bgr[1], bgr[2]), std::make_tuple(30, 20, 10));
    EXPECT_TRUE(e->calibration.initialised);
}

// The restore brings speed thresholds in units in line with the restored factors: scaled by the
// mean factor with calibration on, equal to the pixel threshold with it off; other targets stay.
TEST_F(CalibrationSettingsTest, RestoreRecomputesSpeedThresholdsInUnits)
{
    // The event set has to exist before targets and thresholds can be set on its events.
    e->CreateEventSet(DigitalOutputs::Instance());
    SourceEventSet& set = *e->EventSet();
    ASSERT_EQ(set.AddTrackingEvent(), 0);
    ASSERT_EQ(set.AddTrackingEvent(), 1);
    e->SetEventTarget(0, kTargetSpeed);
    e->SetEventThreshold(0, 40.0);
    e->SetEventTarget(1, kTargetHeadDirection);
    e->SetEventThreshold(1, 1.0);
    // 7.0 matches neither the pixel threshold 1.0 nor a scaled one, so any recomputation of this
    // event would show.
    e->SetEventThresholdInUnits(1, 7.0);

    // Mean factors after a reset for 640 x 480: one bar 100 / 320; two bars (100 / 320 + 100 / 240) / 2.
    const struct {
        bool use;
        int type;
        double expected;
    } cases[] = {{true, 0, 40.0 * 0.3125}, {false, 0, 40.0}, {true, 1, 20.0 * (0.3125 + 100.0 / 240.0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.use);
        e->ResetCalibration();
        e->SetUseCalibration(c.use);
        e->SetCalibType(c.type);
        e->SaveCalibration();
        // The setters above may already have updated the value; -1 makes sure that the result
        // checked comes from the restore. With one bar that is 40 x 0.3125 = 12.5.
        e->SetEventThresholdInUnits(0, -1.0);
        e->RestoreCalibration();
        EXPECT_DOUBLE_EQ(e->GetEventThresholdInUnits(0), c.expected);
        EXPECT_DOUBLE_EQ(e->GetEventThresholdInUnits(1), 7.0);
        EXPECT_TRUE(e->calibration.initialised);
    }
}

} // namespace
} // namespace kst
