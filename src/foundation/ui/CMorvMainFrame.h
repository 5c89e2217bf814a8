#pragma once
#include <QDockWidget>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/UserTools.h"
#include "foundation/ui/CMorvPane.h"

class QAction;
class QLabel;
class QMenu;

namespace kst {

class LayoutNode;

// The GUI options saved with every layout.
struct CMorvGUIOptions {
    virtual ~CMorvGUIOptions() = default;
    virtual void Exchange(LayoutNode& section);
    int theme = 2;
    bool textBelowIcons = false;
    bool hideTitleBars = false;
    QString tools;
};

// The frame's remembered window placement, field for field as the layout stores it.
struct MorvWindowPlacement {
    int flags = 0;
    int showCmd = 1; // 1 normal, 2 minimized, 3 maximized
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool HasNormalRect() const { return right > left && bottom > top; }
};

// The docking pane of one pane; closing it removes the pane.
class MorvDockWidget : public QDockWidget {
    Q_OBJECT
public:
    MorvDockWidget(const QString& title, QWidget* parent, uint32_t id);
    ~MorvDockWidget() override;
    uint32_t Id() const { return id_; }
    // A removed pane goes with its docking pane: after the pane's windows (whose timers and
    // actions call into it), before the docking pane's own parts.
    void AdoptPane(std::unique_ptr<CMorvPane> pane);
    // While its close is being handled the docking pane is on the call stack and cannot be
    // deleted at once.
    bool IsClosing() const { return closing_; }
signals:
    void Closed(uint32_t id);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    uint32_t id_;
    bool closing_ = false;
    std::vector<QPointer<QObject>> ownParts_; // what QDockWidget made for itself
    std::unique_ptr<CMorvPane> pane_;
};

// The main frame base: menu and status bars, the registry of dockable panes under their
// docking-pane ids (101, 102, …), three themes, the Tools menu and the window layout files. The
// application's frame derives from it and fills in the hooks.
class CMorvMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Commands.
    enum Command : int {
        kCmdCustomize = 35001,
        kCmdCustomizeMenu = 46004,
        kCmdThemeBlue = 46010,
        kCmdThemeBlueVista = 46062,
        kCmdThemeIcyGray = 46009,
        kCmdTextBelowIcons = 46005,
        kCmdHideTitleBars = 46067,
        kCmdResetLayout = 46011,
        kCmdSaveLayoutToFile = 46012,
        kCmdLoadLayoutFromFile = 46013,
        kCmdApplyLayout1 = 46014,
        kCmdApplyLayout2 = 46015,
        kCmdSaveAsLayout1 = 46065,
        kCmdSaveAsLayout2 = 46066,
        kCmdToggleToolbar = 46087,
        kCmdFloatAndCenter = 46095,
        kCmdDockTop = 46096,
        kCmdDockBottom = 46097,
        kCmdDockLeft = 46098,
        kCmdDockRight = 46099,
        kCmdPrint = 57607,
        kCmdPrintDirect = 57608,
        kCmdPrintPreview = 57609,
    };
    // The message that asks every pane to update: lParam the hint, wParam the object.
    static constexpr int kHintUpdateAllPanesMessage = 0x497;

    // configFolder empty: the per-user configuration folder of this program.
    explicit CMorvMainFrame(int frameResourceId, const QString& configFolder = QString(), QWidget* parent = nullptr);
    ~CMorvMainFrame() override;
    static CMorvMainFrame* Instance();

    // Builds bars, menus and theme, and reads the automatic layout when loadLayoutOnCreate.
    bool Create();

    // Registry.
    CMorvPane* AttachPane(std::unique_ptr<CMorvPane> pane, int direction = 0, CMorvPane* neighbour = nullptr);
    // Shows a registered pane: reopens it when closed, else floats it.
    void ShowPane(CMorvPane* pane);
    CMorvPane* ShowPane(std::unique_ptr<CMorvPane> pane);
    // Centred in the client area, in client coordinates.
    QRect CenteredFloatRect(CMorvPane* pane) const;
    static QRect CenteredFloatRect(const QSize& defaultSize, const QSize& clientSize);
    QRect ClientArea() const;
    CMorvPane* FindPane(int typeId) const;
    CMorvPane* PaneById(uint32_t dockId) const;
    int PaneCount() const { return static_cast<int>(panes_.size()); }
    // The pane and its docking pane go together: at once, or both later when the docking pane is
    // in the middle of its own close.
    void RemovePane(CMorvPane* pane);
    void RemoveAllPanes();
    // The centre of the frame holds panes one above the other (a pane's maximum height limits
    // its share); they fill what the docking areas leave. A pane placed there cannot float or be
    // dragged until a Dock To or Float command takes it out again.
    void PlaceInCentre(CMorvPane* pane);
    bool IsInCentre(const CMorvPane* pane) const;
    // Runs step now and again once the event loop has laid the frame out (sizes given to docking
    // panes of a hidden or just rebuilt frame hold only then), unless every pane went meanwhile.
    void SettleLayout(std::function<void()> step);
    // 1 for the top pane of the centre, 2 for the next, …; 0 for a pane not there.
    int CentrePosition(const CMorvPane* pane) const;
    CMorvPane* GetActivePane();
    virtual void SetActivePane(CMorvPane* pane) { activePane_ = pane; }
    virtual void UpdateAllPanes(int hint, CMorvPane* sender, intptr_t object);
    int GetMenuResourceId() const { return frameResourceId_; }
    int PaneIdCounter() const { return paneIdCounter_; }

    // Hooks of the derived frame.
    virtual int OnCreateCommandBars() { return 0; }
    virtual void ShowCustomizeDialog();
    virtual void CreateDefaultPanes(int) {}
    virtual std::unique_ptr<CMorvPane> CreatePane(int, uint32_t) { return nullptr; }
    virtual void CreateDefaultTools() {}
    virtual void OnFrameCreated() {}
    virtual std::string GetActiveFilePath() const { return std::string(); }
    // "Load Layout From File..." once the file is chosen: the layout command's checks and boxes.
    virtual void OnLoadLayoutFile(const QString& path);
    // A pane got its docking pane (attached, or rebuilt from a layout): limits of its own kind.
    virtual void OnDockingPaneCreated(CMorvPane&) {}
    virtual void OnLoadState(LayoutNode&) {}
    virtual void OnSaveState(LayoutNode&) {}

    // Themes: 2 "Morvane Blue", 6 "Morvane Blue Vista", 4 "Icy Gray".
    void ApplyThemeBlue();
    void ApplyThemeBlueVista();
    void ApplyThemeIcyGray();
    void ApplyTheme(int theme);
    int GetToolkitTheme() const { return theme_; }
    bool TextBelowIcons() const { return textBelowIcons_; }
    void SetTextBelowIcons(bool on);
    bool TitleBarsHidden() const { return titleBarsHidden_; }
    void SetTitleBarsHidden(bool hidden);

    // Commands, as the menus run them.
    virtual bool ExecuteCommand(int id);
    QAction* CommandAction(int id) const;
    // The pane whose caption was right-clicked last.
    void SetContextPane(CMorvPane* pane) { contextPane_ = pane; }
    CMorvPane* ContextPane() const { return contextPane_; }
    QMenu* PaneContextMenu();

    // Personalised menus (Qt menus always show every entry; the options are kept for the page).
    bool AlwaysFullMenus() const { return alwaysFullMenus_; }
    void SetAlwaysFullMenus(bool on) { alwaysFullMenus_ = on; }
    bool FullMenusAfterDelay() const { return fullMenusAfterDelay_; }
    void SetFullMenusAfterDelay(bool on) { fullMenusAfterDelay_ = on; }
    // Forgets which menu entries were used.
    void ResetMenuUsage() { ++menuUsageResets_; }
    int MenuUsageResets() const { return menuUsageResets_; }

    // Tools menu.
    void RunTool(const CToolRec& tool);
    // The tools' icons, after every change of the tool list: image id 8000 + the tool's position
    // when the program file (found as the launcher finds it) has an icon, else 0.
    void RefreshToolIcons();
    QIcon ToolIcon(int iconId) const;
    QMenu* ToolsMenu() const { return toolsMenu_; }
    void RebuildToolsMenu();

    // Layout files (CMorvMainFrameLayout.cpp).
    void SaveState(LayoutNode& root);
    bool LoadState(LayoutNode& root);
    bool SaveLayout(const QString& path, QString* error = nullptr);
    bool LoadLayout(const QString& path);
    void ReadWindowPlacement(const QString& path);
    bool ShowWindowFromPlacement(int showCmd);
    bool ApplyLayoutSlot(int slot);
    bool LayoutSlotExists(int slot) const;
    bool SaveLayoutSlot(int slot);
    bool ApplyLayoutFile(const QString& path);
    void ResetLayout();
    bool HasSavedLayout(int n) const { return LayoutSlotExists(n + 1); }
    bool LoadSavedLayout(int n) { return ApplyLayoutSlot(n + 1); }
    bool LoadLayoutFromFile(const QString& path) { return ApplyLayoutFile(path); }
    bool SaveLayoutToFile(const QString& path) { return SaveLayout(path); }
    QString AutoLayoutPath() const { return autoLayoutPath_; }
    QString LayoutSlotPath(int slot) const;
    QString ConfigFolder() const { return configFolder_; }
    bool LayoutLoadFailed() const { return layoutLoadFailed_; }
    bool LayoutLoaded() const { return layoutLoaded_; }
    const CMorvGUIOptions& GUIOptions() const { return guiOptions_; }
    const MorvWindowPlacement& Placement() const { return placement_; }

    void SetSaveLayoutOnExit(bool on) { saveLayoutOnExit_ = on; }
    void SetLoadLayoutOnCreate(bool on) { loadLayoutOnCreate_ = on; }
    void SetMenuButtonTogglesToolbar(bool on) { menuButtonTogglesToolbar_ = on; }
    void SetToolsPageShown(bool on) { toolsPageShown_ = on; }
    bool ToolsPageShown() const { return toolsPageShown_; }
    // Closing the frame: the automatic layout when saveLayoutOnExit, then every pane removed.
    void SaveOnExit();

protected:
    void closeEvent(QCloseEvent* event) override;
    QMenu* AddCommandMenu(const QString& title);
    QAction* AddCommand(QMenu* menu, int id, const QString& text, bool checkable = false);
    // Saves the layout to path; a failure (the earlier file stays) is logged and said in a box.
    void ExplicitSave(const QString& path);

private:
    MorvDockWidget* CreateDockingPane(CMorvPane* pane, uint32_t id);
    void DiscardPane(std::unique_ptr<CMorvPane> pane);
    void DeleteRetiredDocks();
    QWidget* CentralHost();
    // Out of the centre into the main window's docking layout, movable and floatable again.
    void TakeOutOfCentre(QDockWidget* dock);
    void OnDockShown(uint32_t id);
    void OnDockClosed(uint32_t id);
    void OnFocusChanged(QWidget* now);
    void ExchangePaneOptions(LayoutNode& root);
    bool RebuildPanesFromLayout(LayoutNode& docking);
    void UpdateCommandStates();
    void DockContextPane(Qt::DockWidgetArea area);
    void ApplyLayoutCommand(const QString& path);

    int frameResourceId_;
    std::map<uint32_t, std::unique_ptr<CMorvPane>> panes_;
    int paneIdCounter_ = 0;
    CMorvPane* activePane_ = nullptr;
    CMorvPane* contextPane_ = nullptr;
    int theme_ = 2;
    bool textBelowIcons_ = false;
    bool titleBarsHidden_ = false;
    CMorvGUIOptions guiOptions_;
    MorvWindowPlacement placement_;
    QString configFolder_;
    QString autoLayoutPath_, slot1Path_, slot2Path_;
    bool toolsPageShown_ = true;
    bool loadLayoutOnCreate_ = true;
    bool saveLayoutOnExit_ = true;
    bool layoutLoadFailed_ = false;
    bool menuButtonTogglesToolbar_ = true;
    bool layoutLoaded_ = false;
    bool savedOnExit_ = false;
    bool loadingFromOutside_ = false;
    std::map<int, QAction*> commands_;
    QMetaObject::Connection focusConnection_;
    QMenu* toolsMenu_ = nullptr;
    QMenu* paneMenu_ = nullptr;
    QLabel* logo_ = nullptr;
    bool alwaysFullMenus_ = true;
    bool fullMenusAfterDelay_ = true;
    int menuUsageResets_ = 0;
    std::map<int, QIcon> toolIcons_;
    // Docking panes closed by the user, deleted by the event loop or by the next removal of all panes.
    std::vector<QPointer<MorvDockWidget>> retired_;
    uint64_t allPanesRemoved_ = 0; // how often every pane went
};

// The theme number of the main frame (2, 4 or 6); 2 without a frame.
int GetToolkitTheme();

} // namespace kst
