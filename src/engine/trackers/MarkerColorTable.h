#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kst {

class KST_Marker;

// The mode-3 match of a marker: one byte per 24-bit colour (index red x 65536 + green x 256
// + blue), 255 for the target's own direction, falling linearly with the distance between the
// colour's direction and the target's to 0 at the distance of the farthest primary. Black looks
// up as the grey direction (1, 1, 1) / sqrt(3); a black target gives a table of zeros.
constexpr size_t kMarkerColorTableSize = size_t{1} << 24;

constexpr size_t MarkerColorIndex(uint8_t red, uint8_t green, uint8_t blue)
{
    return (size_t{red} << 16) | (size_t{green} << 8) | blue;
}

// The match depends on the direction of the target colour alone, so one table serves every
// marker of every source whose target points the same way. Its entries are filled a cube of
// 8 x 8 x 8 colours at a time, when a frame first shows a colour of that cube: a source pays
// for the colours its video holds (a few cubes around the grey axis and the markers' own colours)
// rather than 16 MiB a marker, and no start waits for a table. Lookups may come from several frame
// threads at once; a cube is published whole, and two threads filling the same cube agree.
class MarkerColorTable {
public:
    static constexpr int kCubeBits = 3;
    static constexpr size_t kCubeSize = size_t{1} << (3 * kCubeBits);
    static constexpr size_t kCubeCount = kMarkerColorTableSize / kCubeSize;

    // direction: the unit target vector, or zeros for a black target.
    explicit MarkerColorTable(const std::array<float, 3>& direction);
    ~MarkerColorTable();
    MarkerColorTable(const MarkerColorTable&) = delete;
    MarkerColorTable& operator=(const MarkerColorTable&) = delete;

    uint8_t At(uint8_t red, uint8_t green, uint8_t blue) const
    {
        const size_t cube = CubeOf(red, green, blue);
        const uint8_t* c = cubes_[cube].load(std::memory_order_acquire);
        if (c == nullptr) {
            c = Fill(cube);
        }
        return c != nullptr ? c[InCube(red, green, blue)] : Compute(red, green, blue);
    }
    uint8_t At(size_t index) const
    {
        return At(static_cast<uint8_t>(index >> 16), static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index));
    }
    // The entry of (0, 0, 0): what a pixel below the brightness floor matches as.
    uint8_t Black() const { return black_; }
    // One entry computed on its own, as the cube fill computes it (the fallback when a cube cannot
    // be allocated).
    uint8_t Compute(uint8_t red, uint8_t green, uint8_t blue) const;
    const std::array<float, 3>& Direction() const { return direction_; }
    // Bytes of the cubes filled so far and of the table itself.
    size_t BytesInUse() const;

    // Cubes per axis: 1 << kAxisBits.
    static constexpr int kAxisBits = 8 - kCubeBits;

    static size_t CubeOf(uint8_t red, uint8_t green, uint8_t blue)
    {
        constexpr int s = kCubeBits;
        return ((size_t{red} >> s) << (2 * kAxisBits)) | ((size_t{green} >> s) << kAxisBits) | (size_t{blue} >> s);
    }
    static size_t InCube(uint8_t red, uint8_t green, uint8_t blue)
    {
        constexpr unsigned m = (1u << kCubeBits) - 1;
        return (size_t{red & m} << (2 * kCubeBits)) | (size_t{green & m} << kCubeBits) | (blue & m);
    }

private:
    const uint8_t* Fill(size_t cube) const;

    std::array<float, 3> direction_;
    float scale_ = 0.0f; // 255 over the distance of the farthest primary
    bool blackTarget_ = false;
    uint8_t black_ = 0;
    mutable std::array<std::atomic<const uint8_t*>, kCubeCount> cubes_;
    mutable std::atomic<size_t> filled_{0};
};

// The one table of the target colour's direction, made when no marker holds it yet.
std::shared_ptr<const MarkerColorTable> SharedMarkerColorTable(uint8_t red, uint8_t green, uint8_t blue);
// Bytes of every table some marker holds, each counted once.
size_t MarkerColorTableBytesInUse();

// Computes the marker's unit target vector and norm and gives it the shared table of its target.
// False (and no table) when the table could not be allocated; the caller logs it.
bool BuildMarkerColorTable(KST_Marker& marker);

} // namespace kst
