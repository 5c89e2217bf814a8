#pragma once

// A source's worth of tracking state without an engine: drawing tools over one working frame, the
// frame records and the animal, fed with synthetic frames.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/DrawTools.h"
#include "engine/Frame.h"
#include "engine/OneRat.h"
#include "engine/SyntheticVideo.h"

namespace kst::test {

// Searches the object in region r at full resolution in the next frame.
inline void KeepFullResolution(KST_TrackObject& o, const cv::Rect& r)
{
    o.full.roiX = r.x;
    o.full.roiY = r.y;
    o.full.roiWidth = r.width;
    o.full.roiHeight = r.height;
    o.full.windowWidth = 100;
    o.full.windowHeight = 100;
}

struct TrackerRig {
    explicit TrackerRig(int w = 640, int h = 480) : full(w, h), half(w / 2, h / 2), pixels(static_cast<size_t>(w) * h * 4)
    {
        full.ComputeDerived();
        half.ComputeDerived();
        full.largeBlobArea = full.pixelCount;
        tools.Allocate(w, h, 4);
        tools.fullSet.AttachFrame(pixels.data());
        rat.ResetBodyGeometry(0, 0, w, h);
        rat.ResetLEDGeometry(0, 0, w, h);
        rat.ResetMarkerGeometry(0, 0, w, h);
        rat.SetFrameInterval(1.0 / 25.0);
        rat.SetHistoryLength(2);
    }

    // Copies a 4-byte frame in and builds the half-resolution frame from every second pixel of
    // every second row, as the engine does when a tracker asks for it.
    void Load(const std::vector<uint8_t>& frame)
    {
        std::memcpy(pixels.data(), frame.data(), pixels.size());
        cv::Mat& h = tools.halfSet.frame.mat;
        for (int y = 0; y < h.rows; ++y) {
            const auto* s = reinterpret_cast<const uint32_t*>(pixels.data() + static_cast<size_t>(2 * y) * full.stride32);
            auto* d = h.ptr<uint32_t>(y);
            for (int x = 0; x < h.cols; ++x) {
                d[x] = s[2 * x];
            }
        }
    }

    // A plain frame of one colour with filled rectangles or discs painted on it.
    std::vector<uint8_t> Plain(uint8_t r, uint8_t g, uint8_t b) const
    {
        std::vector<uint8_t> f(pixels.size());
        for (size_t i = 0; i < f.size(); i += 4) {
            f[i] = b;
            f[i + 1] = g;
            f[i + 2] = r;
            f[i + 3] = 255;
        }
        return f;
    }
    void Rect(std::vector<uint8_t>& f, int x0, int y0, int w, int h, uint8_t r, uint8_t g, uint8_t b) const
    {
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                uint8_t* p = f.data() + (static_cast<size_t>(y) * full.width + x) * 4;
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }
        }
    }
    void Disc(std::vector<uint8_t>& f, float cx, float cy, float radius, uint8_t r, uint8_t g, uint8_t b) const
    {
        for (int y = 0; y < full.height; ++y) {
            for (int x = 0; x < full.width; ++x) {
                const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
                if (dx * dx + dy * dy <= radius * radius) {
                    uint8_t* p = f.data() + (static_cast<size_t>(y) * full.width + x) * 4;
                    p[0] = b;
                    p[1] = g;
                    p[2] = r;
                }
            }
        }
    }

    KST_Frame full, half;
    std::vector<uint8_t> pixels;
    KST_DrawTools tools;
    KST_OneRat rat;
};

} // namespace kst::test
