#pragma once
#include <array>
#include <cstddef>

namespace kst {

// Sixteen floats in the memory order glMultMatrixf takes. Counted in threed_math::Counts().matrices.
class matrix44 {
public:
    matrix44(); // all zero
    matrix44(const matrix44& o);
    matrix44& operator=(const matrix44& o) = default;
    ~matrix44();

    void identity();
    float& operator[](int i) { return m[static_cast<std::size_t>(i)]; }
    float operator[](int i) const { return m[static_cast<std::size_t>(i)]; }
    const float* data() const { return m.data(); }

    std::array<float, 16> m;
};

} // namespace kst
