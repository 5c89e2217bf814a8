#pragma once

#include <cstdint>

#include "foundation/CvIncludes.h"

namespace kst {

// An 8-bit working image with the region of interest the trackers process this frame.
struct RoiImage {
    cv::Mat mat;
    cv::Rect roi;

    // The region's pixels (the whole image when the region does not fit it).
    cv::Mat View() { return Fits() ? mat(roi) : mat; }
    bool Fits() const
    {
        return roi.x >= 0 && roi.y >= 0 && roi.width >= 0 && roi.height >= 0 && roi.x + roi.width <= mat.cols &&
               roi.y + roi.height <= mat.rows;
    }
    void Release()
    {
        mat.release();
        roi = {};
    }
};

// One working image set of one resolution, shared by the trackers of a source.
class KST_TrackImages {
public:
    void Allocate(int w, int h, int c);
    // Region (0, 0, w - 1, h - 1) on every image; masks A and B, the spare mask and the difference
    // image cleared over it.
    void Reset();
    void ResetROIs();
    // Region (0, 0, w - 1, h - 1) on frame, grey, zone layer and spare mask; spare mask and zone layer cleared.
    void ResetROIsAndClear();
    void LoadBackground(const uint8_t* pixels);
    void SaveBackground(uint8_t* pixels) const;
    void Release();
    // The colour frame image over pixels owned elsewhere (the engine's working frame).
    void AttachFrame(uint8_t* pixels);

    int Width() const { return width; }
    int Height() const { return height; }

    RoiImage frame;          // c channels
    RoiImage grey;
    RoiImage filteredGrey;
    RoiImage maskA;
    RoiImage contourSearch;
    RoiImage scratch;
    RoiImage arenaMask;      // 255 inside the arena
    RoiImage arenaColour;    // c channels
    RoiImage zoneLayer;
    RoiImage background;     // c channels
    RoiImage difference;     // c channels
    RoiImage further;
    RoiImage maskB;
    RoiImage motion1, motion2;
    RoiImage* currentMask = &maskA;
    RoiImage spareMask;
    RoiImage image3;         // 3 bytes per pixel
    RoiImage extra;          // c channels

    int width = 0, height = 0, channels = 4;
    int colourStep = 0, greyStep = 0, step3 = 0;
    int colourBytes = 0, greyBytes = 0, bytes3 = 0;
    int wideWidth = 0, wideHeight = 0, narrowWidth = 0, narrowHeight = 0;

private:
    template <typename F>
    void ForEach(F&& f);
};

} // namespace kst
