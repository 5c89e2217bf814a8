// Picking a target colour from the source's video with the mouse.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"
#include "engine/playback/FileFrameReader.h"

#include <QCursor>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <functional>

#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/CPropWndTracker.h"
#include "views/CVideoView.h"

namespace kst {

namespace {

class PickFilter final : public QObject {
public:
    explicit PickFilter(std::function<bool(QEvent*)> handle) : handle_(std::move(handle)) {}
    bool eventFilter(QObject*, QEvent* event) override { return handle_(event); }

private:
    std::function<bool(QEvent*)> handle_;
};

} // namespace

// While the mouse moves over the picture the row shows the pixel under the cursor; a left press
// takes it, a right click puts the former colour back. Without an open video view there is
// nothing to pick from and the row keeps its colour.
bool CPropWndTracker::PickTargetColorFromVideo(PropertyGridItem* item)
{
    auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item);
    if (c == nullptr) {
        return false;
    }
    QPointer<CVideoView> view = CVideoView::ViewOf(source_);
    if (view == nullptr || Engine() == nullptr) {
        c->SetColorClicked(false);
        return false;
    }
    WithLock([](SourceEngine& e) {
        e.ResetTracking(false);
        e.ClearDrawingImage(false);
        e.SetColorPickPosition(-1, -1);
        e.SetColorPickFlag(true);
        e.SetColorPickActive(true);
        // The video holds the frame of this moment, magnified around the cursor as it moves.
        e.freeze = true;
        e.freezeCapture = true;
        e.zoom = true;
        RequestFrameRefresh(e);
    });
    const uint8_t r0 = c->GetRed(), g0 = c->GetGreen(), b0 = c->GetBlue();
    QEventLoop loop;
    bool taken = false;
    auto sample = [&](const QPointF& at) {
        const int width = view->DisplayWidth();
        const int height = view->DisplayHeight();
        if (width <= 0 || height <= 0) {
            return;
        }
        // The cursor cannot leave the picture while picking: the edge pixel is sampled.
        const int x = std::clamp(static_cast<int>(at.x()), 0, width - 1);
        const int y = std::clamp(static_cast<int>(at.y()), 0, height - 1);
        WithLock([&](SourceEngine& e) {
            const int fw = e.GetFrameWidth();
            const int fh = e.GetFrameHeight();
            const int column = static_cast<int>(static_cast<double>(fw) * x / width);
            const int row = static_cast<int>(static_cast<double>(fh) * y / height);
            if (row < 0 || row >= fh || column < 0 || column >= fw || e.WorkingFrame() == nullptr) {
                return;
            }
            e.SetColorPickPosition(column, row);
            // Once held, the shown frame carries the magnifier: the colour comes from the held copy.
            const bool held = e.freeze && !e.freezeCapture && e.FrameCopy() != nullptr;
            const uint8_t* picture = held ? e.FrameCopy() : e.WorkingFrame();
            const uint8_t* p = picture + (static_cast<size_t>(row) * static_cast<size_t>(fw) +
                                          static_cast<size_t>(column)) * 4;
            c->SetColor(p[2], p[1], p[0]); // the working frame is blue, green, red, alpha
        });
        c->InvalidateItem();
        Redraw();
    };
    PickFilter filter([&](QEvent* event) {
        switch (event->type()) {
        case QEvent::MouseMove: sample(static_cast<QMouseEvent*>(event)->position()); return true;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                taken = true;
                loop.quit();
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                c->SetColor(r0, g0, b0);
                loop.quit();
            }
            return true;
        case QEvent::Hide:
        case QEvent::Close: loop.quit(); return false;
        default: return false;
        }
    });
    view->installEventFilter(&filter);
    view->setMouseTracking(true);
    view->setCursor(Qt::CrossCursor);
    view->grabMouse();
    connect(view.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    if (view != nullptr) {
        view->releaseMouse();
        view->unsetCursor();
        view->removeEventFilter(&filter);
        view->DrawArenaLayer();
    }
    WithLock([](SourceEngine& e) {
        e.freeze = false;
        e.freezeCapture = false;
        e.zoom = false;
        e.SetColorPickActive(false);
        e.SetColorPickFlag(false);
        e.currentFileFrame = -1; // the frame is processed again, with tracking
    });
    c->SetColorClicked(false);
    c->InvalidateItem();
    Redraw();
    return taken;
}

} // namespace kst
