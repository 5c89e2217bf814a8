/*
 * These tests check the display settings record: conversion between point sizes and slider levels,
 * colours that avoid plain black, and the defaults, mostly by a set followed by a read.
 */
#include <gtest/gtest.h>

#include "engine/VisualizStruct.h"

namespace kst {
namespace {

TEST(VisualizStructTest, PointSizeLevelsAndLogScale)
{
    KST_VisualizStruct3D r;
    struct Case {
        float size;
        int level;
    };
    // Twenty levels divide 0.001 to 0.1 logarithmically, and sizes outside are clamped. For 0.02
    // the level is 1 + 19 * log(20) / log(100) = 13.4, so 13.
    for (const Case& c : {Case{0.02f, 13}, Case{0.0005f, 1}, Case{0.5f, 20}, Case{0.001f, 1}, Case{0.1f, 20}}) {
        r.pointSize = c.size;
        EXPECT_EQ(r.GetPointSizeLevel(), c.level) << c.size;
    }
    r.SetPointSizeLevel(13);
    EXPECT_NEAR(r.pointSize, 0.0183, 1e-4);
    r.SetPointSizeLevel(1);
    EXPECT_NEAR(r.pointSize, 0.001, 1e-7);
    r.SetPointSizeLevel(20);
    EXPECT_NEAR(r.pointSize, 0.1, 1e-6);
    // Step 3 of 4 lies two thirds of the way: 1000 to the power 2/3 is 100.
    EXPECT_NEAR(LogScaleValue(1, 1000, 4, 3), 100.0f, 1e-3);
}

TEST(VisualizStructTest, ColoursNeverStoreTransparentZero)
{
    KST_VisualizStruct r;
    r.SetFillAllColor(0, 0, 0);
    uint8_t red, green, blue;
    r.GetFillAllColor(red, green, blue);
    EXPECT_EQ(red, 1);
    EXPECT_EQ(green, 1);
    EXPECT_EQ(blue, 1);
    r.SetTrackingWindowColor(0, 0, 0);
    r.GetTrackingWindowColor(red, green, blue);
    // Here black is avoided by raising red alone, and only if all three parts are 0, as the next
    // case shows.
    EXPECT_EQ(red, 1);
    EXPECT_EQ(green, 0);
    r.SetTrackingWindowColor(0, 7, 0);
    r.GetTrackingWindowColor(red, green, blue);
    EXPECT_EQ(red, 0);
    EXPECT_EQ(green, 7);
}

TEST(VisualizStructTest, Defaults)
{
    KST_VisualizStruct r;
    // Changed beforehand so that SetDefaults has something to restore.
    r.trackPointsToShow = 5;
    r.showCG = false;
    r.SetDefaults();
    EXPECT_EQ(r.trackPointsToShow, 60);
    EXPECT_EQ(r.trackPointsInEffect, 60);
    EXPECT_TRUE(r.showCG);
    EXPECT_TRUE(r.showWholeTrack);
    EXPECT_EQ(r.cgMarkSize, 10);
    EXPECT_EQ(r.fillAllColor.Red(), 1);
    EXPECT_EQ(r.trackingWindowColor.Blue(), 0);
    EXPECT_NEAR(r.unitCircle[4][0], 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(r.unitCircle[4][1], 1.0f);
    EXPECT_EQ(r.handleColor[1], 90);
    EXPECT_EQ(r.arenaFillOutside, -1);
}

} // namespace
} // namespace kst
