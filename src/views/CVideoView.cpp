// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/VisualizStruct.h"

#include "views/CVideoView.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <array>

#include "render/CViewsD3DWnd.h"
#include "render/DisplayRenderer.h"
#include "shell/MainFrameCore.h"
#include "shell/ViewTiling.h"
#include "shell/ui/CMainFrame.h"
#include "views/VideoRenderTarget.h"
#include "zones/Arena.h"

namespace kst {

namespace {
// One entry per source index, not owned: the constructor enters the view and the destructor takes
// it out, so a pointer here refers to a view that still exists.
std::array<CVideoView*, kMaxSources> viewTable{};
// How often a view checks that it is bound to its source and to the current compositor (a source
// opened later, a frame-size change, a source count that outgrew the compositor).
constexpr int kBindCheckMs = 250;
} // namespace

CVideoView* CVideoView::ViewOf(int source)
{
    return source >= 0 && source < kMaxSources ? viewTable[static_cast<size_t>(source)] : nullptr;
}

// The order matters: Unbind asks Engine() for the source, and Engine() returns null once detached_
// is set. Setting the flag first would leave the engine's viewVisible on. The timer stops first,
// so no further check is triggered.
void CVideoView::DetachAll()
{
    for (CVideoView* v : viewTable) {
        if (v != nullptr) {
            v->bindTimer_->stop();
            v->Unbind();
            v->detached_ = true;
        }
    }
}

CVideoView::CVideoView(CMainFrame& frame, int source, QWidget* parent) : QWidget(parent), frame_(frame), source_(source)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(32, 32);
    // The target starts at one pixel and gets its real size from FitToClient.
    target_ = new VideoRenderTarget(this);
    target_->setGeometry(0, 0, 1, 1);
    // Every source's pane has the caption "Video": the names tell the sources' views apart for
    // assistive tools, and the picture's own extents give the frame's place in the view.
    setAccessibleName(QStringLiteral("Video Source %1").arg(source_ + 1));
    target_->setAccessibleName(QStringLiteral("Video Picture %1").arg(source_ + 1));
    if (source_ >= 0 && source_ < kMaxSources) {
        viewTable[static_cast<size_t>(source_)] = this;
    }
    bindTimer_ = new QTimer(this);
    connect(bindTimer_, &QTimer::timeout, this, [this] { Bind(); });
    bindTimer_->start(kBindCheckMs);
}

CVideoView::~CVideoView()
{
    bindTimer_->stop();
    if (!detached_) {
        Unbind();
    }
    // The entry is cleared only if it still names this view, since a newer view of the same source
    // may have overwritten it.
    if (source_ >= 0 && source_ < kMaxSources && viewTable[static_cast<size_t>(source_)] == this) {
        viewTable[static_cast<size_t>(source_)] = nullptr;
    }
    // The last view drops the compositor; the next one to open builds it anew.
    bool anyOther = false;
    for (CVideoView* v : viewTable) {
        anyOther = anyOther || (v != nullptr && v != this);
    }
    if (!anyOther && !detached_) {
        frame_.Core().Display().Destroy();
    }
}

// The engine is looked up on every call, so a source opened or replaced later is noticed. After
// detaching, frame_ is not touched, because the view can outlive the frame.
SourceEngine* CVideoView::Engine() const { return detached_ ? nullptr : frame_.Core().Engine(source_); }

KST_Arena* CVideoView::Arena() const
{
    SourceEngine* e = Engine();
    return e != nullptr ? e->LiveArena() : nullptr;
}

void CVideoView::Bind()
{
    if (detached_) {
        return;
    }
    SourceEngine* e = Engine();
    DisplayRenderer& display = frame_.Core().Display();
    const std::shared_ptr<CViewsD3DWnd> current = display.Current();
    if (e == nullptr) {
        if (renderer_) {
            Unbind();
        }
        return;
    }
    // Still bound means the same compositor, the same engine and an unchanged frame size. The
    // periodic check normally ends here; any difference falls through to a full rebinding.
    if (renderer_ && renderer_ == current && boundEngine_ == e && renderer_->FrameWidth() == e->GetFrameWidth() &&
        renderer_->FrameHeight() == e->GetFrameHeight()) {
        return;
    }
    // The old registration goes first, while renderer_ still points to the compositor that holds
    // this view's window.
    Unbind();
    const int fw = e->GetFrameWidth() > 0 ? e->GetFrameWidth() : 640;
    const int fh = e->GetFrameHeight() > 0 ? e->GetFrameHeight() : 480;
    // A compositor laid out for another frame size or too few views is replaced; the other views
    // rebind to the new one on their next check.
    if (current && (current->ViewCount() <= source_ || current->FrameWidth() != fw || current->FrameHeight() != fh)) {
        display.Destroy();
    }
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QApplication::primaryScreen();
    const QRect s = screen != nullptr ? screen->geometry() : QRect(0, 0, 1920, 1080);
    // The source's own index must fit even when it lies beyond the source count: with 2 sources, a
    // view of source 3 asks for 4 views.
    const int views = std::max(kst::SourceCount, source_ + 1);
    const ViewTiling tiling = ComputeViewTiling(views, fw, fh, s.width(), s.height());
    DisplayGeometry g;
    g.viewCount = views;
    g.tilesPerSide = tiling.side;
    g.decimation = tiling.divisor;
    g.tileWidth = tiling.tileWidth;
    g.tileHeight = tiling.tileHeight;
    g.frameWidth = fw;
    g.frameHeight = fh;
    renderer_ = display.Ensure(g);
    if (!renderer_) {
        return;
    }
    boundEngine_ = e;
    {
        // The lock covers just this flag and is released before the calls below, which lock the
        // engine themselves.
        platform::ScopedLock lock(e->Lock());
        e->viewVisible = true;
    }
    // A compositor that is already initialized only needs the window's rectangle; otherwise this
    // view initializes it, after its window has been set.
    if (!renderer_->HasViewWindow(source_)) {
        renderer_->SetViewWindow(source_, target_);
        renderer_->SetViewEnabled(source_, true);
        if (renderer_->IsInitialized()) {
            renderer_->SetViewWindowRect(source_, 0, 0, std::max(1, target_->width()), std::max(1, target_->height()));
        } else if (renderer_->InitRenderer(source_) < 0) {
            QApplication::exit(1); // no display: the program cannot go on
            return;
        }
    }
    FitToClient(width(), height());
    ApplyLayerCoefficients();
}

void CVideoView::Unbind()
{
    if (!renderer_) {
        return;
    }
    SourceEngine* e = Engine();
    // The bound engine is only compared by address, not used through the old pointer, as the
    // source may have a different engine by now. In that case the window is still withdrawn, but
    // without a lock and without touching viewVisible.
    if (e != nullptr && e == boundEngine_) {
        platform::ScopedLock lock(e->Lock());
        renderer_->SetViewWindow(source_, nullptr);
        renderer_->SetViewEnabled(source_, false);
        e->viewVisible = false;
    } else {
        renderer_->SetViewWindow(source_, nullptr);
        renderer_->SetViewEnabled(source_, false);
    }
    renderer_.reset();
    boundEngine_ = nullptr;
}

void CVideoView::FitToClient(int cx, int cy)
{
    SourceEngine* e = Engine();
    const int w = e != nullptr && e->GetFrameWidth() > 0 ? e->GetFrameWidth() : 640;
    const int h = e != nullptr && e->GetFrameHeight() > 0 ? e->GetFrameHeight() : 480;
    // The side that limits the picture is filled and the other follows the aspect ratio. For a 640
    // x 480 frame in 800 x 700, fitted is 600, so the picture is 800 x 600. In 800 x 500 the
    // height limits it, giving 666 x 500 after truncation.
    if (w == h) {
        displayWidth_ = displayHeight_ = std::min(cx, cy);
    } else {
        const double fitted = static_cast<double>(cx) * h / w;
        if (cy > fitted) {
            displayWidth_ = cx;
            displayHeight_ = static_cast<int>(fitted);
        } else {
            displayHeight_ = cy;
            displayWidth_ = static_cast<int>(static_cast<double>(w) / h * cy);
        }
    }
    target_->setGeometry(0, 0, std::max(1, displayWidth_), std::max(1, displayHeight_));
    if (renderer_ && e != nullptr) {
        {
            platform::ScopedLock lock(e->Lock());
            renderer_->SetViewWindowRect(source_, 0, 0, displayWidth_, displayHeight_);
            renderer_->ClearViewVideo(source_);
            renderer_->ClearViewArena(source_);
            e->RedrawTrackLayer();
            e->UploadObjectLayer();
        }
        // Drawn after the block above has released the lock, since DrawArenaLayer takes it itself.
        // Other views on the same compositor then draw their arena layers too.
        DrawArenaLayer();
        for (int i = 0; i < kMaxSources; ++i) {
            if (CVideoView* other = ViewOf(i); other != nullptr && other != this && other->renderer_ == renderer_) {
                other->DrawArenaLayer();
            }
        }
    }
    frameWidth_ = w;
    frameHeight_ = h;
    scaleX_ = static_cast<float>(displayWidth_) / static_cast<float>(w);
    scaleY_ = static_cast<float>(displayHeight_) / static_cast<float>(h);
    // A side of zero pixels would give a scale of 0, by which ToFrameX and ToFrameY divide; both
    // scales fall back to 1. Normally an 800 pixel wide picture of a 640 pixel frame has scale
    // 1.25, so window x 500 is frame x 400.
    if (scaleX_ <= 0.0f || scaleY_ <= 0.0f) {
        scaleX_ = scaleY_ = 1.0f;
    }
}

void CVideoView::ApplyLayerCoefficients()
{
    SourceEngine* e = Engine();
    if (!renderer_ || e == nullptr) {
        return;
    }
    const KST_Arena* arena = Arena();
    // Without an arena the layer is drawn half transparent.
    renderer_->SetArenaCoefficient(arena != nullptr ? arena->transparency : 0.5f);
    const KST_VisualizStruct& display = VisualizRecord(source_);
    renderer_->SetContourCoefficient(display.contourTransparency);
    renderer_->SetTrackCoefficient(display.trackTransparency);
    platform::ScopedLock lock(e->Lock());
    renderer_->RenderAndPresent(true);
}

void CVideoView::DrawArenaLayer()
{
    SourceEngine* e = Engine();
    if (!renderer_ || e == nullptr || e->GetFrameWidth() < 1) {
        return;
    }
    if (!e->IsFileSource() && VideoConfig == kConfigFiles) {
        return; // a file slot without its file
    }
    platform::ScopedLock lock(e->Lock());
    ZoneDrawStyle style;
    DrawViewArenaLayer(*renderer_, source_, e->LiveArena(), edit_, style, e->GetFrameWidth(), e->GetFrameHeight(),
                       false, arenaScratch_);
}

void CVideoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Without an engine the resize is not applied here; Bind fits the picture to the view's
    // current size once the source exists.
    if (Engine() != nullptr) {
        FitToClient(event->size().width(), event->size().height());
    }
}

void CVideoView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Bind();
}

void CVideoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

} // namespace kst
