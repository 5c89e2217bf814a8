#pragma once
#include <cstdint>
#include <vector>

namespace kst {

struct EventRgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// A random colour for a new event or zone sequence that differs by more than 5 in at least one
// component from every colour of the same list. Draws red, green and blue from the process's
// 15-bit generator in that order.
EventRgb PickDistinctColor(const std::vector<EventRgb>& existing);

inline uint32_t PackEventColor(const EventRgb& c) {
    return static_cast<uint32_t>(c.red) | static_cast<uint32_t>(c.green) << 8 | static_cast<uint32_t>(c.blue) << 16;
}
inline EventRgb UnpackEventColor(uint32_t c) {
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

} // namespace kst
