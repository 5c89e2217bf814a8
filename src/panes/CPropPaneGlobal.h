#pragma once
#include <QPointer>

#include "foundation/ui/CMorvPane.h"

namespace kst {

class CPropWndGlobal;
class MainFrameCore;

// The dockable pane "Global Config" (914), hosting the Global Config window.
class CPropPaneGlobal final : public CMorvPane {
public:
    static constexpr int kPaneId = 914;

    explicit CPropPaneGlobal(MainFrameCore& core);
    ~CPropPaneGlobal() override;
    QString GetTitle() const override { return QStringLiteral("Global Config"); }
    QSize GetDefaultSize() const override { return QSize(200, 500); }
    QWidget* CreateChild(QWidget* parent) override;
    // Theme changes re-apply the grid's theme; a refresh of the panes fills the items from the
    // sources again, lays them out for the tracking mode and gives the window the keyboard focus.
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
    CPropWndGlobal* Window() const;

private:
    MainFrameCore& core_;
    QPointer<CPropWndGlobal> wnd_;
};

// Registers the Global Config pane with the main frame's pane registry.
void RegisterGlobalPane(MainFrameCore& core);

} // namespace kst
