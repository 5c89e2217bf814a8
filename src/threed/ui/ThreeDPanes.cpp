#include "threed/ui/ThreeDPanes.h"

#include "shell/FrameCommands.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "shell/ui/FramePanes.h"
#include "threed/ui/CGLPane.h"
#include "threed/ui/CGLView.h"

namespace kst {

void RegisterThreeDPanes(MainFrameCore& core) {
    CMetr3D* metr = &core.ThreeD().Triangulation();
    FramePaneRegistry::Register(cmd::kPane3DView, [metr](int) { return std::make_unique<CGLPane>(metr); });
    core.Messages().On(frame_msg::kThreeDData, [](const platform::PostedMessage&) {
        if (CGLView* v = OpenGLView()) {
            v->SetLiveScene(true);
            v->RebuildScene();
        }
    });
}

} // namespace kst
