/*
 * Declares the pane that owns the toolbar logic for one source's sequence window and overrides the
 * base pane's hooks for creating, updating and commanding it.
 */
#pragma once
#include <QPointer>

#include <memory>

#include "foundation/ui/CMorvPane.h"
#include "zones/ui/CZoneSeqPropWnd.h"

class QAction;

namespace kst {

class MainFrameCore;

// The docking pane of one source's zone-sequence window ("Sequences N") with its toolbar.
class CZoneSeqPropPane final : public CMorvPane {
public:
    static constexpr uint32_t kToolbarResource = 32928;

    CZoneSeqPropPane(MainFrameCore& core, int typeId);
    ~CZoneSeqPropPane() override;
    QString GetTitle() const override { return QStringLiteral("Sequences %1").arg(source_ + 1); }
    QSize GetDefaultSize() const override { return QSize(250, 500); }
    QWidget* CreateChild(QWidget* parent) override;
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
    void FillToolbar(QToolBar* toolbar) override;
    CZoneSeqPropWnd* Window() const { return wnd_.data(); }
    void UpdateToolbar();

protected:
    bool OnChildCommand(int id) override;

private:
    MainFrameCore& core_;
    int source_ = 0;
    // -1 means not yet known; afterwards 0 is unlocked and 1 is locked.
    int lastLocked_ = -1;
    // Becomes null by itself when the window is destroyed, which the methods test before using it.
    QPointer<CZoneSeqPropWnd> wnd_;
    // Declared last and so destroyed first: timer and button connections end before the other
    // members go.
    std::unique_ptr<QObject> context_;
};

} // namespace kst
