/*
 * Sets up the tracked objects of one animal and passes shared settings on to them. Construction
 * resets the state of all objects, then gives LEDs and markers their default colours from two
 * constant tables. A geometry reset of LEDs or markers applies those colours again, while a
 * restart only hands the rectangle on. Frame interval and history length go through ForEachObject,
 * so they also reach the body and the averaged centre.
 */
#include "engine/OneRat.h"

namespace kst {

namespace {

struct Rgb {
    uint8_t r, g, b;
};
struct DefaultColours {
    Rgb target, fill, track;
};

// Target colour (also centre, contour and window), fill and track colour per object.
constexpr std::array<DefaultColours, KST_OneRat::kLedCount> kLedColours{{
    {{255, 0, 0}, {255, 128, 128}, {255, 1, 1}},
    {{0, 255, 0}, {128, 255, 128}, {1, 255, 1}},
    {{0, 0, 255}, {128, 128, 255}, {1, 1, 255}},
}};

// Rows are matched to markers by index. A surplus row does not compile, but a missing one is
// zero-filled, so raising kMarkerCount without adding a row gives a black marker.
constexpr std::array<DefaultColours, KST_OneRat::kMarkerCount> kMarkerColours{{
    {{255, 0, 0}, {255, 0, 0}, {255, 1, 1}},
    {{0, 255, 0}, {0, 255, 0}, {1, 255, 1}},
    {{0, 0, 255}, {0, 0, 255}, {1, 1, 255}},
    {{255, 0, 255}, {255, 128, 255}, {255, 1, 255}},
    {{255, 255, 0}, {255, 255, 128}, {255, 255, 1}},
    {{0, 255, 255}, {128, 255, 255}, {1, 255, 255}},
    {{128, 0, 128}, {128, 64, 128}, {128, 1, 128}},
    {{0, 128, 128}, {64, 128, 128}, {1, 128, 128}},
    {{128, 255, 128}, {64, 255, 128}, {128, 255, 128}},
    {{255, 128, 128}, {255, 64, 128}, {255, 128, 128}},
    {{128, 128, 0}, {128, 128, 64}, {128, 128, 1}},
    {{128, 128, 255}, {128, 64, 255}, {128, 128, 255}},
}};

// Works on any type with these colour members. Marker 3, for example, gets 255, 0, 255 as target,
// centre, contour and window, 255, 128, 255 as fill and 255, 1, 255 as track.
template <typename T>
void ApplyColours(T& o, const DefaultColours& c)
{
    o.targetRed = c.target.r;
    o.targetGreen = c.target.g;
    o.targetBlue = c.target.b;
    o.cgColor.Set(c.target.r, c.target.g, c.target.b);
    o.contourColor.Set(c.target.r, c.target.g, c.target.b);
    o.windowColor.Set(c.target.r, c.target.g, c.target.b);
    o.fillColor.Set(c.fill.r, c.fill.g, c.fill.b);
    o.trackColor.SetTrack(c.track.r, c.track.g, c.track.b);
}

} // namespace

KST_OneRat::KST_OneRat()
{
    // Runs before the defaults so that the table colours are what remains after construction.
    ForEachObject([](KST_TrackObject& o) { o.ResetState(); });
    SetLEDDefaults();
    SetMarkerDefaults();
}

void KST_OneRat::ResetLEDGeometry(int32_t l, int32_t t, int32_t r, int32_t b)
{
    for (auto& led : leds) {
        led.ResetGeometry(l, t, r, b);
    }
    // Colours chosen since the last defaults are lost here; callers that want to keep them must
    // set them again afterwards.
    SetLEDDefaults();
}

void KST_OneRat::ResetMarkerGeometry(int32_t l, int32_t t, int32_t r, int32_t b)
{
    for (auto& m : markers) {
        m.ResetGeometry(l, t, r, b);
    }
    SetMarkerDefaults();
}

void KST_OneRat::ResetBodyGeometry(int32_t l, int32_t t, int32_t r, int32_t b) { body.ResetGeometry(l, t, r, b); }

void KST_OneRat::RestartLEDs(int32_t l, int32_t t, int32_t r, int32_t b)
{
    for (auto& led : leds) {
        led.RestartInRect(l, t, r, b);
    }
}

void KST_OneRat::RestartMarkers(int32_t l, int32_t t, int32_t r, int32_t b)
{
    for (auto& m : markers) {
        m.RestartInRect(l, t, r, b);
    }
}

void KST_OneRat::RestartBody(int32_t l, int32_t t, int32_t r, int32_t b) { body.RestartInRect(l, t, r, b); }

void KST_OneRat::SetLEDDefaults()
{
    for (int i = 0; i < kLedCount; ++i) {
        ApplyColours(leds[i], kLedColours[i]);
    }
}

void KST_OneRat::SetMarkerDefaults()
{
    for (int i = 0; i < kMarkerCount; ++i) {
        ApplyColours(markers[i], kMarkerColours[i]);
        // Follows ApplyColours because the target colour must already be the new one; LEDs have no
        // such step.
        markers[i].SetHSVFromTarget();
    }
}

void KST_OneRat::SetFrameInterval(double interval)
{
    ForEachObject([interval](KST_TrackObject& o) { o.SetFrameInterval(interval); });
}

void KST_OneRat::SetHistoryLength(uint32_t n)
{
    ForEachObject([n](KST_TrackObject& o) { o.SetHistoryLength(n); });
}

} // namespace kst
