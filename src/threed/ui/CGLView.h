#pragma once
#include <QPointer>

#include <memory>
#include <vector>

#include "threed/CBallController.h"
#include "threed/CMetr3D.h"
#include "threed/ui/CGLEnableView.h"

class QTimer;
struct GLUquadric;

namespace kst {

// The 3D view: the triangulation object's results on metric axes, turned with the arcball (left
// button; Ctrl and Shift hold the turn to one axis) and zoomed with the wheel. Live results are
// drawn after each online reconstruction step; a reconstructed recording draws its frame at the
// playback position and, when asked, each point's trajectory. Millimetres of the triangulation
// are drawn as metres. User-interface thread only.
class CGLView : public CGLEnableView {
public:
    explicit CGLView(CMetr3D* metr, QWidget* parent = nullptr);
    ~CGLView() override;

    // Shows reconstructed frame `frame` when the data hold it; otherwise nothing changes.
    void ShowFrame(unsigned frame);
    void SetSceneValid(bool valid);
    void SetLiveScene(bool live) { liveScene_ = live; }
    void SetRecordedSceneReady(bool ready) { recordedSceneReady_ = ready; }
    void SetSphereRadius(float r) { sphereRadius_ = r; }
    void SetLineWidth(float w) { lineWidth_ = w; }
    // Rescales and rebuilds the axes and the trajectories, then repaints.
    void RebuildScene();
    // Invalidates and repaints now.
    void RedrawNow();

    CBallController& Controller() { return controller_; }
    float AxisLength() const { return axisLength_; }
    float DefaultZoom() const { return defaultZoom_; }
    float CurrentZoom() const { return currentZoom_; }
    float SphereRadius() const { return sphereRadius_; }
    float LineWidth() const { return lineWidth_; }
    unsigned FrameToShow() const { return frameToShow_; }
    bool IsRecordedSceneReady() const { return recordedSceneReady_; }
    bool IsLiveScene() const { return liveScene_; }
    bool AxesBuilt() const { return axesBuilt_; }
    int TrajectoryListCount() const { return static_cast<int>(trajectories_.size()); }

    void ResizeScene(int cx, int cy) override;
    void RenderScene() override;
    void ChoosePixelFormatOptions(int& colour, int& depth, int& doubleBuffer) override;
    void InitScene() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ComputeZoom();
    void ScaleFromData();
    void BuildAxes();
    void BuildTrajectoryLists();
    void DeleteTrajectoryLists();
    void DrawLabels();
    void DrawLiveScene();
    void DrawRecordedScene();
    void DrawSphere(float xMm, float yMm, float zMm);
    // The marker connections between visible, selected points of a frame's first count points.
    void DrawConnections(const std::array<Point3DResult, CMetr3D::kPoints>& points, int count);
    void DrawOverlay();
    void FollowPlayback();

    CMetr3D* metr_;
    CBallController controller_;
    float axisLength_ = 1.0f;
    float defaultZoom_ = 1.0f;
    float currentZoom_ = 1.0f;
    float sphereRadius_ = 0.02f;
    float lineWidth_ = 5.0f;
    unsigned frameToShow_ = 0;
    bool axesBuilt_ = false;
    bool recordedSceneReady_ = false;
    bool liveScene_ = false;
    std::vector<std::unique_ptr<GLDisplayList>> trajectories_;
    GLUquadric* sphere_ = nullptr;
    unsigned circleList_ = 0;
    QTimer* follow_ = nullptr;
    unsigned followedFrame_ = ~0u;
};

} // namespace kst
