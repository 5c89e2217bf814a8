/*
 * Builds the contents of a dockable pane once and keeps its toolbar, options record and commands
 * in step. SetToolbar has to come before CreateWindows, which nests the child in a QMainWindow
 * when a toolbar id is set and otherwise puts the child straight into the dock. From then on the
 * live toolbar is the working state: commands, context menu and customize sheet change it
 * directly, DoPropExchange reads it back when saving, and ApplyOptions pushes a loaded record onto
 * it. The widgets belong to their Qt parents and are held here through QPointer, which turns null
 * when one is destroyed.
 */
#include "foundation/ui/CMorvPane.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/ui/CMorvMainFrame.h"
#include "foundation/ui/LayoutNode.h"

namespace kst {

namespace {

// Inverse of PositionOf for 0 to 3. Other values fold to the top: 7 gives the top area, which
// PositionOf then saves as 0.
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
    // The frame is the parent and so owns the filter. The child is held weakly, so once it is
    // destroyed keys take the frame's normal path again.
    KeyForwarder(QObject* parent, QWidget* child) : QObject(parent), child_(child) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        // A key the child leaves unaccepted propagates back up to this frame: it is not sent again.
        if (child_ && watched != child_ && !forwarding_ && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The copy can live on the stack because sendEvent delivers it before returning.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                           static_cast<ushort>(key->count()));
            // Set only around the send. If the child ignores the key, Qt offers it to the parent
            // frame and this filter runs again; the flag lets that pass go on to the frame's own
            // handling instead of looping.
            forwarding_ = true;
            QCoreApplication::sendEvent(child_.data(), &copy);
            forwarding_ = false;
            // Swallows the original, since the child has already had the copy and the frame would
            // otherwise handle the key as well.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> child_;
    bool forwarding_ = false;
};

} // namespace

// The last argument of each call equals the member's initial value in the class, so the two should
// change together. An override has to call this version too if these four fields are still to be
// exchanged.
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

// Only stores the values. CreateWindows reads them once, and a resource id of 0 means a pane
// without toolbar or inner frame.
void CMorvPane::SetToolbar(uint32_t resourceId, const QString& name) {
    toolbarId_ = resourceId;
    toolbarName_ = name;
}

void CMorvPane::DockToolbar(int position) {
    // For a toolbar the frame already holds, addToolBar moves it to the new area rather than
    // adding it twice.
    if (frame_ && toolbar_) frame_->addToolBar(AreaOf(position), toolbar_.data());
}

// Returns the first match in toolbar order. An action without data reads as 0, so id 0 would find
// the first button that was given no id.
QAction* CMorvPane::Action(int id) const {
    if (Toolbar() == nullptr) return nullptr;
    for (QAction* a : Toolbar()->actions())
        if (!a->isSeparator() && a->data().toInt() == id) return a;
    return nullptr;
}

void CMorvPane::ToggleToolbar() {
    // Uses isHidden, not isVisible: a toolbar inside a pane that is itself not on screen is
    // invisible without having been hidden, and must not count as switched off.
    if (toolbar_) toolbar_->setVisible(toolbar_->isHidden());
}

void CMorvPane::InheritTextBelowIcons() {
    CMorvMainFrame* main = CMorvMainFrame::Instance();
    if (!main || !toolbar_) return;
    toolbar_->setToolButtonStyle(main->TextBelowIcons() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

// Does nothing until both the record and the toolbar exist, so options loaded before the windows
// are created wait in options_ until CreateWindows calls this again. A default record hides the
// toolbar and docks it at the top with 16 pixel icons and no text.
void CMorvPane::ApplyOptions() {
    if (!options_ || !toolbar_) return;
    DockToolbar(options_->m_eToolbarPos);
    toolbar_->setVisible(options_->m_bShowToolbar);
    toolbar_->setToolButtonStyle(options_->m_bShowTextBelowIcons ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    toolbar_->setIconSize(options_->m_bShowLargeIcons ? QSize(32, 32) : QSize(16, 16));
}

// One path for both directions, with the section deciding which. A pane without an options record
// neither saves nor loads anything here.
void CMorvPane::DoPropExchange(LayoutNode& section) {
    if (!options_) return;
    if (!section.IsLoading()) {
        options_->m_eToolbarPos = frame_ && toolbar_ ? PositionOf(frame_->toolBarArea(toolbar_.data())) : 0;
        options_->m_bShowToolbar = toolbar_ && !toolbar_->isHidden();
        options_->m_bShowTextBelowIcons = toolbar_ && toolbar_->toolButtonStyle() == Qt::ToolButtonTextUnderIcon;
        // A width of 32 or more counts as large throughout this class, so a 24 pixel toolbar is
        // saved as small.
        options_->m_bShowLargeIcons = toolbar_ && toolbar_->iconSize().width() >= 32;
    }
    options_->Exchange(section);
    if (section.IsLoading()) ApplyOptions();
}

// Each toggle derives the new state from the live toolbar, so no separate flag can drift from it.
// Without a toolbar, the pane's own commands return false at once and are not offered to the
// child.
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
    case kCmdCustomize:
        if (!toolbar_) return false;
        ShowCustomizeSheet();
        return true;
    // The ids of the two customize sheet check boxes have no case above and so end up here as
    // child commands.
    default: return child_ ? OnChildCommand(id) : false;
    }
}

// Runs to the end once. A later call returns true and changes nothing, even with another dock; a
// null dock before that returns false and leaves the pane ready for another try.
bool CMorvPane::CreateWindows(CMorvMainFrame*, QDockWidget* dock) {
    if (windowsCreated_ || !dock) return windowsCreated_;
    dock_ = dock;
    if (toolbarId_ != 0) {
        // The pane's own frame hosts the toolbar, which may dock on any side of it.
        auto* frame = new QMainWindow(dock);
        // A QMainWindow makes itself a top-level window even when given a parent. Plain widget
        // flags let it sit inside the dock.
        frame->setWindowFlags(Qt::Widget);
        frame_ = frame;
        toolbar_ = new QToolBar(toolbarName_, frame);
        // QMainWindow::saveState identifies toolbars by object name, so an unnamed toolbar still
        // gets one.
        toolbar_->setObjectName(toolbarName_.isEmpty() ? QStringLiteral("PaneToolbar") : toolbarName_);
        toolbar_->setIconSize(QSize(16, 16));
        toolbar_->setAllowedAreas(Qt::AllToolBarAreas);
        toolbar_->setFloatable(true);
        frame->addToolBar(Qt::TopToolBarArea, toolbar_.data());
        // Runs before CreateChild, so an override cannot rely on Child() here.
        FillToolbar(toolbar_.data());
        // Replaces the menu that QMainWindow would offer for its toolbars with the pane's own.
        toolbar_->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(toolbar_.data(), &QWidget::customContextMenuRequested, toolbar_.data(), [this](const QPoint& p) {
            if (QMenu* m = ToolbarContextMenu()) m->popup(toolbar_->mapToGlobal(p));
        });
        QWidget* child = CreateChild(frame);
        if (child) {
            // SetView is virtual; its base version sets child_, which RouteCommand tests before it
            // passes a command to OnChildCommand.
            SetView(child);
            frame->setCentralWidget(child);
            frame->installEventFilter(new KeyForwarder(frame, child));
            // Focus given to the frame goes to the child, so typing reaches the content directly.
            frame->setFocusProxy(child);
        }
        dock->setWidget(frame);
        // Comes before ApplyOptions below, so the main frame's text setting holds only for a pane
        // without an options record; a record overrides it.
        InheritTextBelowIcons();
    } else {
        QWidget* child = CreateChild(dock);
        if (child) {
            SetView(child);
            dock->setWidget(child);
        }
    }
    // Also set when CreateChild returned null, so an empty pane is not built again on the next
    // call.
    windowsCreated_ = true;
    ApplyOptions();
    return true;
}

// Built on first use and then reused. The toolbar owns the menu, and the connections capture this,
// so the pane has to outlive its toolbar.
QMenu* CMorvPane::ToolbarContextMenu() {
    if (!toolbar_) return nullptr;
    if (!toolbarMenu_) {
        toolbarMenu_ = new QMenu(toolbar_.data());
        const struct {
            int id;
            const char* text;
        } items[] = {{kCmdLargeIcons, "Large Icons"}, {kCmdTextBelowIcons, "Text Below Icons"}, {kCmdHideToolbar, "Hide Toolbar"}};
        for (const auto& item : items) {
            QAction* a = toolbarMenu_->addAction(QString::fromLatin1(item.text));
            a->setData(item.id);
            a->setCheckable(item.id != kCmdHideToolbar);
            const int id = item.id;
            QObject::connect(a, &QAction::triggered, toolbarMenu_.data(), [this, id] { RouteCommand(id); });
        }
        // Check marks are read from the toolbar each time the menu opens, because the customize
        // sheet, loaded options or a command may have changed it since.
        QObject::connect(toolbarMenu_.data(), &QMenu::aboutToShow, toolbarMenu_.data(), [this] {
            for (QAction* a : toolbarMenu_->actions()) {
                if (a->data().toInt() == kCmdLargeIcons) a->setChecked(toolbar_->iconSize().width() >= 32);
                if (a->data().toInt() == kCmdTextBelowIcons) a->setChecked(toolbar_->toolButtonStyle() == Qt::ToolButtonTextUnderIcon);
            }
        });
    }
    return toolbarMenu_.data();
}

// Modal: returns when the sheet closes. Changes reach the toolbar as the boxes are toggled, so
// there is only a Close button and nothing to undo.
void CMorvPane::ShowCustomizeSheet() {
    if (!toolbar_) return;
    QDialog sheet(toolbar_.data());
    sheet.setObjectName(QStringLiteral("PaneCustomizeSheet"));
    sheet.setWindowTitle(QStringLiteral("Customize"));
    auto* layout = new QVBoxLayout(&sheet);
    auto* tabs = new QTabWidget(&sheet);
    auto* page = new QWidget(tabs);
    auto* pageLayout = new QVBoxLayout(page);
    auto* text = new QCheckBox(QStringLiteral("Show Text Under Icons"), page);
    text->setObjectName(QStringLiteral("Check%1").arg(kCmdShowTextUnderIcons));
    auto* large = new QCheckBox(QStringLiteral("Show Large Icons"), page);
    large->setObjectName(QStringLiteral("Check%1").arg(kCmdShowLargeIcons));
    // The boxes take their state before the signals are connected, so opening the sheet does not
    // write to the toolbar. Icons of 48 pixels show as large and stay at 48 until the box is
    // toggled.
    text->setChecked(toolbar_->toolButtonStyle() == Qt::ToolButtonTextUnderIcon);
    large->setChecked(toolbar_->iconSize().width() >= 32);
    pageLayout->addWidget(text);
    pageLayout->addWidget(large);
    pageLayout->addStretch();
    QObject::connect(text, &QCheckBox::toggled, page, [this](bool on) {
        if (toolbar_) toolbar_->setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    });
    QObject::connect(large, &QCheckBox::toggled, page, [this](bool on) {
        if (toolbar_) toolbar_->setIconSize(on ? QSize(32, 32) : QSize(16, 16));
    });
    // The commands of the pane's toolbar, under the toolbar's name.
    auto* commands = new QWidget(tabs);
    auto* commandsLayout = new QVBoxLayout(commands);
    commandsLayout->addWidget(new QLabel(toolbarName_, commands));
    auto* list = new QListWidget(commands);
    for (QAction* a : toolbar_->actions()) {
        if (!a->isSeparator()) list->addItem(a->text());
    }
    commandsLayout->addWidget(list);
    tabs->addTab(commands, QStringLiteral("Commands"));
    tabs->addTab(page, QStringLiteral("Options"));
    // The first tab added becomes current, which would be the command list, so the options page is
    // selected explicitly.
    tabs->setCurrentWidget(page);
    layout->addWidget(tabs);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, &sheet);
    QObject::connect(box, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    layout->addWidget(box);
    sheet.exec();
}

// Needs a bound dock and a toolbar id, but not the toolbar itself, so it may run before
// CreateWindows. A second call is ignored while the first button exists.
void CMorvPane::EnableMenuButton(std::function<void()> onClick) {
    if (!dock_ || toolbarId_ == 0 || menuButton_) return;
    // A title bar of our own: the caption, the menu button, then float and close as the docking pane has them.
    auto* bar = new QWidget(dock_.data());
    bar->setObjectName(QStringLiteral("PaneCaption"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 1, 1, 1);
    auto* caption = new QLabel(dock_->windowTitle(), bar);
    // The label copies the title once at creation; this connection keeps it current afterwards.
    QObject::connect(dock_.data(), &QWidget::windowTitleChanged, caption, &QLabel::setText);
    row->addWidget(caption, 1);
    auto* menu = new QToolButton(bar);
    menu->setObjectName(QStringLiteral("PaneMenuButton"));
    menu->setArrowType(Qt::DownArrow);
    menu->setAutoRaise(true);
    menu->setToolTip(QStringLiteral("Toggle Toolbar"));
    menu->setAccessibleName(QStringLiteral("Toggle Toolbar"));
    QObject::connect(menu, &QToolButton::clicked, bar, [onClick] {
        // Calling an empty std::function throws, so a button without a handler does nothing.
        if (onClick) onClick();
    });
    row->addWidget(menu);
    auto* floating = new QToolButton(bar);
    floating->setText(QStringLiteral("\u2750"));
    // Named as the docking pane's own buttons are, for screen readers and the accessibility bus.
    floating->setAccessibleName(QStringLiteral("Float"));
    floating->setAutoRaise(true);
    QObject::connect(floating, &QToolButton::clicked, bar, [this] {
        if (dock_ && dock_->features().testFlag(QDockWidget::DockWidgetFloatable)) dock_->setFloating(!dock_->isFloating());
    });
    // A pane in the frame's centre does not float; the button shows only where it would.
    floating->setVisible(dock_->features().testFlag(QDockWidget::DockWidgetFloatable));
    // Features can change after the bar is built, so the button follows them, and the click
    // handler above tests them again.
    QObject::connect(dock_.data(), &QDockWidget::featuresChanged, floating,
                     [floating](QDockWidget::DockWidgetFeatures f) { floating->setVisible(f.testFlag(QDockWidget::DockWidgetFloatable)); });
    row->addWidget(floating);
    auto* close = new QToolButton(bar);
    close->setText(QStringLiteral("\u00d7"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoRaise(true);
    QObject::connect(close, &QToolButton::clicked, bar, [this] {
        if (dock_) dock_->close();
    });
    row->addWidget(close);
    // The dock takes ownership of the bar and shows it in place of its standard title bar.
    dock_->setTitleBarWidget(bar);
    menuButton_ = menu;
}

} // namespace kst
