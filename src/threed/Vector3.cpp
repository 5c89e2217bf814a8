/*
 * Implements the three-float vector of the 3D view and the live-instance count its constructors
 * and destructor keep. Operators build their results through the three-argument constructor, so
 * temporaries are counted while they live.
 */
#include "threed/Vector3.h"

#include <cmath>

#include "threed/MathCounters.h"

namespace kst {

using threed_math::Counts;

// The root is taken in double and rounded once to float.
float sqrt_f(float x) {
    return static_cast<float>(std::sqrt(static_cast<double>(x)));
}

const vector3 vector3::unit_x(1.0f, 0.0f, 0.0f);
const vector3 vector3::unit_y(0.0f, 1.0f, 0.0f);
const vector3 vector3::unit_z(0.0f, 0.0f, 1.0f);

vector3::vector3() : x(0.0f), y(0.0f), z(0.0f) { ++Counts().vectors; }
vector3::vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) { ++Counts().vectors; }
// Copies count as well, so each destructor call has a matching increment; plain assignment creates
// no object and leaves the count alone.
vector3::vector3(const vector3& o) : x(o.x), y(o.y), z(o.z) { ++Counts().vectors; }
vector3::~vector3() { --Counts().vectors; }

// (3, 0, 4) becomes (0.6, 0, 0.8) and 5 is returned.
float vector3::normalize() {
    const float len = sqrt_f(x * x + y * y + z * z);
    if (len > 0.0f) {
        x /= len;
        y /= len;
        z /= len;
    }
    return len;
}

vector3 vector3::normalized() const {
    vector3 v(*this);
    v.normalize();
    return v;
}

void vector3::replace_if_zero(const vector3& v) {
    constexpr float kTiny = 1e-7f;
    if (std::fabs(x) < kTiny && std::fabs(y) < kTiny && std::fabs(z) < kTiny) {
        // Copy through locals: v may be this vector.
        const float nx = v.x, ny = v.y, nz = v.z;
        x = nx;
        y = ny;
        z = nz;
    }
}

vector3 operator+(const vector3& a, const vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vector3 operator-(const vector3& a, const vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vector3 operator-(const vector3& a) { return {-a.x, -a.y, -a.z}; }
vector3 operator*(float s, const vector3& a) { return {s * a.x, s * a.y, s * a.z}; }
vector3 operator*(const vector3& a, float s) { return s * a; }
float dot(const vector3& a, const vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: unit_x crossed with unit_y gives unit_z, and swapping the arguments flips the
// sign.
vector3 cross(const vector3& a, const vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace kst
