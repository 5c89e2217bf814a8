#pragma once
#include <QPointer>

#include "foundation/ui/CMorvPane.h"
#include "views/CVideoView.h"

namespace kst {

class CVideoView;
struct FrameConditions;

// The dockable pane "Video" of one source slot; it holds the source's video view. Its toolbar
// carries the source's DVR buttons, shown only in the camera configuration.
class CVideoPane final : public CMorvPane {
public:
    static constexpr uint32_t kToolbarResource = 327;

    explicit CVideoPane(int id);
    ~CVideoPane() override;
    QString GetTitle() const override { return QStringLiteral("Video"); }
    QSize GetDefaultSize() const override { return QSize(400, 600); }
    QWidget* CreateChild(QWidget* parent) override;
    void FillToolbar(QToolBar* toolbar) override;
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
    int SlotIndex() const { return slot_; }
    CVideoView* View() const { return view_; }
    // The toolbar shown in the camera configuration only (with the frame's text-below-icons
    // option), hidden in any other; its buttons take the source's DVR states.
    void UpdateToolbar(const FrameConditions& c);

protected:
    bool OnChildCommand(int id) override;

private:
    int slot_ = 0;
    int toolbarConfig_ = -1; // the configuration the toolbar was last shown or hidden for
    QPointer<CVideoView> view_;
};

// Enters the video panes of the eight source slots in the frame's pane registry.
void RegisterVideoPanes();

} // namespace kst
