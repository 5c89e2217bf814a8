/*
 * Hosts the experiments view under a toolbar whose buttons come from one table of command ids. A
 * triggered button is routed by its id, and the view runs the command and also says whether the
 * button is visible and enabled. A timer applies those states repeatedly. The registration
 * function at the end connects the panes, the selection and mode callbacks and the session prompt
 * to the main frame.
 */
#include "experiments/ui/CExperPane.h"
#include "experiments/ui/AnalysisPanes.h"

#include <QAction>
#include <QTimer>
#include <QToolBar>

#include "experiments/ExperimentList.h"
#include "experiments/ui/CEnterTrialDescrValuesDialog.h"
#include "experiments/ui/CGroupTrackView.h"
#include "experiments/ui/CExperView.h"
#include "experiments/ui/CTrialsPane.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/FramePanes.h"

namespace kst {

namespace {
// The id ties a button to the view: it is stored in the action and used both to run the command
// and to ask for its state.
struct ToolbarButton {
    int id;
    const char* text;
    const char* tip;
};
// Toolbar 365, left to right; 0 is a separator.
constexpr ToolbarButton kButtons[] = {
    {CExperView::kCmdRecordingFolder, "Rec Folder", "Change Recording Folder"},
    {0, nullptr, nullptr},
    {CExperView::kCmdAddExperiment, "Add Exper", "Add new experiment"},
    {CExperView::kCmdDeleteExperiment, "Delete Exper", "Delete selected experiment"},
    {0, nullptr, nullptr},
    {CExperView::kCmdOverlays, "Overlays", "Edit and select overlays"},
    {CExperView::kCmdOriginalOverlay, "Original Overlay", "Restore original overlay for the experiment"},
    {CExperView::kCmdOptions, "Options", "Experiment Options"},
    {CExperView::kCmdComment, "Comment", "View or edit experiment comment"},
    {0, nullptr, nullptr},
    {CExperView::kCmdConvert, "Convert", "Convert experiment to its new version with flexible scenes per session"},
};
// States depend on recording and job conditions that are read on demand, so a button may lag
// behind them by up to one period.
constexpr int kUpdateMs = 200;
} // namespace

CExperPane::CExperPane(MainFrameCore* core) : CMorvPane(kTypeId), core_(core), context_(std::make_unique<QObject>())
{
    SetToolbar(kToolbarResource, QStringLiteral("Experiments"));
}

CExperPane::~CExperPane() = default;

// The view belongs to its Qt parent; view_ is a QPointer and turns null if the parent deletes it.
QWidget* CExperPane::CreateChild(QWidget* parent)
{
    view_ = new CExperView(core_, ExperimentDb(), parent);
    // Sets the buttons at once instead of leaving them in their initial state until the first
    // timer tick.
    UpdateToolbar();
    return view_.data();
}

void CExperPane::FillToolbar(QToolBar* toolbar)
{
    for (const ToolbarButton& b : kButtons) {
        if (b.id == 0) {
            toolbar->addSeparator();
            continue;
        }
        QAction* a = toolbar->addAction(QString::fromLatin1(b.text));
        a->setToolTip(QString::fromLatin1(b.tip));
        a->setData(b.id);
        a->setObjectName(QStringLiteral("ExperCommand%1").arg(b.id));
        const int id = b.id;
        // With context_ as the receiver, the connection ends when the pane is destroyed, so the
        // captured this is not used afterwards.
        QObject::connect(a, &QAction::triggered, context_.get(), [this, id] { RouteCommand(id); });
    }
    auto* timer = new QTimer(context_.get());
    QObject::connect(timer, &QTimer::timeout, context_.get(), [this] { UpdateToolbar(); });
    timer->start(kUpdateMs);
}

void CExperPane::UpdateToolbar()
{
    // The timer can fire before the view is created or after it is gone.
    if (view_.isNull() || Toolbar() == nullptr) {
        return;
    }
    for (QAction* a : Toolbar()->actions()) {
        const int id = a->data().toInt();
        // Actions without stored data give id 0, which has no command state.
        if (id == 0 || a->isSeparator()) {
            continue;
        }
        const CommandState s = view_->CommandStateOf(id);
        a->setVisible(s.visible);
        a->setEnabled(s.enabled);
    }
}

bool CExperPane::OnChildCommand(int id) { return view_ != nullptr && view_->OnCommand(id); }

// The core's address is kept in the pane factories, so core must outlive every pane creation.
void RegisterExperimentWindows(MainFrameCore& core)
{
    MainFrameCore* c = &core;
    FramePaneRegistry::Register(CExperPane::kTypeId, [c](int) { return std::make_unique<CExperPane>(c); });
    FramePaneRegistry::Register(CTrialsPane::kTypeId, [c](int) { return std::make_unique<CTrialsPane>(c); });
    RegisterGroupTrackPane(core);
    // The callbacks look the view up on each call instead of capturing it, because the pane may be
    // closed or created again in between.
    core.OnExperimentSelected([] { ShowSelectedExperiment(ExperimentDb()); });
    // Each experiment mode names what the sessions view does with the experiment.
    core.OnExperimentModeChanged([] {
        if (CExperView* view = ExperimentsView()) {
            view->UpdateModeLabel();
        }
    });
    core.SetSessionValuesPrompt(MakeSessionValuesDialogPrompt());
    RegisterAnalysisPanes(core);
}

} // namespace kst
