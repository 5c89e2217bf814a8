#pragma once

#include <array>
#include <cstdint>

#include "foundation/CvIncludes.h"
#include "engine/TrackImages.h"

namespace kst {

class KST_DrawTools;
class KST_Frame;
class KST_OneRat;
class KST_TrackObject;
struct TrackGeometry;

// Position threshold below which a found object keeps its old position: three times a polynomial of
// the fourth root of a quarter of its area (full-resolution pixels). Larger objects get a smaller one.
double JitterThreshold(double areaFullPixels);

// Smooths src into dst over region r with the fixed 5 x 5 Gaussian (2 7 12 7 2 / 7 31 52 31 7 /
// 12 52 127 52 12 / ...) divided by 571 with rounding. r must keep 2 pixels from every border.
void Gaussian5x5(const cv::Mat& src, cv::Mat& dst, const cv::Rect& r);

// The silhouette change between two masks on a 1..1023 scale (0: no measure). Each mask counts only
// inside its own region of interest; s1 and s2 are scratch images of the masks' size.
int16_t MotionMeasure(RoiImage* previous, RoiImage* current, RoiImage& s1, RoiImage& s2);

// Object-contour tracker: the largest blob of a thresholded or background-difference mask in the
// body's search window, with jitter suppression, loss bridging and the motion measure.
class KST_TrackingFunctionBody {
public:
    KST_TrackingFunctionBody() = default;
    virtual ~KST_TrackingFunctionBody() = default;

    void Init(KST_DrawTools& tools);
    void SetFrames(const KST_Frame* full, const KST_Frame* half)
    {
        fullFrame = full;
        halfFrame = half;
    }
    void Reset();
    void ResetImages();
    void Track(KST_OneRat& animal);
    void Idle(KST_OneRat& animal);
    bool NeedsHalfResolution(KST_OneRat& animal) const;
    bool AreaAboveQuarterFrame(const KST_OneRat& animal) const;
    bool AreaNotAboveQuarterFrame(const KST_OneRat& animal) const { return !AreaAboveQuarterFrame(animal); }

    int32_t contourTreatment = 0; // 0 none, 1 close contour, 2 detail filter, 3 advanced filter
    int32_t detailLevel = 0;
    int32_t closeLevel = 0;
    int32_t backgroundType = 0; // 0 dark object on light, 1 bright object on dark
    bool useBackground = false;
    bool backgroundPresent = false;
    bool motionEnabled = false;
    int16_t motionMeasure = 0;
    int32_t boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
    int32_t colourOffset = 0, greyOffset = 0;
    const KST_Frame* fullFrame = nullptr;
    const KST_Frame* halfFrame = nullptr;
    RoiImage* currentMask = nullptr;
    RoiImage* previousMask = nullptr;
    int32_t sourceIndex = 0;
    std::array<float, 3> greyCoefficients{0.25f, 0.25f, 0.25f};
    KST_DrawTools* tools = nullptr;

private:
    void ThresholdMask(KST_TrackImages& set, const cv::Rect& r, int threshold);
    void BackgroundMask(KST_TrackImages& set, const cv::Rect& r, int threshold);
    void FinishMask(KST_TrackImages& set, const cv::Rect& r);
    void Treat(KST_TrackImages& set, const cv::Rect& r);
    void FindObject(KST_OneRat& animal, KST_TrackImages& set, const cv::Rect& r, bool half);
    void PostStep(KST_OneRat& animal, bool half);
    void HandOverMasks(KST_TrackImages& set);
};

} // namespace kst
