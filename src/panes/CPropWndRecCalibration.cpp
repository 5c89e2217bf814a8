// The spatial calibration of the source window: use, units, type, bar colour, reference lengths
// and the adjustment of the bars with the mouse on the source's video view.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "panes/CPropWndRec.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/SourceSlots.h"
#include "engine/playback/FileFrameReader.h"
#include "events/ui/EventWindows.h"
#include "experiments/ExperimentList.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "platform/NumberText.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsStore.h"
#include "views/CVideoView.h"
#include "zones/ui/CArenaZonesPropWnd.h"

namespace kst {

using namespace rec_item;

namespace {

// The block numbers tell RewriteBlock which part of a source's calibration to write: 10010 after a
// change of use, type or bar colour, 10011 after a new one-bar reference length, 10012 after a
// horizontal or vertical one. A change of units writes all three.
constexpr uint16_t kCalibrationBlock = 10010;
constexpr uint16_t kOneBarBlock = 10011;
constexpr uint16_t kTwoBarBlock = 10012;
// Grab distance in frame pixels, bounds included. An end is therefore caught inside a square of 9
// by 9 pixels around it.
constexpr int kNear = 4;
// The values of adjustedBar_. Zero must stay "no bar", because the handlers test for a running
// adjustment by comparing with 0.
enum Bar { kNoBar = 0, kOneBar = 1, kHorizontalBar = 2, kVerticalBar = 3 };

QString Format(const char* format, double v) { return QString::fromStdString(platform::FormatC(format, v)); }
QString Format(const char* format, int v) { return QString::fromStdString(platform::FormatC(format, v)); }

// Packs blue-first bytes with red in the lowest byte: pure blue {255, 0, 0} gives 0xFF0000.
// OnBarColorChanged unpacks the chosen colour in the same order, so both must change together.
uint32_t Rgb(const uint8_t bgr[3])
{
    return static_cast<uint32_t>(bgr[2]) | (static_cast<uint32_t>(bgr[1]) << 8) | (static_cast<uint32_t>(bgr[0]) << 16);
}

// The mouse of a video view while a bar is adjusted, in view coordinates.
class BarMouseFilter final : public QObject {
public:
    // The view is the parent, so the filter is destroyed with it at the latest, and
    // EndBarAdjustment can find it among the view's children. The window is held by reference and
    // must outlive the filter.
    explicit BarMouseFilter(CPropWndRec& wnd, CVideoView& view) : QObject(&view), wnd_(wnd), view_(view) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning true keeps the event from the view, so its own mouse handling rests during an
        // adjustment. Other kinds of event pass through.
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton) {
                int x = 0, y = 0;
                if (Map(m->position(), x, y)) {
                    wnd_.OnBarMouseDown(x, y);
                }
            }
            return true;
        }
        case QEvent::MouseMove: {
            int x = 0, y = 0;
            if (Map(static_cast<QMouseEvent*>(event)->position(), x, y)) {
                wnd_.OnBarMouseMove(x, y);
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            // Releasing the right button ends the whole adjustment; releasing any other button
            // only drops the end or bar being dragged.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                wnd_.EndBarAdjustment();
            } else {
                wnd_.OnBarMouseUp();
            }
            return true;
        // Qt sends a double click in place of the second press. It is swallowed here, so that
        // second press starts no drag.
        case QEvent::MouseButtonDblClick: return true;
        default: return false;
        }
    }

private:
    // The point kept inside the picture, then in frame pixels.
    bool Map(const QPointF& at, int& x, int& y) const
    {
        const int w = view_.DisplayWidth();
        const int h = view_.DisplayHeight();
        // An empty picture has no pixel to map to, and std::clamp needs its upper bound not below
        // its lower one.
        if (w <= 0 || h <= 0) {
            return false;
        }
        // Moves can arrive from outside the view while a button is held. With a display width of
        // 640, x = 700 becomes 639 before the conversion to frame pixels, so the drag stops at the
        // border.
        x = view_.ToFrameX(std::clamp(static_cast<int>(at.x()), 0, w - 1));
        y = view_.ToFrameY(std::clamp(static_cast<int>(at.y()), 0, h - 1));
        return true;
    }
    CPropWndRec& wnd_;
    CVideoView& view_;
};

} // namespace

// True when the point lies within kNear of the line and its foot falls between the ends. For the
// bar (0,0)-(10,0), the point (5,3) has distance 3 and along 5 and is near; (12,0) has along 12,
// past the length 10, and is not.
bool IsPointNearSegment(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax;
    const float dy = by - ay;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Also keeps the divisions below from dividing by zero.
    if (length <= 0.0f) {
        // A bar of no length is only its end.
        return std::fabs(px - ax) <= kNear && std::fabs(py - ay) <= kNear;
    }
    // The cross product over the length gives the distance from the endless line; the dot product
    // below gives the position along it, measured from the first end.
    const float distance = std::fabs(((px - ax) * dy - (py - ay) * dx) / length);
    const float along = ((px - ax) * dx + (py - ay) * dy) / length;
    return distance <= kNear && along >= 0.0f && along <= length;
}

// ------------------------------------------------------------------ refresh

void CPropWndRec::UpdateCalibrationItems()
{
    // Without the rows there is nothing to fill.
    if (!calibrationBuilt_) {
        return;
    }
    bool use = false;
    int units = 0, type = 0, one = 0, horiz = 0, vert = 0;
    uint8_t bgr[3] = {0, 255, 0};
    // The values are copied out under the lock and the rows are filled afterwards, so the engine
    // is not held up by the grid.
    WithLock([&](SourceEngine& e) {
        use = e.GetUseCalibration();
        units = e.GetCalibUnits();
        type = e.GetCalibType();
        e.GetCalibBarsColor(bgr);
        one = e.GetCalibBarLength();
        horiz = e.GetCalibHorizBarWidth();
        vert = e.GetCalibVertBarHeight();
    });
    // The rows follow the engine; nothing is shared or stored by a refresh, and the category
    // caption follows only the user's own changes of "Use Calibration".
    SetCheck(kUseCalibration, use);
    // The engine counts units from 0 (cm) and 1 (inches), the list row from 1 and 2.
    // OnCalibrationUnitsChanged makes the reverse step.
    SetEnum(kUnits, units == 1 ? 2 : 1);
    if (units == 1) {
        ShowFactorsInInches();
    } else {
        ShowFactorsInCm();
    }
    ShowCalibrationType(type);
    // The engine hands out blue first, while the swatch takes red first, hence the reversed
    // indexes.
    SetSwatch(kBarColor, bgr[2], bgr[1], bgr[0]);
    SetText(kOneBarVideo, Format("%d", one));
    SetText(kHorizVideo, Format("%d", horiz));
    SetText(kVertVideo, Format("%d", vert));
}

void CPropWndRec::ShowFactors(bool cm, const char* cmFormat)
{
    // Both scales and the three reference lengths are read under one lock, so the rows show values
    // of the same moment.
    double horizontal = 1.0, vertical = 1.0, one = 0, h = 0, v = 0;
    WithLock([&](SourceEngine& e) {
        horizontal = e.GetHorizScale();
        vertical = e.GetVertScale();
        one = e.GetCalibNumUnits();
        h = e.GetCalibNumHorizUnits();
        v = e.GetCalibNumVertUnits();
    });
    const char* format = cm ? cmFormat : "%.2f in./pixel";
    // With one bar a single factor is shown, taken from the horizontal scale; ShowBarFactor makes
    // the same choice.
    SetText(kGlobalFactor, Format(format, horizontal));
    SetText(kHorizFactor, Format(format, horizontal));
    SetText(kVertFactor, Format(format, vertical));
    const QString caption = cm ? QStringLiteral("Actual (cm)") : QStringLiteral("Actual (in.)");
    // The captions name the unit, so they have to change along with the numbers below them.
    for (uint32_t id : {kOneBarActual, kHorizActual, kVertActual}) {
        if (PropertyGridItem* i = FindItem(id)) {
            i->SetCaption(caption);
        }
    }
    SetText(kOneBarActual, Format("%.2f", one));
    SetText(kHorizActual, Format("%.2f", h));
    SetText(kVertActual, Format("%.2f", v));
}

void CPropWndRec::ShowFactorsInCm() { ShowFactors(true, "%.5f cm/pixel"); }

void CPropWndRec::ShowFactorsInInches() { ShowFactors(false, "%.2f in./pixel"); }

// The factor and length of one bar after a drag or a typed length.
void CPropWndRec::ShowBarFactor(int bar)
{
    double factor = 1.0;
    int length = 0;
    bool cm = true;
    // Units, factor and length come from one locked read; otherwise a factor could be shown with
    // the wrong unit.
    WithLock([&](SourceEngine& e) {
        cm = e.GetCalibUnits() == 0;
        factor = bar == kVerticalBar ? e.GetVertScale() : e.GetHorizScale();
        length = bar == kOneBar ? e.GetCalibBarLength()
                 : bar == kHorizontalBar ? e.GetCalibHorizBarWidth()
                                         : e.GetCalibVertBarHeight();
    });
    const char* format = cm ? "%.2f cm/pixel" : "%.2f in./pixel";
    SetText(bar == kOneBar ? kGlobalFactor : bar == kHorizontalBar ? kHorizFactor : kVertFactor, Format(format, factor));
    SetText(bar == kOneBar ? kOneBarVideo : bar == kHorizontalBar ? kHorizVideo : kVertVideo, Format("%d", length));
}

void CPropWndRec::ShowCalibrationType(int type)
{
    // Type 1 is the two-bar calibration and is the second choice of the list; any other type shows
    // as one bar.
    SetEnum(kType, type == 1 ? 2 : 1);
    const bool two = type == 1;
    // Both sets of rows exist all the time and only their visibility changes, so the values of the
    // hidden set are kept.
    for (uint32_t id : {kGlobalFactor, kOneBarReference, kOneBarVideo, kOneBarActual}) {
        Show(id, !two);
    }
    for (uint32_t id : {kHorizFactor, kHorizReference, kHorizVideo, kHorizActual, kVertFactor, kVertReference,
                        kVertVideo, kVertActual}) {
        Show(id, two);
    }
}

// ------------------------------------------------------------------ storing

void CPropWndRec::StoreCalibrationBlock(uint16_t block)
{
    // With no configuration there is nothing to write the block to.
    if (VideoConfig == kConfigNone) {
        return;
    }
    RewriteBlock(block, source_);
    // With a file configuration the calibration is also saved for the session at the file's index.
    // A negative index means there is no such entry and is passed over. The index is read under
    // the lock, but the database is called after it is released.
    if (VideoConfig == kConfigFiles) {
        int index = -1;
        WithLock([&](SourceEngine& e) { index = e.fileListIndex; });
        if (index >= 0) {
            ExperimentDb().SaveSessionCalibration(index);
        }
    }
}

void CPropWndRec::RefreshDependentViews()
{
    // Callers change the engine first and call this afterwards, because the size texts and event
    // windows are brought up to date from the new calibration.
    if (CArenaZonesPropWnd* scenes = CArenaZonesPropWnd::WindowOf(source_)) {
        scenes->RefreshSizeTexts();
    }
    WithLock([](SourceEngine& e) { e.ResetAllEventOutputs(); });
    EventWindows::CalibrationChanged(source_);
}

// ------------------------------------------------------------------ handlers

void CPropWndRec::OnUseCalibrationChanged()
{
    // A missing row counts as unchecked.
    const bool use = dynamic_cast<CKSTCustomCheckBoxItem*>(FindItem(kUseCalibration)) != nullptr &&
                     dynamic_cast<CKSTCustomCheckBoxItem*>(FindItem(kUseCalibration))->GetCheck();
    // Starting from the new value means that, if no engine can be read, the handler sees no change
    // and returns.
    bool was = use;
    WithLock([&](SourceEngine& e) { was = e.GetUseCalibration(); });
    if (was == use) {
        return;
    }
    // Every tracking source follows, each under its own lock in turn.
    std::array<bool, kMaxSources> before{};
    // The old value of each source is noted before it is overwritten; the second loop needs it to
    // tell which windows really changed.
    for (int j = 0; j < kst::SourceCount && j < kMaxSources; ++j) {
        SourceEngine* e = EngineOf(j);
        if (e == nullptr || !IsTrackingSource(j)) {
            continue;
        }
        std::lock_guard<platform::RecursiveLock> lock(e->Lock());
        before[static_cast<size_t>(j)] = e->GetUseCalibration();
        e->SetUseCalibration(use);
        (void)e->calibration.ComputeFactors();
    }
    RefreshDependentViews();
    if (PropertyGridItem* cat = FindItem(kCalibrationCategory)) {
        cat->SetCaption(use ? QStringLiteral("Calibrated") : QStringLiteral("Calibration"));
    }
    // The engines are already switched at this point. What is skipped for a source that is not
    // allowed is the update of the other windows and all storing.
    if (!IsTrackingSourceAllowed(source_)) {
        return;
    }
    for (int j = 0; j < kst::SourceCount && j < kMaxSources; ++j) {
        // This window has already been refreshed, and a source that had the value before needs no
        // new check mark.
        if (j == source_ || !IsTrackingSourceAllowed(j) || before[static_cast<size_t>(j)] == use) {
            continue;
        }
        if (CPropWndRec* w = SourcePropertyWindow(j)) {
            w->SetCheck(kUseCalibration, use);
            w->RefreshDependentViews();
        }
    }
    // This pass includes the window's own source and also sources whose value was already right.
    for (int j = 0; j < kst::SourceCount && j < kMaxSources; ++j) {
        if (EngineOf(j) != nullptr && IsTrackingSourceAllowed(j)) {
            RewriteBlock(kCalibrationBlock, j);
        }
    }
    // The job has to be set before the core is told to apply what is pending.
    ExperimentDb().SetPendingJob(static_cast<int>(OverlayJobKind::RewriteCalibrations));
    core_.ApplyPendingChange();
}

void CPropWndRec::OnCalibrationUnitsChanged()
{
    auto* item = dynamic_cast<CKSTCustomEnumItem*>(FindItem(kUnits));
    if (item == nullptr) {
        return;
    }
    // List choice 2 is inches, engine value 1; every other choice counts as centimetres.
    const int units = item->GetEnum() == 2 ? 1 : 0;
    std::array<int, kMaxSources> before{};
    bool changed = false;
    for (int j = 0; j < kst::SourceCount && j < kMaxSources; ++j) {
        SourceEngine* e = EngineOf(j);
        if (e == nullptr || !IsTrackingSource(j)) {
            continue;
        }
        std::lock_guard<platform::RecursiveLock> lock(e->Lock());
        before[static_cast<size_t>(j)] = e->GetCalibUnits();
        // Only engines with other units are set, and one such engine is enough to make the blocks
        // be written at the end.
        if (before[static_cast<size_t>(j)] != units) {
            e->SetCalibUnits(units);
            changed = true;
        }
    }
    // The factors are read again after the engines were changed, since both they and the reference
    // lengths depend on the units.
    if (units == 1) {
        ShowFactorsInInches();
    } else {
        ShowFactorsInCm();
    }
    RefreshDependentViews();
    if (!IsTrackingSourceAllowed(source_)) {
        return;
    }
    for (int j = 0; j < kst::SourceCount && j < kMaxSources; ++j) {
        if (j == source_ || !IsTrackingSourceAllowed(j) || before[static_cast<size_t>(j)] == units) {
            continue;
        }
        if (CPropWndRec* w = SourcePropertyWindow(j)) {
            w->SetEnum(kUnits, units == 1 ? 2 : 1);
            if (units == 1) {
                w->ShowFactorsInInches();
            } else {
                w->ShowFactorsInCm();
            }
            w->RefreshDependentViews();
        }
    }
    // If every engine already had these units, the rows were refreshed but no block is written and
    // no job is set.
    if (!changed) {
        return;
    }
    // The reference lengths were converted with the units: their blocks go with 10010, or a file
    // would hold inches beside lengths still in centimetres.
    for (int j = 0; j < kst::SourceCount && j < kMaxSources; ++j) {
        if (EngineOf(j) != nullptr && IsTrackingSourceAllowed(j)) {
            for (uint16_t block : {kCalibrationBlock, kOneBarBlock, kTwoBarBlock}) {
                RewriteBlock(block, j);
            }
        }
    }
    ExperimentDb().SetPendingJob(static_cast<int>(OverlayJobKind::UpdateCalibrationHeaders));
    core_.ApplyPendingChange();
}

// With store false the engine and the rows take the new type, but no block is written.
void CPropWndRec::OnCalibrationTypeChanged(bool store)
{
    auto* item = dynamic_cast<CKSTCustomEnumItem*>(FindItem(kType));
    if (item == nullptr) {
        return;
    }
    const int type = item->GetEnum() == 2 ? 1 : 0;
    // Equal to the new type at first, so nothing is stored unless the engine reported a different
    // one.
    int before = type;
    WithLock([&](SourceEngine& e) {
        before = e.GetCalibType();
        e.SetCalibType(type);
        (void)e.calibration.ComputeFactors();
    });
    ShowCalibrationType(type);
    // Shown only after the factors were computed for the new type. Two bars need both of their
    // rows refreshed, one bar only the global one.
    ShowBarFactor(type == 1 ? kHorizontalBar : kOneBar);
    if (type == 1) {
        ShowBarFactor(kVerticalBar);
    }
    RefreshDependentViews();
    if (store && before != type) {
        StoreCalibrationBlock(kCalibrationBlock);
    }
}

void CPropWndRec::OnBarColorChanged()
{
    auto* swatch = dynamic_cast<CKSTCustomColorCheckBoxItem*>(FindItem(kBarColor));
    // The row reports a click on its colour through this flag; other changes of the row skip the
    // dialog and go straight to storing.
    if (swatch != nullptr && swatch->WasColorClicked()) {
        uint8_t bgr[3] = {0, 255, 0};
        WithLock([&](SourceEngine& e) { e.GetCalibBarsColor(bgr); });
        // The lock is not held while the user chooses, so the engine can go on working. Without a
        // choice the colour stays as it was.
        if (const std::optional<uint32_t> chosen = Prompts().AskColor(Rgb(bgr))) {
            const auto r = static_cast<uint8_t>(*chosen & 0xFF);
            const auto g = static_cast<uint8_t>((*chosen >> 8) & 0xFF);
            const auto b = static_cast<uint8_t>((*chosen >> 16) & 0xFF);
            WithLock([&](SourceEngine& e) { e.SetCalibBarsColor(r, g, b); });
            SetSwatch(kBarColor, r, g, b);
        }
        // Cleared after a cancelled dialog as well, or the next change of the row would open the
        // dialog again.
        swatch->SetColorClicked(false);
    }
    StoreCalibrationBlock(kCalibrationBlock);
}

void CPropWndRec::OnReferenceLengthChanged(PropertyGridItem* item)
{
    bool ok = false;
    const double typed = item->Value().toDouble(&ok);
    // Text that is not a number changes neither the engine nor the stored block.
    if (!ok) {
        return;
    }
    // The length is cut to float precision before it reaches the engine: 2.54 becomes about
    // 2.53999996, which the row still shows as 2.54.
    const double units = static_cast<double>(static_cast<float>(typed));
    const uint32_t id = item->GetID();
    WithLock([&](SourceEngine& e) {
        if (id == kOneBarActual) {
            e.SetCalibNumUnits(units);
        } else if (id == kHorizActual) {
            e.SetCalibNumHorizUnits(units);
        } else {
            e.SetCalibNumVertUnits(units);
        }
    });
    ShowBarFactor(id == kOneBarActual ? kOneBar : id == kHorizActual ? kHorizontalBar : kVerticalBar);
    RefreshDependentViews();
    // The horizontal and vertical lengths share one block, so a change of either rewrites both.
    StoreCalibrationBlock(id == kOneBarActual ? kOneBarBlock : kTwoBarBlock);
    Redraw();
}

// ------------------------------------------------------------------ bar adjustment

bool CPropWndRec::StartBarAdjustment(uint32_t item)
{
    auto* swatch = dynamic_cast<CKSTCustomColorCheckBoxItem*>(FindItem(item));
    SourceEngine* e = Engine();
    CVideoView* view = CVideoView::ViewOf(source_);
    // Only one bar can be adjusted at a time, and the source needs an engine and a view. In a file
    // configuration it must also be a file source.
    const bool allowed = e != nullptr && view != nullptr && adjustedBar_ == 0 &&
                         (VideoConfig == kConfigCameras || (VideoConfig == kConfigFiles && e->IsFileSource()));
    if (!allowed) {
        if (swatch != nullptr) {
            swatch->SetColorClicked(false);
        }
        return false;
    }
    // Kept so that EndBarAdjustment can find the row again and give its swatch back the saved
    // colour.
    adjustedItem_ = item;
    adjustedBar_ = item == kOneBarVideo ? kOneBar : item == kHorizVideo ? kHorizontalBar : kVerticalBar;
    dragEnd1_ = dragEnd2_ = dragBar_ = false;
    uint8_t bgr[3] = {0, 255, 0};
    WithLock([&](SourceEngine& eng) {
        // The video stands still on the frame of this moment while the bars are moved.
        eng.freeze = true;
        eng.freezeCapture = true;
        eng.ResetTracking(false);
        eng.ClearDrawingImage(false);
        eng.GetCalibBarsColor(bgr);
        RequestFrameRefresh(eng);
    });
    if (swatch != nullptr) {
        // During the adjustment the row shows the colour of the bars; its own colour is saved here
        // first.
        savedSwatch_[0] = swatch->GetRed();
        savedSwatch_[1] = swatch->GetGreen();
        savedSwatch_[2] = swatch->GetBlue();
        swatch->SetColor(bgr[2], bgr[1], bgr[0]);
        swatch->InvalidateItem();
    }
    view->installEventFilter(new BarMouseFilter(*this, *view));
    // Lets moves arrive with no button held; OnBarMouseMove ignores them until an end or the bar
    // is grabbed.
    view->setMouseTracking(true);
    view->setCursor(Qt::CrossCursor);
    // Comes after adjustedBar_ is set, since with 0 there the call would only clear the bars.
    DrawBarsOnView();
    Redraw();
    return true;
}

void CPropWndRec::OnBarMouseDown(int x, int y)
{
    SourceEngine* e = Engine();
    if (adjustedBar_ == 0 || e == nullptr) {
        return;
    }
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, w = 0, h = 0;
    WithLock([&](SourceEngine& eng) {
        w = eng.GetFrameWidth();
        h = eng.GetFrameHeight();
        if (adjustedBar_ == kOneBar) {
            eng.GetCalibBarEnds(x1, y1, x2, y2);
        } else if (adjustedBar_ == kHorizontalBar) {
            eng.GetCalibHorizBarEnds(x1, y1, x2, y2);
        } else {
            eng.GetCalibVertBarEnds(x1, y1, x2, y2);
        }
    });
    // Also turns every point away when no frame size could be read, as both sizes are then 0.
    if (x < 0 || y < 0 || x >= w || y >= h) {
        return;
    }
    // The ends are tested before the bar, because a point at an end is usually near the segment
    // too. With an end at (100,50), a press at (103,47) takes that end; (105,50) misses it and
    // takes the bar if the bar runs there. Where both ends are in reach, the first wins.
    if (std::abs(x - x1) <= kNear && std::abs(y - y1) <= kNear) {
        dragEnd1_ = true;
    } else if (std::abs(x - x2) <= kNear && std::abs(y - y2) <= kNear) {
        dragEnd2_ = true;
    } else if (IsPointNearSegment(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x1),
                                  static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2))) {
        dragBar_ = true;
    }
    // The starting point from which DragStep measures the first offset.
    lastX_ = x;
    lastY_ = y;
}

void CPropWndRec::OnBarMouseMove(int x, int y)
{
    if (adjustedBar_ == 0 || !(dragEnd1_ || dragEnd2_ || dragBar_)) {
        return;
    }
    // A refused step leaves the rows, the event outputs and the drawing alone.
    if (DragStep(x, y)) {
        ShowBarFactor(adjustedBar_);
        RefreshDependentViews();
        DrawBarsOnView();
        Redraw();
    }
    // Updated even when the step was refused or held at the border. The next offset counts from
    // the mouse's present place, so the bar turns back at once when the mouse does.
    lastX_ = x;
    lastY_ = y;
}

// Nothing is saved between drags; EndBarAdjustment does that once for the whole adjustment.
void CPropWndRec::OnBarMouseUp() { dragEnd1_ = dragEnd2_ = dragBar_ = false; }

// One step of the drag; false when nothing moved (a bar of no length is refused by the engine,
// which keeps the bar and its factors as they were).
bool CPropWndRec::DragStep(int x, int y)
{
    bool moved = false;
    // The ends are read, changed and written back under one lock, so no other change can slip in
    // between.
    WithLock([&](SourceEngine& e) {
        const int w = e.GetFrameWidth();
        const int h = e.GetFrameHeight();
        if (x < 0 || y < 0 || x >= w || y >= h) {
            return;
        }
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (adjustedBar_ == kOneBar) {
            e.GetCalibBarEnds(x1, y1, x2, y2);
        } else if (adjustedBar_ == kHorizontalBar) {
            e.GetCalibHorizBarEnds(x1, y1, x2, y2);
        } else {
            e.GetCalibVertBarEnds(x1, y1, x2, y2);
        }
        if (dragBar_) {
            // Both ends move by the mouse's offset, held so that neither leaves the frame.
            int dx = x - lastX_, dy = y - lastY_;
            // In a frame 640 wide with ends at x = 600 and 630, the offset may range from -600 to
            // 9, so a move of 20 becomes 9. Both ends get the same offset, which keeps the bar's
            // length and slope.
            dx = std::clamp(dx, -std::min(x1, x2), (w - 1) - std::max(x1, x2));
            dy = std::clamp(dy, -std::min(y1, y2), (h - 1) - std::max(y1, y2));
            x1 += dx;
            x2 += dx;
            y1 += dy;
            y2 += dy;
        } else if (adjustedBar_ == kOneBar) {
            (dragEnd1_ ? x1 : x2) = x;
            (dragEnd1_ ? y1 : y2) = y;
        } else if (adjustedBar_ == kHorizontalBar) {
            (dragEnd1_ ? x1 : x2) = x;
        } else {
            (dragEnd1_ ? y1 : y2) = y;
            // Dragging an end of the vertical bar changes only its height, and both ends share one
            // x so that it stays upright. The horizontal bar above likewise takes only the mouse's
            // x.
            x2 = x1;
        }
        moved = adjustedBar_ == kOneBar        ? e.SetCalibBarEnds(x1, y1, x2, y2)
                : adjustedBar_ == kHorizontalBar ? e.SetCalibHorizBarEnds(x1, y1, x2, y2)
                                                 : e.SetCalibVertBarEnds(x1, y1, x2, y2);
    });
    return moved;
}

void CPropWndRec::DrawBarsOnView()
{
    CVideoView* view = CVideoView::ViewOf(source_);
    if (view == nullptr) {
        return;
    }
    // The list is rebuilt on each call. With no bar under adjustment it stays empty, which is how
    // EndBarAdjustment takes the bars off the picture.
    view->Edit().bars.clear();
    if (adjustedBar_ != 0) {
        WithLock([&](SourceEngine& e) {
            std::array<int, 4> b{};
            if (adjustedBar_ == kOneBar) {
                e.GetCalibBarEnds(b[0], b[1], b[2], b[3]);
                view->Edit().bars.push_back(b);
            } else {
                // Both bars of the two-bar type are drawn, though only the chosen one can be
                // dragged.
                e.GetCalibHorizBarEnds(b[0], b[1], b[2], b[3]);
                view->Edit().bars.push_back(b);
                e.GetCalibVertBarEnds(b[0], b[1], b[2], b[3]);
                view->Edit().bars.push_back(b);
            }
            uint8_t bgr[3] = {0, 255, 0};
            e.GetCalibBarsColor(bgr);
            // Opaque, with red in the higher byte, unlike the order of Rgb above: green {0, 255,
            // 0} gives 0xFF00FF00.
            view->Edit().barColor = 0xFF000000u | (static_cast<uint32_t>(bgr[2]) << 16) |
                                    (static_cast<uint32_t>(bgr[1]) << 8) | bgr[0];
        });
    }
    view->DrawArenaLayer();
}

void CPropWndRec::EndBarAdjustment()
{
    // A second call finds no adjustment and does nothing, so the video is not released and the
    // settings are not saved twice.
    if (adjustedBar_ == 0) {
        return;
    }
    WithLock([](SourceEngine& e) {
        e.freeze = false;
        e.freezeCapture = false;
        RequestFrameRefresh(e);
    });
    if (CVideoView* view = CVideoView::ViewOf(source_)) {
        for (QObject* child : view->children()) {
            if (auto* filter = dynamic_cast<BarMouseFilter*>(child)) {
                view->removeEventFilter(filter);
                // This call may come from the filter's own eventFilter, so the filter has to live
                // until that returns. Deleting later also leaves the list of children unchanged
                // while the loop walks it.
                filter->deleteLater();
            }
        }
        view->unsetCursor();
    }
    // Must run before adjustedItem_ is cleared below, or the row could not be found.
    if (auto* swatch = dynamic_cast<CKSTCustomColorCheckBoxItem*>(FindItem(adjustedItem_))) {
        swatch->SetColor(savedSwatch_[0], savedSwatch_[1], savedSwatch_[2]);
        swatch->SetColorClicked(false);
        swatch->InvalidateItem();
    }
    // Set to 0 before DrawBarsOnView, which then clears the bars instead of drawing them again.
    adjustedBar_ = 0;
    adjustedItem_ = 0;
    dragEnd1_ = dragEnd2_ = dragBar_ = false;
    DrawBarsOnView();
    if (SettingsStore* store = core_.Store()) {
        (void)store->SaveOverlaySettings();
    }
    // The drags changed only the engine, so the session's calibration is saved here, again only
    // for a file with a valid index.
    if (VideoConfig == kConfigFiles) {
        int index = -1;
        WithLock([&](SourceEngine& e) { index = e.fileListIndex; });
        if (index >= 0) {
            ExperimentDb().SaveSessionCalibration(index);
        }
    }
    Redraw();
}

} // namespace kst
