#pragma once
#include <array>

#include "threed/Matrix44.h"
#include "threed/Quaternion.h"
#include "threed/Vector3.h"

namespace kst {

// The 3D view's arcball: mouse drags turned into a rotation of the scene, held as a unit
// quaternion. A drag can be held to one axis of the camera's axes (constraint set 1) or of the
// scene's own axes as they stood after the last drag (set 2). The window layer draws the guides
// that Guides() describes and multiplies RotationMatrix() onto its model-view matrix; nothing here
// touches a graphics library.
class CBallController {
public:
    enum ConstraintSet : int { kFree = 0, kCameraAxes = 1, kBodyAxes = 2 };

    // What the window layer draws over the scene, in normalised device coordinates.
    struct Guides {
        // 0: nothing. 1: the ball's circle and two lines through its centre. 2: the circle turned
        // with the body orientation, then turned 90° about X, then 90° about Y.
        int kind = 0;
        float radius = 0.0f;
        matrix44 bodyOrientation;
    };

    CBallController();
    virtual ~CBallController() = default;

    void SetWindowSize(float width, float height);
    void SetConstraintSet(int set);
    int GetConstraintSet() const { return constraintSet_; }
    int GetAxisIndex() const { return axisIndex_; }
    void SetRadius(float r) { radius_ = r; }
    float GetRadius() const { return radius_; }
    void SetDrawConstraints(bool on) { drawConstraints_ = on; }
    bool GetDrawConstraints() const { return drawConstraints_; }
    bool IsButtonDown() const { return buttonDown_; }

    const unitquaternion& GetRotation() const { return rotation_; }
    void SetRotation(const unitquaternion& q) { rotation_ = q; }
    // The 16 floats multiplied onto the model-view matrix.
    matrix44 RotationMatrix() const { return rotation_.matrix(); }
    const std::array<vector3, 3>& BodyAxes() const { return bodyAxes_; }
    const matrix44& BodyOrientation() const { return bodyOrientation_; }

    // Points in client pixels, y growing downwards.
    void MouseDown(float px, float py);
    void MouseMove(float px, float py);
    void MouseUp(float px, float py);

    Guides GetGuides() const;

    // The steps of a drag, public for the tables that check them.
    vector3 Normalise(float px, float py) const; // z = 0
    vector3 ProjectOnBall(float x, float y) const;
    static vector3 ConstrainToAxis(const vector3& p, const vector3& axis);
    int NearestAxis(const vector3& p, const std::array<vector3, 3>& axes) const;
    unitquaternion Increment(const vector3& from, const vector3& to) const;

    // The 3D view's start: a larger ball, guides drawn, and the scene seen obliquely from above.
    void SetUpForView();

private:
    const std::array<vector3, 3>& AxesOf(int set) const { return set == kCameraAxes ? cameraAxes_ : bodyAxes_; }

    unitquaternion rotation_;
    float radius_ = 0.6f;
    float width_ = 0.0f, height_ = 0.0f;
    float prevX_ = 0.0f, prevY_ = 0.0f;
    bool buttonDown_ = false;
    int constraintSet_ = kFree;
    int axisIndex_ = 0;
    std::array<vector3, 3> cameraAxes_;
    std::array<vector3, 3> bodyAxes_;
    matrix44 bodyOrientation_;
    bool drawConstraints_ = false;
};

} // namespace kst
