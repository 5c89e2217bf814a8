/*
 * Scores every 24-bit colour by how close its direction in RGB space is to the marker colour's,
 * whatever its brightness. The score falls linearly with the distance between the two unit
 * vectors, from 255 for the same direction to 0 at the farthest pure primary. Entries are indexed
 * by red << 16 | green << 8 | blue.
 */
#pragma once
// The colour table as a flat byte per 24-bit colour, built whole: the reference the shared tables
// are checked and measured against.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kst::test {

inline std::vector<uint8_t> ByteMarkerColorTable(uint8_t red, uint8_t green, uint8_t blue)
{
    std::vector<uint8_t> table(size_t{1} << 24, 0);
    const float r = red, g = green, b = blue;
    const float norm = std::sqrt(r * r + g * g + b * b);
    // A black marker has no direction to compare with, and going on would divide by zero; all
    // scores stay 0.
    if (norm <= 0.0f) {
        return table;
    }
    const float t0 = r / norm, t1 = g / norm, t2 = b / norm;
    auto dist = [&](float u0, float u1, float u2) {
        return std::sqrt((u0 - t0) * (u0 - t0) + (u1 - t1) * (u1 - t1) + (u2 - t2) * (u2 - t2));
    };
    // For a pure red marker the distances are 0, 1.414 and 1.414, so k is about 180.3.
    const float dmax = std::max({dist(1, 0, 0), dist(0, 1, 0), dist(0, 0, 1)});
    const float k = 255.0f / dmax;
#pragma omp parallel for schedule(static)
    for (int rr = 0; rr < 256; ++rr) {
        // Each red value owns a separate block of 65536 entries, so the parallel iterations never
        // write to the same byte.
        uint8_t* out = table.data() + (static_cast<size_t>(rr) << 16);
        const auto fr = static_cast<float>(rr);
        for (int gg = 0; gg < 256; ++gg) {
            const auto fg = static_cast<float>(gg);
            const float rg = fr * fr + fg * fg;
            const float dotRG = fr * t0 + fg * t1;
            for (int bb = 0; bb < 256; ++bb) {
                const auto fb = static_cast<float>(bb);
                const float n2 = rg + fb * fb;
                const float dot = n2 > 0.0f ? (dotRG + fb * t2) / std::sqrt(n2) : 0.0f;
                // Between unit vectors the squared distance is 2 - 2 * dot; max keeps a rounding
                // error from putting a negative number under the root. Red marker, yellow pixel:
                // dot 0.707, d 0.765, v about 116.99, stored as 116.
                const float d = std::sqrt(std::max(0.0f, 2.0f - 2.0f * dot));
                const float v = 255.0f - k * d;
                *out++ = v <= 0.0f ? uint8_t{0} : v >= 255.0f ? uint8_t{255} : static_cast<uint8_t>(v);
            }
        }
    }
    // Black has no direction either, so it gets the score of grey, 89 for a red marker. This has
    // to follow the loop, which also writes entry 0.
    const float grey = 1.0f / std::sqrt(3.0f);
    const float v = 255.0f - k * dist(grey, grey, grey);
    table[0] = static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
    return table;
}

} // namespace kst::test
