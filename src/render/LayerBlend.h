#pragma once
#include <cstdint>
#include <vector>

namespace kst {

// The pixel work of the compositor: 4-byte pixels (blue, green, red, alpha), rows given by their
// stride in bytes. A layer pixel whose blue, green and red are all zero is absent from its layer.

// The three overlay coefficients as weights of what lies beneath, 0 (the layer opaque) to 256 (the
// layer invisible).
struct BlendWeights {
    int arena = 128;
    int track = 0;
    int contour = 0;
};
// The weight of a coefficient: clamped to [0, 1], then scaled to 0..256.
int BlendWeight(float coefficient);

// Lays the arena over the video, the track over that and the contour on top, each only where it is
// present and each keeping its weight's share of what lies beneath; every channel (alpha too).
// Writes width x height pixels to out. opaque: every output pixel's fourth byte is 0xFF, as a
// picture shown on the screen needs it (a decoded frame leaves it 0).
void BlendLayers(const uint8_t* video, const uint8_t* track, const uint8_t* arena, const uint8_t* contour,
                 int strideBytes, uint8_t* out, int outStrideBytes, int width, int height, const BlendWeights& w,
                 bool opaque = false);

// The processor's vector units a pixel routine may use: the widest it has, or a narrower set
// (every choice gives the same bytes; a set the processor lacks falls back to the plain code).
enum class PixelUnits { kPlain, kSse2, kAvx2, kWidest };
bool PixelUnitsAvailable(PixelUnits units);

// A picture scaled to outWidth x outHeight with linear filtering: output pixel centres map onto
// the source's, each output pixel mixes the four source pixels around its place (edges repeat),
// the rows first, then between them, each step with 8-bit weights rounded down, as the window
// system's smooth scaling does it.
void ScalePicture(const uint8_t* source, int sourceStrideBytes, int width, int height, uint8_t* out,
                  int outStrideBytes, int outWidth, int outHeight);

// The same scaling with the mapping of one pair of sizes kept between pictures, and any rectangle of
// the output made alone (a paint that covers part of a window).
class PictureScaler {
public:
    // Where one output column or row lands: between source pixels first and first + 1, with the
    // second's weight (0..255; 256 stands for the last source pixel alone).
    struct Tap {
        int first = 0;
        uint32_t weight = 0;
    };
    // False, and nothing is scaled, for a size that is not positive.
    bool SetSizes(int width, int height, int outWidth, int outHeight);
    // The output pixels [left, right) x [top, bottom), clipped to the output's size, from a source
    // picture of the set size; out is where output pixel (left, top) goes.
    void Scale(const uint8_t* source, int sourceStrideBytes, uint8_t* out, int outStrideBytes, int left, int top,
               int right, int bottom, PixelUnits units = PixelUnits::kWidest);
    int OutWidth() const { return outWidth_; }
    int OutHeight() const { return outHeight_; }

private:
    int width_ = 0, height_ = 0, outWidth_ = 0, outHeight_ = 0;
    std::vector<int32_t> columnFirst_;   // each output column's first source pixel
    std::vector<int16_t> columnWeights_; // its weight, once per channel
    std::vector<Tap> rows_;
    std::vector<uint32_t> scaled_; // the two source rows scaled across that an output row mixes
};

// Point sampling by a power-of-two factor c: output pixel (x, y) is source pixel (c x, c y).
// The caller guarantees that source holds at least c (height - 1) + 1 rows of at least
// c (width - 1) + 1 pixels. Exactly width pixels are written per output row.
void DecimatePixels(const uint8_t* source, int sourceStrideBytes, int c, uint8_t* out, int outStrideBytes, int width,
                    int height);

// Copies height rows of width pixels between two strided images.
void CopyPixelRows(const uint8_t* source, int sourceStrideBytes, uint8_t* out, int outStrideBytes, int width,
                   int height);
// Copies rows of the video where no overlay lies, the fourth byte 0xFF where opaque.
void CopyVideoRows(const uint8_t* source, int sourceStrideBytes, uint8_t* out, int outStrideBytes, int width,
                   int height, bool opaque);
// Whether every one of the row's width pixels is absent (blue, green and red zero).
bool PixelRowEmpty(const uint8_t* row, int width);
// Zeroes height rows of width pixels.
void ClearPixelRows(uint8_t* out, int strideBytes, int width, int height);

} // namespace kst
