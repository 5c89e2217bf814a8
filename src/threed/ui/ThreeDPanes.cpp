/*
 * Connects the main frame to the 3D view and the 3D property window, whether or not they are open.
 * Registration gives the frame a set of callbacks and two pane factories, then subscribes to the
 * messages for a finished calibration and for new 3D data. Callbacks and message handlers look
 * their window up at each call and do nothing when it is closed, so no window pointer is kept
 * here.
 */
#include "threed/ui/ThreeDPanes.h"

#include "shell/FrameCommands.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "shell/ui/FramePanes.h"
#include "threed/ui/CGLPane.h"
#include "threed/ui/CGLView.h"
#include "threed/ui/CPropWndVistrel.h"

namespace kst {

namespace {
// The main frame's changes reach whichever of the two windows is open.
class OpenThreeDWindows final : public ThreeDWindows {
public:
    void SceneDropped() override {
        if (CGLView* v = OpenGLView()) {
            v->SetSceneValid(false);
            v->RedrawNow();
        }
        if (CPropWndVistrel* w = VistrelPropertyWindow()) w->Refresh();
    }
    void ClearPropertyGrid() override {
        if (CPropWndVistrel* w = VistrelPropertyWindow()) w->ClearGrid();
    }
    void BuildPropertyGrid() override {
        if (CPropWndVistrel* w = VistrelPropertyWindow()) w->BuildGrid();
    }
};
} // namespace

void RegisterThreeDPanes(MainFrameCore& core) {
    // Static because the frame is given its address; an automatic object would be gone once this
    // function returns.
    static OpenThreeDWindows windows;
    core.ThreeD().SetWindows(&windows);
    // The factories run later, when a pane is made, so this pointer and the core must still be
    // valid then.
    CMetr3D* metr = &core.ThreeD().Triangulation();
    FramePaneRegistry::Register(cmd::kPane3DView, [metr](int) { return std::make_unique<CGLPane>(metr); });
    FramePaneRegistry::Register(cmd::kPane3DProperties,
                                [&core](int) { return std::make_unique<CPropPaneVistrel>(core); });
    // After the 3D steps handled the end of a calibration, the property window unlocks and shows it.
    core.Messages().On(frame_msg::kCalibrationResult, [](const platform::PostedMessage&) {
        if (CPropWndVistrel* w = VistrelPropertyWindow()) {
            w->UpdateStatusItems();
            w->Refresh();
        }
    });
    core.Messages().On(frame_msg::kThreeDData, [](const platform::PostedMessage&) {
        if (CGLView* v = OpenGLView()) {
            v->SetLiveScene(true);
            v->RebuildScene();
        }
    });
}

} // namespace kst
