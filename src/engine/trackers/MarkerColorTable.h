#pragma once

#include <cstddef>
#include <cstdint>

namespace kst {

class KST_Marker;

// The mode-3 match table of a marker: one byte per 24-bit colour (index red x 65536 + green x 256
// + blue), 255 for the target's own direction, falling linearly with the distance between the
// colour's direction and the target's to 0 at the distance of the farthest primary. Black looks
// up as the grey direction (1, 1, 1) / sqrt(3); a black target gives a table of zeros.
constexpr size_t kMarkerColorTableSize = size_t{1} << 24;

inline size_t MarkerColorIndex(uint8_t red, uint8_t green, uint8_t blue)
{
    return (size_t{red} << 16) | (size_t{green} << 8) | blue;
}

// Computes the marker's unit target vector and norm, allocates its table when it has none and
// fills it. False (and no table) when the 16 MiB could not be allocated; the caller logs it.
bool BuildMarkerColorTable(KST_Marker& marker);

} // namespace kst
