#pragma once
#include <cstdint>

namespace kst {

struct CalibrBar {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};

// Spatial calibration of one source: units per pixel from one bar (both axes) or two bars (one per
// axis) of known length drawn on the frame.
struct KST_CalibrDirectView {
    uint8_t flag = 0;
    double horizontalFactor = 1.0; // units per pixel
    double verticalFactor = 1.0;
    double horizontalReference = 100.0; // units
    double verticalReference = 100.0;
    double oneBarReference = 100.0;
    int units = 0; // 0 centimetres, 1 inches
    int type = 0;  // 0 one bar, otherwise two bars
    bool initialised = false;
    int furtherSetting = 2;
    CalibrBar horizontalBar;
    CalibrBar verticalBar;
    CalibrBar oneBar;
    uint8_t barColour[3] = {0, 255, 0};

    // The set-up values, with the bars centred on a width x height frame.
    void InitForFrame(int width, int height);
    // The factors from the bars and references. A bar shorter than one pixel along what it
    // measures gives no factor: false, and the factors keep their values.
    [[nodiscard]] bool ComputeFactors();
    // InitForFrame first when not initialised, then ComputeFactors.
    [[nodiscard]] bool InitAndComputeFactors(int width, int height);
    // The frame was scaled by sx horizontally and sy vertically: bars and references follow, so
    // the factors keep their values (the one-bar reference follows its bar's length).
    [[nodiscard]] bool Rescale(double sx, double sy);

    // Length of the one bar in whole pixels.
    int OneBarLength() const;
    // What each bar of the two-bar type measures: the x extent of the horizontal bar and the y
    // extent of the vertical bar.
    int HorizontalBarWidth() const;
    int VerticalBarHeight() const;
    // Unit change (0 centimetres, 1 inches): the reference lengths are converted so that the bars,
    // which stay where they are, keep measuring the same distance; the factors follow.
    [[nodiscard]] bool ChangeUnits(int newUnits);
};

} // namespace kst
