#pragma once

#include <cstdint>

#include "foundation/CvIncludes.h"

namespace kst {

class CMrkConnect;
class KST_DrawTools;
class KST_Frame;
class KST_Marker;
class KST_OneRat;
class KST_TrackImages;

// Hue (0..255 scale), saturation and value of a pixel lie within the marker's bounds; the hue
// range wraps through 0 when its upper bound is below its lower one.
bool MarkerHsvMatches(const KST_Marker& marker, uint8_t hue, uint8_t saturation, uint8_t value);

// The colour-marker tracker: up to twelve markers, each the largest matching blob in its own
// window, matched through its colour table (mode 3) or hue/saturation/value ranges (mode 4).
class KST_TrackingFunctionMarkers {
public:
    KST_TrackingFunctionMarkers() = default;
    virtual ~KST_TrackingFunctionMarkers() = default;

    void Init(KST_DrawTools& tools, const CMrkConnect* connections);
    void SetFrames(const KST_Frame* full, const KST_Frame* half)
    {
        fullFrame = full;
        halfFrame = half;
    }
    void SetStripeCount(int n) { stripeCount = n < 1 ? 1 : n; }
    void Reset(KST_OneRat& animal);
    void Restart(KST_OneRat& animal);
    int CountActiveMarkers(const KST_OneRat& animal);
    static bool ColorRangesOverlap(int a, int b, const KST_OneRat& animal);
    bool NeedsHalfResolution(KST_OneRat& animal) const;
    void TrackFrame(KST_OneRat& animal);
    void ReplayFrame(KST_OneRat& animal);
    bool AnyMarkerAboveQuarterFrame(const KST_OneRat& animal) const;
    bool NoMarkerAboveQuarterFrame(const KST_OneRat& animal) const { return !AnyMarkerAboveQuarterFrame(animal); }

    int32_t detailLevel = 0;
    bool autoColors = false;
    bool singleAnimal = true;
    bool spare = false;
    int32_t brightnessFloor = 80;
    const KST_Frame* fullFrame = nullptr;
    const KST_Frame* halfFrame = nullptr;
    int32_t sourceIndex = 0;
    int32_t activeCount = 0;
    const CMrkConnect* connections = nullptr;
    bool extendedMode = false;
    int32_t stripeCount = 1;
    KST_DrawTools* tools = nullptr;
    int64_t globalFrame = 0;

private:
    void MaskByTable(KST_TrackImages& set, const KST_Marker& m, const cv::Rect& r);
    void MaskByRanges(KST_TrackImages& set, const KST_Marker& m, const cv::Rect& r);
    void Search(KST_OneRat& animal, int i);
    void UpdateMarker(KST_OneRat& animal, int i);
    void FinishFrame(KST_OneRat& animal);
};

} // namespace kst
