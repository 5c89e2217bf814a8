#include "foundation/ui/CMorvPane.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMainWindow>
#include <QToolBar>

#include "foundation/ui/CMorvMainFrame.h"
#include "foundation/ui/LayoutNode.h"

namespace kst {

namespace {

Qt::ToolBarArea AreaOf(int position) {
    switch (position) {
    case 1: return Qt::BottomToolBarArea;
    case 2: return Qt::LeftToolBarArea;
    case 3: return Qt::RightToolBarArea;
    default: return Qt::TopToolBarArea; // 0, and anything out of range
    }
}

int PositionOf(Qt::ToolBarArea area) {
    switch (area) {
    case Qt::BottomToolBarArea: return 1;
    case Qt::LeftToolBarArea: return 2;
    case Qt::RightToolBarArea: return 3;
    default: return 0;
    }
}

// Keys that reach the pane's own frame go on to its child unchanged.
class KeyForwarder : public QObject {
public:
    KeyForwarder(QObject* parent, QWidget* child) : QObject(parent), child_(child) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (child_ && watched != child_ && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
            auto* key = static_cast<QKeyEvent*>(event);
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                           static_cast<ushort>(key->count()));
            QCoreApplication::sendEvent(child_.data(), &copy);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> child_;
};

} // namespace

void CMorvPane::Options::Exchange(LayoutNode& section) {
    section.ExchangeBool(QStringLiteral("m_bShowToolbar"), m_bShowToolbar, false);
    section.ExchangeInt(QStringLiteral("m_eToolbarPos"), m_eToolbarPos, 0);
    section.ExchangeBool(QStringLiteral("m_bShowTextBelowIcons"), m_bShowTextBelowIcons, false);
    section.ExchangeBool(QStringLiteral("m_bShowLargeIcons"), m_bShowLargeIcons, false);
}

CMorvPane::CMorvPane(int typeId) : typeId_(typeId) {}

CMorvPane::~CMorvPane() = default;

void CMorvPane::OnUpdate(CMorvPane*, int, intptr_t) {}

QWidget* CMorvPane::CreateChild(QWidget*) { return nullptr; }

void CMorvPane::FillToolbar(QToolBar*) {}

void CMorvPane::SetToolbar(uint32_t resourceId, const QString& name) {
    toolbarId_ = resourceId;
    toolbarName_ = name;
}

void CMorvPane::DockToolbar(int position) {
    if (frame_ && toolbar_) frame_->addToolBar(AreaOf(position), toolbar_.data());
}

void CMorvPane::ToggleToolbar() {
    if (toolbar_) toolbar_->setVisible(toolbar_->isHidden());
}

void CMorvPane::InheritTextBelowIcons() {
    CMorvMainFrame* main = CMorvMainFrame::Instance();
    if (!main || !toolbar_) return;
    toolbar_->setToolButtonStyle(main->TextBelowIcons() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

void CMorvPane::ApplyOptions() {
    if (!options_ || !toolbar_) return;
    DockToolbar(options_->m_eToolbarPos);
    toolbar_->setVisible(options_->m_bShowToolbar);
    toolbar_->setToolButtonStyle(options_->m_bShowTextBelowIcons ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    toolbar_->setIconSize(options_->m_bShowLargeIcons ? QSize(32, 32) : QSize(16, 16));
}

void CMorvPane::DoPropExchange(LayoutNode& section) {
    if (!options_) return;
    if (!section.IsLoading()) {
        options_->m_eToolbarPos = frame_ && toolbar_ ? PositionOf(frame_->toolBarArea(toolbar_.data())) : 0;
        options_->m_bShowToolbar = toolbar_ && !toolbar_->isHidden();
        options_->m_bShowTextBelowIcons = toolbar_ && toolbar_->toolButtonStyle() == Qt::ToolButtonTextUnderIcon;
        options_->m_bShowLargeIcons = toolbar_ && toolbar_->iconSize().width() >= 32;
    }
    options_->Exchange(section);
    if (section.IsLoading()) ApplyOptions();
}

bool CMorvPane::RouteCommand(int id) {
    switch (id) {
    case kCmdLargeIcons:
        if (!toolbar_) return false;
        toolbar_->setIconSize(toolbar_->iconSize().width() >= 32 ? QSize(16, 16) : QSize(32, 32));
        return true;
    case kCmdTextBelowIcons:
        if (!toolbar_) return false;
        toolbar_->setToolButtonStyle(toolbar_->toolButtonStyle() == Qt::ToolButtonTextUnderIcon ? Qt::ToolButtonIconOnly
                                                                                               : Qt::ToolButtonTextUnderIcon);
        return true;
    case kCmdHideToolbar:
        if (!toolbar_) return false;
        toolbar_->hide();
        return true;
    default: return child_ ? OnChildCommand(id) : false;
    }
}

bool CMorvPane::CreateWindows(CMorvMainFrame*, QDockWidget* dock) {
    if (windowsCreated_ || !dock) return windowsCreated_;
    dock_ = dock;
    if (toolbarId_ != 0) {
        // The pane's own frame hosts the toolbar, which may dock on any side of it.
        auto* frame = new QMainWindow(dock);
        frame->setWindowFlags(Qt::Widget);
        frame_ = frame;
        toolbar_ = new QToolBar(toolbarName_, frame);
        toolbar_->setObjectName(toolbarName_.isEmpty() ? QStringLiteral("PaneToolbar") : toolbarName_);
        toolbar_->setIconSize(QSize(16, 16));
        toolbar_->setAllowedAreas(Qt::AllToolBarAreas);
        toolbar_->setFloatable(true);
        frame->addToolBar(Qt::TopToolBarArea, toolbar_.data());
        FillToolbar(toolbar_.data());
        QWidget* child = CreateChild(frame);
        if (child) {
            SetView(child);
            frame->setCentralWidget(child);
            frame->installEventFilter(new KeyForwarder(frame, child));
            frame->setFocusProxy(child);
        }
        dock->setWidget(frame);
        InheritTextBelowIcons();
    } else {
        QWidget* child = CreateChild(dock);
        if (child) {
            SetView(child);
            dock->setWidget(child);
        }
    }
    windowsCreated_ = true;
    ApplyOptions();
    return true;
}

} // namespace kst
