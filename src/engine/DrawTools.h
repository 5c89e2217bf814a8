#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/AlignedBuffer.h"
#include "foundation/CvIncludes.h"
#include "engine/TrackImages.h"
#include "engine/TrackObject.h"

namespace kst {

class EngineArena;
class EngineRenderer;
class KST_Frame;
class KST_VisualizStruct;

// The contours one tracker found in the current frame (in place of a memory storage).
struct ContourSlot {
    bool inUse = false;
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    int offsetX = 0, offsetY = 0;
    bool half = false;
    int halfOffsetX = 0, halfOffsetY = 0;

    void Release()
    {
        inUse = false;
        contours.clear();
        hierarchy.clear();
    }
};

// The working images, layers and drawing of one source, shared by its three trackers.
class KST_DrawTools {
public:
    static constexpr int kContourSlots = 12;

    KST_DrawTools();
    virtual ~KST_DrawTools() = default;
    KST_DrawTools(const KST_DrawTools&) = delete;
    KST_DrawTools& operator=(const KST_DrawTools&) = delete;

    void Allocate(int w, int h, int c);
    void Release();
    void ReleaseStorages();
    bool IsAllocated() const { return !overlay_.empty(); }

    void ClearWholeTrack(const KST_Frame& frame);
    void ClearPartialTrack(const KST_Frame& frame);
    // Clears what was drawn into the overlay since it was last cleared, and only that: the overlay
    // is cleared every frame, and drawings cover a small part of it.
    void ClearOverlay();
    // The object overlay (4 channels), for reading.
    const cv::Mat& Overlay() const { return overlay_; }
    // The overlay to draw into within area (anything drawn must lie inside it), or anywhere.
    cv::Mat& OverlayToDraw(const cv::Rect& area);
    cv::Mat& OverlayToDraw();
    // The part of the overlay drawn into since it was last cleared; empty while it is all zeros.
    const cv::Rect& OverlayDrawn() const { return overlayDrawn_; }
    void PushOverlay(const KST_Frame& frame);
    void PushTrack(const KST_Frame& frame, bool whole);
    void PushLayer3(const KST_Frame& frame);
    void RecolourTrack(uint8_t oldRed, uint8_t oldGreen, uint8_t oldBlue, uint8_t newRed, uint8_t newGreen,
                       uint8_t newBlue, const KST_Frame& frame);

    // The object's new search window around the extrapolated point 2a - b (packed points).
    cv::Rect UpdateWindow(TrackGeometry& g, int32_t a, int32_t b, int side, const KST_TrackImages& images,
                          const EngineArena* arena, bool half) const;
    bool WindowOutsideArena(cv::Point p, cv::Size window, const TrackGeometry& limits, const EngineArena* arena,
                            bool half) const;
    void ScaleContourToFull(KST_TrackObject& object, std::vector<cv::Point>& contour, int x0, int y0) const;
    // Intensity-weighted ellipse over the contour's bounding box; the object keeps its old values
    // and is marked invalid when the moments give no finite ellipse.
    void FitEllipse(KST_TrackObject& object, const std::vector<cv::Point>& contour);
    cv::Point2f WeightedBlobCentre(KST_TrackImages& set, const TrackGeometry& g,
                                   const std::vector<cv::Point>& contour, int x, int y, int width, int height,
                                   uint8_t subtract);
    void RestrictFillsToArena(const EngineArena* arena);
    void PushHistory(KST_TrackObject& object) { object.PushHistory(); }

    // Overlay drawing of the tracked objects.
    void DrawTrack(KST_TrackObject& object, int32_t point, const KST_Frame& frame, const EngineArena* arena);
    void DrawPositionMarks(KST_TrackObject& object, const KST_Frame& frame, const EngineArena* arena,
                           bool noWindow);
    void DrawCGMark(const KST_TrackObject& object);
    void DrawMarkAt(const KST_TrackObject& object);
    void DrawWindow(const KST_TrackObject& object);
    void DrawObjectShape(const KST_TrackObject& object);
    void DrawObjectShape2(const KST_TrackObject& object);
    void FillAllContours(const KST_TrackObject& object, int slot);
    void FillAllContours2(const KST_TrackObject& object, int slot);
    void DrawArrow(float x1, float y1, float x2, float y2, double angle, const cv::Scalar& colour, int headLength);

    const KST_VisualizStruct& Record() const;

    std::array<ContourSlot, kContourSlots> slots;
    KST_TrackImages fullSet;
    KST_TrackImages halfSet;
    EngineRenderer* renderer = nullptr; // the source's view, not owned
    cv::Mat wholeTrack;   // 4 channels
    cv::Mat partialTrack; // 4 channels
    cv::Mat layer3;       // 4 channels
    cv::Mat drawCount;    // one 16-bit counter per pixel
    AlignedBuffer all255;
    int greyPixelSize = 1;
    int colourPixelSize = 4;
    bool arenaMaskInUse = false;
    int sourceIndex = -1;
    float coordinateScale = 0.0f;
    bool drawOverlays = true;
    cv::Mat* secondOverlay = nullptr; // not owned
    bool secondOverlayFlag = false;
    int fontFace = cv::FONT_HERSHEY_SIMPLEX;
    double fontScale = 0.7;
    int fontThickness = 2;
    int textHeight = 0;

    // Set by the engine each frame; the flag the frame step's display request drives.
    bool redraw = false;
    bool copyFrameToRecorder = false;

private:
    cv::Mat overlay_;      // 4 channels
    cv::Rect overlayDrawn_;
    int ScaleFactor() const;
    void Segment(const KST_TrackObject& object, int32_t a, int32_t b, bool erase, const EngineArena* arena);
    void PlotCounted(cv::Point a, cv::Point b, int thickness, const std::array<uint8_t, 4>& bgra, bool erase);
    void DrawMarkShape(cv::Mat& target, cv::Point centre, const cv::Scalar& colour) const;
    void DrawShapeOn(cv::Mat& target, const KST_TrackObject& object);
    void FillAllOn(cv::Mat& target, const KST_TrackObject& object, int slot);
};

} // namespace kst
