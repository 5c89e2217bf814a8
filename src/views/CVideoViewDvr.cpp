// The DVR buttons of a video pane act on the pane's source through the frame's recording control.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include "views/CVideoView.h"

#include "zones/Arena.h"
#include "zones/Shape.h"

#include "foundation/UserPrompts.h"
#include "shell/Dvr.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/CMainFrame.h"

namespace kst {

bool CVideoView::OnDvrCommand(int id)
{
    if (detached_) {
        return false;
    }
    Dvr& dvr = frame_.Core().DvrControl();
    switch (id) {
    case cmd::kViewArm: return true; // offered nowhere: the shared rule hides it
    case cmd::kViewRecord:
        // This view's own polygon is checked first: its source would record a half-drawn arena.
        if (edit_.polygonInProgress) {
            Prompts().ShowMessage("C905 Can not start recording before arena definition is finished",
                                  PromptButtons::Ok, PromptIcon::Warning);
            return true;
        }
        dvr.OnRecordSource(source_);
        break;
    case cmd::kViewPause: dvr.TogglePauseSource(source_); break;
    case cmd::kViewStop: dvr.StopSource(source_); break;
    default: return false;
    }
    frame_.UpdateCommandUI();
    return true;
}

void CVideoView::DropShapeSelection()
{
    // The mouse edits nothing once the recording runs, so its release would never finish the
    // gesture: a move or resize ends where the shape stands, a dragged vertex goes back.
    if (buttonHeld_ && Engine() != nullptr && Arena() != nullptr) {
        const bool arena = edit_.arenaMode && !edit_.zoneMode;
        if (arena ? edit_.vertexDragArena : edit_.vertexDragZone) {
            if (auto* polygon = dynamic_cast<KST_FreehandShape*>(SelectedShape());
                polygon != nullptr && edit_.vertexIndex >= 0) {
                platform::ScopedLock lock(Engine()->Lock());
                auto& vertices = polygon->outline.contours.front().vertices;
                if (static_cast<size_t>(edit_.vertexIndex) < vertices.size()) {
                    vertices[static_cast<size_t>(edit_.vertexIndex)] = {vertexStartX_, vertexStartY_};
                    polygon->FindExtremeVertices();
                }
            }
            (void)ReleaseVertex(static_cast<int>(vertexStartX_), static_cast<int>(vertexStartY_));
        } else if (moving_ || resizing_) {
            FinishMoveOrResize(lastX_, lastY_, arena);
        }
    }
    ClearGesture();
    DeselectShape();
}

} // namespace kst
