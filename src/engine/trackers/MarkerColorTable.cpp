#include "engine/trackers/MarkerColorTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/TrackedKinds.h"

namespace kst {

bool BuildMarkerColorTable(KST_Marker& m)
{
    const float r = m.targetRed, g = m.targetGreen, b = m.targetBlue;
    m.targetNorm = std::sqrt(r * r + g * g + b * b);
    if (!m.lookup) {
        m.lookup.reset(new (std::nothrow) uint8_t[kMarkerColorTableSize]);
        if (!m.lookup) {
            return false;
        }
    }
    uint8_t* table = m.lookup.get();
    if (m.targetNorm <= 0.0f) {
        m.targetVector = {0.0f, 0.0f, 0.0f};
        std::memset(table, 0, kMarkerColorTableSize);
        return true;
    }
    const float t0 = r / m.targetNorm, t1 = g / m.targetNorm, t2 = b / m.targetNorm;
    m.targetVector = {t0, t1, t2};
    auto dist = [&](float u0, float u1, float u2) {
        return std::sqrt((u0 - t0) * (u0 - t0) + (u1 - t1) * (u1 - t1) + (u2 - t2) * (u2 - t2));
    };
    const float dmax = std::max({dist(1, 0, 0), dist(0, 1, 0), dist(0, 0, 1)});
    const float k = 255.0f / dmax;
    auto entry = [&](float u0, float u1, float u2) {
        const float v = 255.0f - k * dist(u0, u1, u2);
        return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
    };
    // Rows of one red value are independent: split them over the worker threads. For unit vectors
    // |u - t|^2 = 2 - 2 u.t, one multiply-add per channel and one square root per entry.
#pragma omp parallel for schedule(static)
    for (int red = 0; red < 256; ++red) {
        uint8_t* out = table + (static_cast<size_t>(red) << 16);
        const auto fr = static_cast<float>(red);
        for (int green = 0; green < 256; ++green) {
            const auto fg = static_cast<float>(green);
            const float rg = fr * fr + fg * fg;
            const float dotRG = fr * t0 + fg * t1;
            for (int blue = 0; blue < 256; ++blue) {
                const auto fb = static_cast<float>(blue);
                const float n2 = rg + fb * fb;
                const float dot = n2 > 0.0f ? (dotRG + fb * t2) / std::sqrt(n2) : 0.0f;
                const float d = std::sqrt(std::max(0.0f, 2.0f - 2.0f * dot));
                const float v = 255.0f - k * d;
                *out++ = v <= 0.0f ? uint8_t{0} : v >= 255.0f ? uint8_t{255} : static_cast<uint8_t>(v);
            }
        }
    }
    const float grey = 1.0f / std::sqrt(3.0f);
    table[0] = entry(grey, grey, grey);
    return true;
}

} // namespace kst
