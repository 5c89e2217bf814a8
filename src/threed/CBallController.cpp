/*
 * Turns mouse drags into a rotation of the scene by treating the window as a ball under the
 * cursor. MouseDown() stores the start point, each MouseMove() with the button down projects the
 * previous and current points on the ball and multiplies the small turn between them onto
 * rotation_, and MouseUp() captures the scene's own axes for the next constrained drag. Until
 * SetWindowSize() gives a positive size, drags turn nothing.
 */
#include "threed/CBallController.h"

#include <algorithm>
#include <cmath>

namespace kst {

namespace {
constexpr float kPi = 3.14159265358979f;
} // namespace

CBallController::CBallController()
    : rotation_(quaternion(1.0f, vector3())),
      cameraAxes_{vector3::unit_x, vector3::unit_y, vector3::unit_z},
      bodyAxes_{vector3::unit_x, vector3::unit_y, vector3::unit_z} {
    bodyOrientation_.identity();
}

void CBallController::SetUpForView() {
    radius_ = 0.8f;
    drawConstraints_ = true;
    const unitquaternion a(kPi / 2.0f, vector3::unit_x);
    const unitquaternion b(kPi / 4.0f, vector3::unit_y);
    const unitquaternion c(-kPi / 6.0f, vector3::unit_x);
    rotation_ = unitquaternion(a * b * c);
}

void CBallController::SetWindowSize(float width, float height) {
    width_ = width;
    height_ = height;
}

void CBallController::SetConstraintSet(int set) {
    if (set >= kFree && set <= kBodyAxes) constraintSet_ = set;
}

// Maps the window to -1..1 with y upwards: in an 800 x 600 window, pixel (0, 0) becomes (-1, 1)
// and (400, 300) becomes (0, 0).
vector3 CBallController::Normalise(float px, float py) const {
    // Before the view reported its size every point counts as the centre, not as a division by 0.
    if (width_ <= 0.0f || height_ <= 0.0f) return vector3();
    return vector3((2.0f * px - width_) / width_, (height_ - 2.0f * py) / height_, 0.0f);
}

// With r = 0.8 the border is d² = 0.32, where both formulas give z ≈ 0.566.
vector3 CBallController::ProjectOnBall(float x, float y) const {
    const float r = radius_;
    const float d2 = x * x + y * y;
    // The sphere near the centre, the hyperbolic sheet outside: the two meet smoothly at
    // d² = r²/2, so a drag leaving the ball keeps turning instead of jumping.
    if (static_cast<double>(d2) < static_cast<double>(r) * r / 2.0) return vector3(x, y, std::sqrt(r * r - d2));
    return vector3(x, y, r * r / (2.0f * std::sqrt(d2)));
}

// Removes the part of p along the unit axis a, which leaves only turning about a, and returns the
// rest at unit length on the front half (z >= 0).
vector3 CBallController::ConstrainToAxis(const vector3& p, const vector3& a) {
    vector3 q = p - a * dot(a, p);
    const float n = std::sqrt(dot(q, q));
    if (n > 0.0f) {
        if (q.z < 0.0f) q = -q;
        return q * (1.0f / n);
    }
    // p lies on the axis, so any perpendicular will do; (-a.y, a.x, 0) would be zero for the z
    // axis.
    if (a.z == 1.0f) return vector3(1.0f, 0.0f, 0.0f);
    return vector3(-a.y, a.x, 0.0f).normalized();
}

int CBallController::NearestAxis(const vector3& p, const std::array<vector3, 3>& axes) const {
    int best = 0;
    float bestDot = -1.0f;
    for (int i = 0; i < 3; ++i) {
        const float c = dot(ConstrainToAxis(p, axes[static_cast<size_t>(i)]), p);
        if (c > bestDot) {
            bestDot = c;
            best = i;
        }
    }
    return best;
}

unitquaternion CBallController::Increment(const vector3& a, const vector3& b) const {
    vector3 axis = cross(b, a);
    // Equal points give a zero cross product; the replacement axis has no effect because the angle
    // is then 0.
    axis.replace_if_zero(vector3::unit_x);
    const vector3 d = a - b;
    // Points on the outer sheet can be farther apart than the ball's diameter: with r = 0.6, x =
    // -1 and x = 1 give 2 / 1.2, clamped to 1 for asin, a turn of 180°.
    const float t = std::clamp(std::sqrt(dot(d, d)) / (2.0f * radius_), -1.0f, 1.0f);
    return unitquaternion(2.0f * std::asin(t), axis);
}

void CBallController::MouseDown(float px, float py) {
    const vector3 p = Normalise(px, py);
    prevX_ = p.x;
    prevY_ = p.y;
    buttonDown_ = true;
}

void CBallController::MouseMove(float px, float py) {
    const vector3 n = Normalise(px, py);
    const vector3 b = ProjectOnBall(n.x, n.y);
    if (buttonDown_) {
        vector3 from = ProjectOnBall(prevX_, prevY_);
        vector3 to = b;
        if (constraintSet_ != kFree) {
            const vector3& axis = AxesOf(constraintSet_)[static_cast<size_t>(axisIndex_)];
            from = ConstrainToAxis(from, axis);
            to = ConstrainToAxis(to, axis);
        }
        rotation_ *= Increment(from, to);
        // Products of unit quaternions drift from unit length over a long drag.
        rotation_ = unitquaternion(static_cast<const quaternion&>(rotation_));
        prevX_ = n.x;
        prevY_ = n.y;
    } else if (constraintSet_ != kFree) {
        // The axis is chosen only while the button is up, so it cannot change in the middle of a
        // drag.
        axisIndex_ = NearestAxis(b, AxesOf(constraintSet_));
    }
}

void CBallController::MouseUp(float, float) {
    buttonDown_ = false;
    prevX_ = prevY_ = 0.0f;
    bodyOrientation_ = rotation_.matrix();
    for (int i = 0; i < 3; ++i) {
        bodyAxes_[static_cast<size_t>(i)] =
            vector3(bodyOrientation_[4 * i], bodyOrientation_[4 * i + 1], bodyOrientation_[4 * i + 2]);
    }
}

CBallController::Guides CBallController::GetGuides() const {
    Guides g;
    g.radius = radius_;
    g.bodyOrientation = bodyOrientation_;
    if (drawConstraints_) g.kind = constraintSet_;
    return g;
}

} // namespace kst
