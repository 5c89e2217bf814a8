#pragma once

namespace kst {

// √x rounded to float.
float sqrt_f(float x);

// Three floats for the 3D view and its arcball. Counted in threed_math::Counts().vectors.
class vector3 {
public:
    vector3();
    vector3(float x, float y, float z);
    vector3(const vector3& o);
    vector3& operator=(const vector3& o) = default;
    ~vector3();

    // Divides in place by the length and returns it. A zero vector is left as it is (the length
    // returned is 0) rather than filled with NaN.
    float normalize();
    vector3 normalized() const;
    // Takes v when every component is below 1e-7 in magnitude.
    void replace_if_zero(const vector3& v);

    static const vector3 unit_x, unit_y, unit_z;

    float x, y, z;
};

vector3 operator+(const vector3& a, const vector3& b);
vector3 operator-(const vector3& a, const vector3& b);
vector3 operator-(const vector3& a);
vector3 operator*(float s, const vector3& a);
vector3 operator*(const vector3& a, float s);
float dot(const vector3& a, const vector3& b);
vector3 cross(const vector3& a, const vector3& b);

} // namespace kst
