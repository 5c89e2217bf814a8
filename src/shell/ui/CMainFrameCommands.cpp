/*
 * Turns the command tables into menus, toolbars and shortcuts, keeps their states current and
 * carries out the chosen commands. OnCreateCommandBars() fills the menus first, because the
 * shortcuts and BuildToolbars() look up the same actions by command id. UpdateCommandUI() weighs
 * each command's rule against the core's present conditions; it runs on the frame's timer, before
 * a menu opens and after many commands. ExecuteCommand() tries panes, DVR commands and the
 * numbered source ranges before its switch, and leaves the rest to the base frame.
 */
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "experiments/ExperimentList.h"
#include "experiments/extractor/ExtractorController.h"
#include "experiments/ui/CExtractDialog.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "platform/Folders.h"
#include "panes/CPropWndRec.h"
#include "recording/SourceControl.h"
#include "shell/CommandStates.h"
#include "shell/FrameCommands.h"
#include "shell/FrameFormats.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/ui/CEquipmentDlg.h"
#include "shell/ui/CKSTAboutDlg.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/FramePanes.h"

namespace kst {

namespace {

QString DisplayName()
{
    const QString n = QApplication::applicationDisplayName();
    return n.isEmpty() ? QStringLiteral("Kestrio Atelion") : n;
}

// The menus before the base frame's Window menu, in menu-bar order.
const char* const kOwnMenus[] = {"&File", "&View", "&DVR", "T&racker"};

// Toolbar buttons in order (0 a separator); the File toolbar keeps only the factory settings and
// the Tracker toolbar the modes a camera may use.
const std::vector<int> kFileBar = {cmd::kRestoreFactory};
const std::vector<int> kTrackerBar = {cmd::kObjectContour, cmd::kLed, cmd::kExtendedColorMarkers};
const std::vector<int> kDvrBar = {cmd::kArm,          cmd::kRecord,        cmd::kPause,
                                  cmd::kStop,         cmd::kRecordFile,    cmd::kPlaybackFile,
                                  cmd::kPauseFile,    cmd::kStopFile,      cmd::kStartStopConditions};
std::vector<int> ViewBar()
{
    std::vector<int> v = {cmd::kPaneGlobal};
    v.insert(v.end(), kAllWindowsIds.begin(), kAllWindowsIds.end());
    for (const int id : {cmd::kPaneEventCombinations, cmd::kPaneInputEvents, cmd::kPaneEventStatistics,
                         cmd::kPane3DProperties, cmd::kPane3DView, cmd::kPaneVideoEdit, cmd::kPaneBehaviorDefinitions,
                         cmd::kPaneBehaviorOccurrences, cmd::kPaneExperiments, cmd::kPaneSessions, cmd::kPaneMessages}) {
        v.push_back(id);
    }
    return v;
}

} // namespace

// Knows only the menus that went through EnsureMenu(), under their full path with the ampersands.
// A menu of the base frame gives null here until EnsureMenu() has adopted it.
QMenu* CMainFrame::Menu(const QString& path) const
{
    const auto it = menus_.find(path);
    return it == menus_.end() ? nullptr : it->second;
}

QToolBar* CMainFrame::Toolbar(const QString& name) const
{
    const auto it = toolbars_.find(name);
    return it == toolbars_.end() ? nullptr : it->second;
}

// Finds the menu of a path or builds it, calling itself for the parent: "&View/Source &1" first
// ensures "&View" and then adds "Source &1" to it. The result is stored in menus_, so a path is
// built only once.
QMenu* CMainFrame::EnsureMenu(const QString& path)
{
    if (QMenu* m = Menu(path)) {
        return m;
    }
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    QMenu* menu = nullptr;
    if (slash < 0) {
        // A top-level menu the base frame already has (Window, Tools) is reused.
        for (QAction* a : menuBar()->actions()) {
            if (a->menu() != nullptr && a->text() == path) {
                menu = a->menu();
            }
        }
        if (menu == nullptr) {
            menu = new QMenu(path, this);
            // Inserting before a null action appends, so a new menu that is not listed in
            // kOwnMenus goes to the end of the bar.
            QAction* before = nullptr;
            bool own = false;
            for (const char* m : kOwnMenus) {
                own = own || path == QString::fromLatin1(m);
            }
            if (own) {
                // Own menus stand before the base frame's Window menu, in their order.
                for (QAction* a : menuBar()->actions()) {
                    if (before == nullptr && a->menu() != nullptr && a->text() == QStringLiteral("&Window")) {
                        before = a;
                    }
                }
            }
            menuBar()->insertMenu(before, menu);
        }
    } else {
        QMenu* parent = EnsureMenu(path.left(slash));
        menu = parent->addMenu(path.mid(slash + 1));
    }
    menu->setObjectName(QStringLiteral("Menu ") + path);
    // The states are refreshed just before the menu shows, so it does not have to wait for the
    // next timer tick. Adopted menus of the base frame get the same connection.
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
    menus_[path] = menu;
    return menu;
}

int CMainFrame::OnCreateCommandBars()
{
    for (const FrameCommand& c : FrameMenuCommands()) {
        const QString path = QString::fromStdString(c.menu);
        // The order of the table is the order in the menus, and an entry with id 0 is a separator
        // in the menu it names.
        if (c.id == 0) {
            EnsureMenu(path)->addSeparator();
            continue;
        }
        if (QAction* own = CommandAction(c.id)) {
            // The base frame's own command (themes, layouts, customize). Customize stands in the
            // base's Tools menu, which this window hides: the Window menu carries it too.
            if (c.id == cmd::kCustomize) {
                EnsureMenu(path)->addAction(own);
            }
            continue;
        }
        QAction* a = AddCommand(EnsureMenu(path), c.id, QString::fromStdString(c.caption));
        a->setObjectName(QStringLiteral("Command%1").arg(c.id));
        if (!c.tip.empty()) {
            a->setToolTip(QString::fromStdString(c.tip));
            a->setStatusTip(QString::fromStdString(c.tip));
        }
    }
    // Ensured even if no table entry names the Help menu, so the lookup below cannot give null.
    EnsureMenu(QStringLiteral("&Help"));
    // The Help menu stays last.
    QMenu* help = Menu(QStringLiteral("&Help"));
    menuBar()->removeAction(help->menuAction());
    menuBar()->addMenu(help);
    for (const FrameAccelerator& a : FrameAccelerators()) {
        QAction* action = CommandAction(a.id);
        if (action == nullptr) {
            // A command of the table without an entry of its own (print): a window-wide shortcut.
            action = new QAction(this);
            action->setData(a.id);
            // Copied into the handler, which runs long after the loop variable is gone.
            const int id = a.id;
            connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
            // The action stands in no menu or toolbar, so it must be added to the window itself
            // for its shortcut to be heard.
            addAction(action);
        }
        action->setShortcut(QKeySequence(QString::fromLatin1(a.keys)));
    }
    // Comes after the menu loop, since the toolbars take their actions from the commands
    // registered there and the Tools toolbar needs the duplicate submenu.
    BuildToolbars();
    HideToolsMenu();
    UpdateCommandUI();
    return 0;
}

void CMainFrame::HideToolsMenu()
{
    QMenu* tools = Menu(QStringLiteral("&Tools"));
    if (tools == nullptr) {
        return;
    }
    // The fifth menu of the bar, before Window, though nobody sees it.
    for (QAction* a : menuBar()->actions()) {
        if (a->menu() != nullptr && a->text() == QStringLiteral("&Window") && a != tools->menuAction()) {
            // Inserting an action the bar already holds moves it. The loop walks over a copy of
            // the action list, so changing the bar here does not disturb it.
            menuBar()->insertAction(a, tools->menuAction());
            break;
        }
    }
    // Only the entry on the menu bar is hidden. The menu stays in menus_, so its commands and its
    // duplicate submenu can still be reached from the Tools toolbar.
    tools->menuAction()->setVisible(false);
}

void CMainFrame::BuildToolbars()
{
    const struct {
        const char* name;
        std::vector<int> ids;
    } bars[] = {{"File", kFileBar}, {"Tracker", kTrackerBar}, {"DVR", kDvrBar}, {"View", ViewBar()}};
    for (const auto& b : bars) {
        QToolBar* bar = addToolBar(QString::fromLatin1(b.name));
        bar->setObjectName(QStringLiteral("Toolbar ") + QString::fromLatin1(b.name));
        for (const int id : b.ids) {
            // An id without a registered action is passed over, so a toolbar can come out shorter
            // than its list.
            if (QAction* a = CommandAction(id)) {
                bar->addAction(a);
            }
        }
        toolbars_[QString::fromLatin1(b.name)] = bar;
    }
    // The source buttons stand on the File toolbar only; their actions are registered as commands
    // through a menu that is never shown, so the command rules and the tests find them by id.
    auto* buttons = new QMenu(this);
    buttons->setObjectName(QStringLiteral("SourceButtons"));
    // Used below without a null check, because the loop above has just stored the toolbar under
    // this name.
    QToolBar* fileBar = Toolbar(QStringLiteral("File"));
    for (const FrameCommand& c : SourceButtonCommands()) {
        QAction* a = AddCommand(buttons, c.id, QString::fromStdString(c.caption));
        a->setObjectName(QStringLiteral("Command%1").arg(c.id));
        a->setToolTip(QString::fromStdString(c.tip));
        fileBar->addAction(a);
    }
    AddModeBoxes(fileBar);
    // The Tools menu's commands on a toolbar of their own, since the menu is hidden: the cameras'
    // reset, the closing of every video file and the popup that duplicates a source's settings. It
    // starts a row of its own: the first row is wider than most screens.
    addToolBarBreak(Qt::TopToolBarArea);
    QToolBar* tools = addToolBar(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("Toolbar Tools"));
    for (const int id : {cmd::kResetCameras, cmd::kCloseVideoFiles}) {
        if (QAction* a = CommandAction(id)) {
            tools->addAction(a);
        }
    }
    if (QMenu* duplicate = Menu(QStringLiteral("&Tools/Duplicate All Settings from"))) {
        // The submenu's own action goes on the toolbar, so the button opens the same menu and
        // follows the enabled state that UpdateCommandUI() gives it.
        tools->addAction(duplicate->menuAction());
        if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(duplicate->menuAction()))) {
            // A press on the button opens the menu at once and does not trigger the button's own
            // action.
            button->setPopupMode(QToolButton::InstantPopup);
        }
    }
    toolbars_[QStringLiteral("Tools")] = tools;
    // The base frame's empty "Standard" toolbar is not used.
    for (QToolBar* t : findChildren<QToolBar*>()) {
        if (t->objectName() == QStringLiteral("Standard")) {
            removeToolBar(t);
            // The search returned a list of its own, so taking toolbars away while looping is
            // possible; the deletion itself waits for the event loop.
            t->deleteLater();
        }
    }
}

void CMainFrame::HideSurplusSourceEntries()
{
    // Goes over every source a family can have, not just those in use. With a SourceCount of 4,
    // the View submenus of sources 1 to 4 show and higher ones are hidden. The index starts at 0
    // and the menu numbers at 1.
    for (int s = 0; s < kSourceFamilyCount; ++s) {
        const bool shown = s < SourceCount;
        if (QMenu* m = Menu(QStringLiteral("&View/Source &%1").arg(s + 1))) {
            m->menuAction()->setVisible(shown);
        }
        // The per-source DVR submenus are hidden whatever the configuration.
        if (QMenu* m = Menu(QStringLiteral("&DVR/Source &%1").arg(s + 1))) {
            m->menuAction()->setVisible(false);
        }
    }
}

void CMainFrame::UpdateCommandUI()
{
    // Before the constructor has made the core there are no conditions to judge the commands by.
    if (!core_) {
        return;
    }
    const FrameConditions c = core_->Conditions();
    const CommandRules& rules = FrameCommandRules();
    // A copy of the table, so the source buttons can be appended and pass through the same loop as
    // the menu commands.
    std::vector<FrameCommand> commands = FrameMenuCommands();
    commands.insert(commands.end(), SourceButtonCommands().begin(), SourceButtonCommands().end());
    for (const FrameCommand& fc : commands) {
        QAction* a = fc.id != 0 ? CommandAction(fc.id) : nullptr;
        // Separators, commands without an action and commands without a rule keep the state they
        // have.
        if (a == nullptr || !rules.Has(fc.id)) {
            continue;
        }
        const CommandState s = rules.Evaluate(fc.id, c);
        a->setVisible(s.visible);
        // A hidden command keeps its old check mark, caption and enabled state until a later
        // update finds it visible.
        if (!s.visible) {
            continue;
        }
        if (s.hasCheck) {
            a->setCheckable(true);
            a->setChecked(s.checked);
        }
        a->setEnabled(s.enabled);
        // A rule's caption takes the place of the table's, with %s replaced by the display name.
        // When the rule gives none, the table's caption is put back, but only if the text differs.
        if (!s.caption.empty()) {
            a->setText(QString::fromStdString(s.caption).replace(QStringLiteral("%s"), DisplayName()));
        } else if (a->text() != QString::fromStdString(fc.caption)) {
            a->setText(QString::fromStdString(fc.caption));
        }
        // Unlike the caption, the tip is not put back: an empty one leaves the last tip in place.
        if (!s.tip.empty()) {
            a->setToolTip(QString::fromStdString(s.tip));
        }
    }
    SyncModeBoxes(c);
    UpdatePaneToolbars(c);
    if (QMenu* duplicate = Menu(QStringLiteral("&Tools/Duplicate All Settings from"))) {
        duplicate->menuAction()->setEnabled(core_->IsDuplicateMenuEnabled());
    }
}

// Returns true as soon as a branch has taken the id, and otherwise the base frame's answer. The
// order counts: an id that FindPanePresentation() or ExecuteDvrCommand() accepts never reaches the
// ranges or the switch below.
bool CMainFrame::ExecuteCommand(int id)
{
    PanePresentation p;
    if (FindPanePresentation(id, p)) {
        PresentPane(id);
        return true;
    }
    if (ExecuteDvrCommand(id)) {
        return true;
    }
    // Eight consecutive ids, one for each source: the first id plus 2 asks for source index 2, the
    // third camera. The file range below works the same way.
    if (id >= cmd::kDuplicateFromCameraFirst && id < cmd::kDuplicateFromCameraFirst + 8) {
        core_->DuplicateFromCamera(id - cmd::kDuplicateFromCameraFirst);
        UpdateCommandUI();
        return true;
    }
    if (id >= cmd::kDuplicateFromFileFirst && id < cmd::kDuplicateFromFileFirst + 8) {
        core_->DuplicateFromFile(id - cmd::kDuplicateFromFileFirst);
        UpdateCommandUI();
        return true;
    }
    // One range from the first camera button to the last of the eight file buttons. It relies on
    // the file ids following the camera ids, and an id lying between the two groups is passed on
    // as well.
    if ((id >= cmd::kCameraButtonFirst && id < cmd::kFileButtonFirst + 8) || id == cmd::kPhotoDevice) {
        core_->OnSourceButton(id);
        UpdateCommandUI();
        return true;
    }
    // Cases without an UpdateCommandUI() call of their own leave the button states to the frame's
    // periodic update, once that is running.
    switch (id) {
    case cmd::kOpenVideoFile: OpenVideoFileCommand(); return true;
    case cmd::kPlaybackFile: core_->OnPlaybackFile(); return true;
    case cmd::kPauseFile: core_->OnPauseFile(); return true;
    case cmd::kStopFile: core_->OnStopFile(); return true;
    case cmd::kCloseVideoFiles: core_->OnCloseVideoFiles(); return true;
    case cmd::kResetCameras: core_->OnResetCameras(); UpdateCommandUI(); return true;
    case cmd::kObjectContour: core_->OnTrackingModeCommand(1); UpdateCommandUI(); return true;
    case cmd::kLed: core_->OnTrackingModeCommand(2); UpdateCommandUI(); return true;
    case cmd::kColorMarkers: core_->OnTrackingModeCommand(3); UpdateCommandUI(); return true;
    case cmd::kExtendedColorMarkers: core_->OnTrackingModeCommand(4); UpdateCommandUI(); return true;
    case cmd::kSaveSettings:
    case cmd::kSaveSettings2: core_->OnSaveSettings(); return true;
    case cmd::kSaveSettingsAs: core_->SaveSettingsAs(); return true;
    case cmd::kLoadSettings: core_->OnLoadSettings(); UpdateCommandUI(); return true;
    case cmd::kRestoreFactory: core_->OnRestoreFactorySettings(); UpdateCommandUI(); return true;
    // Goes through closeEvent(), so the core can still delay or refuse the exit.
    case cmd::kExit: close(); return true;
    case cmd::kAbout: ShowAbout(); return true;
    case cmd::kUserManual: OnUserManual(); return true;
    case cmd::kShrink: OnShrink(); return true;
    case cmd::kWizard: OnWizard(); return true;
    case cmd::kExtractor: OnExtractor(); return true;
    case cmd::kExternalEquipment: OnExternalEquipment(); return true;
    // Layouts are counted from 0, so the first command applies layout 0.
    case cmd::kApplyLayout1: OnApplyLayout(0); return true;
    case cmd::kApplyLayout2: OnApplyLayout(1); return true;
    case cmd::kResetLayout: OnResetLayout(); return true;
    default: break;
    }
    return CMorvMainFrame::ExecuteCommand(id);
}

void CMainFrame::OnExternalEquipment()
{
    CEquipmentDlg dialog(QString::fromStdString(core_->ExternalEquipment()), this);
    // After Cancel the type in force stays, whatever was picked in the box meanwhile.
    if (dialog.exec() == QDialog::Accepted) {
        core_->OnExternalEquipmentChosen(dialog.Equipment().toStdString());
        UpdateCommandUI();
    }
}

void CMainFrame::OpenVideoFileCommand()
{
    const int first = FirstActiveFileSource();
    // A negative answer means that no file source is active; the file then goes to source 0.
    const int source = first >= 0 ? first : 0;
    // With an experiment open, a file is a new session's: it is opened and checked as the source
    // window opens it.
    if (ExperimentDb().GetCurExperimentIndex() >= 0) {
        // Playback starts only after Opened, while the panes and the commands are refreshed
        // whatever the outcome.
        if (OpenExperimentVideoFile(*core_, source) == ExperimentFileOpening::Opened) {
            (void)core_->OnPlaybackFile();
        }
        RefreshPanes(source);
        UpdateCommandUI();
        return;
    }
    FileDialogRequest r;
    r.title = "Open Video File";
    // Pairs of label and pattern list separated by bars, with a double bar at the end.
    r.filter = "Video Files (*.avi;*.AVI;*.mp4;*.mov;*.mkv)|*.avi;*.AVI;*.mp4;*.mov;*.mkv|All Files (*.*)|*.*||";
    r.defaultExtension = "avi";
    r.folder = platform::ProgramFolder();
    const std::optional<std::string> path = Prompts().AskOpenFile(r);
    // Without a chosen path no source has been touched yet, so there is nothing to refresh.
    if (!path) {
        return;
    }
    OpenAndPlay(source, QString::fromStdString(*path));
}

// Playback needs two steps to succeed first: opening the file, whose error text is shown to the
// user, and applying it to the source. The result tells whether playback began, so false does not
// mean that the file failed to open.
bool CMainFrame::OpenAndPlay(int source, const QString& path)
{
    std::string error;
    if (!core_->OpenFileInSource(source, path.toStdString(), error)) {
        Prompts().ShowMessage("Cannot open selected file: " + error, PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    // By now the file is open in the source, so the commands are refreshed even though playback
    // does not follow.
    if (!core_->ApplyOpenedFile(source)) {
        UpdateCommandUI();
        return false;
    }
    const bool playing = core_->OnPlaybackFile();
    UpdateCommandUI();
    return playing;
}

// The Extractor reads the recording through the source's own file reader: playback stops first.
void CMainFrame::OnExtractor()
{
    core_->OnStopFile();
    const ExtractSource source = FirstFileSourceForExtract();
    // A source that does not pass ends the command here, with playback already stopped and no
    // dialog shown.
    if (!ExtractorController::CheckSource(source, Prompts())) {
        return;
    }
    CExtractDialog dialog(source, Prompts(), this);
    dialog.exec();
    UpdateCommandUI();
}

void CMainFrame::ShowAbout()
{
    CKSTAboutDlg dialog(this);
    dialog.SetBuildDate(ProgramBuildDate());
    dialog.SetAgreementLink(QString::fromStdString(platform::ProgramFolder()));
    dialog.exec();
}

void CMainFrame::OnUserManual()
{
    // The path is made from the program folder and the display name, so another display name makes
    // this look for another file.
    const std::string path = ManualPathOf(platform::ProgramFolder(), DisplayName().toStdString());
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        Prompts().ShowMessage("C907 Cannot find the manual at: " + path, PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    // The test above has shown that the file exists, so a failure here is put down to the lack of
    // a program that can show it.
    if (!Prompts().OpenUrl(QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString())) {
        Prompts().ShowMessage("C906 Apparently Adobe Acrobat Reader is not installed on this system.This is required "
                              "to display the help file.\nPlease go to https://get.adobe.com/reader/, download the "
                              "lastest version, and install it.",
                              PromptButtons::Ok, PromptIcon::Warning);
    }
}

} // namespace kst
