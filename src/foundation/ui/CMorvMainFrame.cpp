/*
 * Runs the main window: it owns the panes, wraps them in dock widgets and carries out menu
 * commands. AttachPane stores a pane in panes_ under a new id and gives it a dock; the pane's own
 * windows are built when that dock is first shown. Dock signals carry the id and look the pane up
 * again, so a late signal for a removed pane finds nothing. DiscardPane hands a removed pane to
 * its dock so that both go together. Commands the frame does not handle go to the active pane. On
 * closing, the layout is saved before the panes are removed.
 */
#include "foundation/ui/CMorvMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/MorvLog.h"
#include "foundation/ProgramFolders.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CCustomizeDialog.h"
#include "foundation/ui/LayoutCommandIcons.h"
#include "foundation/ui/LayoutNode.h"

namespace kst {

namespace {

// Set by the frame's constructor and cleared by its destructor, so Instance() returns null outside
// that time and callers must check.
CMorvMainFrame* theFrame = nullptr;
// All user tool entries carry this same id. RebuildToolsMenu uses it to find and remove them;
// which tool to run is held in each entry's handler.
constexpr int kToolCommandId = 14301;
constexpr int kToolsPlaceholderId = 46003;

// 0 and unknown values mean left. AttachPane relies on 0 and 1 being the horizontal directions and
// on 2 and 3 being the vertical ones.
Qt::DockWidgetArea AreaOfDirection(int direction) {
    switch (direction) {
    case 1: return Qt::RightDockWidgetArea;
    case 2: return Qt::TopDockWidgetArea;
    case 3: return Qt::BottomDockWidgetArea;
    default: return Qt::LeftDockWidgetArea;
    }
}

QPalette ThemePalette(int theme) {
    QPalette p;
    QColor window, button, highlight, base(Qt::white), text(Qt::black);
    switch (theme) {
    case 2:
        window = QColor(213, 228, 242);
        button = QColor(196, 218, 240);
        highlight = QColor(255, 196, 119);
        break;
    case 6:
        window = QColor(220, 231, 245);
        button = QColor(227, 237, 249);
        highlight = QColor(51, 153, 255);
        break;
    // Theme 4 and any unknown number use these colours.
    default:
        window = QColor(230, 231, 232);
        button = QColor(238, 238, 240);
        highlight = QColor(193, 210, 238);
        break;
    }
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window.lighter(106));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, theme == 6 ? Qt::white : Qt::black);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    return p;
}

} // namespace

MorvDockWidget::MorvDockWidget(const QString& title, QWidget* parent, uint32_t id) : QDockWidget(title, parent), id_(id) {
    // At this point the children are just the parts that QDockWidget made for itself. The
    // destructor compares against this list to tell them from what was added later.
    for (QObject* part : children()) ownParts_.push_back(part);
}

// Deletes the added child widgets first and the pane after them, so a widget can still reach its
// pane while it is being destroyed. Left to the base class, the children would go after pane_ was
// already gone.
MorvDockWidget::~MorvDockWidget() {
    // Deleting one child may delete another in the list; a QPointer then turns null, and deleting
    // null does nothing.
    std::vector<QPointer<QObject>> added;
    for (QObject* child : children()) {
        if (std::find(ownParts_.begin(), ownParts_.end(), child) == ownParts_.end()) added.emplace_back(child);
    }
    for (const QPointer<QObject>& child : added) delete child.data();
    pane_.reset();
}

void MorvDockWidget::AdoptPane(std::unique_ptr<CMorvPane> pane) { pane_ = std::move(pane); }

// The Closed signal leads through OnDockClosed to DiscardPane while this function is still
// running. closing_ tells DiscardPane not to delete the dock widget on the spot.
void MorvDockWidget::closeEvent(QCloseEvent* event) {
    QDockWidget::closeEvent(event);
    closing_ = true;
    emit Closed(id_);
    closing_ = false;
}

CMorvMainFrame::CMorvMainFrame(int frameResourceId, const QString& configFolder, QWidget* parent)
    : QMainWindow(parent), frameResourceId_(frameResourceId) {
    theFrame = this;
    configFolder_ = configFolder.isEmpty() ? QString::fromStdString(GetConfigFolder(ExeBaseName())) : configFolder;
    // The file names are appended directly, so the folder must end in a slash. With the folder
    // /cfg and the base name app, the automatic layout is /cfg/app_gui.xml and the two slots are
    // app_gui1.xml and app_gui2.xml beside it.
    if (!configFolder_.endsWith(QLatin1Char('/'))) configFolder_ += QLatin1Char('/');
    const QString base = QString::fromStdString(ExeBaseName());
    autoLayoutPath_ = configFolder_ + base + QStringLiteral("_gui.xml");
    slot1Path_ = configFolder_ + base + QStringLiteral("_gui1.xml");
    slot2Path_ = configFolder_ + base + QStringLiteral("_gui2.xml");
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
    focusConnection_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

CMorvMainFrame::~CMorvMainFrame() {
    // Every pane goes with its docking pane here, while the frame is whole; nothing left for the
    // base classes to destroy may call back.
    disconnect(focusConnection_);
    activePane_ = nullptr;
    contextPane_ = nullptr;
    // The map is emptied before the panes are destroyed, so a lookup made during their destruction
    // finds nothing.
    auto panes = std::move(panes_);
    panes_.clear();
    for (auto& [id, pane] : panes) DiscardPane(std::move(pane));
    for (QPointer<MorvDockWidget>& dock : retired_) delete dock.data();
    retired_.clear();
    for (MorvDockWidget* dock : findChildren<MorvDockWidget*>()) dock->disconnect(this);
    // If another frame has registered itself since, its entry stays.
    if (theFrame == this) theFrame = nullptr;
}

CMorvMainFrame* CMorvMainFrame::Instance() { return theFrame; }

// Without a frame this gives 2, the same theme that Create applies.
int GetToolkitTheme() { return theFrame ? theFrame->GetToolkitTheme() : 2; }

QMenu* CMorvMainFrame::AddCommandMenu(const QString& title) { return menuBar()->addMenu(title); }

// Registers one action per id. Adding a second action under an id replaces the first in commands_,
// and UpdateCommandStates then no longer reaches the first.
QAction* CMorvMainFrame::AddCommand(QMenu* menu, int id, const QString& text, bool checkable) {
    auto* action = menu->addAction(text);
    action->setData(id);
    action->setCheckable(checkable);
    connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    commands_[id] = action;
    return action;
}

namespace {

void MakeTearOff(QMenu* menu, const QString& caption)
{
    constexpr int kTearOffWidth = 400;
    menu->setTearOffEnabled(true);
    menu->setWindowTitle(caption);
    menu->setMinimumWidth(kTearOffWidth);
}

} // namespace

// Builds the menus before OnCreateCommandBars, applies the theme, and then loads the stored layout
// if that is wanted. OnFrameCreated comes last, when the panes of that layout are already there.
bool CMorvMainFrame::Create() {
    // Status bar with the logo pane.
    logo_ = new QLabel(QStringLiteral("Morvane, Inc."), this);
    logo_->setObjectName(QStringLiteral("FrameLogo"));
    QFont bold = logo_->font();
    bold.setWeight(QFont::Bold);
    logo_->setFont(bold);
    logo_->setStyleSheet(QStringLiteral("color: rgb(54, 95, 145);"));
    logo_->setToolTip(QStringLiteral("Application Logo"));
    logo_->setFrameShape(QFrame::Panel);
    logo_->setFrameShadow(QFrame::Raised);
    statusBar()->insertPermanentWidget(0, logo_);

    menuBar()->setObjectName(QStringLiteral("Menu Bar"));
    auto* standard = addToolBar(QStringLiteral("Standard"));
    standard->setObjectName(QStringLiteral("Standard"));

    QMenu* window = AddCommandMenu(QStringLiteral("&Window"));
    AddCommand(window, kCmdThemeBlue, QStringLiteral("Morvane Blue"), true);
    AddCommand(window, kCmdThemeBlueVista, QStringLiteral("Morvane Blue Vista"), true);
    AddCommand(window, kCmdThemeIcyGray, QStringLiteral("Icy Gray"), true);
    window->addSeparator();
    AddCommand(window, kCmdTextBelowIcons, QStringLiteral("Text Below Toolbar Icons"), true);
    AddCommand(window, kCmdHideTitleBars, QStringLiteral("Hide Window Title Bars"), true)->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
    QMenu* layout = window->addMenu(QStringLiteral("Layout"));
    AddCommand(layout, kCmdResetLayout, QStringLiteral("Reset to Default Layout"));
    AddCommand(layout, kCmdApplyLayout1, QStringLiteral("Apply Layout 1"));
    AddCommand(layout, kCmdApplyLayout2, QStringLiteral("Apply Layout 2"));
    AddCommand(layout, kCmdLoadLayoutFromFile, QStringLiteral("Load Layout From File..."));
    layout->addSeparator();
    AddCommand(layout, kCmdSaveAsLayout1, QStringLiteral("Save As Layout 1"));
    AddCommand(layout, kCmdSaveAsLayout2, QStringLiteral("Save As Layout 2"));
    AddCommand(layout, kCmdSaveLayoutToFile, QStringLiteral("Save Layout to File..."));
    for (QAction* a : layout->actions()) {
        if (!a->isSeparator()) a->setIcon(LayoutCommandIcon(a->data().toInt()));
    }
    // Both popups can be torn off and kept beside the work as small floating bars.
    MakeTearOff(layout, QStringLiteral("Layout"));
    connect(window, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });

    toolsMenu_ = AddCommandMenu(QStringLiteral("&Tools"));
    // This entry has two uses: it is shown greyed out when there are no user tools, and it marks
    // the place where RebuildToolsMenu inserts them.
    auto* placeholder = toolsMenu_->addAction(QStringLiteral("Tools..."));
    placeholder->setData(kToolsPlaceholderId);
    toolsMenu_->addSeparator();
    AddCommand(toolsMenu_, kCmdCustomizeMenu, QStringLiteral("Customize..."));
    connect(toolsMenu_, &QMenu::aboutToShow, this, [this] { RebuildToolsMenu(); });
    MakeTearOff(toolsMenu_, QStringLiteral("Tools"));
    RefreshToolIcons();

    paneMenu_ = new QMenu(this);
    AddCommand(paneMenu_, kCmdToggleToolbar, QStringLiteral("Toggle Toolbar"), true);
    // Added without AddCommand, because the Window menu already has an action for this id and
    // commands_ must keep pointing to that one.
    QAction* hideCaptions = paneMenu_->addAction(QStringLiteral("Hide Window Title Bars "));
    connect(hideCaptions, &QAction::triggered, this, [this] { ExecuteCommand(kCmdHideTitleBars); });
    AddCommand(paneMenu_, kCmdFloatAndCenter, QStringLiteral("Float and Center"));
    QMenu* dockTo = paneMenu_->addMenu(QStringLiteral("Dock To"));
    AddCommand(dockTo, kCmdDockTop, QStringLiteral("Top"));
    AddCommand(dockTo, kCmdDockBottom, QStringLiteral("Bottom"));
    AddCommand(dockTo, kCmdDockLeft, QStringLiteral("Left"));
    AddCommand(dockTo, kCmdDockRight, QStringLiteral("Right"));
    connect(paneMenu_, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });

    OnCreateCommandBars();
    ApplyThemeBlue();
    if (loadLayoutOnCreate_) LoadLayout(autoLayoutPath_);
    OnFrameCreated();
    return true;
}

MorvDockWidget* CMorvMainFrame::CreateDockingPane(CMorvPane* pane, uint32_t id) {
    auto* dock = new MorvDockWidget(pane->GetTitle(), this, id);
    // QMainWindow matches docks by object name when it saves and restores its state, so the name
    // has to follow from the id: pane 101 is DockingPane_101.
    dock->setObjectName(QStringLiteral("DockingPane_%1").arg(id));
    // Accessibility clients find a pane by its caption.
    if (dock->accessibleName().isEmpty()) dock->setAccessibleName(pane->GetTitle());
    dock->setProperty("paneType", pane->TypeId());
    dock->setMinimumSize(pane->GetMinSize());
    dock->setMaximumSize(pane->GetMaxSize());
    dock->setContextMenuPolicy(Qt::CustomContextMenu);
    // Remembers which pane was clicked, since the commands of the shared context menu act on
    // contextPane_.
    connect(dock, &QWidget::customContextMenuRequested, this, [this, id](const QPoint& p) {
        CMorvPane* target = PaneById(id);
        if (!target || !target->DockingPane()) return;
        contextPane_ = target;
        PaneContextMenu()->popup(target->DockingPane()->mapToGlobal(p));
    });
    connect(dock, &QDockWidget::visibilityChanged, this, [this, id](bool visible) {
        if (visible) OnDockShown(id);
    });
    connect(dock, &MorvDockWidget::Closed, this, [this](uint32_t closed) { OnDockClosed(closed); });
    // An empty widget in place of the title bar hides the caption.
    if (titleBarsHidden_) dock->setTitleBarWidget(new QWidget(dock));
    pane->SetDockingPane(dock);
    pane->SetDockingPaneId(id);
    OnDockingPaneCreated(*pane);
    return dock;
}

// Takes ownership and returns a plain pointer that is valid until the pane is removed. The pane
// goes into panes_ before its dock is made, because the dock's signals look it up by id. After
// RemoveAllPanes has reset the counter, the first id is 101.
CMorvPane* CMorvMainFrame::AttachPane(std::unique_ptr<CMorvPane> pane, int direction, CMorvPane* neighbour) {
    if (!pane) return nullptr;
    const uint32_t id = static_cast<uint32_t>(100 + ++paneIdCounter_);
    CMorvPane* raw = pane.get();
    panes_[id] = std::move(pane);
    MorvDockWidget* dock = CreateDockingPane(raw, id);
    const Qt::DockWidgetArea area = AreaOfDirection(direction);
    const QSize size = raw->GetDefaultSize();
    // A floating or centred neighbour may have no place in the main window's dock layout; the new
    // dock then goes to the edge given by direction.
    if (neighbour && neighbour->DockingPane() && dockWidgetArea(neighbour->DockingPane()) != Qt::NoDockWidgetArea) {
        splitDockWidget(neighbour->DockingPane(), dock, direction <= 1 ? Qt::Horizontal : Qt::Vertical);
    } else {
        addDockWidget(area, dock);
    }
    // Just the size across the split is requested: the default width for directions 0 and 1, the
    // default height for 2 and 3.
    if (direction <= 1) resizeDocks({dock}, {size.width()}, Qt::Horizontal);
    else resizeDocks({dock}, {size.height()}, Qt::Vertical);
    // Covers a dock that is visible at once. If the visibility signal has already built the
    // windows, this call merely sends the shown-again hint. In a frame not yet on screen the dock
    // is not visible, and the signal does the work later.
    if (dock->isVisible()) OnDockShown(id);
    return raw;
}

// On the first showing it creates the pane's windows and makes the pane active; later showings
// just send a hint. A pane restored behind another tab therefore costs no windows until its tab is
// opened.
void CMorvMainFrame::OnDockShown(uint32_t id) {
    CMorvPane* pane = PaneById(id);
    if (!pane) return;
    if (pane->HasWindows()) {
        pane->OnUpdate(pane, CMorvPane::kHintShownAgain, reinterpret_cast<intptr_t>(pane));
        return;
    }
    pane->CreateWindows(this, pane->DockingPane());
    pane->EnableMenuButton([this, id] {
        if (CMorvPane* p = PaneById(id); p != nullptr && menuButtonTogglesToolbar_) p->ToggleToolbar();
    });
    SetActivePane(pane);
}

void CMorvMainFrame::OnDockClosed(uint32_t id) {
    if (CMorvPane* pane = PaneById(id)) RemovePane(pane);
}

CMorvPane* CMorvMainFrame::ShowPane(std::unique_ptr<CMorvPane> pane) {
    CMorvPane* raw = AttachPane(std::move(pane), 0, nullptr);
    return raw;
}

// A hidden pane is shown again where it was. A visible one is made to float at its present place
// and size.
void CMorvMainFrame::ShowPane(CMorvPane* pane) {
    if (!pane || !pane->DockingPane()) return;
    QDockWidget* dock = pane->DockingPane();
    if (dock->isHidden()) {
        dock->show();
        dock->raise();
        return;
    }
    QRect r = dock->isFloating() ? QRect(mapFromGlobal(dock->geometry().topLeft()), dock->size())
                                 : QRect(dock->mapTo(this, QPoint(0, 0)), dock->size());
    const QRect client = ClientArea();
    // From here the rectangle is relative to the client area, which is what CenteredFloatRect
    // returns too; the offset is added back before mapping to the screen.
    r.translate(-client.topLeft());
    // A pane in the top left corner of the client area does not keep that place but floats centred
    // at its default size.
    if (r.left() == 0 && r.top() == 0) r = CenteredFloatRect(pane);
    TakeOutOfCentre(dock);
    dock->setFloating(true);
    dock->setGeometry(QRect(mapToGlobal(r.topLeft() + client.topLeft()), r.size()));
    dock->show();
}

// The part of the frame between menu bar and status bar, in frame coordinates. Toolbars are not
// subtracted, and the height does not go below 0 in a very small window.
QRect CMorvMainFrame::ClientArea() const {
    const int top = menuBar() ? menuBar()->height() : 0;
    const int bottom = statusBar() ? statusBar()->height() : 0;
    return QRect(0, top, width(), std::max(0, height() - top - bottom));
}

// Centres the default size, widened by 20, in the client area. A pane of 500 by 200 in a client of
// 1000 by 800 has half sizes 260 and 100 around the centre (500, 400), which gives left 240, top
// 300, width 520 and height 200.
QRect CMorvMainFrame::CenteredFloatRect(const QSize& defaultSize, const QSize& clientSize) {
    const int halfW = (defaultSize.width() + 20) >> 1;
    const int halfH = defaultSize.height() >> 1;
    const int cx = clientSize.width() / 2;
    const int cy = clientSize.height() / 2;
    int left = cx - halfW, right = cx + halfW, top = cy - halfH, bottom = cy + halfH;
    if (top < 10) {
        top = 10;
        bottom += 10;
    }
    return QRect(left, top, right - left, bottom - top);
}

QRect CMorvMainFrame::CenteredFloatRect(CMorvPane* pane) const {
    return CenteredFloatRect(pane ? pane->GetDefaultSize() : QSize(400, 400), ClientArea().size());
}

CMorvPane* CMorvMainFrame::FindPane(int typeId) const {
    for (const auto& [id, pane] : panes_) {
        if (pane->TypeId() == typeId) return pane.get();
    }
    return nullptr;
}

CMorvPane* CMorvMainFrame::PaneById(uint32_t dockId) const {
    const auto it = panes_.find(dockId);
    return it == panes_.end() ? nullptr : it->second.get();
}

void CMorvMainFrame::RemovePane(CMorvPane* pane) {
    if (!pane || !pane->DockingPane()) return;
    const uint32_t id = pane->DockingPaneId();
    const auto it = panes_.find(id);
    // The id must still belong to this very pane; otherwise nothing is removed.
    if (it == panes_.end() || it->second.get() != pane) return;
    std::unique_ptr<CMorvPane> owned = std::move(it->second);
    // The entry goes before the pane is destroyed, so anything that runs meanwhile cannot look it
    // up.
    panes_.erase(it);
    DiscardPane(std::move(owned));
}

void CMorvMainFrame::RemoveAllPanes() {
    auto panes = std::move(panes_);
    panes_.clear();
    activePane_ = nullptr;
    contextPane_ = nullptr;
    for (auto& [id, pane] : panes) DiscardPane(std::move(pane));
    DeleteRetiredDocks();
    // Numbering restarts, so ids and object names are used again by the next panes. The retired
    // docks are deleted just before for that reason.
    paneIdCounter_ = 0;
    // Lets SettleLayout see that the panes it was meant for are gone.
    ++allPanesRemoved_;
}

// Runs the step now and once more when the event loop is next reached, after Qt has handled
// pending layout work. The second run is skipped if all panes were removed in between, as the step
// may refer to them.
void CMorvMainFrame::SettleLayout(std::function<void()> step) {
    if (!step) return;
    step();
    const uint64_t removals = allPanesRemoved_;
    QTimer::singleShot(0, this, [this, removals, step = std::move(step)] {
        if (removals == allPanesRemoved_) step();
    });
}

// The way out for a pane already taken from panes_. The frame's pointers to it are cleared first,
// then the dock is cut off from the frame's handlers and takes over the pane. Without a dock the
// pane is destroyed on return.
void CMorvMainFrame::DiscardPane(std::unique_ptr<CMorvPane> pane) {
    if (!pane) return;
    if (activePane_ == pane.get()) activePane_ = nullptr;
    if (contextPane_ == pane.get()) contextPane_ = nullptr;
    auto* dock = qobject_cast<MorvDockWidget*>(pane->DockingPane());
    if (!dock) return;
    dock->disconnect(this);
    // A layout restored before the docking pane is gone must not take it for the new pane of its id.
    dock->setObjectName(QString());
    removeDockWidget(dock);
    dock->AdoptPane(std::move(pane));
    // Outside closeEvent the dock can go at once. Inside it, its own code is still on the call
    // stack, so deletion waits for the event loop and the dock is kept in retired_ until then.
    if (!dock->IsClosing()) {
        delete dock;
        return;
    }
    // Drops entries whose docks Qt has already deleted, so the list does not grow with every
    // closed pane.
    retired_.erase(std::remove_if(retired_.begin(), retired_.end(), [](const QPointer<MorvDockWidget>& d) { return d.isNull(); }),
                   retired_.end());
    retired_.emplace_back(dock);
    dock->deleteLater();
}

void CMorvMainFrame::DeleteRetiredDocks() {
    auto retired = std::move(retired_);
    retired_.clear();
    for (QPointer<MorvDockWidget>& dock : retired) {
        if (!dock) continue;
        // A dock that is still inside its closeEvent stays in the list, and its pending
        // deleteLater removes it.
        if (dock->IsClosing()) retired_.push_back(dock);
        else delete dock.data();
    }
}

// The central widget and its column layout are made on first use. A central widget that is already
// set is kept and gets the column just when it has no layout.
QWidget* CMorvMainFrame::CentralHost() {
    QWidget* host = centralWidget();
    if (!host) {
        host = new QWidget(this);
        setCentralWidget(host);
    }
    if (!host->layout()) {
        auto* column = new QVBoxLayout(host);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
    }
    return host;
}

bool CMorvMainFrame::IsInCentre(const CMorvPane* pane) const {
    const QDockWidget* dock = pane ? pane->DockingPane() : nullptr;
    return dock && centralWidget() && dock->parentWidget() == centralWidget();
}

// Counts from 1, so that 0 can mean not in the centre: the first pane in the column gives 1.
int CMorvMainFrame::CentrePosition(const CMorvPane* pane) const {
    if (!IsInCentre(pane) || !centralWidget()->layout()) return 0;
    const int at = centralWidget()->layout()->indexOf(pane->DockingPane());
    return at < 0 ? 0 : at + 1;
}

void CMorvMainFrame::PlaceInCentre(CMorvPane* pane) {
    QDockWidget* dock = pane ? pane->DockingPane() : nullptr;
    if (!dock || IsInCentre(pane)) return;
    // The dock must leave the main window's dock layout before the column takes it. Removing it
    // also hides it, hence the show() at the end.
    removeDockWidget(dock);
    dock->setFloating(false);
    // Inside the column the dock is an ordinary child widget, so dragging and floating are
    // switched off; TakeOutOfCentre turns them on again.
    dock->setFeatures(QDockWidget::DockWidgetClosable);
    CentralHost()->layout()->addWidget(dock);
    dock->show();
}

// Undoes PlaceInCentre and does nothing for a dock that is not in the centre, so callers can use
// it before any move.
void CMorvMainFrame::TakeOutOfCentre(QDockWidget* dock) {
    QWidget* host = centralWidget();
    if (!dock || !host || dock->parentWidget() != host) return;
    if (host->layout()) host->layout()->removeWidget(dock);
    dock->setParent(this);
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    // Only a docking pane of the main window's layout can float and dock again.
    addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->show();
}

// Returns the remembered pane, or else finds the one that contains the focused widget and
// remembers it. Null when neither exists.
CMorvPane* CMorvMainFrame::GetActivePane() {
    if (activePane_) return activePane_;
    QWidget* focus = QApplication::focusWidget();
    for (const auto& [id, pane] : panes_) {
        if (focus && pane->DockingPane() && pane->DockingPane()->isAncestorOf(focus)) {
            activePane_ = pane.get();
            return activePane_;
        }
    }
    return nullptr;
}

void CMorvMainFrame::OnFocusChanged(QWidget* now) {
    // No widget has the focus, for instance when another application is in front. The active pane
    // stays, as it does when the focus moves to a widget outside all panes.
    if (!now) return;
    for (const auto& [id, pane] : panes_) {
        if (pane->DockingPane() && pane->DockingPane()->isAncestorOf(now)) {
            if (activePane_ != pane.get()) SetActivePane(pane.get());
            return;
        }
    }
}

void CMorvMainFrame::UpdateAllPanes(int hint, CMorvPane* sender, intptr_t object) {
    // The receivers are gathered first and called after the loop, so a handler that adds a pane
    // does not disturb the walk through panes_.
    std::vector<CMorvPane*> targets;
    for (const auto& [id, pane] : panes_) {
        if (pane.get() != sender) targets.push_back(pane.get());
        // A caption may follow the state of what the pane shows (a source's role); the
        // accessible name keeps to the caption unless someone gave it another.
        QDockWidget* dock = pane->DockingPane();
        const QString title = pane->GetTitle();
        if (dock && dock->windowTitle() != title) {
            // This comparison needs the old caption, so it comes before setWindowTitle.
            if (dock->accessibleName() == dock->windowTitle()) dock->setAccessibleName(title);
            dock->setWindowTitle(title);
        }
    }
    for (CMorvPane* p : targets) p->OnUpdate(sender, hint, object);
}

// Numbers other than 2 and 6 become 4. The palette is set on the docks as well as on the frame,
// and the panes are then told, so that they can adapt what the palette does not reach.
void CMorvMainFrame::ApplyTheme(int theme) {
    theme_ = theme == 2 || theme == 6 ? theme : 4;
    setPalette(ThemePalette(theme_));
    for (const auto& [id, pane] : panes_) {
        if (pane->DockingPane()) pane->DockingPane()->setPalette(ThemePalette(theme_));
    }
    update();
    UpdateAllPanes(CMorvPane::kHintThemeChanged, nullptr, 0);
}

void CMorvMainFrame::ApplyThemeBlue() { ApplyTheme(2); }
void CMorvMainFrame::ApplyThemeBlueVista() { ApplyTheme(6); }
void CMorvMainFrame::ApplyThemeIcyGray() { ApplyTheme(4); }

void CMorvMainFrame::SetTextBelowIcons(bool on) {
    textBelowIcons_ = on;
    // Direct children only, so toolbars inside the panes keep their style.
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        bar->setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    }
}

void CMorvMainFrame::SetTitleBarsHidden(bool hidden) {
    titleBarsHidden_ = hidden;
    for (const auto& [id, pane] : panes_) {
        QDockWidget* dock = pane->DockingPane();
        if (!dock) continue;
        // The old replacement bar is fetched first and deleted once the dock no longer uses it. It
        // is null while the normal caption is shown, and deleting null does nothing.
        QWidget* old = dock->titleBarWidget();
        dock->setTitleBarWidget(hidden ? new QWidget(dock) : nullptr);
        delete old;
    }
}

QAction* CMorvMainFrame::CommandAction(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

QMenu* CMorvMainFrame::PaneContextMenu() { return paneMenu_; }

// Runs each time the Window menu or the pane menu opens, so enabled states and check marks need no
// upkeep when a setting changes elsewhere.
void CMorvMainFrame::UpdateCommandStates() {
    auto set = [this](int id, bool enabled, bool checked) {
        if (QAction* a = CommandAction(id)) {
            a->setEnabled(enabled);
            a->setChecked(checked);
        }
    };
    set(kCmdThemeBlue, true, theme_ == 2);
    set(kCmdThemeBlueVista, true, theme_ == 6);
    set(kCmdThemeIcyGray, true, theme_ == 4);
    set(kCmdTextBelowIcons, true, textBelowIcons_);
    set(kCmdHideTitleBars, true, titleBarsHidden_);
    // A toolbar id of 0 means that the pane has no toolbar, which disables the entry. The check
    // mark also needs a toolbar that exists and is not hidden.
    const bool hasToolbar = contextPane_ && contextPane_->ToolbarId() != 0;
    set(kCmdToggleToolbar, hasToolbar, hasToolbar && contextPane_->Toolbar() && !contextPane_->Toolbar()->isHidden());
    for (int id : {kCmdFloatAndCenter, kCmdDockTop, kCmdDockBottom, kCmdDockLeft, kCmdDockRight}) set(id, contextPane_ != nullptr, false);
}

// The order matters: a centred pane must first return to the main window's dock layout, then stop
// floating, before it is given its new edge.
void CMorvMainFrame::DockContextPane(Qt::DockWidgetArea area) {
    if (!contextPane_ || !contextPane_->DockingPane()) return;
    QDockWidget* dock = contextPane_->DockingPane();
    TakeOutOfCentre(dock);
    dock->setFloating(false);
    addDockWidget(area, dock);
    dock->show();
}

// True means that the command was dealt with here, even if its dialog was cancelled or there was
// no pane to act on. Ids without a case go to the active pane, whose answer is returned.
bool CMorvMainFrame::ExecuteCommand(int id) {
    switch (id) {
    case kCmdCustomize:
    case kCmdCustomizeMenu: ShowCustomizeDialog(); return true;
    case kCmdThemeBlue: ApplyThemeBlue(); return true;
    case kCmdThemeBlueVista: ApplyThemeBlueVista(); return true;
    case kCmdThemeIcyGray: ApplyThemeIcyGray(); return true;
    case kCmdTextBelowIcons: SetTextBelowIcons(!textBelowIcons_); return true;
    case kCmdHideTitleBars: SetTitleBarsHidden(!titleBarsHidden_); return true;
    case kCmdResetLayout: ResetLayout(); return true;
    case kCmdApplyLayout1: ApplyLayoutCommand(slot1Path_); return true;
    case kCmdApplyLayout2: ApplyLayoutCommand(slot2Path_); return true;
    case kCmdLoadLayoutFromFile: {
        FileDialogRequest r;
        r.defaultExtension = "xml";
        r.filter = "XML Layout Files (*.xml)|*.xml|All Files (*.*)|*.*||";
        r.folder = configFolder_.toStdString();
        if (auto path = Prompts().AskOpenFile(r)) OnLoadLayoutFile(QString::fromStdString(*path));
        return true;
    }
    case kCmdSaveAsLayout1: ExplicitSave(slot1Path_); return true;
    case kCmdSaveAsLayout2: ExplicitSave(slot2Path_); return true;
    case kCmdSaveLayoutToFile: {
        FileDialogRequest r;
        r.defaultExtension = "xml";
        r.filter = "XML Layout Files (*.xml)|*.xml|All Files (*.*)|*.*||";
        r.folder = configFolder_.toStdString();
        r.overwritePrompt = false;
        if (auto path = Prompts().AskSaveFile(r)) ExplicitSave(QString::fromStdString(*path));
        return true;
    }
    case kCmdToggleToolbar:
        if (contextPane_) contextPane_->ToggleToolbar();
        return true;
    case kCmdFloatAndCenter:
        if (contextPane_ && contextPane_->DockingPane()) {
            // The rectangle is relative to the client area, so the client's offset is added before
            // it is mapped to the screen.
            const QRect r = CenteredFloatRect(contextPane_).translated(ClientArea().topLeft());
            TakeOutOfCentre(contextPane_->DockingPane());
            contextPane_->DockingPane()->setFloating(true);
            contextPane_->DockingPane()->setGeometry(QRect(mapToGlobal(r.topLeft()), r.size()));
        }
        return true;
    case kCmdDockTop: DockContextPane(Qt::TopDockWidgetArea); return true;
    case kCmdDockBottom: DockContextPane(Qt::BottomDockWidgetArea); return true;
    case kCmdDockLeft: DockContextPane(Qt::LeftDockWidgetArea); return true;
    case kCmdDockRight: DockContextPane(Qt::RightDockWidgetArea); return true;
    // Both ids reach the view as the plain print command. Without an active pane that has a child,
    // the result is false.
    case kCmdPrint:
    case kCmdPrintDirect:
        // Printing belongs to a view: the active pane's view gets the print command.
        if (CMorvPane* active = GetActivePane(); active != nullptr && active->Child() != nullptr) return active->RouteCommand(kCmdPrint);
        return false;
    case kCmdPrintPreview:
        if (CMorvPane* active = GetActivePane(); active != nullptr && active->Child() != nullptr) return active->RouteCommand(kCmdPrintPreview);
        return false;
    default: break;
    }
    if (CMorvPane* active = GetActivePane()) return active->RouteCommand(id);
    return false;
}

void CMorvMainFrame::OnLoadLayoutFile(const QString& path) { ApplyLayoutCommand(path); }

void CMorvMainFrame::ShowCustomizeDialog() {
    CCustomizeDialog dialog(this, toolsPageShown_);
    dialog.exec();
}

// Runs whenever the Tools menu opens: it removes the old tool entries and inserts one for each
// tool now in the list, so edits to the list show up without further notice.
void CMorvMainFrame::RebuildToolsMenu() {
    if (!toolsMenu_) return;
    QAction* placeholder = nullptr;
    for (QAction* a : toolsMenu_->actions()) {
        if (a->data().toInt() == kToolCommandId) {
            toolsMenu_->removeAction(a);
            a->deleteLater();
        } else if (a->data().toInt() == kToolsPlaceholderId) {
            placeholder = a;
        }
    }
    if (!placeholder) return;
    const CToolsList& tools = UserTools();
    if (tools.tools.empty()) {
        placeholder->setVisible(true);
        placeholder->setEnabled(false);
        return;
    }
    placeholder->setVisible(false);
    // The new entries go before the action that follows the placeholder. That action stays the
    // same through the loop, so the tools keep their list order.
    QAction* before = nullptr;
    const auto actions = toolsMenu_->actions();
    for (int i = 0; i + 1 < actions.size(); ++i) {
        if (actions[i] == placeholder) before = actions[i + 1];
    }
    for (size_t i = 0; i < tools.tools.size(); ++i) {
        auto* a = new QAction(QString::fromStdString(tools.tools[i].title), toolsMenu_);
        if (tools.tools[i].iconId != 0) a->setIcon(ToolIcon(tools.tools[i].iconId));
        a->setData(kToolCommandId);
        // The handler keeps its own copy, as the list may change while the entry exists.
        const CToolRec tool = tools.tools[i];
        connect(a, &QAction::triggered, this, [this, tool] { RunTool(tool); });
        toolsMenu_->insertAction(before, a);
    }
}

// Ids are 8000 plus the position in the list, and a tool without an icon still uses up its number:
// the third tool gets 8002 in any case. An iconId of 0 means no icon, and the menu then shows the
// title alone.
void CMorvMainFrame::RefreshToolIcons() {
    toolIcons_.clear();
    const MorvPaths paths;
    const QFileIconProvider provider;
    int imageId = 8000;
    for (CToolRec& tool : UserTools().tools) {
        tool.iconId = 0;
        std::string file = paths.FindProgramFile(tool.command);
        // If the search finds nothing, the command is tried as it was entered.
        if (file.empty()) file = tool.command;
        const QFileInfo info(QString::fromStdString(file));
        if (info.exists() && info.isFile()) {
            const QIcon icon = provider.icon(info);
            if (!icon.isNull() && (!icon.pixmap(16, 16).isNull() || !icon.pixmap(32, 32).isNull())) {
                toolIcons_[imageId] = icon;
                tool.iconId = imageId;
            }
        }
        ++imageId;
    }
}

QIcon CMorvMainFrame::ToolIcon(int iconId) const {
    const auto it = toolIcons_.find(iconId);
    return it == toolIcons_.end() ? QIcon() : it->second;
}

void CMorvMainFrame::RunTool(const CToolRec& tool) {
    const MorvPaths paths;
    RunUserTool(tool, GetActiveFilePath(), paths, Prompts());
}

void CMorvMainFrame::closeEvent(QCloseEvent* event) {
    SaveOnExit();
    QMainWindow::closeEvent(event);
}

// Works once. After the first run the panes are gone, and a second save would store an empty
// arrangement over the good one.
void CMorvMainFrame::SaveOnExit() {
    if (savedOnExit_) return;
    savedOnExit_ = true;
    // A failed save leaves the earlier layout file as it was; the user learns why the arrangement
    // will not be back.
    if (saveLayoutOnExit_) ExplicitSave(autoLayoutPath_);
    // The panes have to exist while the layout is written, so they are removed after it.
    RemoveAllPanes();
}

} // namespace kst
