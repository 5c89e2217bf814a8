#pragma once

#include <cstdint>

namespace kst {

// Geometry of one frame resolution of a source: the sizes and strides every image loop needs.
// Recompute fills the first thirteen fields from width and height; the engine's geometry
// operations fill pixels4 .. width8 and largeBlobArea.
class KST_Frame {
public:
    KST_Frame() = default;
    KST_Frame(int32_t w, int32_t h) : width(w), height(h) { Recompute(); }
    virtual ~KST_Frame() = default;
    KST_Frame(const KST_Frame&) = default;
    KST_Frame& operator=(const KST_Frame&) = default;

    void Recompute();
    // pixels4, pixels16, pixels64, pixels256, width2, width4, width8.
    void ComputeDerived();

    int32_t bytesPerPixel24 = 3;
    int32_t bytesPerPixel32 = 4;
    int32_t bytesPerPixel16 = 2;
    int32_t width = 0;
    int32_t height = 0;
    int32_t size24 = 0;
    int32_t size32 = 0;
    int32_t size16 = 0;
    int32_t pixelCount = 0;
    int32_t stride24 = 0;
    int32_t stride32 = 0;
    int32_t stride16 = 0;
    int32_t blocks16 = 0;
    int32_t pixels4 = 0;
    int32_t pixels16 = 0;
    int32_t pixels64 = 0;
    int32_t pixels256 = 0;
    int32_t width2 = 0;
    int32_t width4 = 0;
    int32_t width8 = 0;
    int32_t largeBlobArea = 0;
};

} // namespace kst
