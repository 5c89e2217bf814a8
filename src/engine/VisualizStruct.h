#pragma once

#include <array>
#include <cstdint>

#include "engine/TrackObject.h"

namespace kst {

// What the overlay shows for one source; one record per source index, reached by index by the
// drawing tools, the engine's accessors and the settings files.
class KST_VisualizStruct {
public:
    KST_VisualizStruct() { SetDefaults(); }
    virtual ~KST_VisualizStruct() = default;

    void SetDefaults();
    void GetFillAllColor(uint8_t& red, uint8_t& green, uint8_t& blue) const;
    // Each zero component is stored as 1.
    void SetFillAllColor(uint8_t red, uint8_t green, uint8_t blue);
    void GetTrackingWindowColor(uint8_t& red, uint8_t& green, uint8_t& blue) const;
    void SetTrackingWindowColor(uint8_t red, uint8_t green, uint8_t blue);

    bool showTrackingWindow = false;      // "//Show tracking wnd"
    bool connectTrackPoints = true;       // "//Show track"
    bool showTrackPoints = false;         // "//Show points of track"
    bool showWholeTrack = true;           // "//Show whole track"
    int32_t trackPointsInEffect = 60;
    int32_t trackPointsToShow = 60;       // "//Number of track points to show when part of trajectory"
    bool colorTrackByZone = false;        // "//Color track by zone"
    bool showCG = true;                   // "//Show cent. grav."
    bool showContour = false;             // "//Show contour"
    bool fillContour = false;             // "//Fill contour"
    bool fillAllContours = false;         // "//Fill all contours"
    bool fillAllContoursSaved = false;
    int32_t cgMarkSize = 10;              // "//Cent. grav. size"
    int32_t cgMarkShape = 0;              // "//Cent. grav. shape": 0 cross, 1 circle, 2 disc, 3 square, 4 filled square
    int32_t noseTailSize = 2;
    bool showNose = true;
    bool showTail = true;
    int32_t trackThickness = 1;
    int32_t windowThickness = 1;
    int32_t markThickness = 1;
    ObjectColor trackingWindowColor;      // "//Color of tracking wnd"
    ObjectColor fillAllColor;             // "//Color to fill all found contours"
    float zoneTransparency = 0.5f;
    float contourTransparency = 0.0f;     // "//Contour transpar" (record 0 applies to all)
    float trackTransparency = 0.0f;       // "//Track transpar" (record 0 applies to all)
    std::array<std::array<float, 3>, 16> unitCircle{};
    std::array<std::array<float, 3>, 4> unitSquare{};
    ObjectColor eraseColor;
    std::array<uint8_t, 4> handleColor{0, 90, 0, 255};
    int32_t arenaFillInside = 0;
    int32_t arenaFillOutside = -1;
    uint8_t arenaByteInside = 0;
    uint8_t arenaByteOutside = 255;
    bool showConnections = false;         // "//Show LED and marker connections"
    int32_t connectionThickness = 2;
    bool hideTrackingWindow = false;
    bool view3DFlag1 = true;
    bool view3DFlag2 = true;
    float view3DLow = -0.01f;
    float view3DHigh = 0.01f;
};

// Display settings of the 3D reconstruction view.
class KST_VisualizStruct3D {
public:
    virtual ~KST_VisualizStruct3D() = default;
    int GetPointSizeLevel() const;
    void SetPointSizeLevel(int level);

    bool connectPoints = false;    // "//Connect 3D points"
    bool showTrajectory = true;    // "//Show 3D trajectory"
    float pointSize = 0.02f;       // "//3D point size"
    float connectionWidth = 5.0f;  // "//3D connections width"
};

// Step k of n steps spaced evenly on a logarithmic scale from low to high.
float LogScaleValue(float low, float high, int levels, int level);

constexpr int kSourceSlotCount = 9;

// The per-source records (index = source index) and the 3D record, alive for the whole process.
KST_VisualizStruct& VisualizRecord(int source);
KST_VisualizStruct3D& VisualizRecord3D();

} // namespace kst
