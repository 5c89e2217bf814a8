#include <gtest/gtest.h>

#include <cmath>

#include "threed/CBallController.h"

namespace kst {
namespace {

constexpr float kW = 200.0f, kH = 100.0f; // a wide view: the ball is stretched across it

// The rotation a drag added: inverse(before) · after, as the increment multiplied on the right.
quaternion Added(const quaternion& before, const quaternion& after) {
    const quaternion inv(before.w, -before.vec());
    return inv * after;
}

float AngleOf(const quaternion& q) { return 2.0f * std::acos(std::clamp(std::fabs(q.w), 0.0f, 1.0f)); }

CBallController ViewController() {
    CBallController c;
    c.SetUpForView();
    c.SetWindowSize(kW, kH);
    return c;
}

void Drag(CBallController& c, float x0, float y0, float x1, float y1) {
    c.MouseDown(x0, y0);
    c.MouseMove(x1, y1);
    c.MouseUp(x1, y1);
}

TEST(BallController, FreeDragsRotateByTheBallAngleAboutTheExpectedAxis) {
    // Radius 0.8. Centre → right edge: (0, 0, 0.8) to the sheet point (1, 0, 0.32), |a − b| = 1.10923,
    // angle 2·asin(1.10923 / 1.6) = 1.53210 rad about the view's vertical axis (−Y: the scene turns
    // right). Centre → (0.4, 0) stays on the sphere: exactly the 30° between the two points.
    struct Case {
        const char* name;
        float x1, y1;
        float angle;
        vector3 axis; // unit
    } cases[] = {
        {"to the right edge", kW, kH / 2, 1.53210f, vector3(0, -1, 0)},
        {"to the left edge", 0, kH / 2, 1.53210f, vector3(0, 1, 0)},
        {"to the top edge", kW / 2, 0, 1.53210f, vector3(1, 0, 0)},
        {"on the sphere", kW * 0.7f, kH / 2, 0.523599f, vector3(0, -1, 0)},
        {"no movement", kW / 2, kH / 2, 0.0f, vector3(1, 0, 0)},
    };
    for (const Case& k : cases) {
        CBallController c = ViewController();
        const unitquaternion before = c.GetRotation();
        Drag(c, kW / 2, kH / 2, k.x1, k.y1);
        const quaternion d = Added(before, c.GetRotation());
        EXPECT_NEAR(AngleOf(d), k.angle, 2e-4) << k.name;
        if (k.angle > 0) {
            const float s = std::sin(k.angle / 2) * (d.w < 0 ? -1.0f : 1.0f);
            EXPECT_NEAR(d.x, s * k.axis.x, 2e-4) << k.name;
            EXPECT_NEAR(d.y, s * k.axis.y, 2e-4) << k.name;
            EXPECT_NEAR(d.z, s * k.axis.z, 2e-4) << k.name;
        } else {
            EXPECT_NEAR(d.w, 1.0f, 1e-6) << k.name;
        }
    }
}

TEST(BallController, TheViewStartsObliquelyAndTheRotationStaysUnit) {
    CBallController c = ViewController();
    // q(π/2 about X) · q(π/4 about Y) · q(−π/6 about X), worked by hand.
    const unitquaternion& q = c.GetRotation();
    EXPECT_NEAR(q.w, 0.80010f, 1e-4);
    EXPECT_NEAR(q.x, 0.46194f, 1e-4);
    EXPECT_NEAR(q.y, 0.19134f, 1e-4);
    EXPECT_NEAR(q.z, 0.33142f, 1e-4);
    for (int i = 0; i < 200; ++i) Drag(c, kW / 2, kH / 2, kW * 0.9f, kH * 0.2f);
    const quaternion& r = c.GetRotation();
    EXPECT_NEAR(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z, 1.0f, 1e-5);
}

TEST(BallController, ACtrlDragStaysAboutACameraAxis) {
    CBallController c = ViewController();
    c.SetConstraintSet(CBallController::kCameraAxes);
    const unitquaternion start = c.GetRotation();
    // The first constrained drag turns about X: a horizontal drag has no part about it at all.
    Drag(c, kW / 2, kH / 2, kW, kH / 2);
    EXPECT_NEAR(Added(start, c.GetRotation()).w, 1.0f, 1e-6);
    // An upward drag turns about X only.
    const unitquaternion before = c.GetRotation();
    Drag(c, kW / 2, kH / 2, kW * 0.6f, kH * 0.1f);
    const quaternion d = Added(before, c.GetRotation());
    EXPECT_GT(AngleOf(d), 0.1f);
    EXPECT_NEAR(d.y, 0.0f, 1e-6);
    EXPECT_NEAR(d.z, 0.0f, 1e-6);
    // Moving without the button near the right edge picks Y (the sheet point (1, 0, 0.32) lies
    // nearest the circle about Y); the next drag then turns about Y alone, whatever its direction.
    c.MouseMove(kW, kH / 2);
    EXPECT_EQ(c.GetAxisIndex(), 1);
    const unitquaternion beforeY = c.GetRotation();
    Drag(c, kW / 2, kH / 2, kW * 0.8f, kH * 0.3f);
    const quaternion dy = Added(beforeY, c.GetRotation());
    EXPECT_GT(AngleOf(dy), 0.1f);
    EXPECT_NEAR(dy.x, 0.0f, 1e-6);
    EXPECT_NEAR(dy.z, 0.0f, 1e-6);
    // The guides follow the set and stay after the button is up.
    EXPECT_EQ(c.GetGuides().kind, 1);
    c.SetConstraintSet(CBallController::kFree);
    EXPECT_EQ(c.GetGuides().kind, 0);
}

TEST(BallController, BodyAxesAreTheRowsOfTheOrientationAfterADrag) {
    CBallController c = ViewController();
    Drag(c, kW / 2, kH / 2, kW * 0.75f, kH * 0.25f);
    const matrix44 m = c.GetRotation().matrix();
    for (int i = 0; i < 3; ++i) {
        const vector3& a = c.BodyAxes()[static_cast<size_t>(i)];
        EXPECT_FLOAT_EQ(a.x, m[4 * i]);
        EXPECT_FLOAT_EQ(a.y, m[4 * i + 1]);
        EXPECT_FLOAT_EQ(a.z, m[4 * i + 2]);
    }
    // A Shift-drag about body axis 0 turns about that axis as the scene now stands.
    c.SetConstraintSet(CBallController::kBodyAxes);
    const vector3 axis = c.BodyAxes()[0];
    const unitquaternion before = c.GetRotation();
    Drag(c, kW / 2, kH / 2, kW * 0.5f, kH * 0.05f);
    const quaternion d = Added(before, c.GetRotation());
    const float s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    ASSERT_GT(s, 0.05f);
    EXPECT_NEAR(std::fabs(dot(vector3(d.x, d.y, d.z) * (1.0f / s), axis)), 1.0f, 1e-4);
    EXPECT_EQ(c.GetGuides().kind, 2);
}

TEST(BallController, ProjectionAndConstraintEdges) {
    CBallController c = ViewController();
    const vector3 centre = c.ProjectOnBall(0, 0);
    EXPECT_FLOAT_EQ(centre.z, 0.8f);
    const vector3 corner = c.ProjectOnBall(1, 1);
    EXPECT_NEAR(corner.z, 0.64f / (2.0f * std::sqrt(2.0f)), 1e-6);
    const vector3 n = c.Normalise(0, kH);
    EXPECT_FLOAT_EQ(n.x, -1.0f);
    EXPECT_FLOAT_EQ(n.y, -1.0f);
    // A point on the axis itself: the Z axis gives X, any other axis a unit vector in the XY plane.
    const vector3 onZ = CBallController::ConstrainToAxis(vector3(0, 0, 2), vector3::unit_z);
    EXPECT_EQ(onZ.x, 1.0f);
    const vector3 onX = CBallController::ConstrainToAxis(vector3(3, 0, 0), vector3::unit_x);
    EXPECT_FLOAT_EQ(onX.y, 1.0f);
    EXPECT_FLOAT_EQ(onX.z, 0.0f);
    // A point behind the ball's plane is turned to the front half.
    const vector3 back = CBallController::ConstrainToAxis(vector3(0, 0.6f, -0.8f), vector3::unit_x);
    EXPECT_FLOAT_EQ(back.z, 0.8f);
    // Before the view reported its size every point is the centre, never NaN.
    CBallController fresh;
    fresh.MouseDown(10, 10);
    fresh.MouseMove(50, 70);
    EXPECT_FALSE(std::isnan(fresh.GetRotation().w));
    EXPECT_FLOAT_EQ(fresh.GetRotation().w, 1.0f);
}

} // namespace
} // namespace kst
