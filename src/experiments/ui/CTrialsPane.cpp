/*
 * Wraps the sessions view in a pane and connects its one toolbar button to it. A click goes
 * through RouteCommand with the view's own command id, and OnChildCommand hands ids on to the
 * view. The button's state is worked out afresh from the experiment list and the frame's
 * conditions at each UpdateToolbar call.
 */
#include "experiments/ui/CTrialsPane.h"

#include <QAction>
#include <QToolBar>

#include "experiments/ExperimentList.h"
#include "shell/CommandStates.h"

namespace kst {

CTrialsPane::CTrialsPane(MainFrameCore* core) : CMorvPane(kTypeId), core_(core)
{
    SetToolbar(kToolbarResource, QStringLiteral("Sessions"));
}

QWidget* CTrialsPane::CreateChild(QWidget* parent)
{
    view_ = new CTrialsView(core_, ExperimentDb(), parent);
    return view_.data();
}

void CTrialsPane::FillToolbar(QToolBar* toolbar)
{
    // Only the trajectory button is offered; opening the video and the comment are reached from
    // the grid and stay commands of the view.
    QAction* a = toolbar->addAction(QStringLiteral("Trajectory"));
    a->setToolTip(QStringLiteral("View trajectory for one session"));
    a->setData(CTrialsView::kCmdViewTrajectory);
    a->setObjectName(QStringLiteral("SessionsCommand%1").arg(CTrialsView::kCmdViewTrajectory));
    QObject::connect(a, &QAction::triggered, toolbar, [this] { RouteCommand(CTrialsView::kCmdViewTrajectory); });
}

void CTrialsPane::UpdateToolbar(const FrameConditions& c)
{
    QAction* a = Action(CTrialsView::kCmdViewTrajectory);
    if (a == nullptr) {
        return;
    }
    const KST_ExperimentList& list = ExperimentDb();
    const KST_Experiment* e = list.CurrentExperiment();
    TrajectoryConditions t;
    // A session index left at -1, or past the end of the current experiment's sessions, counts as
    // no session.
    t.sessionCurrent = e != nullptr && list.GetCurSessionIndex() >= 0 &&
                       static_cast<size_t>(list.GetCurSessionIndex()) < e->sessions.size();
    t.jobRunning = list.IsJobRunning() || c.overlayJob;
    a->setEnabled(IsTrajectoryEnabled(c, t));
}

// The QPointer turns null once the view is destroyed, and commands are then reported as not
// handled.
bool CTrialsPane::OnChildCommand(int id) { return view_ != nullptr && view_->OnCommand(id); }

} // namespace kst
