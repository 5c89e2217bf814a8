/*
 * Multiplies quaternions and turns them into rotation matrices. The general type corrects for its
 * length while building the matrix; the unit type normalises when constructed and then uses a
 * fixed scale. Constructors and destructors keep the live count, temporaries included.
 */
#include "threed/Quaternion.h"

#include <cmath>

#include "threed/MathCounters.h"

namespace kst {

using threed_math::Counts;

quaternion::quaternion(float w_, const vector3& v) : w(w_), x(v.x), y(v.y), z(v.z) { ++Counts().quaternions; }
quaternion::quaternion(const quaternion& o) : w(o.w), x(o.x), y(o.y), z(o.z) { ++Counts().quaternions; }
quaternion::~quaternion() { --Counts().quaternions; }

quaternion operator*(const quaternion& a, const quaternion& b) {
    const vector3 va = a.vec(), vb = b.vec();
    // The cross product makes the order matter: a * b and b * a differ unless the vector parts are
    // parallel or one is zero.
    const vector3 v = a.w * vb + b.w * va + cross(va, vb);
    return quaternion(a.w * b.w - dot(va, vb), v);
}

quaternion& quaternion::operator*=(const quaternion& r) {
    *this = *this * r;
    return *this;
}

matrix44 quaternion::matrix() const {
    const float n = w * w + x * x + y * y + z * z;
    // Dividing by the squared length cancels it: w = x = y = 0, z = 2 gives n = 4, s = 0.5 and
    // m[0] = 1 - 0.5 * 4 = -1, the same half turn as z = 1.
    const float s = n > 0.0f ? 2.0f / n : 0.0f;
    matrix44 m;
    m[0] = 1.0f - s * (y * y + z * z);
    m[1] = s * (x * y - w * z);
    m[2] = s * (x * z + w * y);
    m[4] = s * (x * y + w * z);
    m[5] = 1.0f - s * (x * x + z * z);
    m[6] = s * (y * z - w * x);
    m[8] = s * (x * z - w * y);
    m[9] = s * (y * z + w * x);
    m[10] = 1.0f - s * (x * x + y * y);
    m[15] = 1.0f;
    return m;
}

unitquaternion::unitquaternion(const quaternion& q) : quaternion(q) { Normalise(); }

unitquaternion::unitquaternion(float angle, const vector3& axis) : quaternion(1.0f, vector3()) {
    const float len = sqrt_f(dot(axis, axis));
    if (len > 0.0f) {
        // Dividing by the length lets the axis have any length: half a turn about (0, 0, 2) gives
        // s = 0.5, so z = 1 and w is about 0.
        const float s = std::sin(angle / 2.0f) / len;
        w = std::cos(angle / 2.0f);
        x = s * axis.x;
        y = s * axis.y;
        z = s * axis.z;
    }
    Normalise();
}

void unitquaternion::Normalise() {
    const float n = sqrt_f(w * w + x * x + y * y + z * z);
    if (n > 0.0f) {
        w /= n;
        x /= n;
        y /= n;
        z /= n;
    } else {
        w = 1.0f; // no rotation rather than NaN
    }
}

matrix44 unitquaternion::matrix() const {
    const double W = w, X = x, Y = y, Z = z;
    const auto f = [](double v) { return static_cast<float>(v); };
    matrix44 m;
    m[0] = f(1.0 - 2.0 * (Y * Y + Z * Z));
    m[1] = f(2.0 * (X * Y - W * Z));
    m[2] = f(2.0 * (X * Z + W * Y));
    m[4] = f(2.0 * (X * Y + W * Z));
    m[5] = f(1.0 - 2.0 * (X * X + Z * Z));
    m[6] = f(2.0 * (Y * Z - W * X));
    m[8] = f(2.0 * (X * Z - W * Y));
    m[9] = f(2.0 * (Y * Z + W * X));
    m[10] = f(1.0 - 2.0 * (X * X + Y * Y));
    m[15] = 1.0f;
    return m;
}

} // namespace kst
