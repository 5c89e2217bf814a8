/*
 * Registers one dockable pane per video source slot and gives each a toolbar of DVR buttons. The
 * pane id decides the slot, and the slot decides which source the view shows and which button
 * states apply. Buttons carry command ids: a click goes out through RouteCommand, and an id that
 * reaches OnChildCommand is handed to the view. FillToolbar must have built the actions before
 * UpdateToolbar can find them by id.
 */
#include "engine/SourceSlots.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include "views/CVideoPane.h"

#include <QAction>
#include <QToolBar>

#include "shell/CommandStates.h"
#include "shell/FrameCommands.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/FramePanes.h"

namespace kst {

namespace {
struct DvrButton {
    int id;
    const char* text;
    const char* tip;
};
// In the toolbar's order: Arm, Record, Pause, Stop.
constexpr DvrButton kDvrButtons[] = {
    {cmd::kViewArm, "Arm", "Automatically start recording on external signal"},
    {cmd::kViewRecord, "Record", "Manually start recording"},
    {cmd::kViewPause, "Pause", "Pause or resume recording"},
    {cmd::kViewStop, "Stop", "Stop recording"},
};
} // namespace

CVideoPane::CVideoPane(int id) : CMorvPane(id)
{
    SourceFamily family = SourceFamily::Video;
    int source = 0;
    // An id outside the video family leaves slot_ at its default of 0.
    if (FindSourceFamily(id, family, source) && family == SourceFamily::Video) {
        slot_ = source;
    }
    SetToolbar(kToolbarResource, QStringLiteral("DVR"));
}

CVideoPane::~CVideoPane() = default;

QWidget* CVideoPane::CreateChild(QWidget* parent)
{
    // The view needs the concrete main frame by reference, so without one of that type the pane
    // gets no child.
    auto* frame = dynamic_cast<CMainFrame*>(CMorvMainFrame::Instance());
    if (frame == nullptr) {
        return nullptr;
    }
    view_ = new CVideoView(*frame, slot_, parent);
    SetView(view_);
    return view_;
}

void CVideoPane::FillToolbar(QToolBar* toolbar)
{
    toolbar->setIconSize(QSize(24, 24));
    for (const DvrButton& b : kDvrButtons) {
        QAction* a = toolbar->addAction(QString::fromLatin1(b.text));
        a->setToolTip(QString::fromLatin1(b.tip));
        a->setData(b.id);
        a->setObjectName(QStringLiteral("VideoDvr%1").arg(b.id));
        // The id is captured by value, and the toolbar as context object ends the connection when
        // it is destroyed.
        const int id = b.id;
        QObject::connect(a, &QAction::triggered, toolbar, [this, id] { RouteCommand(id); });
    }
    // Until the first update says otherwise the toolbar follows the configuration in force.
    toolbarConfig_ = VideoConfig;
    toolbar->setVisible(VideoConfig == kConfigCameras);
}

void CVideoPane::UpdateToolbar(const FrameConditions& c)
{
    QToolBar* toolbar = Toolbar();
    if (toolbar == nullptr) {
        return;
    }
    // Shown or hidden when the configuration changes; in between the user may hide it.
    if (toolbarConfig_ != c.videoConfig) {
        // The new value is remembered first, so repeated updates with the same configuration leave
        // the toolbar's visibility alone.
        toolbarConfig_ = c.videoConfig;
        toolbar->setVisible(c.Cameras());
        if (c.Cameras()) {
            InheritTextBelowIcons();
        }
    }
    for (const DvrButton& b : kDvrButtons) {
        if (QAction* a = Action(b.id)) {
            const CommandState s = VideoPaneDvrButtonState(c, b.id, slot_);
            a->setVisible(s.visible);
            // A hidden button is also disabled, whatever the state's own enabled flag says.
            a->setEnabled(s.visible && s.enabled);
            a->setCheckable(s.hasCheck);
            if (s.hasCheck) {
                a->setChecked(s.checked);
            }
        }
    }
}

bool CVideoPane::OnChildCommand(int id) { return view_ != nullptr && view_->OnDvrCommand(id); }

void CVideoPane::OnUpdate(CMorvPane* sender, int hint, intptr_t object)
{
    CMorvPane::OnUpdate(sender, hint, object);
    // A pane shown again binds at once instead of waiting for the view's next timer check.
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
