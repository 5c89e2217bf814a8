#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"

#include "zones/ui/CArenaZonesPropPane.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

#include "recording/SourceControl.h"
#include "events/ui/EventWindows.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/FramePanes.h"
#include "views/CVideoView.h"
#include "zones/ui/ArenaZonesCommands.h"
#include "zones/ui/CZoneSeqPropPane.h"
#include "zones/ui/SceneToolbarIcons.h"

namespace kst {

namespace {
constexpr int kUpdateMs = 200;

int SourceOfPane(int typeId)
{
    const FamilyIds& ids = FamilyPaneIds(SourceFamily::Scene);
    const auto it = std::find(ids.begin(), ids.end(), typeId);
    return it != ids.end() ? static_cast<int>(it - ids.begin()) : 0;
}
} // namespace

CArenaZonesPropPane::CArenaZonesPropPane(MainFrameCore& core, int typeId)
    : CMorvPane(typeId), core_(core), source_(SourceOfPane(typeId)), context_(std::make_unique<QObject>())
{
    SetToolbar(kToolbarResource, QStringLiteral("Tools"));
    // The caption follows the source, which may exist only after the pane (a layout brings the pane
    // back before the first activation makes the sources), and the toolbar follows the window.
    auto* timer = new QTimer(context_.get());
    QObject::connect(timer, &QTimer::timeout, context_.get(), [this] { UpdateToolbar(); });
    timer->start(kUpdateMs);
}

CArenaZonesPropPane::~CArenaZonesPropPane() = default;

QString CArenaZonesPropPane::GetTitle() const
{
    if (IsAuxiliaryCameraSource(source_)) {
        return QStringLiteral("Fibers");
    }
    if (IsTrackingSource(source_)) {
        return QStringLiteral("Scenes %1").arg(source_ + 1);
    }
    return QString();
}

void CArenaZonesPropPane::ShowTitle()
{
    QDockWidget* dock = DockingPane();
    if (dock == nullptr) {
        return;
    }
    const QString title = GetTitle();
    if (dock->windowTitle() != title) {
        dock->setWindowTitle(title); // the tab's label too
    }
    // The caption bar that carries the toolbar's menu button shows the title in its label.
    if (QWidget* bar = dock->titleBarWidget(); bar != nullptr && bar->objectName() == QStringLiteral("PaneCaption")) {
        if (auto* label = bar->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            label != nullptr && label->text() != title) {
            label->setText(title);
        }
    }
}

QWidget* CArenaZonesPropPane::CreateChild(QWidget* parent)
{
    ShowTitle();
    wnd_ = new CArenaZonesPropWnd(core_, source_, parent);
    wnd_->RefillGrid();
    UpdateToolbar();
    return wnd_.data();
}

void CArenaZonesPropPane::OnUpdate(CMorvPane*, int hint, intptr_t)
{
    if (hint == kHintShownAgain) {
        ShowTitle();
    }
    if (wnd_.isNull()) {
        return;
    }
    if (hint == kHintShownAgain) {
        // Sent after settings were loaded or sources changed: the model may be another.
        wnd_->RefillGrid();
        wnd_->setFocus();
    }
}

void CArenaZonesPropPane::FillToolbar(QToolBar* toolbar)
{
    for (const ArenaZonesCommand& c : ArenaZonesCommands()) {
        QAction* a = toolbar->addAction(SceneToolbarIcon(c.id), QString::fromLatin1(c.button));
        a->setToolTip(QString::fromLatin1(c.tip));
        a->setData(c.id);
        a->setCheckable(c.checkable);
        a->setObjectName(QStringLiteral("SceneCommand%1").arg(c.id));
        const int id = c.id;
        QObject::connect(a, &QAction::triggered, context_.get(), [this, id] {
            RouteCommand(id);
            UpdateToolbar();
        });
    }
}

void CArenaZonesPropPane::UpdateToolbar()
{
    ShowTitle();
    if (wnd_.isNull()) {
        return;
    }
    const int locked = core_.Control().AreSettingsLocked(source_) ? 1 : 0;
    if (locked != lastLocked_) {
        if (lastLocked_ >= 0) {
            wnd_->EnableItems(locked == 0);
            wnd_->ClearGridSelection();
        }
        lastLocked_ = locked;
    }
    const int mode = core_.Control().GetTrackingMode();
    if (mode != lastMode_) {
        if (lastMode_ >= 0) {
            wnd_->UpdateDynamicZoneObjectItems();
        }
        lastMode_ = mode;
    }
    // The docking pane was made before the source had its kind; the caption follows it, so that
    // the pane is found by its caption.
    if (QDockWidget* dock = DockingPane(); dock != nullptr && dock->windowTitle() != GetTitle()) {
        dock->setWindowTitle(GetTitle());
    }
    if (Toolbar() == nullptr) {
        return;
    }
    for (QAction* a : Toolbar()->actions()) {
        const int id = a->data().toInt();
        if (id == 0 || a->isSeparator()) {
            continue;
        }
        const ArenaZonesCommandState s = ArenaZonesCommandStateOf(*wnd_, id);
        a->setVisible(s.visible);
        a->setEnabled(s.enabled);
        a->setChecked(s.checked);
        a->setText(QString::fromStdString(s.button));
        a->setToolTip(QString::fromStdString(s.tip));
    }
}

bool CArenaZonesPropPane::OnChildCommand(int id) { return !wnd_.isNull() && RunArenaZonesCommand(*wnd_, id); }

void RegisterSceneWindows(MainFrameCore& core)
{
    MainFrameCore* c = &core;
    for (int id : FamilyPaneIds(SourceFamily::Scene)) {
        FramePaneRegistry::Register(id, [c](int typeId) { return std::make_unique<CArenaZonesPropPane>(*c, typeId); });
    }
    // Shapes drawn, moved or deleted in a video view show in its source's scene window.
    CVideoView::SetShapesChangedHook([](int source) {
        if (CArenaZonesPropWnd* w = CArenaZonesPropWnd::WindowOf(source)) {
            w->OnShapesChanged();
        }
        // The events that follow the edited zone start again with its new outline.
        if (CVideoView* view = CVideoView::ViewOf(source); view != nullptr && view->Edit().zoneMode) {
            EventWindows::ZoneShapesChanged(source, view->Edit().zoneIndex);
        }
    });
    for (int id : FamilyPaneIds(SourceFamily::ZoneSequences)) {
        FramePaneRegistry::Register(id, [c](int typeId) { return std::make_unique<CZoneSeqPropPane>(*c, typeId); });
    }
}

} // namespace kst
