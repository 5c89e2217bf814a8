#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/TrackObject.h"

namespace kst {

class MarkerColorTable;

// One of the three LEDs of the animal.
class KST_LED final : public KST_TrackObject {
public:
    KST_LED();
    void ResetGeometry(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void RestartInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void ResetState() override;

    bool active = false;        // "//LED %d active"
    int32_t threshold = 130;    // "//LED threshold"
    int32_t upperGrey = 210;
    std::array<float, 3> blobVector{};
    float blobNorm = 0.0f;
    uint8_t targetRed = 0, targetGreen = 0, targetBlue = 0;
    std::array<float, 3> targetVector{};
    float targetNorm = 0.0f;
    std::array<float, 4> distances{-1.0f, -1.0f, -1.0f, -1.0f}; // to LEDs 0..2, then the largest

    void ClearObjectState() override;
};

// One of the twelve colour markers, with its hue/saturation/value model.
class KST_Marker final : public KST_TrackObject {
public:
    KST_Marker();
    void ResetGeometry(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void RestartInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void ResetState() override;

    void UpdateHueBounds();
    void UpdateSaturationBounds();
    void UpdateValueBounds();
    // Hue, saturation and value targets from the target colour, then all bounds.
    void SetHSVFromTarget();

    bool active = false;                // "//Marker %d active"
    std::shared_ptr<const MarkerColorTable> lookup; // 24-bit colour -> match, shared by equal targets
    int32_t threshold = 230;            // "//Marker %d threshold"
    int32_t sensitivity = 255;          // "//Marker %d sensitivity threshold"
    uint8_t targetRed = 0, targetGreen = 0, targetBlue = 0;
    std::array<float, 3> targetVector{};
    float targetNorm = 0.0f;
    uint16_t hueTarget = 0;
    uint8_t hueTolerance = 20;
    uint16_t hueLower = 0, hueUpper = 0; // 0..255 scale; lower > upper wraps through 0
    uint8_t saturationTarget = 0, saturationTolerance = 20;
    uint8_t saturationLower = 0, saturationUpper = 0;
    uint8_t valueTarget = 0, valueTolerance = 20;
    uint8_t valueLower = 0, valueUpper = 0;
    std::array<float, 13> distances{}; // to markers 0..11, then the largest

    void ClearObjectState() override;
};

// The whole body found by the object-contour tracker.
class KST_WholeBody final : public KST_TrackObject {
public:
    KST_WholeBody();
    void ResetGeometry(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void RestartInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void ResetState() override;

    int32_t threshold = 128;
    ObjectColor noseColor, tailColor;
};

// The averaged centre of gravity of a chosen set of LEDs and markers.
class KST_AvCG final : public KST_TrackObject {
public:
    KST_AvCG();
    void ResetGeometry(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void RestartInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void ResetState() override;

    bool show = false; // "//Show average cent. grav."
    std::array<bool, 12> markerSelected{};
    std::array<bool, 3> ledSelected{};
};

} // namespace kst
