#include "views/CVideoPane.h"

#include "shell/FrameCommands.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/FramePanes.h"

namespace kst {

CVideoPane::CVideoPane(int id) : CMorvPane(id)
{
    SourceFamily family = SourceFamily::Video;
    int source = 0;
    if (FindSourceFamily(id, family, source) && family == SourceFamily::Video) {
        slot_ = source;
    }
}

CVideoPane::~CVideoPane() = default;

QWidget* CVideoPane::CreateChild(QWidget* parent)
{
    auto* frame = dynamic_cast<CMainFrame*>(CMorvMainFrame::Instance());
    if (frame == nullptr) {
        return nullptr;
    }
    view_ = new CVideoView(*frame, slot_, parent);
    SetView(view_);
    return view_;
}

void CVideoPane::OnUpdate(CMorvPane* sender, int hint, intptr_t object)
{
    CMorvPane::OnUpdate(sender, hint, object);
    if (view_ != nullptr && hint == kHintShownAgain) {
        view_->Bind();
    }
}

void RegisterVideoPanes()
{
    for (const int id : FamilyPaneIds(SourceFamily::Video)) {
        FramePaneRegistry::Register(id, [](int paneId) { return std::make_unique<CVideoPane>(paneId); });
    }
}

} // namespace kst
