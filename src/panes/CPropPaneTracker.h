#pragma once
#include <QPointer>

#include "foundation/ui/CMorvPane.h"

namespace kst {

class CPropWndTracker;
class MainFrameCore;

// The dockable pane "Tracking N" of a source, hosting its tracker window.
class CPropPaneTracker final : public CMorvPane {
public:
    // The pane ids of sources 1 to 9.
    static constexpr int kPaneIds[9] = {901, 902, 916, 917, 918, 919, 920, 921, 255};
    // The source of a pane id, -1 for another id.
    static int SourceOfPane(int id);

    CPropPaneTracker(MainFrameCore& core, int id);
    ~CPropPaneTracker() override;
    QString GetTitle() const override;
    QSize GetDefaultSize() const override { return QSize(300, 500); }
    QWidget* CreateChild(QWidget* parent) override;
    // Theme changes re-apply the grid's theme; a refresh of the panes lays the window out for the
    // current tracking mode, reloads its rows and gives it the keyboard focus.
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
    CPropWndTracker* Window() const;

private:
    MainFrameCore& core_;
    int source_;
    QPointer<CPropWndTracker> wnd_;
};

// Registers the tracker panes of every source with the main frame's pane registry.
void RegisterTrackerPanes(MainFrameCore& core);

} // namespace kst
