#include "panes/CPropPaneTracker.h"

#include "foundation/ui/PropertyGrid.h"
#include "panes/CPropWndTracker.h"
#include "recording/SourceControl.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/FramePanes.h"

namespace kst {

int CPropPaneTracker::SourceOfPane(int id)
{
    for (int i = 0; i < 9; ++i) {
        if (kPaneIds[i] == id) {
            return i;
        }
    }
    return -1;
}

CPropPaneTracker::CPropPaneTracker(MainFrameCore& core, int id) : CMorvPane(id), core_(core), source_(SourceOfPane(id))
{
}

CPropPaneTracker::~CPropPaneTracker() { delete wnd_.data(); }

CPropWndTracker* CPropPaneTracker::Window() const { return wnd_.data(); }

QString CPropPaneTracker::GetTitle() const { return QStringLiteral("Tracking %1").arg(source_ + 1); }

QWidget* CPropPaneTracker::CreateChild(QWidget* parent)
{
    auto* w = new CPropWndTracker(core_, source_, parent);
    w->setObjectName(QStringLiteral("PropWndTracker"));
    wnd_ = w;
    w->Build();
    return w;
}

void CPropPaneTracker::OnUpdate(CMorvPane* sender, int hint, intptr_t)
{
    if (sender == this || !wnd_) {
        return;
    }
    if (hint == kHintThemeChanged) {
        wnd_->Grid().SetTheme(wnd_->Grid().Theme());
    } else if (hint == kHintShownAgain) {
        // Settings, overlays, factory defaults and mode changes end in this refresh: the connection
        // lists may have been replaced and the tracking mode changed.
        wnd_->AddConnectionItems();
        wnd_->UpdateForTrackingMode(core_.Control().GetTrackingMode());
        wnd_->setFocus();
    }
}

void RegisterTrackerPanes(MainFrameCore& core)
{
    for (int id : CPropPaneTracker::kPaneIds) {
        FramePaneRegistry::Register(id, [&core](int paneId) { return std::make_unique<CPropPaneTracker>(core, paneId); });
    }
}

} // namespace kst
