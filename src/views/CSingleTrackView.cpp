/*
 * Provides the single track view, the dockable pane that hosts it, and the functions that open,
 * repaint and register them. The frame size is read from the first source's engine, goes into the
 * pane when it is made, and passes to the view once the pane receives its child. One process-wide
 * guarded pointer names the current view, so code outside the pane can reach it and must expect
 * null. Selecting an experiment pushes a fresh size into that view.
 */
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "views/CSingleTrackView.h"

#include <QDockWidget>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include "foundation/MorvLog.h"
#include "foundation/ui/CMorvMainFrame.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/FramePanes.h"

namespace kst {

namespace {

// A guarded pointer turns null by itself when the widget is destroyed, so a lookup cannot return a
// dangling view.
QPointer<CSingleTrackView>& CurrentView()
{
    static QPointer<CSingleTrackView> view;
    return view;
}

} // namespace

// Gives all zeros when there is no first engine or it has no frame size yet. A 640 by 480 frame
// yields 1228800 bytes, at 4 bytes per pixel.
TrackFrameGeometry FirstSourceTrackGeometry(MainFrameCore& core)
{
    TrackFrameGeometry g;
    if (SourceEngine* e = core.Engine(0)) {
        // Width and height are read under one lock, so both belong to the same state of the
        // engine.
        platform::ScopedLock lock(e->Lock());
        if (e->GetFrameWidth() > 0 && e->GetFrameHeight() > 0) {
            g.width = e->GetFrameWidth();
            g.height = e->GetFrameHeight();
            g.bytes = static_cast<size_t>(g.width) * static_cast<size_t>(g.height) * 4u;
        }
    }
    return g;
}

CSingleTrackView::CSingleTrackView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SingleTrackView"));
    // The whole face is painted from the off-screen buffer.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CSingleTrackView::~CSingleTrackView()
{
    // Only the view that is still current clears the pointer; destroying an older one leaves its
    // successor in place.
    if (CurrentView().data() == this) {
        CurrentView() = nullptr;
    }
}

CSingleTrackView* CSingleTrackView::Current() { return CurrentView().data(); }

void CSingleTrackView::SetCurrent(CSingleTrackView* view) { CurrentView() = view; }

// Stores the size without repainting; a caller that wants the change shown calls update() itself.
void CSingleTrackView::SetTrackImageSize(size_t byteSize, int width, int height)
{
    byteSize_ = byteSize;
    width_ = width;
    height_ = height;
}

void CSingleTrackView::ClearTrack()
{
    track_.reset();
    trackIndex_ = -1;
    flag_ = false;
}

void CSingleTrackView::Reset()
{
    SetTrackImageSize(0, 0, 0);
    ClearTrack();
    update();
}

void CSingleTrackView::paintEvent(QPaintEvent*)
{
    ++paints_;
    // The buffer has the size of the widget and is filled completely, which the opaque paint
    // attribute demands: Qt does not erase the background beforehand.
    QPixmap buffer(size());
    buffer.fill(Qt::black);
    {
        QPainter drawing(&buffer);
        // The track's drawing step: no track is drawn yet.
    }
    QPainter screen(this);
    screen.drawPixmap(0, 0, buffer);
}

void CSingleTrackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

CSingleTrackPane::CSingleTrackPane(size_t byteSize, int width, int height)
    : CMorvPane(cmd::kPaneSingleTrack), byteSize_(byteSize), width_(width), height_(height)
{
}

CSingleTrackPane::~CSingleTrackPane()
{
    CSingleTrackView::SetCurrent(nullptr);
    // If Qt has already destroyed the view along with its parent, the guarded pointer is null and
    // the delete does nothing.
    delete view_.data();
}

QWidget* CSingleTrackPane::CreateChild(QWidget* parent) { return new CSingleTrackView(parent); }

void CSingleTrackPane::SetView(QWidget* child)
{
    CMorvPane::SetView(child);
    // A child of another type gives null here, and the current view then becomes null as well.
    view_ = dynamic_cast<CSingleTrackView*>(child);
    if (view_ != nullptr) {
        view_->SetTrackImageSize(byteSize_, width_, height_);
    }
    CSingleTrackView::SetCurrent(view_.data());
}

void CSingleTrackPane::OnUpdate(CMorvPane* sender, int hint, intptr_t object)
{
    CMorvPane::OnUpdate(sender, hint, object);
    if (hint == kHintShownAgain && view_ != nullptr) {
        view_->update();
    }
}

void RepaintSingleTrackView()
{
    if (CSingleTrackView* view = CSingleTrackView::Current()) {
        view->update();
    }
}

void ShowSingleTrackPane(CMorvMainFrame& frame, MainFrameCore& core)
{
    const TrackFrameGeometry g = FirstSourceTrackGeometry(core);
    // An existing pane is raised and given the fresh size, so a second request does not create a
    // duplicate; otherwise a new pane carries the size from its constructor.
    if (CMorvPane* pane = frame.FindPane(cmd::kPaneSingleTrack)) {
        if (QDockWidget* dock = pane->DockingPane()) {
            dock->show();
            dock->raise();
        }
        if (auto* track = dynamic_cast<CSingleTrackPane*>(pane); track != nullptr && track->View() != nullptr) {
            track->View()->SetTrackImageSize(g.bytes, g.width, g.height);
            track->View()->update();
        }
    } else {
        CMorvPane* raw = frame.AttachPane(std::make_unique<CSingleTrackPane>(g.bytes, g.width, g.height), 1);
        if (raw != nullptr && raw->DockingPane() != nullptr) {
            raw->DockingPane()->show();
        }
    }
    MorvLog::Instance().LogAt("MainFrm", 0, 0, "C228", "%s", "Single track  view presented");
}

void RegisterSingleTrackPane(MainFrameCore& core)
{
    FramePaneRegistry::Register(cmd::kPaneSingleTrack, [&core](int) {
        // The size is read when the pane is created, not at registration, when the first source
        // may not have one yet. The captured core must outlive both callbacks.
        const TrackFrameGeometry g = FirstSourceTrackGeometry(core);
        return std::make_unique<CSingleTrackPane>(g.bytes, g.width, g.height);
    });
    core.OnExperimentSelected([&core] {
        if (CSingleTrackView* view = CSingleTrackView::Current()) {
            const TrackFrameGeometry g = FirstSourceTrackGeometry(core);
            view->SetTrackImageSize(g.bytes, g.width, g.height);
            view->update();
        }
    });
}

} // namespace kst
