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

#include <chrono>

#include "experiments/ui/CTrialsView.h"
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

CAnalParamPropWnd* gParamWnd = nullptr;
CAnalysisGraphView* gChart = nullptr;
CReportView* gReport = nullptr;
CBehavPropView* gBehav = nullptr;
CBehavOccPropWnd* gOccurrences = nullptr;

constexpr int kUpdateMs = 200;
const QColor kHeadingColour(182, 207, 242);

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
constexpr int kCalcLearningFile = 33256;

constexpr Button kOccurrenceButtons[] = {
    {33265, "Delete selected behavior occurrence"},
    {33266, "Delete all behavior occurrences"},
};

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
        CMorvPane* p = &pane;
        QObject::connect(a, &QAction::triggered, toolbar, [p, id] { p->RouteCommand(id); });
    }
}

PropertyGrid* MakeGrid(QWidget* parent)
{
    auto* grid = new PropertyGrid(parent);
    grid->SetTheme(6);
    grid->setGeometry(parent->rect());
    grid->show();
    return grid;
}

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
    if (gParamWnd == this) gParamWnd = nullptr;
}

CAnalParamPropWnd* CAnalParamPropWnd::Current() { return gParamWnd; }

void CAnalParamPropWnd::ResetSelection() { selectedElement = selectedParameter = selection3 = selection4 = -1; }

void CAnalParamPropWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    grid_->setGeometry(QRect(QPoint(0, 0), event->size()));
}

CAnalParamPropPane::CAnalParamPropPane(MainFrameCore& core) : CMorvPane(kTypeId), core_(core)
{
    SetToolbar(kToolbarResource, QStringLiteral("Analysis"));
}

QWidget* CAnalParamPropPane::CreateChild(QWidget* parent)
{
    auto* w = new CAnalParamPropWnd(parent);
    wnd_ = w;
    SetView(w);
    UpdateActions();
    return w;
}

void CAnalParamPropPane::FillToolbar(QToolBar* toolbar)
{
    InheritTextBelowIcons();
    AddButtons(*this, toolbar, std::begin(kAnalysisButtons), std::end(kAnalysisButtons));
    auto* timer = new QTimer(toolbar);
    QObject::connect(timer, &QTimer::timeout, toolbar, [this] { UpdateActions(); });
    timer->start(kUpdateMs);
    UpdateActions();
}

void CAnalParamPropPane::UpdateActions()
{
    const AnalysisConditions c = CurrentAnalysisConditions(core_);
    for (const Button& b : kAnalysisButtons) {
        QAction* a = Action(b.id);
        const AnalysisCommandState s = EvaluateAnalysisCommand(b.id, c);
        if (a == nullptr || !s.changed) continue;
        a->setVisible(s.visible);
        a->setEnabled(s.enabled);
    }
}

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
    if (!s.visible || !s.enabled) {
        return true;
    }
    switch (id) {
    case analysis_cmd::kStopAnalysis:
        StopAnalysis();
        if (CTrialsView* sessions = SessionsView()) sessions->update();
        break;
    case analysis_cmd::kChart:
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
    default:
        // The analysis, its interval and grouping, the group tracks and the exports are not built.
        return false;
    }
    UpdateActions();
    return true;
}

// ------------------------------------------------------------------ Chart

namespace {

// The chart control: it fills the view and draws the selected results' axes.
class ChartControl final : public QWidget {
public:
    explicit ChartControl(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("ChartControl1112")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        const QRect area = rect().adjusted(40, 10, -10, -30);
        if (area.width() > 0 && area.height() > 0) {
            p.drawLine(area.bottomLeft(), area.bottomRight());
            p.drawLine(area.bottomLeft(), area.topLeft());
        }
    }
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
    width = event->size().width();
}

void CAnalysisGraphView::SetSelection(int element, int parameter)
{
    selectedElement = element;
    selectedParameter = parameter;
}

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

void CReportView::Refresh()
{
    // The analysis that would fill one row per parameter and group is not built: the table stays
    // empty rather than show rows of results that were never computed.
    grid_->SetRowCount(0);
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
    v->Refresh();
    return v;
}

// ------------------------------------------------------------------ Behaviours

LearningProgress::LearningProgress() : thread_([this] { Run(); }) {}

LearningProgress::~LearningProgress()
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void LearningProgress::Signal()
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        signalled_ = true;
    }
    cv_.notify_all();
}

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

void CBehavPropPane::UpdateActions()
{
    const bool files = VideoConfig == kConfigFiles;
    SourceEngine* first = core_.Engine(0);
    const bool contour = core_.Control().GetTrackingMode() == 1;
    auto set = [&](int id, bool on) {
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
        platform::ScopedLock g(e->Lock());
        e->currentFileFrame = -1;
        e->sequentialRead = false;
    }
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

void RegisterAnalysisPanes(MainFrameCore& core)
{
    MainFrameCore* c = &core;
    FramePaneRegistry::Register(CAnalParamPropPane::kTypeId, [c](int) { return std::make_unique<CAnalParamPropPane>(*c); });
    FramePaneRegistry::Register(CAnalysisGraphPane::kTypeId, [](int) { return std::make_unique<CAnalysisGraphPane>(); });
    FramePaneRegistry::Register(CReportPane::kTypeId, [](int) { return std::make_unique<CReportPane>(); });
    FramePaneRegistry::Register(CBehavPropPane::kTypeId, [c](int) { return std::make_unique<CBehavPropPane>(*c); });
    FramePaneRegistry::Register(CBehavOccPropPane::kTypeId, [](int) { return std::make_unique<CBehavOccPropPane>(); });
}

} // namespace kst
