// The main frame's calls into the per-source views and the panes' own toolbars.
#include "engine/SourceSlots.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include "experiments/ui/CTrialsPane.h"
#include "shell/CommandStates.h"
#include "shell/FrameCommands.h"
#include "shell/ui/CMainFrame.h"
#include "views/CVideoPane.h"
#include "views/CVideoView.h"
#include "zones/ui/CArenaZonesPropWnd.h"

namespace kst {

void CMainFrame::ClearShapeSelections()
{
    for (int i = 0; i < kMaxSources; ++i) {
        if (CVideoView* view = CVideoView::ViewOf(i)) {
            view->DropShapeSelection();
        }
        if (CArenaZonesPropWnd* scene = CArenaZonesPropWnd::WindowOf(i)) {
            scene->ClearGridSelection();
        }
    }
}

void CMainFrame::UpdatePaneToolbars(const FrameConditions& c)
{
    for (const int id : FamilyPaneIds(SourceFamily::Video)) {
        if (auto* pane = dynamic_cast<CVideoPane*>(FindPane(id))) {
            pane->UpdateToolbar(c);
        }
    }
    if (auto* sessions = dynamic_cast<CTrialsPane*>(FindPane(CTrialsPane::kTypeId))) {
        sessions->UpdateToolbar(c);
    }
}

} // namespace kst
