// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"

#include "experiments/ui/AnalysisPanes.h"

#include <QAction>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "experiments/AnalysisBatch.h"
#include "experiments/ExperimentList.h"
#include "experiments/SessionAnalysis.h"
#include "experiments/SessionAnalysisRunner.h"
#include "experiments/ui/CGroupTrackView.h"
#include "experiments/ui/CTrialsView.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "platform/NumberText.h"
#include "platform/SafeFiles.h"
#include "foundation/ui/CMorvMainFrame.h"
#include "foundation/ui/GridView.h"
#include "foundation/ui/PropertyGrid.h"
#include "recording/SourceControl.h"
#include "shell/AnalysisCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/MainFrameWindow.h"
#include "shell/ui/FramePanes.h"

namespace kst {

namespace {

// Each of these five pointers names the window of its kind that was constructed last, and is null
// when that window is gone. The constructors set them and the destructors clear them; other code
// reaches the windows through the static Current() methods and must test for null. They have no
// lock, which suits widgets that live on the GUI thread.
CAnalParamPropWnd* gParamWnd = nullptr;
CAnalysisGraphView* gChart = nullptr;
CReportView* gReport = nullptr;
CBehavPropView* gBehav = nullptr;
CBehavOccPropWnd* gOccurrences = nullptr;

// Period of the toolbar timers, so buttons and the parameter list follow the program's state
// within about a fifth of a second without anyone having to notify the panes.
constexpr int kUpdateMs = 200;
const QColor kHeadingColour(182, 207, 242);

// One toolbar entry. The text serves as label, tool tip and status tip alike, is read as Latin-1,
// and may be null only where id is 0, because AddButtons then adds a separator and never looks at
// it.
struct Button {
    int id;
    const char* text;
};

// The toolbar 381 of the session analysis, in its order.
constexpr Button kAnalysisButtons[] = {
    {analysis_cmd::kInterval, "Set interval for analysis"},
    {analysis_cmd::kGroupingVariable, "Select one of the user-defined variables to group sessions"},
    {analysis_cmd::kAnalyze, "Compute parameters for groups or single sessions"},
    {analysis_cmd::kStopAnalysis, "Stop Analysis"},
    {analysis_cmd::kViewGroups, "View tracks for groups or single sessions"},
    {analysis_cmd::kChart, "View chart with analysis results"},
    {analysis_cmd::kTable, "View table with analysis results"},
    {analysis_cmd::kExportResults, "Export analysis results per single session"},
    {analysis_cmd::kExportStatistics, "Export analysis statistics for groups"},
    {analysis_cmd::kSpeedTable, "Export instant speed values per session per frame"},
};

// The toolbar 340 of the behaviour definitions; 0 is the separator.
constexpr Button kBehaviourButtons[] = {
    {33250, "Add new behavior definition"},
    {33251, "Delete behavior definition"},
    {33255, "Load behavior definitions"},
    {33258, "Load behavior definitions and ocurrences"},
    {33254, "Save behavior definitions"},
    {0, nullptr},
    {33269, "Save parameters of behavioral learning"},
    {33270, "Load parameters of behavioral learning"},
    {33256, "Calc behav learning file"},
};
// Must equal the entry of the same number in kBehaviourButtons: it is the one command that
// CBehavPropPane::OnChildCommand carries out.
constexpr int kCalcLearningFile = 33256;

constexpr Button kOccurrenceButtons[] = {
    {33265, "Delete selected behavior occurrence"},
    {33266, "Delete all behavior occurrences"},
};

// Turns a table range [begin, end) into toolbar actions that all report to one pane. The action
// does no work itself: it hands its id to the pane's RouteCommand.
void AddButtons(CMorvPane& pane, QToolBar* toolbar, const Button* begin, const Button* end)
{
    for (const Button* b = begin; b != end; ++b) {
        if (b->id == 0) {
            toolbar->addSeparator();
            continue;
        }
        QAction* a = toolbar->addAction(QString::fromLatin1(b->text));
        a->setToolTip(QString::fromLatin1(b->text));
        a->setStatusTip(QString::fromLatin1(b->text));
        a->setData(b->id);
        a->setObjectName(QStringLiteral("Command%1").arg(b->id));
        const int id = b->id;
        // The lambda takes the pane's address and the id by value, since the loop variable is gone
        // when the button is pressed. The toolbar is the connection's context, so the connection
        // ends with the toolbar; the pane has to live at least that long.
        CMorvPane* p = &pane;
        QObject::connect(a, &QAction::triggered, toolbar, [p, id] { p->RouteCommand(id); });
    }
}

// The grid is a Qt child of the given window and is deleted with it. Theme 6 is the one the panes
// set again when a theme change is announced, so the numbers have to stay in step.
PropertyGrid* MakeGrid(QWidget* parent)
{
    auto* grid = new PropertyGrid(parent);
    grid->SetTheme(6);
    grid->setGeometry(parent->rect());
    grid->show();
    return grid;
}

// Sets up an empty grid with one column per heading. The column count is set first so that each
// heading written afterwards has a column to go to; rows are left to the caller.
void SetUpHeadings(GridView& grid, const QStringList& headings)
{
    grid.SetColumnCount(static_cast<int>(headings.size()));
    grid.SetRowCount(0);
    grid.SetHeadingHeight(20);
    for (int c = 0; c < headings.size(); ++c) {
        grid.Model().SetHeading(c, headings[c]);
    }
    grid.SetColors(kHeadingColour, QColor(255, 255, 255));
    // Weight 2, not 400: the cells' font is the thin one the windows have always used.
    grid.SetFonts(GridView::MakeFont(QStringLiteral("Tahoma"), 13, 700), GridView::MakeFont(QStringLiteral("Tahoma"), 13, 2));
}

} // namespace

// ------------------------------------------------------------------ Analysis Parameters

CAnalParamPropWnd::CAnalParamPropWnd(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AnalParamPropWnd"));
    grid_ = MakeGrid(this);
    gParamWnd = this;
}

CAnalParamPropWnd::~CAnalParamPropWnd()
{
    // Another window may have been constructed before this one is destroyed, and then the pointer
    // already belongs to that one. Clearing it without the test would make Current() lose a live
    // window.
    if (gParamWnd == this) gParamWnd = nullptr;
}

CAnalParamPropWnd* CAnalParamPropWnd::Current() { return gParamWnd; }

// -1 stands for "nothing picked"; the chart draws its axes but no bars for a negative element or
// parameter.
void CAnalParamPropWnd::ResetSelection() { selectedElement = selectedParameter = selection3 = selection4 = -1; }

namespace {

// A parameter row: picking it selects its element and parameter for the chart.
class ParameterItem final : public PropertyGridItem {
public:
    ParameterItem(int element, int parameter, const QString& caption)
        : PropertyGridItem(caption), element_(element), parameter_(parameter)
    {
        SetReadOnly(true);
        // Packs element and parameter into one number, the +1 keeping 0 out of use. With N
        // parameters per element, the first parameter of element 0 gets 1 and the first of element
        // 1 gets N + 1, so no two rows collide. ParameterRow computes the same formula and has to
        // change together with this one.
        SetID(static_cast<uint32_t>(element * kAnalysisParameterCount + parameter + 1));
    }
    void OnSelect() override
    {
        // The window is asked for anew: rows also change while it is being refilled or destroyed.
        CAnalParamPropWnd* wnd = CAnalParamPropWnd::Current();
        // While Fill rebuilds the rows, a selection event would come from the rebuilding and not
        // from the user; acting on it would overwrite the user's choice and switch the chart.
        if (wnd == nullptr || wnd->IsFilling()) return;
        wnd->selectedElement = element_;
        wnd->selectedParameter = parameter_;
        if (CAnalysisGraphView* chart = CAnalysisGraphView::Current()) {
            chart->SetSelection(element_, parameter_);
            chart->Refresh();
        }
    }

private:
    int element_, parameter_;
};

QString Caption(const AnalysisParameterDef& d)
{
    QString c = QString::fromLatin1(d.name);
    // A parameter without a unit gets no brackets; a name "Speed" with the unit "cm/s" would read
    // "Speed (cm/s)".
    if (d.unit[0] != '\0') c += QStringLiteral(" (%1)").arg(QString::fromLatin1(d.unit));
    return c;
}

} // namespace

// Rebuilds the rows only if the elements or their chosen parameters have changed, because the pane
// calls this on every timer tick and a rebuild would throw away the row the user is on. With force
// the rows are rebuilt regardless, which the first fill of a new window uses.
void CAnalParamPropWnd::Fill(bool force)
{
    const std::vector<AnalysisElementChoice> choices = ChoicesOf(ExperimentDb().GetAnalysisElements());
    std::string shown;
    for (const AnalysisElementChoice& e : choices) {
        // The comparison text joins each element's name with a 1 or 0 per parameter: an element
        // "Arm" with the first of three parameters chosen gives "Arm:100;". Anything else that
        // should trigger a rebuild would have to be added to this text.
        shown += e.name + ":";
        for (bool on : e.selected) shown += on ? '1' : '0';
        shown += ';';
    }
    if (!force && shown == filled_) return;
    filled_ = shown;
    // Raised before the old rows are removed and lowered after the last new one is in, so
    // ParameterItem::OnSelect stays silent during the whole exchange.
    filling_ = true;
    grid_->ResetContent();
    for (size_t el = 0; el < choices.size(); ++el) {
        PropertyGridItem* category = grid_->AddCategory(QString::fromStdString(choices[el].name));
        const auto& defs = ElementParameters(choices[el].kind);
        for (int p = 0; p < kAnalysisParameterCount; ++p) {
            // Skipped parameters still use up their number p. A row's ID and the index handed to
            // the chart therefore do not depend on which other parameters are chosen.
            if (!choices[el].selected[static_cast<size_t>(p)]) continue;
            category->AddChild(std::make_unique<ParameterItem>(static_cast<int>(el), p, Caption(defs[static_cast<size_t>(p)])));
        }
        category->Expand();
    }
    filling_ = false;
}

// Finds a row by the ID that ParameterItem gave itself. A parameter that is not chosen for its
// element has no row to find.
PropertyGridItem* CAnalParamPropWnd::ParameterRow(int element, int parameter) const
{
    return grid_->FindItem(static_cast<uint32_t>(element * kAnalysisParameterCount + parameter + 1));
}

void CAnalParamPropWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // There is no layout in this window, so the grid is fitted to the new size by hand. The size
    // is taken from the event.
    grid_->setGeometry(QRect(QPoint(0, 0), event->size()));
}

CAnalParamPropPane::CAnalParamPropPane(MainFrameCore& core) : CMorvPane(kTypeId), core_(core)
{
    SetToolbar(kToolbarResource, QStringLiteral("Analysis"));
}

// wnd_ is set before UpdateActions runs, as that call refreshes the window through it. The forced
// fill makes sure that the new, empty window gets its rows at once.
QWidget* CAnalParamPropPane::CreateChild(QWidget* parent)
{
    auto* w = new CAnalParamPropWnd(parent);
    wnd_ = w;
    SetView(w);
    w->Fill(true);
    UpdateActions();
    return w;
}

void CAnalParamPropPane::FillToolbar(QToolBar* toolbar)
{
    InheritTextBelowIcons();
    AddButtons(*this, toolbar, std::begin(kAnalysisButtons), std::end(kAnalysisButtons));
    // The timer is a child of the toolbar and the toolbar is also the connection's context, so
    // polling stops when the toolbar goes. The direct call below puts the buttons right at once
    // instead of after the first tick.
    auto* timer = new QTimer(toolbar);
    QObject::connect(timer, &QTimer::timeout, toolbar, [this] { UpdateActions(); });
    timer->start(kUpdateMs);
    UpdateActions();
}

// Runs on each tick, after each command that was carried out, and when the view or toolbar is
// made. The view may not exist yet when the toolbar is filled, hence the null test. The conditions
// are collected once, so all buttons are judged by the same state.
void CAnalParamPropPane::UpdateActions()
{
    if (wnd_ != nullptr) wnd_->Fill();
    const AnalysisConditions c = CurrentAnalysisConditions(core_);
    for (const Button& b : kAnalysisButtons) {
        QAction* a = Action(b.id);
        const AnalysisCommandState s = EvaluateAnalysisCommand(b.id, c);
        // A command whose rule reports no change keeps its button as it is, which spares the
        // toolbar needless work several times a second.
        if (a == nullptr || !s.changed) continue;
        a->setVisible(s.visible);
        a->setEnabled(s.enabled);
    }
}

// The base class handles the hint first. A theme change is then passed on to the grid, and a pane
// that is shown again gives the keyboard focus to its window.
void CAnalParamPropPane::OnUpdate(CMorvPane* sender, int hint, intptr_t object)
{
    CMorvPane::OnUpdate(sender, hint, object);
    if (hint == kHintThemeChanged && wnd_ != nullptr) wnd_->Grid().SetTheme(6);
    if (hint == kHintShownAgain && wnd_ != nullptr) wnd_->setFocus();
}

bool CAnalParamPropPane::OnChildCommand(int id)
{
    // The rules are asked again: the state may have changed since the last update.
    const AnalysisCommandState s = EvaluateAnalysisCommand(id, CurrentAnalysisConditions(core_));
    // A refused command still counts as handled, so the frame does not offer it to anyone else.
    // False is returned only for an id that passes the rules but has no case below.
    if (!s.visible || !s.enabled) {
        return true;
    }
    switch (id) {
    case analysis_cmd::kStopAnalysis:
        StopAnalysis();
        if (CTrialsView* sessions = SessionsView()) sessions->update();
        break;
    case analysis_cmd::kChart:
        // Presenting comes first because the chart view may not exist until its pane is shown;
        // Current() is asked afterwards and can still be null. The selection is copied from the
        // parameter window so that the chart shows the row picked there.
        core_.Window().PresentPane(CAnalysisGraphPane::kTypeId);
        if (CAnalysisGraphView* chart = CAnalysisGraphView::Current()) {
            if (wnd_ != nullptr) chart->SetSelection(wnd_->selectedElement, wnd_->selectedParameter);
            chart->Refresh();
        }
        break;
    case analysis_cmd::kTable:
        core_.Window().PresentPane(CReportPane::kTypeId);
        if (CReportView* table = CReportView::Current()) table->Refresh();
        break;
    case analysis_cmd::kInterval:
        AskInterval();
        break;
    case analysis_cmd::kGroupingVariable:
        ChooseGroupingVariable();
        break;
    case analysis_cmd::kAnalyze:
        (void)core_.StartAnalysis();
        break;
    case analysis_cmd::kViewGroups:
        // The group track pane has no View command of its own: it is made here when missing.
        if (CMorvMainFrame* frame = CMorvMainFrame::Instance()) {
            // An open pane is shown by pointer and stays with its owner, whereas a newly made one
            // is moved into the frame, which takes it over. Looking for an open one first prevents
            // a second copy.
            if (CMorvPane* open = frame->FindPane(CGroupTrackPane::kTypeId)) {
                frame->ShowPane(open);
            } else if (std::unique_ptr<CMorvPane> made = FramePaneRegistry::Create(CGroupTrackPane::kTypeId)) {
                frame->ShowPane(std::move(made));
            }
        }
        RefreshGroupTrackView(&core_);
        break;
    case analysis_cmd::kExportResults:
    case analysis_cmd::kExportStatistics:
        // The shared pointer keeps this set of results alive while the text is built, even if the
        // runner drops it meanwhile. Without results the command does nothing. The text is
        // complete before the save dialog opens.
        if (const std::shared_ptr<const AnalysisResults> r = AnalysisRunner().Results()) {
            if (id == analysis_cmd::kExportResults) {
                ExportCsv("Export analysis results per single session", "_sessions", ResultsPerSessionCsv(*r));
            } else {
                ExportCsv("Export analysis statistics for groups", "_statistics", GroupStatisticsCsv(*r));
            }
        }
        break;
    case analysis_cmd::kSpeedTable: {
        KST_ExperimentList& db = ExperimentDb();
        // The groups are built again from the experiment's current grouping variable before the
        // input is collected, so the exported table does not rest on an older grouping.
        if (KST_Experiment* e = db.CurrentExperiment()) db.BuildGroups(e->groupingVariable);
        std::string text, error;
        if (!InstantSpeedCsv(CurrentAnalysisInput(db), text, error)) {
            KST_LOG(0, "C667", "Instant speed not exported: %s", error.c_str());
            Prompts().ShowMessage("The speed table could not be made: " + error, PromptButtons::Ok, PromptIcon::Warning);
            break;
        }
        ExportCsv("Export instant speed values per session per frame", "_speed", text);
        break;
    }
    default:
        return false;
    }
    // Brings the buttons up to date straight after the command, without waiting for the next tick.
    UpdateActions();
    return true;
}

// The dialog works in whole seconds, so a stored start of 2.7 s is offered as 2. Cancelling leaves
// the stored interval alone; a negative start, or an end not later than the start (5 to 5, say),
// is turned down with a message and also changes nothing.
void CAnalParamPropPane::AskInterval()
{
    TimeWindow& w = ExperimentDb().GetTimeWindow();
    const std::optional<TimeInterval> chosen = Prompts().AskTimeInterval(
        "Set interval for analysis", TimeInterval{static_cast<int>(w.startTime), static_cast<int>(w.endTime)});
    if (!chosen) return;
    if (chosen->from < 0 || chosen->to <= chosen->from) {
        Prompts().ShowMessage("The end of the analysis interval should be later than its start.", PromptButtons::Ok,
                              PromptIcon::Warning);
        return;
    }
    w.SetSeconds(chosen->from, chosen->to);
    KST_LOG(0, "C664", "Analysis interval set to %g s - %g s", w.startTime, w.endTime);
}

// The list has one entry more than there are variables: entry 0 means no grouping and is stored as
// -1. Hence the +1 for the preselected entry and the -1 on the way back; the variable with index 1
// is entry 2. Confirming the entry already in force still rebuilds the groups and drops the
// results.
void CAnalParamPropPane::ChooseGroupingVariable()
{
    KST_ExperimentList& db = ExperimentDb();
    KST_Experiment* e = db.CurrentExperiment();
    if (e == nullptr) return;
    std::vector<std::string> items{"None (one group per session)"};
    for (const auto& v : e->sessionVariableDefs) items.push_back(v->GetName());
    const std::optional<int> chosen =
        Prompts().AskChoice("Select one of the user-defined variables to group sessions", items, e->groupingVariable + 1);
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(items.size())) return;
    e->groupingVariable = *chosen - 1;
    db.BuildGroups(e->groupingVariable);
    // Results of another grouping no longer answer for these groups.
    AnalysisBatchState().results.store(false);
    // The flag and the results are both withdrawn, since the chart and the table require both
    // before they show anything.
    AnalysisRunner().ClearResults();
    KST_LOG(0, "C665", "Sessions grouped by %s: %zu group(s)", items[static_cast<size_t>(*chosen)].c_str(),
            db.Groups().size());
    RefreshGroupTrackView(&core_);
}

// Offers a name made of the experiment and the suffix, so "Maze" with "_speed" becomes
// "Maze_speed.csv", in the experiment's Results folder. Without an experiment, or when the dialog
// is cancelled, it returns silently; a failed write is both logged and shown.
void CAnalParamPropPane::ExportCsv(const std::string& what, const std::string& suffix, const std::string& text)
{
    const KST_ExperimentList& db = ExperimentDb();
    const KST_Experiment* e = db.CurrentExperiment();
    if (e == nullptr) return;
    FileDialogRequest r;
    r.title = what;
    r.defaultExtension = "csv";
    r.fileName = e->name + suffix + ".csv";
    r.filter = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||";
    // "Results/" is appended without a separator, so ExperimentFolder has to return a path that
    // already ends in one.
    r.folder = db.ExperimentFolder(*e) + "Results/";
    const std::optional<std::string> path = Prompts().AskSaveFile(r);
    if (!path) return;
    const platform::FileResult written = platform::WriteFileReplacing(*path, text);
    if (!written) {
        KST_LOG(0, "C666", "%s failed: %s", what.c_str(), written.message().c_str());
        Prompts().ShowMessage("The file could not be written: " + written.message(), PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    KST_LOG(0, "C668", "%s: %s", what.c_str(), path->c_str());
}

// ------------------------------------------------------------------ Chart

namespace {

// The chart control: it fills the view and draws one bar per group of the selected element and
// parameter (the group's mean, with its standard deviation as a whisker).
class ChartControl final : public QWidget {
public:
    // The view is both Qt parent and data source. As its child, the control is deleted with the
    // view, so the stored pointer stays good for as long as painting can happen.
    explicit ChartControl(CAnalysisGraphView* view) : QWidget(view), view_(view)
    {
        setObjectName(QStringLiteral("ChartControl1112"));
    }

protected:
    // The bars are computed anew on every paint and nothing is kept between paints. A new result,
    // selection or size therefore needs only a repaint, and an empty answer leaves just the two
    // axes.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        const QRect area = CAnalysisGraphView::ChartArea(rect());
        // The margins take 60 pixels in each direction, so a window no larger than that has no
        // room for a plot.
        if (area.width() <= 0 || area.height() <= 0) return;
        p.drawLine(area.bottomLeft(), area.bottomRight());
        p.drawLine(area.bottomLeft(), area.topLeft());
        const CAnalysisGraphView::Bars bars = view_->ComputeBars();
        if (bars.rects.empty()) return;
        p.drawText(QRect(area.left(), 4, area.width(), area.top() - 12), Qt::AlignCenter, bars.title);
        const QFontMetrics m(p.font());
        // The scale has two labels, set right-aligned beside the vertical axis and centred on its
        // ends: the top value with four significant digits, and 0 at the bottom.
        p.drawText(QRect(0, area.top() - m.height() / 2, area.left() - 4, m.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(bars.top, 'g', 4));
        p.drawText(QRect(0, area.bottom() - m.height() / 2, area.left() - 4, m.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
        for (size_t g = 0; g < bars.rects.size(); ++g) {
            const QRect& r = bars.rects[g];
            if (r.height() > 0) p.fillRect(r, CAnalysisGraphView::BarColour());
            // The whisker reaches one deviation above and below the bar's top, but its lower end
            // stops at the axis. With the top at y 200, a whisker of 50 and the axis at 220 it
            // runs from 150 to 220. Only the upper end gets a cross stroke.
            if (bars.whiskers[g] > 0) {
                const int x = r.center().x();
                p.drawLine(x, r.top() - bars.whiskers[g], x, std::min(r.top() + bars.whiskers[g], area.bottom()));
                p.drawLine(x - 4, r.top() - bars.whiskers[g], x + 4, r.top() - bars.whiskers[g]);
            }
            // The label is a third of the bar wider on either side: a 60 pixel bar gets 100
            // pixels, which is the whole slot that ComputeBars reserved for it. Longer names are
            // cut with an ellipsis so they do not run into their neighbours.
            const QRect label(r.left() - r.width() / 3, area.bottom() + 4, r.width() + 2 * (r.width() / 3), m.height());
            p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, m.elidedText(bars.names[g], Qt::ElideRight, label.width()));
        }
    }

private:
    CAnalysisGraphView* view_;
};

} // namespace

CAnalysisGraphView::CAnalysisGraphView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AnalysisGraphView"));
    chart_ = new ChartControl(this);
    chart_->setGeometry(rect());
    chart_->show();
    gChart = this;
}

CAnalysisGraphView::~CAnalysisGraphView()
{
    if (gChart == this) gChart = nullptr;
}

CAnalysisGraphView* CAnalysisGraphView::Current() { return gChart; }

// Only the first showing copies the selection from the parameter window, for a chart opened after
// a row was picked. Later showings keep what SetSelection has stored since.
void CAnalysisGraphView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (initialised_) return;
    initialised_ = true;
    if (const CAnalParamPropWnd* w = CAnalParamPropWnd::Current(); w != nullptr && w->HasSelection()) {
        selectedElement = w->selectedElement;
        selectedParameter = w->selectedParameter;
    }
}

void CAnalysisGraphView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    chart_->setGeometry(QRect(QPoint(0, 0), event->size()));
    // This is a data member of the class; its name hides QWidget::width() here, so the method
    // needs its qualified name in this class.
    width = event->size().width();
}

// Stores the choice without repainting or checking the range; callers follow it with Refresh, and
// ComputeBars rejects indices that do not fit the results.
void CAnalysisGraphView::SetSelection(int element, int parameter)
{
    selectedElement = element;
    selectedParameter = parameter;
}

// The left margin holds the scale labels, the upper one the title and the lower one the group
// names. ComputeBars and the painting both take the area from here, which keeps bars and axes
// aligned.
QRect CAnalysisGraphView::ChartArea(const QRect& client) { return client.adjusted(50, 30, -10, -30); }

// Returns an empty set if there are no valid results, if the selection is out of range or if that
// parameter was not part of the analysis. Otherwise rects, whiskers and names have one entry per
// group in the same order, as the painting indexes them together.
CAnalysisGraphView::Bars CAnalysisGraphView::ComputeBars() const
{
    Bars b;
    const std::shared_ptr<const AnalysisResults> r = AnalysisRunner().Results();
    if (!r || !AnalysisBatchState().results.load() || selectedElement < 0 ||
        selectedElement >= static_cast<int>(r->elements.size()) || selectedParameter < 0 ||
        selectedParameter >= kAnalysisParameterCount || r->groups.empty())
        return b;
    const AnalysisElementChoice& e = r->elements[static_cast<size_t>(selectedElement)];
    if (!e.selected[static_cast<size_t>(selectedParameter)]) return b;
    b.title = QString::fromStdString(ParameterLabel(e, selectedParameter));
    std::vector<GroupStatistic> stats;
    double top = 0.0;
    for (size_t g = 0; g < r->groups.size(); ++g) {
        stats.push_back(r->Statistic(selectedElement, selectedParameter, static_cast<int>(g)));
        const GroupStatistic& s = stats.back();
        // The scale ends at the highest mean plus deviation so that the whiskers fit too: 4 with 1
        // and 6 with 3 give 9. A deviation that is not a number counts as 0, and groups without
        // sessions are left out.
        if (s.sessions > 0) top = std::max(top, s.mean + (std::isnan(s.stdDev) ? 0.0 : s.stdDev));
    }
    // With nothing above zero the scale would be 0 and the divisions below would fail, so 1 is
    // used.
    b.top = top > 0.0 ? top : 1.0;
    const QRect area = ChartArea(chart_->rect());
    const int n = static_cast<int>(stats.size());
    for (int g = 0; g < n; ++g) {
        const GroupStatistic& s = stats[static_cast<size_t>(g)];
        // Both slot edges are computed by multiplying before dividing, so rounding leaves no gaps:
        // 100 pixels for 3 groups give slots of 33, 33 and 34.
        const int left = area.left() + area.width() * g / n;
        const int slot = area.left() + area.width() * (g + 1) / n - left;
        // The axis starts at zero, so a negative mean is drawn with no height, like a group
        // without sessions.
        const double mean = s.sessions > 0 ? std::max(s.mean, 0.0) : 0.0;
        const int h = static_cast<int>(std::lround(mean / b.top * area.height()));
        // A fifth of the slot stays free on each side. A mean of 6 on a scale of 9 in an area 240
        // high gives h = 160. QRect's bottom() is the last row inside the area, and the +1 makes
        // the bar end exactly on it.
        b.rects.emplace_back(left + slot / 5, area.bottom() - h + 1, slot - 2 * (slot / 5), h);
        // One session has no spread to show, so a whisker needs at least two; 0 tells the painting
        // to leave it out.
        b.whiskers.push_back(s.sessions > 1 ? static_cast<int>(std::lround(s.stdDev / b.top * area.height())) : 0);
        b.names.push_back(QString::fromStdString(r->groups[static_cast<size_t>(g)]));
    }
    return b;
}

// Counts the call and schedules a repaint; the figures are fetched when the paint event arrives.
void CAnalysisGraphView::Refresh()
{
    ++refreshes_;
    chart_->update();
}

QWidget* CAnalysisGraphPane::CreateChild(QWidget* parent)
{
    auto* v = new CAnalysisGraphView(parent);
    SetView(v);
    return v;
}

// ------------------------------------------------------------------ Table

CReportView::CReportView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ReportView"));
    grid_ = new GridView(this);
    grid_->setObjectName(QStringLiteral("ReportGrid1234"));
    SetUpHeadings(*grid_, {QStringLiteral("Parameter"), QStringLiteral("Group"), QStringLiteral("Mean"),
                           QStringLiteral("Std Dev"), QStringLiteral("N Sessions")});
    // Index -1 addresses the narrow side column in front of column 0, as it does in FitColumns.
    grid_->SetColumnWidth(-1, 10);
    grid_->SetColumnWidth(0, 240);
    grid_->SetColumnWidth(1, 100);
    grid_->Model().SetHeadingAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    grid_->SetArrowOnCurrentRow(true);
    grid_->setContextMenuPolicy(Qt::NoContextMenu);
    grid_->setGeometry(rect());
    grid_->show();
    gReport = this;
}

CReportView::~CReportView()
{
    if (gReport == this) gReport = nullptr;
}

CReportView* CReportView::Current() { return gReport; }

// Fills the table from one snapshot of the results, so the rows and the group names they index
// belong together even if the runner's results are replaced meanwhile.
void CReportView::Refresh()
{
    const std::shared_ptr<const AnalysisResults> r = AnalysisRunner().Results();
    if (!r || !AnalysisBatchState().results.load()) {
        // Without results of this experiment the table shows none rather than stale rows.
        grid_->SetRowCount(0);
        return;
    }
    const std::vector<AnalysisStatRow> rows = r->Rows();
    // A value that is not a number leaves its cell empty; others get three decimals, so 1.23456
    // reads 1.235.
    auto number = [](double v) { return std::isnan(v) ? QString() : QString::fromStdString(platform::FormatC("%.3f", v)); };
    // Drawing is held back until all cells are written. The early return lies before this line, so
    // drawing is not left switched off there.
    grid_->SetRedraw(false);
    grid_->SetRowCount(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        const AnalysisStatRow& x = rows[i];
        grid_->SetText(row, 0, QString::fromStdString(x.label));
        grid_->SetText(row, 1, QString::fromStdString(r->groups[static_cast<size_t>(x.group)]));
        grid_->SetText(row, 2, number(x.stat.mean));
        grid_->SetText(row, 3, number(x.stat.stdDev));
        grid_->SetText(row, 4, QString::number(x.stat.sessions));
    }
    grid_->SetRedraw(true);
}

void CReportView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    grid_->setGeometry(QRect(QPoint(0, 0), event->size()));
}

QWidget* CReportPane::CreateChild(QWidget* parent)
{
    auto* v = new CReportView(parent);
    SetView(v);
    // A table opened after an analysis has ended gets no further message about it, so it loads the
    // existing results itself.
    v->Refresh();
    return v;
}

// ------------------------------------------------------------------ Behaviours

LearningProgress::LearningProgress() : thread_([this] { Run(); }) {}

// The flag is set under the mutex so that the worker cannot miss it between its test and its wait.
// The join must finish before the mutex and the condition variable are destroyed, because the
// worker uses both.
LearningProgress::~LearningProgress()
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

// Returns at once without waiting for the worker. The signal is a flag and not a counter: several
// calls before the worker wakes are taken as one.
void LearningProgress::Signal()
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        signalled_ = true;
    }
    cv_.notify_all();
}

// Holds the mutex except while waiting, when the condition variable releases it, so Signal and the
// destructor can get in. The predicate filters out spurious wake-ups; a timeout with neither flag
// set just starts the next round.
void LearningProgress::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // The learning's progress updates belong here; a wait times out every 5 ms.
        if (cv_.wait_for(lock, std::chrono::milliseconds(5), [this] { return signalled_ || stop_; }) && signalled_) {
            signalled_ = false; // auto-reset
            taken_.fetch_add(1);
        }
    }
}

CBehavPropView::CBehavPropView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BehavPropView"));
    grid_ = new GridView(this);
    grid_->setObjectName(QStringLiteral("BehavGrid1234"));
    SetUpHeadings(*grid_, {QStringLiteral("Name"), QStringLiteral("Color"), QStringLiteral("Code"), QStringLiteral("Button")});
    // "Code" shows its cells in the headings' bold font.
    grid_->Model().SetColumnFont(2, 0);
    // A double click opens the editor only in the Name column; in the other columns this handler
    // does nothing.
    QObject::connect(grid_, &QTableView::doubleClicked, grid_, [this](const QModelIndex& index) {
        if (index.column() == 0) grid_->StartEdit(index.row(), 0);
    });
    grid_->setGeometry(rect());
    grid_->show();
    gBehav = this;
}

CBehavPropView::~CBehavPropView()
{
    if (gBehav == this) gBehav = nullptr;
}

CBehavPropView* CBehavPropView::Current() { return gBehav; }

// Color, Code and Button get the width of the heading "Color" plus padding, and Name takes what is
// left. With a side column of 50 and narrow ones of 75, a width of 500 leaves 225 for Name; at 300
// only 25 would remain, so Name falls back to the width of its own heading.
void CBehavPropView::FitColumns()
{
    const QFontMetrics m(font());
    const int side = m.horizontalAdvance(QStringLiteral("#")) + 40;
    const int narrow = m.horizontalAdvance(QStringLiteral("Color")) + 40;
    grid_->SetColumnWidth(-1, side);
    for (int c = 1; c <= 3; ++c) grid_->SetColumnWidth(c, narrow);
    const int rest = width() - side - 3 * narrow;
    const int name = m.horizontalAdvance(QStringLiteral("Name")) + 40;
    grid_->SetColumnWidth(0, rest < name ? name : rest);
}

void CBehavPropView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    grid_->setGeometry(QRect(QPoint(0, 0), event->size()));
    // The column widths depend on the window's width and are worked out again at every resize.
    FitColumns();
}

CBehavPropPane::CBehavPropPane(MainFrameCore& core) : CMorvPane(kTypeId), core_(core)
{
    SetToolbar(kToolbarResource, QStringLiteral("Behaviors"));
}

QWidget* CBehavPropPane::CreateChild(QWidget* parent)
{
    auto* v = new CBehavPropView(parent);
    view_ = v;
    SetView(v);
    UpdateActions();
    return v;
}

void CBehavPropPane::FillToolbar(QToolBar* toolbar)
{
    InheritTextBelowIcons();
    AddButtons(*this, toolbar, std::begin(kBehaviourButtons), std::end(kBehaviourButtons));
    auto* bar = new QProgressBar(toolbar);
    bar->setObjectName(QStringLiteral("LearningProgress"));
    bar->setValue(0);
    progress_ = bar;
    // addWidget returns the action that stands for the widget in the toolbar. Visibility has to be
    // set on that action, since the toolbar shows and hides its widgets by it.
    toolbar->addWidget(bar)->setVisible(false);
    toolbar->addWidget(new QLabel(QStringLiteral("Prediction Quality:"), toolbar));
    auto* quality = new QLineEdit(toolbar);
    quality->setObjectName(QStringLiteral("PredictionQuality"));
    quality->setReadOnly(true);
    quality->setFixedWidth(50);
    quality_ = quality;
    toolbar->addWidget(quality);
    toolbar->addWidget(new QLabel(QStringLiteral("Show Prediction:"), toolbar));
    auto* show = new QCheckBox(toolbar);
    show->setObjectName(QStringLiteral("Command%1").arg(kShowPrediction));
    toolbar->addWidget(show);
    auto* second = new QCheckBox(toolbar);
    second->setObjectName(QStringLiteral("Command%1").arg(kSecondCheck));
    toolbar->addWidget(second)->setVisible(false);
    auto* timer = new QTimer(toolbar);
    QObject::connect(timer, &QTimer::timeout, toolbar, [this] { UpdateActions(); });
    timer->start(kUpdateMs);
    UpdateActions();
}

// A new definition can be added only while recording is not armed and not all sources are
// recording. Loading definitions needs the file configuration, and loading learning parameters
// also needs a first engine and tracking mode 1. The remaining buttons stay enabled.
void CBehavPropPane::UpdateActions()
{
    const bool files = VideoConfig == kConfigFiles;
    SourceEngine* first = core_.Engine(0);
    const bool contour = core_.Control().GetTrackingMode() == 1;
    auto set = [&](int id, bool on) {
        // An id without an action is passed over, so this may run before the toolbar has its
        // buttons.
        if (QAction* a = Action(id)) a->setEnabled(on);
    };
    set(33250, !core_.Control().IsArmed() && !core_.Control().AreAllSourcesRecording());
    set(33255, files);
    set(33258, files);
    set(33270, files && first != nullptr && contour);
    for (const int id : {33251, 33254, kCalcLearningFile, 33269}) set(id, true);
}

bool CBehavPropPane::OnChildCommand(int id)
{
    if (id != kCalcLearningFile) {
        // Behaviour definitions, occurrences and learning parameters are not built.
        return false;
    }
    // File playback halts; source 1 reads its frame again, with a seek, for the learning step.
    core_.Playback().StopPlaybackTimer();
    if (SourceEngine* e = core_.Engine(0)) {
        // Both fields change under the engine's lock, so another thread that takes it sees either
        // the old pair or the new one. The lock is released before the worker is signalled.
        platform::ScopedLock g(e->Lock());
        e->currentFileFrame = -1;
        e->sequentialRead = false;
    }
    // The worker belongs to the view, so without a view there is nobody to signal; the command
    // still counts as handled.
    if (view_ != nullptr) view_->Progress().Signal();
    return true;
}

CBehavOccPropWnd::CBehavOccPropWnd(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BehavOccPropWnd"));
    grid_ = MakeGrid(this);
    gOccurrences = this;
}

CBehavOccPropWnd::~CBehavOccPropWnd()
{
    if (gOccurrences == this) gOccurrences = nullptr;
}

CBehavOccPropWnd* CBehavOccPropWnd::Current() { return gOccurrences; }

void CBehavOccPropWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    grid_->setGeometry(QRect(QPoint(0, 0), event->size()));
}

CBehavOccPropPane::CBehavOccPropPane() : CMorvPane(kTypeId)
{
    SetToolbar(kToolbarResource, QStringLiteral("Occurrences"));
}

QWidget* CBehavOccPropPane::CreateChild(QWidget* parent)
{
    auto* w = new CBehavOccPropWnd(parent);
    wnd_ = w;
    SetView(w);
    return w;
}

void CBehavOccPropPane::FillToolbar(QToolBar* toolbar)
{
    InheritTextBelowIcons();
    AddButtons(*this, toolbar, std::begin(kOccurrenceButtons), std::end(kOccurrenceButtons));
}

void CBehavOccPropPane::OnUpdate(CMorvPane* sender, int hint, intptr_t object)
{
    CMorvPane::OnUpdate(sender, hint, object);
    if (hint == kHintThemeChanged && wnd_ != nullptr) wnd_->Grid().SetTheme(6);
    if (hint == kHintShownAgain && wnd_ != nullptr) wnd_->setFocus();
}

// Connects the panes to the running program: a message handler for the end of an analysis, and one
// factory per pane type that makes a new pane on request. The handler and two of the factories
// keep the core's address, so the core must outlive them.
void RegisterAnalysisPanes(MainFrameCore& core)
{
    MainFrameCore* c = &core;
    // After the core's handler (which joined the worker): a finished analysis shows its table and
    // chart, the chart on the first parameter of the first element.
    core.Messages().On(kMsgAnalysisProgress, [c](const platform::PostedMessage& m) {
        // Progress messages from a running analysis pass by; only its end, finished or stopped,
        // touches the views. A stopped one refreshes open views but brings no pane to the front.
        if (m.wParam != kAnalysisFinished && m.wParam != kAnalysisStopped) return;
        CAnalParamPropWnd* wnd = CAnalParamPropWnd::Current();
        if (m.wParam == kAnalysisFinished) {
            const std::shared_ptr<const AnalysisResults> r = AnalysisRunner().Results();
            if (wnd != nullptr && r && !r->groups.empty() && !r->elements.empty()) {
                const auto& sel = r->elements.front().selected;
                // Looks for the first chosen parameter: flags 0, 0, 1 select index 2. If the first
                // element has none, the previous selection stays.
                const auto first = std::find(sel.begin(), sel.end(), true);
                if (first != sel.end()) {
                    wnd->selectedElement = 0;
                    wnd->selectedParameter = static_cast<int>(first - sel.begin());
                    wnd->selection3 = 0;
                }
            }
            // Presented before the lookups below, so that views created by this step are found and
            // filled as well.
            c->Window().PresentPane(CReportPane::kTypeId);
            c->Window().PresentPane(CAnalysisGraphPane::kTypeId);
        }
        if (CReportView* table = CReportView::Current()) table->Refresh();
        if (CAnalysisGraphView* chart = CAnalysisGraphView::Current()) {
            // With no parameter window open the chart keeps its own selection and is only
            // repainted.
            if (wnd != nullptr) chart->SetSelection(wnd->selectedElement, wnd->selectedParameter);
            chart->Refresh();
        }
        RefreshGroupTrackView(c);
    });
    FramePaneRegistry::Register(CAnalParamPropPane::kTypeId, [c](int) { return std::make_unique<CAnalParamPropPane>(*c); });
    FramePaneRegistry::Register(CAnalysisGraphPane::kTypeId, [](int) { return std::make_unique<CAnalysisGraphPane>(); });
    FramePaneRegistry::Register(CReportPane::kTypeId, [](int) { return std::make_unique<CReportPane>(); });
    FramePaneRegistry::Register(CBehavPropPane::kTypeId, [c](int) { return std::make_unique<CBehavPropPane>(*c); });
    FramePaneRegistry::Register(CBehavOccPropPane::kTypeId, [](int) { return std::make_unique<CBehavOccPropPane>(); });
}

} // namespace kst
