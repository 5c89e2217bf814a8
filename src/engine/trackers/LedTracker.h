#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/CvIncludes.h"

namespace kst {

class CMrkConnect;
class KST_DrawTools;
class KST_Frame;
class KST_LED;
class KST_OneRat;
class KST_TrackImages;
class KST_TrackObject;
struct TrackGeometry;

// One blob of this frame's LED search.
struct LedCandidate {
    std::vector<cv::Point>* contour = nullptr; // in a contour slot of the drawing tools
    float red = 0, green = 0, blue = 0;
    float norm = 0;
    float unitRed = 0, unitGreen = 0, unitBlue = 0;
    float x = 0, y = 0; // full-resolution pixels
    int32_t size = 0;
    double area = 0;
    int32_t windowX = 0, windowY = 0;
    bool half = false;
    double majorAxis = 0, minorAxis = 0, orientation = 0;
    bool ellipseValid = false;
    bool ellipseDrawn = false;
};

// Angle in degrees between two unit colour directions. The dot product is clamped to [-1, 1] so
// that a perfect match gives 0 rather than NaN from rounding; a direction of NaN (a black colour)
// still gives NaN.
float ColourAngle(const std::array<float, 3>& a, const std::array<float, 3>& b);

// Norm and unit vector of each LED's target colour.
void ComputeLedTargetVectors(KST_OneRat& animal);

// The LED tracker: bright blobs in each LED's window, told apart by the direction of their colour.
class KST_TrackingFunctionLED {
public:
    KST_TrackingFunctionLED() = default;
    virtual ~KST_TrackingFunctionLED() = default;

    void Init(KST_DrawTools& tools, const CMrkConnect* connections);
    void SetFrames(const KST_Frame* full, const KST_Frame* half)
    {
        fullFrame = full;
        halfFrame = half;
    }
    void Reset(KST_OneRat& animal);
    void Restart(KST_OneRat& animal);
    int CountActiveLeds(const KST_OneRat& animal);
    bool NeedsHalfResolution(KST_OneRat& animal) const;
    void TrackFrame(KST_OneRat& animal);
    void ReplayFrame(KST_OneRat& animal);
    bool AnyLedAboveQuarterFrame(const KST_OneRat& animal) const;
    bool NoLedAboveQuarterFrame(const KST_OneRat& animal) const { return !AnyLedAboveQuarterFrame(animal); }

    // The assignment of this frame's chosen candidates (largest first) to the LEDs: for each LED
    // index 0..2 the candidate position it receives, -1 none. Inactive LEDs never receive one.
    std::array<int, 3> Assign(const KST_OneRat& animal, const std::vector<const LedCandidate*>& chosen);

    std::array<float, 4> greyWeights{0.25f, 0.25f, 0.25f, 0.25f};
    bool autoColors = true;
    bool singleAnimal = true;
    bool spare = false;
    bool detailFilter = false;
    std::array<int32_t, 3> activeSlots{-1, -1, -1};
    const KST_Frame* fullFrame = nullptr;
    const KST_Frame* halfFrame = nullptr;
    std::array<LedCandidate, 9> candidates{};
    int32_t candidateCount = 0;
    float duplicateTolerance = 5.0f;
    std::array<double, 6> angleSums{};
    int32_t sourceIndex = 0;
    int32_t activeCount = 0;
    const CMrkConnect* connections = nullptr;
    KST_DrawTools* tools = nullptr;

private:
    void SearchWindow(KST_OneRat& animal, KST_LED& led, int slot, int keep);
    void Store(KST_LED& led, const LedCandidate& c);
    void UpdateLed(KST_OneRat& animal, int k);
    void FinishFrame(KST_OneRat& animal, bool drawContours);
};

} // namespace kst
