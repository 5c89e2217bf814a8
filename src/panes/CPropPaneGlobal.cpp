#include "panes/CPropPaneGlobal.h"

#include "engine/SourceSlots.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/CPropWndGlobal.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/FramePanes.h"

namespace kst {

CPropPaneGlobal::CPropPaneGlobal(MainFrameCore& core) : CMorvPane(kPaneId), core_(core) {}

CPropPaneGlobal::~CPropPaneGlobal() { delete wnd_.data(); }

CPropWndGlobal* CPropPaneGlobal::Window() const { return wnd_.data(); }

QWidget* CPropPaneGlobal::CreateChild(QWidget* parent)
{
    auto* w = new CPropWndGlobal(core_, parent);
    w->setObjectName(QStringLiteral("PropWndGlobal"));
    wnd_ = w;
    w->Build();
    return w;
}

void CPropPaneGlobal::OnUpdate(CMorvPane* sender, int hint, intptr_t)
{
    if (sender == this || !wnd_) {
        return;
    }
    if (hint == kHintThemeChanged) {
        wnd_->Grid().SetTheme(wnd_->Grid().Theme());
    } else if (hint == kHintShownAgain) {
        if (SourceSlots[0]) {
            wnd_->UpdateAllItems();
            wnd_->UpdateForTrackingMode(core_.Control().GetTrackingMode());
        }
        wnd_->setFocus();
    }
}

void RegisterGlobalPane(MainFrameCore& core)
{
    FramePaneRegistry::Register(CPropPaneGlobal::kPaneId, [&core](int) { return std::make_unique<CPropPaneGlobal>(core); });
}

} // namespace kst
