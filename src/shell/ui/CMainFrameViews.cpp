// The main frame's calls into the per-source views and the panes' own toolbars.
#include "engine/SourceSlots.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include "events/ui/CEventStatView.h"
#include "events/ui/CInputEventPropWnd.h"
#include "events/ui/CTrackEventsPropWnd.h"
#include "events/ui/CombinationWindows.h"
#include "experiments/ui/CTrialsPane.h"
#include "photometry/ui/CPhotoGraphView.h"
#include "shell/CommandStates.h"
#include "shell/FrameCommands.h"
#include "shell/ui/CMainFrame.h"
#include "views/CVideoPane.h"
#include "views/CVideoView.h"
#include "zones/ui/CArenaZonesPropWnd.h"
#include "zones/ui/CZoneSeqPropWnd.h"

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

void CMainFrame::ClearSourcePanes(int source)
{
    // The source's items are gone: the open windows show none of them (the grids built from the
    // emptied records), and the video view keeps no index into the old arena.
    if (CVideoView* view = CVideoView::ViewOf(source)) {
        view->ForgetArenaItems();
    }
    if (CArenaZonesPropWnd* scene = CArenaZonesPropWnd::WindowOf(source)) {
        scene->RefillGrid();
    }
    if (CZoneSeqPropWnd* sequences = CZoneSeqPropWnd::WindowOf(source)) {
        sequences->ClearGrid();
    }
    if (CTrackEventsPropWnd* events = CTrackEventsPropWnd::Of(source)) {
        events->RefillGrid();
    }
    if (CEventCombLitePropWnd* combinations = CEventCombLitePropWnd::Of(source)) {
        combinations->RefillGrid();
    }
}

void CMainFrame::ClearGlobalPanes()
{
    // The global combinations and input events are gone, and with them every record the
    // statistics rows and the photometry curves stood for.
    if (CEventCombPropWnd* combinations = CEventCombPropWnd::Instance()) {
        combinations->RefillGrid();
    }
    if (CInputEventPropWnd* inputs = CInputEventPropWnd::Instance()) {
        inputs->RefillGrid();
    }
    if (CEventStatView* statistics = CEventStatView::Instance()) {
        statistics->DeleteAllRows();
    }
    if (CPhotoGraphView* graph = CPhotoGraphView::Current()) {
        graph->RemoveAllSeries();
    }
}

void CMainFrame::RedrawSourceView(int source)
{
    if (CVideoView* view = CVideoView::ViewOf(source)) {
        view->DrawArenaLayer();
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
