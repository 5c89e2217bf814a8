// Window layout files of the main frame: the automatic file, Layout 1 and 2, and any chosen file.
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CMorvMainFrame.h"
#include "foundation/ui/LayoutNode.h"

namespace kst {

namespace {
// Upper limit on the Pane entries read from one layout file. Skipped and repeated entries count
// too; reading stops at entry 1001 and the panes made so far are kept.
constexpr int kMaxLayoutPanes = 1000;
}

// One routine serves both directions: SaveState calls it to write the fields and LoadState to read
// them, so a key renamed here no longer matches files saved earlier. The theme default passed is
// 6, while a fresh struct starts at 2.
void CMorvGUIOptions::Exchange(LayoutNode& section) {
    section.ExchangeInt(QStringLiteral("MorvGUITheme"), theme, 6);
    section.ExchangeBool(QStringLiteral("TextBelowToolbarIcons"), textBelowIcons, false);
    section.ExchangeBool(QStringLiteral("HideTitleBars"), hideTitleBars, false);
    section.ExchangeString(QStringLiteral("Tools"), tools, QString());
}

namespace {

// Shared by saving and loading. The x2 and y2 keys hold the right and bottom edges, not a width
// and height.
void ExchangePlacement(LayoutNode& s, MorvWindowPlacement& p) {
    s.ExchangeInt(QStringLiteral("MorvWindowPos_flags"), p.flags, 0);
    s.ExchangeInt(QStringLiteral("MorvWindowPos_showCmd"), p.showCmd, 1);
    s.ExchangeInt(QStringLiteral("MorvWindowPos_ptMinPosition_x"), p.minX, 0);
    s.ExchangeInt(QStringLiteral("MorvWindowPos_ptMinPosition_y"), p.minY, 0);
    s.ExchangeInt(QStringLiteral("MorvWindowPos_ptMaxPosition_x"), p.maxX, 0);
    s.ExchangeInt(QStringLiteral("MorvWindowPos_ptMaxPosition_y"), p.maxY, 0);
    s.ExchangeInt(QStringLiteral("MorvWindowPos_rcNormalPosition_x"), p.left, 0);
    s.ExchangeInt(QStringLiteral("MorvWindowPos_rcNormalPosition_y"), p.top, 0);
    s.ExchangeInt(QStringLiteral("MorvWindowPos_rcNormalPosition_x2"), p.right, 0);
    s.ExchangeInt(QStringLiteral("MorvWindowPos_rcNormalPosition_y2"), p.bottom, 0);
}

// The key must come out the same on saving and loading, or a pane does not find its options again.
// A pane titled "Log" of type 5 in docking pane 101 gives "Log_5_101" before MakeLayoutSectionKey;
// without a docking pane the last part is -1.
QString SectionNameOf(const CMorvPane& pane) {
    const int id = pane.DockingPane() ? static_cast<int>(pane.DockingPaneId()) : -1;
    return MakeLayoutSectionKey(QStringLiteral("%1_%2_%3").arg(pane.GetTitle()).arg(pane.TypeId()).arg(id));
}

QString ToolsDescription(const CToolsList& list) {
    QString out;
    for (const CToolRec& t : list.tools) {
        out += QStringLiteral("%1: %2 %3\n").arg(QString::fromStdString(t.title), QString::fromStdString(t.command),
                                                QString::fromStdString(t.arguments));
    }
    return out.isEmpty() ? QStringLiteral("(none)\n") : out;
}

} // namespace

// A slot number other than 2 means slot 1. HasSavedLayout and LoadSavedLayout count from 0 and add
// 1, so their n = 1 arrives here as 2.
QString CMorvMainFrame::LayoutSlotPath(int slot) const { return slot == 2 ? slot2Path_ : slot1Path_; }

// Section names are built from the registered panes, so on loading the panes must be rebuilt
// first.
void CMorvMainFrame::ExchangePaneOptions(LayoutNode& root) {
    for (const auto& [id, pane] : panes_) {
        if (!pane->GetOptions()) continue;
        pane->DoPropExchange(root.Section(SectionNameOf(*pane)));
    }
}

void CMorvMainFrame::SaveState(LayoutNode& root) {
    LayoutNode& bars = root.Section(QStringLiteral("CommandBars"));
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        LayoutNode& b = bars.Section(QStringLiteral("Bar"));
        QString name = bar->objectName();
        // isHidden tells whether the bar itself was hidden. isVisible would also be false while
        // the frame is not on screen, and the bar would be stored as switched off.
        bool visible = !bar->isHidden();
        b.ExchangeString(QStringLiteral("Name"), name, QString());
        b.ExchangeBool(QStringLiteral("Visible"), visible, true);
    }

    LayoutNode& docking = root.Section(QStringLiteral("DockingPane"));
    // Qt's state blob records where toolbars and docking panes sit but cannot create them. The
    // Pane entries below list what has to exist before restoreState can place it.
    QByteArray state = saveState();
    docking.ExchangeBinary(QStringLiteral("State"), state);
    for (const auto& [id, pane] : panes_) {
        LayoutNode& p = docking.Section(QStringLiteral("Pane"));
        int paneId = static_cast<int>(id);
        int type = pane->TypeId();
        QString title = pane->GetTitle();
        p.ExchangeInt(QStringLiteral("Id"), paneId, 0);
        p.ExchangeString(QStringLiteral("Title"), title, QString());
        p.ExchangeInt(QStringLiteral("IconId"), type, 0);
        // The main window's own state leaves out the panes of the centre.
        int centre = CentrePosition(pane.get());
        p.ExchangeInt(QStringLiteral("Centre"), centre, 0);
    }

    // guiOptions_ still holds what the last load put there, so the live settings are copied in
    // before it is written.
    guiOptions_.theme = theme_;
    guiOptions_.textBelowIcons = textBelowIcons_;
    guiOptions_.hideTitleBars = titleBarsHidden_;
    guiOptions_.tools = QString::fromStdString(UserTools().ToText());
    guiOptions_.Exchange(root.Section(QStringLiteral("MorvGUI")));

    OnSaveState(root);
    ExchangePaneOptions(root);

    // Works on a copy, so saving leaves placement_ as it was.
    MorvWindowPlacement p = placement_;
    // While maximized, the normal geometry is the size to return to. It can be invalid for a
    // window not shown yet; the current geometry then stands in.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.flags = 0;
    // Minimized is stored as normal, so the window does not come back minimized.
    p.showCmd = isMaximized() ? 3 : 1;
    p.minX = p.minY = p.maxX = p.maxY = -1;
    p.left = normal.x();
    p.top = normal.y();
    // The edge is x + width, not QRect::right(), which is one less. With x = 100 and width 800
    // this stores 900, and ShowWindowFromPlacement gets 900 - 100 = 800 back.
    p.right = normal.x() + normal.width();
    p.bottom = normal.y() + normal.height();
    ExchangePlacement(root.Section(QStringLiteral("WindowPlacement")), p);
}

// Creates the listed panes hidden, fills the centre, then lets restoreState place the rest. On
// false the panes made so far stay registered; LoadLayout removes them.
bool CMorvMainFrame::RebuildPanesFromLayout(LayoutNode& docking) {
    paneIdCounter_ = 0;
    int count = 0;
    std::vector<std::pair<int, CMorvPane*>> centre;
    std::vector<QDockWidget*> created;
    for (LayoutNode* entry : docking.Sections(QStringLiteral("Pane"))) {
        if (++count > kMaxLayoutPanes) break;
        int id = 0, type = 0, position = 0;
        QString title;
        entry->ExchangeInt(QStringLiteral("Id"), id, 0);
        entry->ExchangeInt(QStringLiteral("IconId"), type, 0);
        entry->ExchangeString(QStringLiteral("Title"), title, QString());
        entry->ExchangeInt(QStringLiteral("Centre"), position, 0);
        if (id <= 100) continue; // not a docking-pane id of ours
        const auto dockId = static_cast<uint32_t>(id);
        // A repeated id makes no second pane, and the later entry's type and centre position are
        // ignored.
        if (!PaneById(dockId)) {
            // An entry without a type uses its docking-pane id as the type. One pane that cannot
            // be created rejects the whole layout.
            std::unique_ptr<CMorvPane> pane = CreatePane(type != 0 ? type : id, dockId);
            if (!pane) return false;
            CMorvPane* raw = pane.get();
            panes_[dockId] = std::move(pane);
            MorvDockWidget* dock = CreateDockingPane(raw, dockId);
            // Hidden until the docking layout places it: a column of every pane would set the
            // window's minimum size and grow the window.
            dock->hide();
            addDockWidget(Qt::LeftDockWidgetArea, dock);
            if (position > 0) centre.emplace_back(position, raw);
            else created.push_back(dock);
        }
        // Ends as the highest id less 100: ids 101 and 105 leave 5, even if 105 comes first.
        paneIdCounter_ = std::max(paneIdCounter_, id - 100);
    }
    // SaveState writes entries in id order, not centre order. If 101 has position 2 and 103
    // position 1, sorting places 103 first; equal positions keep their file order.
    std::stable_sort(centre.begin(), centre.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [position, pane] : centre) PlaceInCentre(pane);
    QByteArray state;
    docking.ExchangeBinary(QStringLiteral("State"), state);
    // The new docking panes are still hidden here. Without a usable state nothing else would show
    // them, so they appear where addDockWidget put them.
    if (state.isEmpty() || !restoreState(state)) {
        if (!state.isEmpty()) KST_LOG(0, "C406", "The docking layout could not be restored; the panes keep their places");
        for (QDockWidget* dock : created) dock->show();
    }
    for (const auto& [id, pane] : panes_) {
        if (pane->DockingPane() && pane->DockingPane()->isVisible() && !pane->HasWindows()) OnDockShown(id);
    }
    return true;
}

// Order matters: old panes go first, and a failed rebuild returns before options, placement or
// tools change. The theme and title bars are only read here; ShowWindowFromPlacement applies them.
bool CMorvMainFrame::LoadState(LayoutNode& root) {
    RemoveAllPanes();
    if (LayoutNode* bars = root.FindSection(QStringLiteral("CommandBars"))) {
        for (LayoutNode* b : bars->Sections(QStringLiteral("Bar"))) {
            QString name;
            bool visible = true;
            b->ExchangeString(QStringLiteral("Name"), name, QString());
            b->ExchangeBool(QStringLiteral("Visible"), visible, true);
            // In Qt a null name matches any child, so an entry without a name must not reach
            // setVisible or it would switch an unrelated bar.
            if (QToolBar* bar = findChild<QToolBar*>(name, Qt::FindDirectChildrenOnly); bar && !name.isEmpty()) bar->setVisible(visible);
        }
    }
    if (LayoutNode* docking = root.FindSection(QStringLiteral("DockingPane"))) {
        if (!RebuildPanesFromLayout(*docking)) return false;
    }
    guiOptions_.Exchange(root.Section(QStringLiteral("MorvGUI")));
    SetTextBelowIcons(guiOptions_.textBelowIcons);
    ExchangePlacement(root.Section(QStringLiteral("WindowPlacement")), placement_);

    CToolsList loaded;
    loaded.FromText(guiOptions_.tools.toStdString());
    bool adopt = true;
    // The question comes only for a file outside the configuration folder whose tool list is not
    // empty and differs from the current one.
    if (loadingFromOutside_ && !loaded.SameTools(UserTools()) && !loaded.tools.empty()) {
        // Tools are commands run from the menu: a file from elsewhere does not change them unasked.
        const QString text = QStringLiteral("The layout file holds these tools:\n%1\nThe current tools are:\n%2\nUse the tools of the layout file?")
                                 .arg(ToolsDescription(loaded), ToolsDescription(UserTools()));
        adopt = Prompts().ShowMessage(text.toStdString(), PromptButtons::YesNo, PromptIcon::Question) == PromptAnswer::Yes;
    }
    if (adopt) UserTools() = loaded;
    if (UserTools().tools.empty()) CreateDefaultTools();
    // Icon ids follow the tools' positions, so this waits until the list is final.
    RefreshToolIcons();

    OnLoadState(root);
    ExchangePaneOptions(root);
    layoutLoaded_ = true;
    return true;
}

bool CMorvMainFrame::SaveLayout(const QString& path, QString* error) {
    LayoutNode root(QStringLiteral("Settings"), false);
    SaveState(root);
    return root.WriteFile(path, error);
}

// Returns false in two cases, both ending with the default panes and tools. An unreadable file or
// wrong root leaves layoutLoadFailed_ false; a file that was read but rejected by LoadState sets
// it.
bool CMorvMainFrame::LoadLayout(const QString& path) {
    layoutLoadFailed_ = false;
    QString error;
    std::unique_ptr<LayoutNode> root = LayoutNode::ReadFile(path, &error);
    if (root && root->Name() != QLatin1String("Settings")) {
        error = QStringLiteral("root element is not Settings");
        root.reset();
    }
    if (!root) {
        // A file that does not exist is not logged, only one that is there but cannot be used.
        if (QFileInfo::exists(path)) {
            KST_LOG(0, "C407", "Cannot read the window layout %s: %s", path.toLocal8Bit().constData(), error.toLocal8Bit().constData());
        }
        RemoveAllPanes();
        CreateDefaultPanes(1);
        CreateDefaultTools();
        return false;
    }
    // Canonical paths resolve links and "..", so the configuration folder is recognised however
    // the path is spelled.
    const QString folder = QFileInfo(path).absoluteDir().canonicalPath();
    loadingFromOutside_ = folder != QDir(configFolder_).canonicalPath();
    const bool loaded = LoadState(*root);
    loadingFromOutside_ = false;
    if (!loaded) {
        // Panes already made for the rejected layout go before the default set is built.
        RemoveAllPanes();
        CreateDefaultPanes(1);
        CreateDefaultTools();
        layoutLoadFailed_ = true;
        return false;
    }
    return true;
}

void CMorvMainFrame::ReadWindowPlacement(const QString& path) {
    std::unique_ptr<LayoutNode> root = LayoutNode::ReadFile(path, nullptr);
    if (!root) return;
    ExchangePlacement(root->Section(QStringLiteral("WindowPlacement")), placement_);
}

// The argument counts only when no normal rectangle is stored; otherwise the stored showCmd wins.
// Returns whether the window was visible before the call.
bool CMorvMainFrame::ShowWindowFromPlacement(int showCmd) {
    const bool wasVisible = isVisible();
    if (placement_.HasNormalRect()) {
        // Set before maximizing, so that restoring the window later returns to this rectangle.
        setGeometry(placement_.left, placement_.top, placement_.right - placement_.left, placement_.bottom - placement_.top);
        showCmd = placement_.showCmd;
    }
    if (showCmd == 3) showMaximized();
    else if (showCmd == 2) showMinimized();
    else showNormal();
    placement_.showCmd = isMaximized() ? 3 : 1;
    ApplyTheme(guiOptions_.theme);
    SetTitleBarsHidden(guiOptions_.hideTitleBars);
    return wasVisible;
}

bool CMorvMainFrame::LayoutSlotExists(int slot) const {
    const QFileInfo info(LayoutSlotPath(slot));
    return info.exists() && info.isFile();
}

// The window is shown even when loading fails, with the default panes and the placement held
// before.
bool CMorvMainFrame::ApplyLayoutFile(const QString& path) {
    const bool loaded = LoadLayout(path);
    ShowWindowFromPlacement(1);
    return loaded;
}

bool CMorvMainFrame::ApplyLayoutSlot(int slot) { return ApplyLayoutFile(LayoutSlotPath(slot)); }

bool CMorvMainFrame::SaveLayoutSlot(int slot) { return SaveLayout(LayoutSlotPath(slot)); }

// Only the panes are reset; toolbars, theme, tools and window placement stay.
void CMorvMainFrame::ResetLayout() {
    RemoveAllPanes();
    CreateDefaultPanes(1);
    update();
}

void CMorvMainFrame::ApplyLayoutCommand(const QString& path) {
    const QFileInfo info(path);
    // Checked before anything is removed: LoadLayout would answer a missing file by replacing the
    // current panes with the default set.
    if (!info.exists() || !info.isFile()) {
        Prompts().ShowMessage("Saved layout does not exist!", PromptButtons::Ok, PromptIcon::None);
        return;
    }
    RemoveAllPanes();
    if (!ApplyLayoutFile(path)) Prompts().ShowMessage("Unable to load the requested layout!", PromptButtons::Ok, PromptIcon::None);
    update();
}

void CMorvMainFrame::ExplicitSave(const QString& path) {
    QString error;
    if (!SaveLayout(path, &error)) {
        KST_LOG(0, "C405", "Cannot save the window layout %s: %s", path.toLocal8Bit().constData(), error.toLocal8Bit().constData());
        Prompts().ShowMessage(QStringLiteral("Unable to save the layout to %1: %2").arg(path, error).toStdString(), PromptButtons::Ok,
                              PromptIcon::Error);
    }
}

} // namespace kst
