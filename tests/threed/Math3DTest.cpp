#include <gtest/gtest.h>

#include <cmath>

#include "threed/MathCounters.h"
#include "threed/Quaternion.h"

namespace kst {
namespace {

TEST(Math3D, RotationMatricesOfQuaternions) {
    // A quarter turn about z in the element order the view's matrix stack takes.
    const unitquaternion q(static_cast<float>(M_PI / 2), vector3::unit_z);
    const matrix44 m = q.matrix();
    const float expected[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6) << i;
    // Any length: the plain quaternion's matrix scales by its norm, so a doubled one rotates alike.
    const matrix44 doubled = quaternion(2 * q.w, 2.0f * q.vec()).matrix();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(doubled[i], expected[i], 1e-6) << i;
    // The zero quaternion is no rotation rather than NaN.
    const matrix44 zero = quaternion(0.0f, vector3()).matrix();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(zero[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST(Math3D, InPlaceProductKeepsTheRightOperandSecond) {
    const quaternion a(0.5f, vector3(0.5f, 0.5f, 0.5f));
    const quaternion b(0.0f, vector3(1.0f, 0.0f, 0.0f));
    quaternion q = a;
    q *= b;
    const quaternion ab = a * b, ba = b * a;
    EXPECT_FLOAT_EQ(q.w, ab.w);
    EXPECT_FLOAT_EQ(q.x, ab.x);
    EXPECT_FLOAT_EQ(q.y, ab.y);
    EXPECT_FLOAT_EQ(q.z, ab.z);
    EXPECT_NE(ab.y, ba.y); // the product does not commute here, so the order is seen
}

TEST(Math3D, ReplaceIfZeroTakesTheFallbackOnlyForATinyVector) {
    struct Case {
        vector3 v;
        bool replaced;
    };
    const Case cases[] = {
        {vector3(0, 0, 0), true},
        {vector3(9e-8f, -9e-8f, 0), true},
        {vector3(1e-7f, 0, 0), false}, // the bound itself is not zero
        {vector3(0, 0, -2e-7f), false},
    };
    for (const Case& c : cases) {
        vector3 v = c.v;
        v.replace_if_zero(vector3::unit_x);
        EXPECT_EQ(v.x == 1.0f, c.replaced) << c.v.x << " " << c.v.y << " " << c.v.z;
    }
    vector3 self(0, 0, 0);
    self.replace_if_zero(self);
    EXPECT_EQ(self.x, 0.0f);
}

TEST(Math3D, VectorOperationsAndLiveCounts) {
    const int before = threed_math::Counts().vectors.load();
    {
        vector3 a(1, 2, 2);
        const vector3 c = cross(vector3::unit_x, vector3::unit_y);
        EXPECT_EQ(c.z, 1.0f);
        EXPECT_FLOAT_EQ(dot(a, a), 9.0f);
        const vector3 n = a.normalized();
        EXPECT_FLOAT_EQ(n.x, 1.0f / 3.0f);
        EXPECT_FLOAT_EQ(a.normalize(), 3.0f);
        vector3 zero;
        EXPECT_EQ(zero.normalize(), 0.0f);
        EXPECT_FALSE(std::isnan(zero.x));
        EXPECT_GT(threed_math::Counts().vectors.load(), before);
    }
    EXPECT_EQ(threed_math::Counts().vectors.load(), before);
}

} // namespace
} // namespace kst
