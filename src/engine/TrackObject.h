#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/CvIncludes.h"

namespace kst {

// A drawing colour, kept as bytes (blue, green, red, alpha 255) and as the doubles the drawing calls
// take (blue, green, red, 0). Every setter writes both forms.
struct ObjectColor {
    std::array<uint8_t, 4> bgra{0, 0, 0, 255};
    std::array<double, 4> scalar{0.0, 0.0, 0.0, 0.0};

    void Set(uint8_t red, uint8_t green, uint8_t blue);
    // Track colours never hold a zero component: the track layer keys on exact pixel values.
    void SetTrack(uint8_t red, uint8_t green, uint8_t blue);
    // Display colours replace only the all-zero colour (zero is transparent in a layer).
    void SetDisplay(uint8_t red, uint8_t green, uint8_t blue);
    uint8_t Red() const { return bgra[2]; }
    uint8_t Green() const { return bgra[1]; }
    uint8_t Blue() const { return bgra[0]; }
    cv::Scalar Cv() const { return {scalar[0], scalar[1], scalar[2], scalar[3]}; }
};

// x in the low 16 bits, y in the high 16 bits, each rounded half up; -1 marks a track gap.
constexpr int32_t kTrackGap = -1;
int32_t PackPoint(float x, float y);
inline int16_t PackedX(int32_t p) { return static_cast<int16_t>(p & 0xFFFF); }
inline int16_t PackedY(int32_t p) { return static_cast<int16_t>((static_cast<uint32_t>(p) >> 16) & 0xFFFF); }

constexpr float kVelocityUnknown = -100000.0f;

// Search-window bookkeeping of one resolution.
struct TrackGeometry {
    int32_t windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
    int32_t sizeWidth = 0, sizeHeight = 0;
    int32_t roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;
    int32_t limitLeft = 0, limitTop = 0, limitRight = 0, limitBottom = 0;
    float x = 0.0f, y = 0.0f;
    float prevX = 0.0f, prevY = 0.0f;
    int32_t packed = 0, prevPacked = 0;
    int32_t windowSide = 0;
    int32_t minArea = 0, maxArea = 0;
    int32_t objectSize = 0;
    int32_t area = 0;
    float velocityX = 0.0f, velocityY = 0.0f;
    float velocity2X = 0.0f, velocity2Y = 0.0f;
};

constexpr int kTrackRingSize = 300;

// One tracked thing of an animal (LED, marker, body, averaged centre of gravity): search windows at
// two resolutions, found flags, colours, the current contour and its ellipse, the ring of track
// points the overlay draws and the position history the speed comes from.
class KST_TrackObject {
public:
    KST_TrackObject() = default;
    virtual ~KST_TrackObject() = default;
    KST_TrackObject(const KST_TrackObject&) = delete;
    KST_TrackObject& operator=(const KST_TrackObject&) = delete;

    // New region with the class defaults restored.
    virtual void ResetGeometry(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // Restart inside a new region; the settings stay.
    virtual void RestartInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void ResetState() = 0;
    // Forgets where the object was and how it moved (found flags, lost count, track, speed
    // history), its settings kept: the next frame finds it afresh.
    virtual void ClearObjectState() { ClearTrackingState(); }

    void SetWindow(int32_t l, int32_t t, int32_t r, int32_t b, int32_t minArea, int32_t maxArea);
    void SetHalfWindow(int32_t l, int32_t t, int32_t r, int32_t b, int32_t minArea, int32_t maxArea);
    void MoveWindow(int32_t l, int32_t t, int32_t r, int32_t b);
    void MoveHalfWindow(int32_t l, int32_t t, int32_t r, int32_t b);
    bool UseHalfResolution(int32_t wideWidth, int32_t wideHeight, int32_t narrowWidth, int32_t narrowHeight);
    void PushHistory();
    double GetSpeed() const { return speed_; }
    bool HasEllipse() const { return majorAxis > 0.0 && minorAxis > 0.0 && ellipseValid; }
    void ClearHistory();
    void ClearTrack();
    // False (and no ring) when n is 0 or too large to allocate.
    bool SetHistoryLength(uint32_t n);
    void SetFrameInterval(double interval);
    void SetWindowColor(uint8_t red, uint8_t green, uint8_t blue) { windowColor.Set(red, green, blue); }
    void SetJitterDetection(bool on) { jitterDetection = on; }
    // Sets the full-resolution position and keeps the packed form in step.
    void SetPosition(float x, float y);

    uint32_t HistoryLength() const { return historyLength_; }
    double Span() const { return span_; }
    double FrameInterval() const { return frameInterval_; }

    TrackGeometry full;
    TrackGeometry half;
    bool halfResolution = false;
    bool foundBefore = false;
    bool found = false;
    int32_t framesLost = 0;
    ObjectColor cgColor, contourColor, fillColor, windowColor, trackColor;
    const std::vector<cv::Point>* contour = nullptr; // not owned: the tracker's contour storage
    int32_t contourOffsetX = 0, contourOffsetY = 0;
    double majorAxis = 0.0, minorAxis = 0.0, orientation = 0.0;
    bool ellipseValid = false;
    bool ellipseDrawn = false;
    std::array<int32_t, kTrackRingSize> trackRing{};
    int32_t trackNewest = 0;
    int32_t trackOldest = 0;
    bool trackEmpty = true;
    bool jitterDetection = true;

protected:
    void ClearTrackingState();

private:
    uint32_t historyLength_ = 0;
    double frameInterval_ = 0.0;
    double span_ = 0.0;
    std::unique_ptr<float[]> history_; // x, y pairs
    uint32_t writeIndex_ = 0;
    uint32_t oldestIndex_ = 0;
    uint32_t pushes_ = 0;
    double speed_ = 0.0;
};

} // namespace kst
