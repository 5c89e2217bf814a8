#pragma once
#include <QPointer>

#include "foundation/ui/CMorvPane.h"
#include "views/CVideoView.h"

namespace kst {

class CVideoView;

// The dockable pane "Video" of one source slot; it holds the source's video view.
class CVideoPane final : public CMorvPane {
public:
    explicit CVideoPane(int id);
    ~CVideoPane() override;
    QString GetTitle() const override { return QStringLiteral("Video"); }
    QSize GetDefaultSize() const override { return QSize(400, 600); }
    QWidget* CreateChild(QWidget* parent) override;
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
    int SlotIndex() const { return slot_; }
    CVideoView* View() const { return view_; }

private:
    int slot_ = 0;
    QPointer<CVideoView> view_;
};

// Enters the video panes of the eight source slots in the frame's pane registry.
void RegisterVideoPanes();

} // namespace kst
