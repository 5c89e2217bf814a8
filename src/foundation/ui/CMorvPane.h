#pragma once
#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QToolBar>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QDockWidget;
class QMainWindow;
class QToolBar;
class QWidget;
class QMenu;

namespace kst {

class CMorvMainFrame;
class LayoutNode;

// The content of one dockable pane: its child window, an optional toolbar of its own and an
// options record saved with the window layout. The main frame owns the pane object, binds it to a
// docking pane (QDockWidget) and creates its windows when the docking pane is first shown.
class CMorvPane {
public:
    // Hints of OnUpdate.
    static constexpr int kHintThemeChanged = 10;
    static constexpr int kHintShownAgain = 19;
    // The pane's own commands.
    static constexpr int kCmdLargeIcons = 46074;
    static constexpr int kCmdTextBelowIcons = 46075;
    static constexpr int kCmdHideToolbar = 46077;
    static constexpr int kCmdCustomize = 35001;
    static constexpr int kCmdShowTextUnderIcons = 46068;
    static constexpr int kCmdShowLargeIcons = 46069;

    // Toolbar options, exchanged with the pane's layout section.
    class Options {
    public:
        virtual ~Options() = default;
        virtual void Exchange(LayoutNode& section);
        bool m_bShowToolbar = false;
        int m_eToolbarPos = 0; // 0 top, 1 bottom, 2 left, 3 right; 4 and more: top
        bool m_bShowTextBelowIcons = false;
        bool m_bShowLargeIcons = false;
    };

    explicit CMorvPane(int typeId);
    virtual ~CMorvPane();
    CMorvPane(const CMorvPane&) = delete;
    CMorvPane& operator=(const CMorvPane&) = delete;

    virtual void OnUpdate(CMorvPane* sender, int hint, intptr_t object);
    virtual QString GetTitle() const = 0;
    virtual QSize GetMinSize() const { return QSize(30, 30); }
    virtual QSize GetMaxSize() const { return QSize(32000, 32000); }
    virtual QSize GetDefaultSize() const { return QSize(400, 400); }
    virtual void SetView(QWidget* child) { child_ = child; }
    // Creates the pane's child window in parent and returns it; null: the pane shows nothing.
    virtual QWidget* CreateChild(QWidget* parent);
    // Saving refreshes the options from the live toolbar first; loading applies them afterwards.
    virtual void DoPropExchange(LayoutNode& section);
    // Adds the pane's buttons to its toolbar when the toolbar is created.
    virtual void FillToolbar(QToolBar* toolbar);
    // Routes a command: the pane's own first, then the child's (OnChildCommand). False: unhandled.
    bool RouteCommand(int id);

    void SetToolbar(uint32_t resourceId, const QString& name);
    // The caption's menu button of a pane with a toolbar (the docking pane's title bar then carries
    // it); onClick is what the button does (the frame toggles the toolbar).
    void EnableMenuButton(std::function<void()> onClick);
    bool HasMenuButton() const { return !menuButton_.isNull(); }
    QWidget* MenuButton() const { return menuButton_.data(); }
    // The customize sheet of the pane's toolbar (command 35001): one "Options" page with
    // "Show Text Under Icons" and "Show Large Icons", each taking effect when clicked.
    void ShowCustomizeSheet();
    // The items appended to the toolbar's context menu: Large Icons, Text Below Icons, Hide Toolbar.
    QMenu* ToolbarContextMenu();
    void DockToolbar(int position);
    void ToggleToolbar();
    void InheritTextBelowIcons();
    void ApplyOptions();

    // Creates the pane's windows in the docking pane (the shown state).
    bool CreateWindows(CMorvMainFrame* frame, QDockWidget* dock);
    bool HasWindows() const { return windowsCreated_; }

    int TypeId() const { return typeId_; }
    uint32_t ToolbarId() const { return toolbarId_; }
    const QString& ToolbarName() const { return toolbarName_; }
    QToolBar* Toolbar() const { return toolbar_.data(); }
    // The toolbar's action whose data is the command id; null without a toolbar or such an action.
    QAction* Action(int id) const;
    QMainWindow* Frame() const { return frame_.data(); }
    QWidget* Child() const { return child_.data(); }
    QDockWidget* DockingPane() const { return dock_.data(); }
    void SetDockingPane(QDockWidget* dock) { dock_ = dock; }
    uint32_t DockingPaneId() const { return dockId_; }
    void SetDockingPaneId(uint32_t id) { dockId_ = id; }
    Options* GetOptions() const { return options_.get(); }
    void SetOptions(std::unique_ptr<Options> options) { options_ = std::move(options); }

protected:
    virtual bool OnChildCommand(int) { return false; }

private:
    QPointer<QWidget> menuButton_;
    QPointer<QMenu> toolbarMenu_;
    int typeId_;
    uint32_t toolbarId_ = 0;
    QString toolbarName_;
    std::unique_ptr<Options> options_;
    QPointer<QDockWidget> dock_;
    uint32_t dockId_ = 0;
    QPointer<QMainWindow> frame_;
    QPointer<QToolBar> toolbar_;
    QPointer<QWidget> child_;
    bool windowsCreated_ = false;
};

} // namespace kst
