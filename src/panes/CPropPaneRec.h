#pragma once
#include <QPointer>

#include "foundation/ui/CMorvPane.h"

namespace kst {

class CPropWndRec;
class MainFrameCore;

// The dockable pane "Source N" (or "Photo Source") of a video source, hosting its source window.
class CPropPaneRec final : public CMorvPane {
public:
    // The source of a pane id, -1 for another id.
    static int SourceOfPane(int id);

    CPropPaneRec(MainFrameCore& core, int id);
    ~CPropPaneRec() override;
    QString GetTitle() const override;
    QSize GetDefaultSize() const override { return QSize(350, 300); }
    QWidget* CreateChild(QWidget* parent) override;
    // A theme change re-applies the grid's theme; a refresh of the panes reloads every item from
    // the source and gives the window the keyboard focus.
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
    CPropWndRec* Window() const;

private:
    MainFrameCore& core_;
    int source_;
    QPointer<CPropWndRec> wnd_;
};

// Registers the source panes of the eight video sources with the main frame's pane registry.
void RegisterSourcePanes(MainFrameCore& core);

} // namespace kst
