#pragma once
#include <QPointer>

#include <memory>

#include "foundation/ui/CMorvPane.h"
#include "zones/ui/CArenaZonesPropWnd.h"

class QAction;

namespace kst {

class MainFrameCore;

// The docking pane of one source's arena and zones window ("Scenes N", "Fibers" on the photometry
// source) with the window's toolbar "Tools".
class CArenaZonesPropPane final : public CMorvPane {
public:
    static constexpr uint32_t kToolbarResource = 197;

    CArenaZonesPropPane(MainFrameCore& core, int typeId);
    ~CArenaZonesPropPane() override;
    QString GetTitle() const override;
    QSize GetDefaultSize() const override { return QSize(300, 500); }
    QWidget* CreateChild(QWidget* parent) override;
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
    void FillToolbar(QToolBar* toolbar) override;
    CArenaZonesPropWnd* Window() const { return wnd_.data(); }
    int SourceIndex() const { return source_; }
    // The toolbar button of a command (null before the toolbar exists).
    // Applies the window's command states to the buttons (also every 200 ms); the window follows a
    // change of the settings lock (recording, arming, the experiment mode) and of the tracking mode,
    // the caption a change of the source's kind.
    void UpdateToolbar();

protected:
    bool OnChildCommand(int id) override;

private:
    // The docking pane's title (the tab's label) and its caption bar say GetTitle.
    void ShowTitle();
    MainFrameCore& core_;
    int source_ = 0;
    // What the window last followed: the settings lock and the tracking mode.
    int lastLocked_ = -1;
    int lastMode_ = -1;
    QPointer<CArenaZonesPropWnd> wnd_;
    // The parent of the toolbar's connections and timer: they go with the pane.
    std::unique_ptr<QObject> context_;
};

// Registers the scene panes of every source (and the zone-sequence panes) with the main frame.
void RegisterSceneWindows(MainFrameCore& core);

} // namespace kst
