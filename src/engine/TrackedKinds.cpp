/*
 * Gives each kind of tracked object its defaults and its ways of starting over. For the kinds with
 * a search window, ResetGeometry sets windows and area limits and then restores the defaults
 * through ResetState, while RestartInRect moves the windows and forgets the motion but keeps the
 * settings. The averaged centre ignores the rectangle in both. Markers also turn a target colour
 * into hue, saturation and value bounds on a 0..255 scale; SetHSVFromTarget runs that whole chain.
 */
#include "engine/TrackedKinds.h"

#include <algorithm>
#include <cmath>

#include "engine/StripeOps.h"
#include "foundation/Numerics.h"

namespace kst {

namespace {

constexpr int32_t kSmallMinArea = 5;
constexpr int32_t kSmallMaxArea = 10000;
constexpr int32_t kBodyMinArea = 20;
constexpr int32_t kBodyMaxArea = 100000;

// Centre, contour and window in one colour, a fill and a track colour: the body and averaged centre.
void SetBodyColours(KST_TrackObject& o)
{
    o.cgColor.Set(255, 0, 0);
    o.contourColor.Set(255, 1, 1);
    o.windowColor.Set(255, 0, 0);
    o.fillColor.Set(255, 255, 1);
    o.trackColor.SetTrack(1, 255, 1);
}

} // namespace

KST_LED::KST_LED() = default;

void KST_LED::ClearObjectState()
{
    // The contour belongs to the tracker, so the pointer is dropped, not freed, and its offsets go
    // with it.
    contour = nullptr;
    contourOffsetX = contourOffsetY = 0;
    distances.fill(-1.0f);
    ClearTrackingState();
}

void KST_LED::ResetGeometry(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    SetWindow(left, top, right, bottom, kSmallMinArea, kSmallMaxArea);
    SetHalfWindow(left, top, right, bottom, kSmallMinArea, kSmallMaxArea);
    ResetState();
}

void KST_LED::RestartInRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    MoveWindow(left, top, right, bottom);
    MoveHalfWindow(left, top, right, bottom);
    ClearObjectState();
}

void KST_LED::ResetState()
{
    active = false;
    threshold = 130;
    upperGrey = 230;
    full.minArea = kSmallMinArea;
    jitterDetection = true;
    ClearObjectState();
}

// The field itself starts at zeros, which would read as real distances; -1 cannot be one.
KST_Marker::KST_Marker() { distances.fill(-1.0f); }

void KST_Marker::ClearObjectState()
{
    contour = nullptr;
    contourOffsetX = contourOffsetY = 0;
    distances.fill(-1.0f);
    ClearTrackingState();
}

void KST_Marker::ResetGeometry(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    SetWindow(left, top, right, bottom, kSmallMinArea, kSmallMaxArea);
    SetHalfWindow(left, top, right, bottom, kSmallMinArea, kSmallMaxArea);
    ResetState();
}

void KST_Marker::RestartInRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    MoveWindow(left, top, right, bottom);
    MoveHalfWindow(left, top, right, bottom);
    ClearObjectState();
}

void KST_Marker::ResetState()
{
    active = false;
    threshold = 230;
    sensitivity = 255;
    hueTarget = 0;
    hueTolerance = 20;
    saturationTarget = 0;
    saturationTolerance = 20;
    valueTarget = 0;
    valueTolerance = 20;
    // The bounds do not follow the targets by themselves: after a reset they stay 0 until the
    // Update methods run.
    hueLower = hueUpper = 0;
    saturationLower = saturationUpper = 0;
    valueLower = valueUpper = 0;
    // Gives up this marker's share only; the table lives on while another marker holds it.
    lookup.reset();
    full.minArea = kSmallMinArea;
    jitterDetection = true;
    ClearObjectState();
}

void KST_Marker::UpdateHueBounds()
{
    constexpr double kScale = 255.0 / 360.0;
    // A hue is an angle, so a bound past either end wraps by one turn. Target 10 with tolerance 20
    // gives -10, wrapped to 350, and 30; scaled by 255 / 360 the bounds become 248 and 21, with
    // lower > upper.
    auto lower = static_cast<int16_t>(static_cast<int16_t>(hueTarget) - hueTolerance);
    if (lower < 0) {
        lower = static_cast<int16_t>(lower + 360);
    }
    auto upper = static_cast<int16_t>(static_cast<int16_t>(hueTarget) + hueTolerance);
    if (upper > 360) {
        upper = static_cast<int16_t>(upper - 360);
    }
    hueLower = static_cast<uint16_t>(RoundHalfUp(lower * kScale));
    hueUpper = static_cast<uint16_t>(RoundHalfUp(upper * kScale));
}

void KST_Marker::UpdateSaturationBounds()
{
    // Percentages do not wrap, so they are clamped, which also keeps the scaled result within a
    // byte. Target 95 with tolerance 20 gives 75 to 100, scaled to 191 and 255.
    const int lower = std::max(static_cast<int>(saturationTarget) - saturationTolerance, 0);
    const int upper = std::min(static_cast<int>(saturationTarget) + saturationTolerance, 100);
    saturationLower = static_cast<uint8_t>(RoundHalfUp(lower * 2.55));
    saturationUpper = static_cast<uint8_t>(RoundHalfUp(upper * 2.55));
}

void KST_Marker::UpdateValueBounds()
{
    // Target 5 with tolerance 20 gives 0 to 25, scaled to 0 and 64.
    const int lower = std::max(static_cast<int>(valueTarget) - valueTolerance, 0);
    const int upper = std::min(static_cast<int>(valueTarget) + valueTolerance, 100);
    valueLower = static_cast<uint8_t>(RoundHalfUp(lower * 2.55));
    valueUpper = static_cast<uint8_t>(RoundHalfUp(upper * 2.55));
}

void KST_Marker::SetHSVFromTarget()
{
    // The same conversion the marker tracker applies to frame pixels (red first).
    const uint8_t rgb[3] = {targetRed, targetGreen, targetBlue};
    uint8_t hsv[3] = {0, 0, 0};
    RGBToHSVPixel(rgb, hsv);
    // The casts drop the fraction: byte 128 becomes 180 degrees here and 50 percent below. The
    // bounds are built from these targets and the current tolerances, so both must be set before
    // the updates.
    hueTarget = static_cast<uint16_t>(hsv[0] * 360.0 / 255);
    saturationTarget = static_cast<uint8_t>(hsv[1] * 100.0 / 255);
    valueTarget = static_cast<uint8_t>(hsv[2] * 100.0 / 255);
    UpdateHueBounds();
    UpdateSaturationBounds();
    UpdateValueBounds();
}

KST_WholeBody::KST_WholeBody() = default;

void KST_WholeBody::ResetGeometry(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    SetWindow(left, top, right, bottom, kBodyMinArea, kBodyMaxArea);
    SetHalfWindow(left, top, right, bottom, kBodyMinArea, kBodyMaxArea);
    ResetState();
}

void KST_WholeBody::RestartInRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    MoveWindow(left, top, right, bottom);
    MoveHalfWindow(left, top, right, bottom);
    ClearTrackingState();
}

void KST_WholeBody::ResetState()
{
    threshold = 128;
    SetBodyColours(*this);
    noseColor.Set(255, 0, 0);
    tailColor.Set(0, 0, 255);
    full.minArea = kSmallMinArea;
    jitterDetection = true;
    ClearTrackingState();
}

KST_AvCG::KST_AvCG() = default;

void KST_AvCG::ResetGeometry(int32_t, int32_t, int32_t, int32_t) { ResetState(); }

void KST_AvCG::RestartInRect(int32_t, int32_t, int32_t, int32_t)
{
    // No window is moved here; show and the LED and marker selection stay.
    ClearTrack();
    ClearHistory();
}

void KST_AvCG::ResetState()
{
    SetBodyColours(*this);
    show = false;
    markerSelected.fill(true);
    ledSelected.fill(true);
    found = false;
    foundBefore = false;
    ClearTrack();
    ClearHistory();
}

} // namespace kst
