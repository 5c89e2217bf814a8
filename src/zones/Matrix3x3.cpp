/*
 * Builds 3x3 transforms, chains them and applies them to points. Each builder starts from the
 * identity and sets just the cells it needs.
 */
#include "zones/Matrix3x3.h"

#include <cmath>

namespace kst {

Matrix3x3 Matrix3x3::Scale(float sx, float sy) {
    Matrix3x3 m;
    m.m00 = sx;
    m.m11 = sy;
    return m;
}

// A quarter turn takes (1, 0) to (0, 1): the point's x picks up the first row, which is then (0,
// 1).
Matrix3x3 Matrix3x3::Rotation(float theta) {
    Matrix3x3 m;
    const auto c = static_cast<float>(std::cos(static_cast<double>(theta)));
    const auto s = static_cast<float>(std::sin(static_cast<double>(theta)));
    m.m00 = c;
    m.m01 = s;
    m.m10 = -s;
    m.m11 = c;
    return m;
}

// The offsets sit in the third row, which is weighted by w, so a vector with w = 0 is not moved.
Matrix3x3 Matrix3x3::Translation(float tx, float ty) {
    Matrix3x3 m;
    m.m20 = tx;
    m.m21 = ty;
    return m;
}

// Order matters: scaling by 2 and then moving by 10 takes x = 1 to 12, the other order to 22.
Matrix3x3 Matrix3x3::Multiply(const Matrix3x3& a, const Matrix3x3& b) {
    const float A[3][3] = {{a.m00, a.m01, a.m02}, {a.m10, a.m11, a.m12}, {a.m20, a.m21, a.m22}};
    const float B[3][3] = {{b.m00, b.m01, b.m02}, {b.m10, b.m11, b.m12}, {b.m20, b.m21, b.m22}};
    float r[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j];
    Matrix3x3 m;
    m.m00 = r[0][0]; m.m01 = r[0][1]; m.m02 = r[0][2];
    m.m10 = r[1][0]; m.m11 = r[1][1]; m.m12 = r[1][2];
    m.m20 = r[2][0]; m.m21 = r[2][1]; m.m22 = r[2][2];
    return m;
}

// The resulting w is returned as it is; x and y are not divided by it.
Vec3f Matrix3x3::Transform(const Matrix3x3& m, const Vec3f& p) {
    return {p.x * m.m00 + p.y * m.m10 + p.w * m.m20,
            p.x * m.m01 + p.y * m.m11 + p.w * m.m21,
            p.x * m.m02 + p.y * m.m12 + p.w * m.m22};
}

} // namespace kst
