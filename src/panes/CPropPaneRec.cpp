#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "panes/CPropPaneRec.h"

#include "engine/SourceSlots.h"
#include "foundation/ui/PropertyGrid.h"
#include "recording/SourceControl.h"
#include "panes/CPropWndRec.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/FramePanes.h"

namespace kst {

int CPropPaneRec::SourceOfPane(int id)
{
    const FamilyIds& ids = FamilyPaneIds(SourceFamily::Source);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

CPropPaneRec::CPropPaneRec(MainFrameCore& core, int id) : CMorvPane(id), core_(core), source_(SourceOfPane(id)) {}

CPropPaneRec::~CPropPaneRec() { delete wnd_.data(); }

CPropWndRec* CPropPaneRec::Window() const { return wnd_.data(); }

QString CPropPaneRec::GetTitle() const
{
    if (!IsTrackingSource(source_) && IsAuxiliaryCameraSource(source_)) {
        return QStringLiteral("Photo Source");
    }
    return QStringLiteral("Source %1").arg(source_ + 1);
}

QWidget* CPropPaneRec::CreateChild(QWidget* parent)
{
    auto* w = new CPropWndRec(core_, source_, parent);
    w->setObjectName(QStringLiteral("PropWndRec"));
    wnd_ = w;
    w->BuildCategories();
    if (EngineOf(source_) != nullptr) {
        w->UpdateItemStates();
        w->UpdateForTrackingMode(core_.Control().GetTrackingMode());
    }
    return w;
}

void CPropPaneRec::OnUpdate(CMorvPane* sender, int hint, intptr_t)
{
    if (sender == this || !wnd_) {
        return;
    }
    if (hint == kHintThemeChanged) {
        wnd_->Grid().SetTheme(wnd_->Grid().Theme());
    } else if (hint == kHintShownAgain) {
        // Sources opened, closed or switched, settings loaded.
        wnd_->UpdateItemStates();
        wnd_->setFocus();
    }
}

void RegisterSourcePanes(MainFrameCore& core)
{
    for (int id : FamilyPaneIds(SourceFamily::Source)) {
        FramePaneRegistry::Register(id, [&core](int paneId) { return std::make_unique<CPropPaneRec>(core, paneId); });
    }
}

} // namespace kst
