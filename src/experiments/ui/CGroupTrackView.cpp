#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "experiments/ui/CGroupTrackView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>

#include "experiments/ExperimentList.h"
#include "settings/records/EngineRecordsHost.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsLoader.h"
#include "shell/ui/FramePanes.h"
#include "views/CSingleTrackView.h"

namespace kst {

namespace {

QPointer<CGroupTrackView>& CurrentView()
{
    static QPointer<CGroupTrackView> view;
    return view;
}

// The frame control's place on the form, in dialog units: at (7, 14), 68 wide, 127 high.
constexpr int kFrameX = 7, kFrameY = 14, kFrameWidth = 68, kFrameHeight = 127;

} // namespace

CGroupTrackView::CGroupTrackView(MainFrameCore* core, QWidget* parent) : QWidget(parent), core_(core)
{
    setObjectName(QStringLiteral("GroupTrackView"));
    setAutoFillBackground(true);
    frame_ = new QFrame(this);
    frame_->setObjectName(QStringLiteral("GroupTrackFrame%1").arg(kFrameControlId));
    frame_->setFrameShape(QFrame::Box);
    frame_->setFrameShadow(QFrame::Plain);
    frame_->setLineWidth(1);
    QPalette p = frame_->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    frame_->setPalette(p);
    // Dialog units of the form's font: a quarter of the average character width across, an eighth
    // of the character height down.
    const QFontMetrics m(font());
    const int bx = m.averageCharWidth(), by = m.height();
    frame_->setGeometry(kFrameX * bx / 4, kFrameY * by / 8, kFrameWidth * bx / 4, kFrameHeight * by / 8);
}

CGroupTrackView::~CGroupTrackView()
{
    if (CurrentView().data() == this) {
        CurrentView() = nullptr;
    }
}

CGroupTrackView* CGroupTrackView::Current() { return CurrentView().data(); }

void CGroupTrackView::SetCurrent(CGroupTrackView* view) { CurrentView() = view; }

void CGroupTrackView::SetFrameSize(size_t, int, int) {}

void CGroupTrackView::Clear() { update(); }

QMenu* CGroupTrackView::ContextMenu()
{
    if (menu_ == nullptr) {
        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("ContextMenu%1").arg(kContextMenuResource));
        const std::pair<int, const char*> choices[] = {
            {kCmdNameTopLeft, "Group Name at the Top Left Corner"},
            {kCmdNameBottomLeft, "Group Name at the Bottom Left Corner"},
            {kCmdBlackBackground, "Black Background"},
            {kCmdWhiteBackground, "White Background"},
        };
        for (const auto& [id, text] : choices) {
            QAction* a = menu_->addAction(QString::fromLatin1(text));
            a->setData(id);
            a->setCheckable(true);
            // The choices are offered but their commands do nothing: only settings files change
            // the options. Clicking a choice must not leave a check the options do not hold.
            QObject::connect(a, &QAction::triggered, this, [this] { UpdateMenuState(); });
        }
        QObject::connect(menu_, &QMenu::aboutToShow, this, [this] { UpdateMenuState(); });
    }
    UpdateMenuState();
    return menu_;
}

void CGroupTrackView::UpdateMenuState()
{
    if (menu_ == nullptr) {
        return;
    }
    bool bottom = false, white = false;
    if (core_ != nullptr && core_->Loader() != nullptr) {
        const RecordsHostState& s = core_->Loader()->Host().State();
        bottom = s.groupNameBottom;
        white = s.groupWhiteBackground;
    }
    for (QAction* a : menu_->actions()) {
        switch (a->data().toInt()) {
        case kCmdNameTopLeft: a->setChecked(!bottom); break;
        case kCmdNameBottomLeft: a->setChecked(bottom); break;
        case kCmdBlackBackground: a->setChecked(!white); break;
        case kCmdWhiteBackground: a->setChecked(white); break;
        default: break;
        }
    }
}

void CGroupTrackView::paintEvent(QPaintEvent* event)
{
    ++paints_;
    QWidget::paintEvent(event);
}

void CGroupTrackView::contextMenuEvent(QContextMenuEvent* event)
{
    // The right click is taken and nothing is shown.
    event->accept();
}

CGroupTrackPane::CGroupTrackPane(MainFrameCore* core, size_t byteSize, int width, int height)
    : CMorvPane(kTypeId), core_(core), byteSize_(byteSize), width_(width), height_(height)
{
}

CGroupTrackPane::~CGroupTrackPane()
{
    if (CGroupTrackView::Current() == view_.data()) {
        CGroupTrackView::SetCurrent(nullptr);
    }
    delete view_.data();
}

QWidget* CGroupTrackPane::CreateChild(QWidget* parent) { return new CGroupTrackView(core_, parent); }

void CGroupTrackPane::SetView(QWidget* child)
{
    CMorvPane::SetView(child);
    view_ = dynamic_cast<CGroupTrackView*>(child);
    CGroupTrackView::SetCurrent(view_.data());
}

void CGroupTrackPane::OnUpdate(CMorvPane* sender, int hint, intptr_t object)
{
    CMorvPane::OnUpdate(sender, hint, object);
    if (view_ != nullptr) {
        view_->update();
    }
}

void RegisterGroupTrackPane(MainFrameCore& core)
{
    MainFrameCore* c = &core;
    FramePaneRegistry::Register(CGroupTrackPane::kTypeId, [c](int) {
        const TrackFrameGeometry g = FirstSourceTrackGeometry(*c);
        return std::make_unique<CGroupTrackPane>(c, g.bytes, g.width, g.height);
    });
}

void RefreshGroupTrackView(MainFrameCore* core)
{
    CGroupTrackView* view = CGroupTrackView::Current();
    if (view == nullptr) {
        return;
    }
    KST_ExperimentList& list = ExperimentDb();
    if (const KST_Experiment* e = list.CurrentExperiment()) {
        list.BuildGroups(e->groupingVariable);
    }
    if (core != nullptr) {
        const TrackFrameGeometry g = FirstSourceTrackGeometry(*core);
        view->SetFrameSize(g.bytes, g.width, g.height);
    }
    view->update();
}

void ClearGroupTrackView()
{
    if (CGroupTrackView* view = CGroupTrackView::Current()) {
        view->Clear();
    }
}

} // namespace kst
