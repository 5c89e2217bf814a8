#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kst {

// A zone sequence: the zones an animal has to visit in order (zone indexes, -1 for a step whose
// zone is not chosen yet).
struct KST_ZoneSeq {
    int32_t id = 0;
    std::string name;
    std::string shortName;
    std::string label;
    uint8_t outline = 1;
    uint8_t fill = 0;
    std::array<uint8_t, 4> outlineColor{0, 255, 0, 255}; // blue, green, red, alpha
    std::array<uint8_t, 4> fillColor{0, 255, 0, 255};
    std::vector<int32_t> steps;
};

} // namespace kst
