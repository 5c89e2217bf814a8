#pragma once
#include "threed/Matrix44.h"
#include "threed/Vector3.h"

namespace kst {

// A quaternion of any length: scalar part w, vector part x, y, z. Counted in
// threed_math::Counts().quaternions.
class quaternion {
public:
    quaternion(float w, const vector3& v);
    quaternion(const quaternion& o);
    quaternion& operator=(const quaternion& o) = default;
    virtual ~quaternion();

    // The rotation this quaternion stands for, scaled by 2 / |q|²; a zero quaternion gives the
    // identity rotation.
    virtual matrix44 matrix() const;
    quaternion& operator*=(const quaternion& r); // this = this · r
    vector3 vec() const { return {x, y, z}; }

    float w, x, y, z;
};

// Hamilton product.
quaternion operator*(const quaternion& a, const quaternion& b);

// A quaternion normalised by every constructor.
class unitquaternion : public quaternion {
public:
    explicit unitquaternion(const quaternion& q);
    // Rotation by angle (radians) about axis. A zero axis gives the identity rotation.
    unitquaternion(float angle, const vector3& axis);
    unitquaternion(const unitquaternion& o) = default;
    unitquaternion& operator=(const unitquaternion& o) = default;

    // The same matrix with the scale fixed at 2, its products formed in double precision.
    matrix44 matrix() const override;

private:
    void Normalise();
};

} // namespace kst
