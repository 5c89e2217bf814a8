#pragma once
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <set>

#include "foundation/ui/CMorvMainFrame.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameWindow.h"
#include "shell/ui/FrameStatusBar.h"

class QAction;
class QComboBox;
class QMenu;
class QTimer;
class QToolBar;

namespace kst {

class FrameMessageBridge;
class MainFrameCore;
struct FrameConditions;
class QtWindowTimers;

// The program's main window: a driver of the main-frame core. It owns the core, builds the
// command bars from the core's command table, presents the panes, shows the status bar, applies
// the core's command-update rules to every command, pumps the core's messages and timers from the
// Qt event loop, and closes as the core decides. Files by concern: CMainFrame.cpp (creation,
// activation, close), CMainFrameCommands.cpp (menus, commands, command states),
// CMainFramePanes.cpp (panes and layouts).
class CMainFrame : public CMorvMainFrame, public MainFrameWindow {
    Q_OBJECT
public:
    static constexpr int kMenuResource = 128;

    explicit CMainFrame(const QString& configFolder = QString(), QWidget* parent = nullptr);
    // start: what the machine offers at start-up (the cameras found, the configuration used last);
    // the window's own timers and the awake request replace those it names.
    CMainFrame(const QString& configFolder, MainFrameCore::Options start, QWidget* parent = nullptr);
    ~CMainFrame() override;
    MainFrameCore& Core() { return *core_; }

    // CMorvMainFrame hooks.
    int OnCreateCommandBars() override;
    void CreateDefaultPanes(int flag) override;
    std::unique_ptr<CMorvPane> CreatePane(int typeId, uint32_t dockId) override;
    bool ExecuteCommand(int id) override;
    void OnLoadLayoutFile(const QString& path) override;
    void OnDockingPaneCreated(CMorvPane& pane) override;

    // MainFrameWindow.
    void SourcesChanged() override;
    void SetStatusText(const std::string& text) override;
    void RefreshPanes(int source) override;
    void ResetAnalysisSelections() override;
    bool IsVideoViewShown(int source) const override;
    void FrameSizeChanged(int width, int height) override;
    void CollectPanes(std::set<int>& panes) const override;
    void CloseWindow() override;
    void ClearShapeSelections() override;
    void ClearSourcePanes(int source) override;
    void ClearGlobalPanes() override;
    void RedrawSourceView(int source) override;
    void RestartPhotometryGraph(bool computing) override;
    // The status text pane takes what the client width leaves beside the other panes shown (with
    // or without the recording panes); after every change of the status bar and every resize.
    void FitStatusTextPane(bool withRecordingPanes);

    // The first activation finishes start-up (source slots, mode, frame threads, status bar, timers):
    // idempotent; also run once the window is shown, because an offscreen or window-manager-less
    // display may never activate it.
    void OnFirstActivation();
    // The system asks the program to end (SIGTERM, SIGINT): the window closes as its close command
    // does, recordings stopped first, and a refusal (a calibration running) does not hold it.
    void CloseOnTermination();
    // Presents a pane by id: brings it forward or creates it, then logs its "presented" line.
    void PresentPane(int id) override;
    void ClosePane(int id) override;
    void ResetWindowLayout() override { ResetLayout(); }
    // The command-update rules applied to every command (menus, toolbars).
    void UpdateCommandUI();
    // The File menu's open command: asks for a video file, opens it in the first file source and
    // plays it.
    void OpenVideoFileCommand();
    // File > External Equipment: the dialog, then the chosen type in force.
    void OnExternalEquipment();
    // Opens path in source i and plays it (the open command without its dialog).
    bool OpenAndPlay(int source, const QString& path);
    void ShowAbout();
    QMenu* Menu(const QString& path) const;
    QToolBar* Toolbar(const QString& name) const;
    FrameStatusBar& StatusPanes() { return statusBar_; }
    // The File toolbar's mode boxes by command id ("File Data or Retrack" 33014, "Existing or New
    // Data" 33353); null when the window has none.
    QComboBox* ModeBox(int id) const;
    bool IsShrunk() const { return shrunk_; }
    // The tracking wizard is open: its command opened it and its pane still shows its view.
    bool IsWizardOpen() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QMenu* EnsureMenu(const QString& path);
    void BuildToolbars();
    void CloseTransientPanes();
    void HideSurplusSourceEntries();
    void OnShrink();
    void OnApplyLayout(int n);
    void OnResetLayout();
    void OnUserManual();
    void OnWizard();
    // Closes the wizard pane and clears the wizard-open flag.
    void FinishWizard();
    void OnExtractor();
    // The DVR menu's commands (CMainFrameDvr.cpp); false for another id.
    bool ExecuteDvrCommand(int id);
    // The DVR's questions that need this window: the file-name dialog of numbered names.
    void InstallDvrQuestions();
    void AttachTab(int id, int direction, int tabWith);
    // Docks pane id beside the pane of neighbour (right of it or below it).
    void AttachBeside(int id, int direction, int neighbour);
    // The command states of the panes' own toolbars (the video panes' DVR buttons, the sessions
    // pane's trajectory button), CMainFrameViews.cpp.
    void UpdatePaneToolbars(const FrameConditions& c);
    void AddModeBoxes(QToolBar* bar);
    bool StatusFitCountsRecordingPanes() const;
    void SyncModeBoxes(const FrameConditions& c);
    // The Tools menu is hidden; its commands stand on the Tools toolbar.
    void HideToolsMenu();

    std::unique_ptr<QtWindowTimers> timers_;
    std::unique_ptr<MainFrameCore> core_;
    std::unique_ptr<FrameMessageBridge> bridge_;
    FrameStatusBar statusBar_;
    std::map<QString, QMenu*> menus_;
    std::map<QString, QToolBar*> toolbars_;
    std::map<int, QComboBox*> modeBoxes_;
    std::map<int, QAction*> modeBoxActions_; // the boxes' places on the File toolbar
    QTimer* updateTimer_ = nullptr;
    bool closeAllowed_ = false;
    bool terminating_ = false;
    bool shrunk_ = false;
    bool wizardOpen_ = false;
    bool textBelowBeforeShrink_ = false;
    bool activationQueued_ = false;
};

} // namespace kst
