/*
 * Draws reconstructed or live 3D points with their connections, trajectories, labels, axes and
 * arcball guides. Mouse events feed the arcball controller and the wheel changes the zoom;
 * RenderScene combines both into the model view matrix. A timer compares the playback position
 * with the last one followed and repaints when it moves. The axis half-length drives zoom and
 * axes, so it is set before either is worked out. Axes and trajectories are compiled into display
 * lists and have to be rebuilt when the data change, while points and connections are read afresh
 * for each picture.
 */
#include "threed/ui/CGLView.h"

#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <GL/gl.h>
#include <GL/glu.h>

#include "engine/SourceSlots.h"
#include "engine/VisualizStruct.h"
#include "engine/playback/PlaybackControls.h"
#include "threed/CMetr3D.h"
#include "threed/ThreeDViewScene.h"

namespace kst {

namespace {
// The playback position is followed at this period (the file frame period is at least 50 ms).
constexpr int kFollowMs = 40;
// Guides of the arcball.
constexpr float kGuideColour[3] = {0.0f, 0.75f, 0.0f};
} // namespace

CGLView::CGLView(CMetr3D* metr, QWidget* parent) : CGLEnableView(parent), metr_(metr) {
    controller_.SetUpForView();
    // What a settings file set for the 3D view.
    const KST_VisualizStruct3D& v = VisualizRecord3D();
    // Starting values only: ScaleFromData replaces both once a file recording has frames.
    sphereRadius_ = v.pointSize;
    lineWidth_ = v.connectionWidth;
    defaultZoom_ = currentZoom_ = scene3d::ZoomFor(axisLength_);
    setMouseTracking(true); // moves without a button pick the axis of a constrained turn
    setFocusPolicy(Qt::WheelFocus);
    // Called from this constructor so that the virtual call reaches this class's choice; from the
    // base constructor it would reach the base's.
    ApplyPixelFormat();
    // Owned by the view as its Qt parent, so the timer cannot outlive the object its lambda uses.
    follow_ = new QTimer(this);
    connect(follow_, &QTimer::timeout, this, [this] { FollowPlayback(); });
    follow_->start(kFollowMs);
}

// Runs before the base destructor, while the context still exists. The trajectory lists need the
// explicit delete, because GLDisplayList's destructor frees nothing in OpenGL.
CGLView::~CGLView() {
    if (MakeCurrent()) {
        DeleteTrajectoryLists();
        if (circleList_ != 0) glDeleteLists(circleList_, 1);
        if (sphere_ != nullptr) gluDeleteQuadric(sphere_);
        ReleaseCurrent();
    }
}

void CGLView::ChoosePixelFormatOptions(int& colour, int& depth, int& doubleBuffer) {
    colour = 1;
    depth = 0;
    doubleBuffer = 1;
}

void CGLView::InitScene() {
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    const GLfloat diffuse[] = {1, 1, 1, 1}, ambient[] = {0.3f, 0.3f, 0.3f, 1}, position[] = {1, 1, 1, 0};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    // The fourth component 0 makes this a directional light shining from (1, 1, 1), without a
    // position in the scene.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHT0); // lighting itself stays off: every sphere and line in its plain colour
    if (VideoConfig == kConfigCameras) {
        axisLength_ = scene3d::kDefaultAxisLength;
        BuildAxes();
    } else if (VideoConfig == kConfigFiles) {
        ScaleFromData();
    }
    BuildBitmapFont(QStringLiteral("Arial"), 25, false, false);
    // ScaleFromData sets the zoom itself, but the camera branch only sets the axis length, so the
    // zoom is worked out here for both.
    ComputeZoom();
    sphere_ = gluNewQuadric();
    if (sphere_ != nullptr) gluQuadricDrawStyle(sphere_, GLU_FILL);
    // Catches up on a recording that was loaded before the view had a context: its lists could not
    // be compiled then.
    BuildTrajectoryLists();
    // The axes are built even before any data, so the view never starts empty.
    if (!AxesBuilt()) BuildAxes();
}

void CGLView::ResizeScene(int cx, int cy) {
    // The base runs this step before each picture too, so the controller's window size is
    // refreshed together with the viewport.
    controller_.SetWindowSize(static_cast<float>(cx), static_cast<float>(cy));
    CGLEnableView::ResizeScene(cx, cy);
}

void CGLView::resizeEvent(QResizeEvent* event) {
    CGLEnableView::resizeEvent(event);
    // The arcball follows the size also without a context: the mouse still turns the scene.
    controller_.SetWindowSize(static_cast<float>(ClientWidth()), static_cast<float>(ClientHeight()));
}

void CGLView::ComputeZoom() { defaultZoom_ = currentZoom_ = scene3d::ZoomFor(axisLength_); }

void CGLView::ScaleFromData() {
    // Without frames the present scale and axes stay as they are.
    if (metr_ == nullptr || metr_->Frames3D().empty()) return;
    axisLength_ = scene3d::AxisLengthFor(metr_->Box());
    ComputeZoom();
    const scene3d::AxisScale s = scene3d::ScaleFor(axisLength_);
    sphereRadius_ = s.sphereRadius;
    lineWidth_ = s.lineWidth;
    BuildAxes();
}

void CGLView::BuildAxes() {
    // Before the context exists nothing is built; InitScene calls this again once there is one.
    if (!HasContext()) return;
    const bool wasCurrent = IsCurrent();
    if (!wasCurrent) MakeCurrent();
    // Empties all stock slots, not just the one of the axes, so any other stock list has to be
    // built after this call. The new axes then take slot 0.
    ClearStockLists();
    BeginStockList();
    glBegin(GL_LINES);
    // The lines are copied into the list with their length, so a change of axisLength_ shows only
    // after another BuildAxes.
    for (const scene3d::Line& l : scene3d::AxisLines(axisLength_)) {
        glColor3fv(l.colour.data());
        glVertex3fv(l.a.data());
        glVertex3fv(l.b.data());
    }
    glEnd();
    EndStockList();
    axesBuilt_ = true;
    if (!wasCurrent) ReleaseCurrent();
}

void CGLView::RebuildScene() {
    if (VideoConfig == kConfigCameras) {
        axisLength_ = scene3d::kDefaultAxisLength;
        BuildAxes();
    } else if (VideoConfig == kConfigFiles) {
        ScaleFromData();
    }
    // Follows the scaling and also sets recordedSceneReady_, which decides whether the next
    // picture shows the recording.
    BuildTrajectoryLists();
    update();
}

// repaint() paints before it returns, whereas update() would only queue a paint and could merge
// several frames into one.
void CGLView::RedrawNow() { repaint(); }

void CGLView::SetSceneValid(bool valid) {
    // Both flags move together here, but BuildTrajectoryLists changes only the recorded one.
    // RenderScene looks at that one first, so the live scene shows only when no recording is
    // ready.
    recordedSceneReady_ = valid;
    liveScene_ = valid;
}

void CGLView::ShowFrame(unsigned frame) {
    if (metr_ == nullptr || !metr_->Has3DData()) return;
    // A position past the last frame is ignored and the frame shown before stays.
    if (frame >= metr_->Frames3D().size()) return;
    frameToShow_ = frame;
    RedrawNow();
}

void CGLView::FollowPlayback() {
    // The reconstructed data were dropped (a file closed, the 3D state reset): until the next
    // rebuild only the axes are drawn.
    if (recordedSceneReady_ && metr_ != nullptr && !metr_->Has3DData()) {
        SetSceneValid(false);
        update();
    }
    if (VideoConfig != kConfigFiles || !recordedSceneReady_) return;
    const unsigned g = GlobalFrame.load();
    if (g == followedFrame_) return;
    // Noted before ShowFrame, so a position that ShowFrame refuses is not tried again on each
    // tick, only after the position has changed.
    followedFrame_ = g;
    ShowFrame(g);
}

// The caller must have the context current, as Delete calls OpenGL directly.
void CGLView::DeleteTrajectoryLists() {
    for (const auto& l : trajectories_) l->Delete();
    trajectories_.clear();
}

void CGLView::BuildTrajectoryLists() {
    // Stays false on each early return below, so a rebuild without data or points leaves no
    // recorded scene to draw.
    recordedSceneReady_ = false;
    if (metr_ == nullptr) return;
    const std::vector<Frame3D>& frames = metr_->Frames3D();
    // The per-frame point arrays hold kPoints entries, so the clamp keeps the indexes inside them
    // whatever count is reported.
    const int points = std::clamp(metr_->PointsPerFrame(), 0, CMetr3D::kPoints);
    const bool wasCurrent = IsCurrent();
    const bool current = wasCurrent || MakeCurrent();
    if (current) DeleteTrajectoryLists();
    if (frames.empty() || points == 0) {
        if (current && !wasCurrent) ReleaseCurrent();
        return;
    }
    // Without a context there is nothing to compile, but the scene still follows its data (the
    // lists are built once the view has a context).
    if (current) {
        for (int k = 0; k < points; ++k) {
            // One list per point, even for a point that was never visible, so the position in
            // trajectories_ equals the point number.
            auto list = std::make_unique<GLDisplayList>();
            list->Begin(false);
            // The colour is compiled into the list; a changed connection colour reaches the
            // trajectories only with the next rebuild.
            glColor3fv(metr_->GetConnectionColor(k).data());
            // Open strips: a gap in the tracking is no line, and nothing joins a run's end to its start.
            for (const auto& run : scene3d::TrajectoryRuns(frames, k)) {
                glBegin(GL_LINE_STRIP);
                for (const scene3d::Vec3& p : run) glVertex3fv(p.data());
                glEnd();
            }
            list->End();
            trajectories_.push_back(std::move(list));
        }
        if (!wasCurrent) ReleaseCurrent();
    }
    recordedSceneReady_ = true;
}

void CGLView::DrawLabels() {
    for (const scene3d::Label& l : scene3d::AxisLabels(axisLength_)) {
        // DrawTextAt reads the current colour back from OpenGL, so it must be set before the call.
        glColor3fv(l.colour.data());
        DrawTextAt(l.at[0], l.at[1], l.at[2], l.text);
    }
}

void CGLView::DrawSphere(float x, float y, float z) {
    if (sphere_ == nullptr) return;
    glPushMatrix();
    // Positions come in millimetres and the scene is in metres: x = 2500 is drawn at 2.5. The
    // radius is passed on undivided.
    glTranslatef(x / 1000.0f, y / 1000.0f, z / 1000.0f);
    gluSphere(sphere_, sphereRadius_, 10, 5);
    glPopMatrix();
}

void CGLView::DrawLiveScene() {
    DrawLabels();
    std::array<Point3DResult, CMetr3D::kPoints> r{};
    for (int k = 0; k < CMetr3D::kPoints; ++k) {
        r[static_cast<size_t>(k)] = metr_->GetResult(k);
        // A point that is not visible gets no sphere, but its result stays in the array, where
        // DrawConnections tests the flag again.
        if (!r[static_cast<size_t>(k)].visible) continue;
        glColor3fv(metr_->GetPointColor(k).data());
        DrawSphere(r[static_cast<size_t>(k)].x, r[static_cast<size_t>(k)].y, r[static_cast<size_t>(k)].z);
    }
    // Comes after the loop because a connection may join any two points, so all results have to be
    // collected first.
    DrawConnections(r, CMetr3D::kPoints);
}

void CGLView::DrawRecordedScene() {
    DrawLabels();
    if (!recordedSceneReady_) return;
    if (VisualizRecord3D().showTrajectory)
        for (const auto& l : trajectories_) l->Call();
    const std::vector<Frame3D>& frames = metr_->Frames3D();
    if (frames.empty()) return;
    // A rebuild can leave frameToShow_ beyond a shorter recording: 120 with 100 frames shows frame
    // 99. The empty check above keeps size() - 1 from wrapping round.
    const Frame3D& f = frames[std::min<size_t>(frameToShow_, frames.size() - 1)];
    const int points = std::clamp(metr_->PointsPerFrame(), 0, CMetr3D::kPoints);
    for (int k = 0; k < points; ++k) {
        const Point3DResult& p = f.points[static_cast<size_t>(k)];
        if (!p.visible) continue;
        glColor3fv(metr_->GetPointColor(k).data());
        DrawSphere(p.x, p.y, p.z);
    }
    DrawConnections(f.points, points);
}

void CGLView::DrawConnections(const std::array<Point3DResult, CMetr3D::kPoints>& points, int count) {
    if (!VisualizRecord3D().connectPoints) return;
    glLineWidth(lineWidth_);
    CMrkConnect& c = metr_->Connections();
    for (int i = 0; i < c.GetCount(); ++i) {
        const int a = c.GetFirstPoint(i), b = c.GetSecondPoint(i);
        // Connections are stored apart from the recording and may name a point it does not have.
        // With count 5, a connection from 2 to 7 is skipped.
        if (a < 0 || b < 0 || a >= count || b >= count) continue;
        // Both ends must be selected and, below, visible, so no line is drawn to a point without a
        // valid position in this frame.
        if (!metr_->IsPointSelected(a) || !metr_->IsPointSelected(b)) continue;
        const Point3DResult& pa = points[static_cast<size_t>(a)];
        const Point3DResult& pb = points[static_cast<size_t>(b)];
        if (!pa.visible || !pb.visible) continue;
        glColor3f(c.GetRedFraction(i), c.GetGreenFraction(i), c.GetBlueFraction(i));
        glBegin(GL_LINES);
        glVertex3f(pa.x / 1000.0f, pa.y / 1000.0f, pa.z / 1000.0f);
        glVertex3f(pb.x / 1000.0f, pb.y / 1000.0f, pb.z / 1000.0f);
        glEnd();
    }
    // Back to the default width, so the guides and axes drawn later do not take on the width of
    // the connections.
    glLineWidth(1.0f);
}

void CGLView::DrawOverlay() {
    const CBallController::Guides g = controller_.GetGuides();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // With projection and model view both identity, the guides lie in coordinates from -1 to 1
    // across the viewport and are untouched by the zoom and the perspective.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Compiled at the first paint and then reused, with the radius of that moment fixed in the
    // list.
    if (circleList_ == 0) {
        if (GLUquadric* q = gluNewQuadric()) {
            circleList_ = glGenLists(1);
            if (circleList_ != 0) {
                gluQuadricDrawStyle(q, GLU_LINE);
                gluQuadricNormals(q, GLU_NONE);
                glNewList(circleList_, GL_COMPILE);
                // Equal inner and outer radii in line style reduce the disk to a circle of 24
                // segments.
                gluDisk(q, g.radius, g.radius, 24, 1);
                glEndList();
            }
            gluDeleteQuadric(q);
        }
    }
    glPushAttrib(0x2B71);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    if (g.kind != 0 && circleList_ != 0) {
        glColor3fv(kGuideColour);
        // Camera axes show one circle with a cross that stays fixed to the screen; the other kinds
        // show three circles that turn with the body.
        if (g.kind == CBallController::kCameraAxes) {
            glCallList(circleList_);
            glBegin(GL_LINES);
            glVertex3f(-g.radius, 0, 0);
            glVertex3f(g.radius, 0, 0);
            glVertex3f(0, -g.radius, 0);
            glVertex3f(0, g.radius, 0);
            glEnd();
        } else {
            glPushMatrix();
            glMultMatrixf(g.bodyOrientation.data());
            glCallList(circleList_);
            // The circle lies in the xy plane. This turn puts the second one in xz, and the turn
            // about y, added to it, puts the third in yz.
            glRotatef(90, 1, 0, 0);
            glCallList(circleList_);
            glRotatef(90, 0, 1, 0);
            glCallList(circleList_);
            glPopMatrix();
        }
    }
    // Undone in reverse order, each matrix under its own mode. The mode must end as model view,
    // because RenderScene goes on to pop that stack.
    glPopAttrib();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void CGLView::RenderScene() {
    glPushMatrix();
    // The last matrix multiplied applies first, so points are scaled and then turned. The scale is
    // the same on all three axes, so the scene keeps its shape.
    glMultMatrixf(controller_.RotationMatrix().data());
    const GLfloat zoom[16] = {currentZoom_, 0, 0, 0, 0, currentZoom_, 0, 0, 0, 0, currentZoom_, 0, 0, 0, 0, 1};
    glMultMatrixf(zoom);
    glPushMatrix();
    if (recordedSceneReady_ && metr_ != nullptr) {
        DrawRecordedScene();
    } else if (liveScene_ && metr_ != nullptr) {
        DrawLiveScene();
    }
    DrawOverlay();
    glPopMatrix();
    // The axes over the points.
    glPushAttrib(GL_ENABLE_BIT);
    // Drawn last and without the depth test, the axes cover points that lie in front of them. The
    // attribute push brings the test back for the next picture.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    if (axesBuilt_) CallStockLists();
    glPopAttrib();
    glViewport(0, 0, ClientWidth(), ClientHeight());
    glPopMatrix();
}

void CGLView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const Qt::KeyboardModifiers m = event->modifiers();
    // Control wins when both modifiers are held. The constraint is chosen before MouseDown, so it
    // is in place when the drag starts.
    controller_.SetConstraintSet((m & Qt::ControlModifier) ? CBallController::kCameraAxes
                                 : (m & Qt::ShiftModifier) ? CBallController::kBodyAxes
                                                           : CBallController::kFree);
    // Device pixels, the same unit as the window size given to the controller: (100, 40) at ratio
    // 1.5 becomes (150, 60).
    const QPointF p = event->position() * devicePixelRatioF();
    controller_.MouseDown(static_cast<float>(p.x()), static_cast<float>(p.y()));
    update();
}

void CGLView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position() * devicePixelRatioF();
    // Moves without a button also reach the controller, but only a drag asks for a new picture.
    controller_.MouseMove(static_cast<float>(p.x()), static_cast<float>(p.y()));
    if (event->buttons() & Qt::LeftButton) update();
}

void CGLView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF p = event->position() * devicePixelRatioF();
    controller_.MouseUp(static_cast<float>(p.x()), static_cast<float>(p.y()));
    update();
}

void CGLView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    // Only the sign of the delta counts, so each event is one zoom step however far the wheel
    // turned. The default zoom is passed along as the centre of the allowed range.
    currentZoom_ = scene3d::WheelZoom(currentZoom_, defaultZoom_, delta > 0);
    update();
    event->accept();
}

} // namespace kst
