#pragma once

namespace kst {

// Homogeneous row vector (x, y, w).
struct Vec3f {
    float x = 0.0f;
    float y = 0.0f;
    float w = 1.0f;
};

// A 3x3 transform for row vectors multiplied from the left: Multiply(A, B) applies A first, then B.
struct Matrix3x3 {
    float m00 = 1.0f, m01 = 0.0f, m02 = 0.0f;
    float m10 = 0.0f, m11 = 1.0f, m12 = 0.0f;
    float m20 = 0.0f, m21 = 0.0f, m22 = 1.0f;

    static Matrix3x3 Identity() { return {}; }
    static Matrix3x3 Scale(float sx, float sy);
    // theta in radians; cosine and sine are evaluated in double and rounded to float.
    static Matrix3x3 Rotation(float theta);
    static Matrix3x3 Translation(float tx, float ty);
    static Matrix3x3 Multiply(const Matrix3x3& a, const Matrix3x3& b);
    static Vec3f Transform(const Matrix3x3& m, const Vec3f& p);
};

} // namespace kst
