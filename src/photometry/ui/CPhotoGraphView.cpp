// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/playback/PlaybackControls.h"

#include "photometry/ui/CPhotoGraphView.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "photometry/PhotometrySource.h"
#include "photometry/ui/CPropPanePhotoVisual.h"
#include "shell/MainFrameCore.h"
#include "zones/Arena.h"

namespace kst {

namespace {

// The latest view and pane created, reached through Current(); null while none exists.
CPhotoGraphView* gView = nullptr;
CPhotoGraphPane* gPane = nullptr;

PlotColour ZoneColour(const KST_BasicZOI& zone)
{
    const ZoneColor& c = zone.OutlineColor();
    return PlotColour{c.r, c.g, c.b};
}

PlotColour EventColour(const SourceEngine& e, int i)
{
    PlotColour c;
    e.GetEventColor(i, c.red, c.green, c.blue);
    return c;
}

} // namespace

// Builds the plot window, then copies the source's current state into it: the stored Y scale, the
// page that holds the current time, one series per zone and one marker per event. Without a
// photometry engine the plot stays empty until SyncWithSource finds one.
CPhotoGraphView::CPhotoGraphView(MainFrameCore& core, QWidget* parent) : QWidget(parent), core_(core)
{
    setObjectName(QStringLiteral("PhotoGraphView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    plot_ = new PhotoPlotWindow(this);
    plot_->setGeometry(rect());
    plot_->show();
    // Set before the engine is looked up, so Current() also finds a view that has no source yet.
    gView = this;
    const int source = FindPhotometryCamera();
    SourceEngine* e = PhotometryEngine();
    if (e == nullptr) {
        return;
    }
    platform::ScopedLock guard(e->Lock());
    KST_PhotoPlot& plot = Plot();
    plot.SetVideoConfig(static_cast<int>(VideoConfig));
    if (const RecordsHostState::Photometry* v = PhotoVisualOf(core_, source)) {
        plot.SetAutoYScaleFlag(v->autoY);
        plot.SetManualMinY(v->minY);
        plot.SetManualMaxY(v->maxY);
    }
    const double span = plot.XSpan();
    // The axis counts milliseconds while frameTime is in seconds, and pages start at whole
    // multiples of the span: with a span of 10000, a time of 23.4 s gives the page from 20000.
    const double start = std::floor(1000.0 * e->frameTime / span) * span;
    if (start != plot.XAxis().minimum) {
        plot.SetXRange(start, start + span, true);
    }
    AddFiberSeries(source);
    AddEventMarkers(source);
}

CPhotoGraphView::~CPhotoGraphView()
{
    // A newer view may have registered itself already; its pointer must survive the end of this
    // one.
    if (gView == this) {
        gView = nullptr;
    }
}

CPhotoGraphView* CPhotoGraphView::Current() { return gView; }

void CPhotoGraphView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    plot_->ResizePlot(QRect(QPoint(0, 0), event->size()));
}

SourceEngine* CPhotoGraphView::PhotometryEngine() const
{
    const int source = FindPhotometryCamera();
    // A negative index means that no source does photometry, and it must not reach Engine().
    return source < 0 ? nullptr : core_.Engine(source);
}

void CPhotoGraphView::AddFiberSeries(int source)
{
    SourceEngine* e = source >= 0 ? core_.Engine(source) : nullptr;
    const KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    for (int i = 0; arena != nullptr && i < arena->ZoneCount(); ++i) {
        AddFiberSeriesAt(source, i);
    }
}

// Appends the curve of zone i. Points are later added by fibre index, so series have to be added
// in zone order for curve i to show fibre i.
void CPhotoGraphView::AddFiberSeriesAt(int source, int i)
{
    SourceEngine* e = source >= 0 ? core_.Engine(source) : nullptr;
    const KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    const KST_BasicZOI* zone = arena != nullptr ? arena->ZoneAt(i) : nullptr;
    if (zone != nullptr) {
        Plot().AddSeries(kPenSolid, ZoneColour(*zone), -0.5, 0.5, zone->GetName(), i, 0);
    }
}

void CPhotoGraphView::RemoveFiberSeries(int i) { Plot().RemoveSeries(i); }

void CPhotoGraphView::SetFiberColour(int i, PlotColour colour)
{
    Plot().SetSeriesColour(i, colour);
    plot_->update();
}

void CPhotoGraphView::AddEventMarkers(int source)
{
    SourceEngine* e = source >= 0 ? core_.Engine(source) : nullptr;
    for (int i = 0; e != nullptr && i < e->GetEventCount(); ++i) {
        AddEventMarkerAt(source, i);
    }
}

void CPhotoGraphView::AddEventMarkerAt(int source, int i)
{
    SourceEngine* e = source >= 0 ? core_.Engine(source) : nullptr;
    // The index is checked against the current event list, because the name, colour and threshold
    // below are all read by it.
    if (e != nullptr && i >= 0 && i < e->GetEventCount()) {
        Plot().AddMarker(kPenDash, EventColour(*e, i), -0.5, 0.5, e->GetEventName(i),
                         e->GetEventPhotometryThreshold(i), 0);
    }
}

void CPhotoGraphView::RemoveEventMarker(int i)
{
    platform::ScopedLock g(Plot().Lock());
    Plot().RemoveMarker(i);
}

void CPhotoGraphView::SetMarkerColour(int i, PlotColour colour)
{
    Plot().SetMarkerColour(i, colour);
    plot_->update();
}

void CPhotoGraphView::UpdateMarkerValue(int source, int i)
{
    SourceEngine* e = source >= 0 ? core_.Engine(source) : nullptr;
    if (e == nullptr || i < 0 || i >= e->GetEventCount()) {
        return;
    }
    {
        // The plot's lock covers only the change of value; update() merely schedules a paint, so
        // it can stay outside.
        platform::ScopedLock g(Plot().Lock());
        Plot().UpdateMarkerValue(i, e->GetEventPhotometryThreshold(i));
    }
    plot_->update();
}

void CPhotoGraphView::RemoveAllSeries()
{
    Plot().RemoveAll();
    plot_->update();
}

// Switching the scale drops the drawn points in both directions. With the automatic scale the
// range starts over and is then extended for the markers; otherwise the stored manual limits
// apply.
void CPhotoGraphView::SetAutoYScale(bool on)
{
    KST_PhotoPlot& plot = Plot();
    plot.SetAutoYScaleFlag(on);
    plot.ClearData();
    if (on) {
        plot.ResetYRange();
        plot.ExtendMarkers();
    } else {
        plot.ApplyManualYRange();
    }
    plot_->update();
}

void CPhotoGraphView::SetManualMinY(double v)
{
    Plot().ClearData();
    Plot().SetManualMinY(v);
    plot_->update();
}

void CPhotoGraphView::SetManualMaxY(double v)
{
    Plot().ClearData();
    Plot().SetManualMaxY(v);
    plot_->update();
}

void CPhotoGraphView::SetComputing(bool on)
{
    Plot().SetComputing(on);
    plot_->update();
}

void CPhotoGraphView::RestartPlot()
{
    Plot().RestartPlot();
    plot_->update();
}

// Brings the plot in line with zones and events that changed elsewhere. The pane's timer calls it,
// so it compares first and touches only what differs. Returns whether anything changed.
bool CPhotoGraphView::SyncWithSource()
{
    const int source = FindPhotometryCamera();
    SourceEngine* e = PhotometryEngine();
    if (e == nullptr) {
        return false;
    }
    // The engine's lock is taken before the plot's, here and in the other methods that need both;
    // the opposite order could deadlock with them.
    platform::ScopedLock guard(e->Lock());
    KST_PhotoPlot& plot = Plot();
    bool changed = false;
    const KST_Arena* arena = e->LiveArena();
    const int zones = arena != nullptr ? arena->ZoneCount() : 0;
    // A different count does not tell which zone came or went, so all series are removed and added
    // again in zone order.
    if (static_cast<int>(plot.Series().size()) != zones) {
        {
            platform::ScopedLock g(plot.Lock());
            // Removing from the end keeps the remaining indices valid throughout the loop.
            while (!plot.Series().empty()) {
                plot.RemoveSeries(static_cast<int>(plot.Series().size()) - 1);
            }
        }
        AddFiberSeries(source);
        // The new series are empty. A played recording can fill them again from its data file,
        // while live curves simply grow from the next frame.
        if (VideoConfig == kConfigFiles && e->HasPhotometryTrackFile()) {
            RebuildFromFile();
        }
        changed = true;
    } else {
        for (int i = 0; i < zones; ++i) {
            const KST_BasicZOI* zone = arena->ZoneAt(i);
            const PlotColour c = zone != nullptr ? ZoneColour(*zone) : PlotColour{};
            const PlotColour& now = plot.Series()[static_cast<size_t>(i)]->colour;
            if (zone != nullptr && (now.red != c.red || now.green != c.green || now.blue != c.blue)) {
                plot.SetSeriesColour(i, c);
                changed = true;
            }
        }
    }
    const int events = e->GetEventCount();
    // Markers follow the same scheme as the series: a new count rebuilds them all, an equal count
    // only updates thresholds and colours.
    if (static_cast<int>(plot.Markers().size()) != events) {
        {
            platform::ScopedLock g(plot.Lock());
            while (!plot.Markers().empty()) {
                plot.RemoveMarker(static_cast<int>(plot.Markers().size()) - 1);
            }
        }
        AddEventMarkers(source);
        changed = true;
    } else {
        for (int i = 0; i < events; ++i) {
            const KST_PhotoPlot::Marker& m = plot.Markers()[static_cast<size_t>(i)];
            const double value = e->GetEventPhotometryThreshold(i);
            if (m.value != value) {
                platform::ScopedLock g(plot.Lock());
                plot.UpdateMarkerValue(i, value);
                changed = true;
            }
            const PlotColour c = EventColour(*e, i);
            const PlotColour& now = m.series->colour;
            if (now.red != c.red || now.green != c.green || now.blue != c.blue) {
                plot.SetMarkerColour(i, c);
                changed = true;
            }
        }
    }
    // Most timer ticks find no difference and so cost no repaint.
    if (changed) {
        plot_->update();
    }
    return changed;
}

// Adds one point per ready fibre at the engine's current time. A fibre that is not ready adds
// none, so no stale ratio is drawn for it.
void CPhotoGraphView::OnPhotometryFrame(int source, bool repaint)
{
    SourceEngine* e = source >= 0 ? core_.Engine(source) : nullptr;
    if (e == nullptr || e->Photometry() == nullptr) {
        return;
    }
    platform::ScopedLock guard(e->Lock());
    EnginePhotometry& photometry = *e->Photometry();
    KST_PhotoPlot& plot = Plot();
    plot.SetVideoConfig(static_cast<int>(VideoConfig));
    const double x = 1000.0 * e->frameTime;
    for (int i = 0; i < photometry.FibreCount(); ++i) {
        PhotometryFibreResult r;
        if (photometry.GetFibreResult(i, r) && r.ready) {
            plot.AddPointScrolling(i, x, r.ratio);
        }
    }
    // Camera frames never ask for a display (their pictures are drawn elsewhere), so every frame
    // schedules a repaint; Qt folds the requests of one pass of the event loop into one paint.
    (void)repaint;
    plot_->update();
}

// Routes a message by type: 0 draws a frame, 1 draws it and marks the results ready, 2 does the
// same for a recorded frame, and 3 restarts the plot. Messages from a source other than the
// photometry one are dropped.
void CPhotoGraphView::OnPhotometryMessage(int type, int source)
{
    SourceEngine* e = source >= 0 ? core_.Engine(source) : nullptr;
    if (e == nullptr || source != FindPhotometryCamera()) {
        return;
    }
    // Handled before the readiness test, because a restart is wanted even while the fibres are
    // still filling their windows.
    if (type == 3) {
        const KST_Arena* arena = e->LiveArena();
        if (arena != nullptr && arena->HasZoneShapes()) {
            RestartPlot();
        }
        return;
    }
    bool ready = false;
    {
        // The lock is held only for the question; the handlers below take it again themselves.
        platform::ScopedLock guard(e->Lock());
        ready = e->Photometry() != nullptr && e->Photometry()->AllFibresReady(e->Arena());
    }
    if (!ready) {
        return;
    }
    switch (type) {
    case 0: OnPhotometryFrame(source, false); break;
    case 1:
        SetResultsReady(true);
        OnPhotometryFrame(source, true);
        break;
    case 2:
        SetResultsReady(true);
        OnRecordedFrame(source);
        break;
    default: break;
    }
}

namespace {

// The file playback stands still while a page is read from the data file, so the frame threads do
// not move the source under the reading; the state it had comes back afterwards.
class PlaybackStoppedWhile {
public:
    // The exchange reads the old state and stops playback in one step, so no change by another
    // thread can slip in between.
    PlaybackStoppedWhile() : saved_(PlayState.exchange(kStopped)) {}
    ~PlaybackStoppedWhile() { PlayState.store(saved_); }
    // A copy would put the saved state back a second time, possibly over a newer one, so copying
    // is ruled out.
    PlaybackStoppedWhile(const PlaybackStoppedWhile&) = delete;
    PlaybackStoppedWhile& operator=(const PlaybackStoppedWhile&) = delete;

private:
    int32_t saved_;
};

} // namespace

// Reads the records of the visible page through the fibres and appends their ratios to the curves.
// It takes both locks again under callers that already hold them, so the locks must allow re-entry
// by the same thread.
void CPhotoGraphView::RebuildFromFile()
{
    SourceEngine* e = PhotometryEngine();
    if (e == nullptr || e->Photometry() == nullptr) {
        return;
    }
    platform::ScopedLock guard(e->Lock());
    const KST_Arena* arena = e->LiveArena();
    if (arena == nullptr || arena->ZoneCount() == 0 || !arena->HasZoneShapes() || !e->HasPhotometryTrackFile()) {
        return;
    }
    KST_PhotoPlot& plot = Plot();
    {
        platform::ScopedLock g(plot.Lock());
        const double fps = e->frameRate;
        // Turns the page into frame numbers. At 30 fps the page from 10000 to 20000 ms gives 300,
        // raised to 301, and an end of 602, so frames 301 to 601 are read if the video is that
        // long. The first page starts at 0.
        int64_t first = static_cast<int64_t>(fps * plot.XAxis().minimum / 1000.0);
        if (first != 0) {
            ++first;
        }
        // Frames are numbered from 1 here: frame number i is the video's frame i - 1.
        const int64_t end = std::min<int64_t>(static_cast<int64_t>(fps * plot.XAxis().maximum / 1000.0 + 2),
                                              static_cast<int64_t>(e->frameCount) + 1);
        EnginePhotometry& photometry = *e->Photometry();
        // A page read after the one before it starts where that one's last frames (read a little
        // past its end) stopped: a frame already on a curve is not added again.
        std::vector<double> last(plot.Series().size(), -std::numeric_limits<double>::infinity());
        for (size_t j = 0; j < plot.Series().size(); ++j) {
            if (const PlotPoint* p = plot.Series()[j]->LastDrawn()) {
                last[j] = p->x;
            }
        }
        for (int64_t i = std::max<int64_t>(first, 0); i < end; ++i) {
            double t = 0.0;
            // Each read loads the record into the fibres, and their readiness is asked afterwards.
            // A frame that cannot be read or is not complete is skipped, and the loop goes on.
            if (!e->ReadPhotometryFrame(i, t) || !photometry.AllFibresReady(e->Arena())) {
                continue;
            }
            for (int j = 0; j < photometry.FibreCount(); ++j) {
                PhotometryFibreResult r;
                // Equal times count as known: at 30 fps the first page reads on to frame 301,
                // which is also the first frame of a second page starting at 10000 ms.
                const bool known = static_cast<size_t>(j) < last.size() && 1000.0 * t <= last[static_cast<size_t>(j)];
                if (photometry.GetFibreResult(j, r) && r.ready && !known) {
                    plot.AddPoint(j, 1000.0 * t, r.ratio);
                    if (static_cast<size_t>(j) < last.size()) {
                        last[static_cast<size_t>(j)] = 1000.0 * t;
                    }
                }
            }
        }
    }
    plot_->update();
}

// Moves the cursor to the played frame and turns the page when that frame lies outside it. Within
// a page nothing is read from the file, because the whole page was drawn when it was opened.
void CPhotoGraphView::OnRecordedFrame(int source)
{
    SourceEngine* e = source >= 0 ? core_.Engine(source) : nullptr;
    if (e == nullptr) {
        return;
    }
    platform::ScopedLock guard(e->Lock());
    KST_PhotoPlot& plot = Plot();
    plot.SetVideoConfig(static_cast<int>(VideoConfig));
    {
        platform::ScopedLock g(plot.Lock());
        const double t = e->frameTime;
        // A data file shorter than the video holds the cursor at its last frame.
        const double last = e->LastPhotometryFrameTime();
        const double a = 1000.0 * (t > last ? last : t);
        const double span = plot.XSpan();
        const double start = std::floor(a / span) * span;
        // Both ends are compared, so a changed span also leads to a new page, not only a changed
        // start.
        if (plot.XAxis().minimum != start || plot.XAxis().maximum != start + span) {
            // Lives until the end of this block, so playback stays stopped until the played
            // frame's own record is back in the fibres.
            PlaybackStoppedWhile stopped;
            // RebuildFromFile skips times at or before the last drawn point. Going back without
            // clearing would make the whole earlier page look already drawn, and it would stay
            // empty.
            if (start < plot.XAxis().minimum) {
                plot.ClearData();
            }
            // Must come before the rebuild, which takes its frame numbers from the axis limits.
            plot.SetXRange(start, start + span, true);
            RebuildFromFile();
            // The fibres hold the page's last record now: the played frame's values again.
            (void)e->ReadPhotometryRecord(static_cast<uint32_t>(std::max<int64_t>(e->currentFileFrame + 1, 0)));
        }
        plot.MoveCursor(a);
    }
    plot_->update();
}

bool CPhotoGraphView::IsCommandVisible(int id) const
{
    // The X range can be changed only with live cameras; the Y reset is offered in every
    // configuration.
    if (id == kCmdIncreaseXRange || id == kCmdDecreaseXRange) {
        return VideoConfig == kConfigCameras;
    }
    return id == kCmdResetYRange;
}

bool CPhotoGraphView::IsCommandEnabled(int id) const
{
    switch (id) {
    case kCmdIncreaseXRange: return true;
    case kCmdDecreaseXRange: return !plot_->Plot().IsXRangeMinimal();
    case kCmdResetYRange: return plot_->Plot().IsAutoYScale();
    default: return false;
    }
}

// Returns true when the command belongs to this view, even if it is disabled at the moment, and
// false for an id it does not know.
bool CPhotoGraphView::OnCommand(int id)
{
    if (id != kCmdIncreaseXRange && id != kCmdDecreaseXRange && id != kCmdResetYRange) {
        return false;
    }
    // The rules are asked again: the state may have changed since the toolbar's last update.
    if (!IsCommandEnabled(id)) {
        return true;
    }
    SourceEngine* e = PhotometryEngine();
    // Gives the guard something to lock when there is no engine. It is declared before the guard
    // and so outlives it.
    platform::RecursiveLock none;
    platform::ScopedLock guard(e != nullptr ? e->Lock() : none);
    KST_PhotoPlot& plot = Plot();
    // A played recording with its photometry data file draws its page from the file again.
    const bool recorded = VideoConfig == kConfigFiles && e != nullptr && e->HasPhotometryTrackFile();
    if (id == kCmdIncreaseXRange || id == kCmdDecreaseXRange) {
        if (recorded) {
            PlaybackStoppedWhile stopped;
            plot.ClearData();
            RebuildFromFile();
        }
        if (id == kCmdIncreaseXRange) {
            plot.IncreaseXRange();
        } else {
            plot.DecreaseXRange();
        }
    } else {
        plot.SetAutoYScaleFlag(true);
        plot.ClearData();
        // The range starts over before the markers extend it; the other way round the reset would
        // discard what they added.
        plot.ResetYRange();
        plot.ExtendMarkers();
        if (e != nullptr) {
            e->UpdatePhotometry();
        }
        if (recorded) {
            // Clearing the data emptied the visible page, so a recording draws it again from its
            // file.
            RebuildFromFile();
        }
    }
    plot_->update();
    return true;
}

// Applies the user's choice in three places: the stored settings, the plot and the property window
// if one is open. Without an engine only the plot is changed.
void CPhotoGraphView::OnAutoYScaleClicked(bool on)
{
    const int source = FindPhotometryCamera();
    SourceEngine* e = PhotometryEngine();
    if (e == nullptr) {
        SetAutoYScale(on);
        return;
    }
    {
        platform::ScopedLock guard(e->Lock());
        if (RecordsHostState::Photometry* v = PhotoVisualOf(core_, source)) {
            v->autoY = on;
        }
        SetAutoYScale(on);
    }
    // Done after the engine's lock is released, so the other window's code does not run under it.
    if (CPropWndPhotoVisual* w = CPropWndPhotoVisual::Window(source)) {
        w->SetAutoYItem(on);
    }
}

// ------------------------------------------------------------------ pane

CPhotoGraphPane::CPhotoGraphPane(MainFrameCore& core) : CMorvPane(kTypeId), core_(core)
{
    SetToolbar(kToolbarResource, QStringLiteral("PhotoTools"));
    gPane = this;
}

CPhotoGraphPane::~CPhotoGraphPane()
{
    // As with the view, a pane created later keeps its registration.
    if (gPane == this) {
        gPane = nullptr;
    }
    // Deleting a null pointer does nothing, so a pane that has no view needs no test here.
    delete view_.data();
}

CPhotoGraphPane* CPhotoGraphPane::Current() { return gPane; }

QWidget* CPhotoGraphPane::CreateChild(QWidget* parent)
{
    auto* v = new CPhotoGraphView(core_, parent);
    // Stored before UpdateActions, which shows and enables the buttons according to the view.
    view_ = v;
    SetView(v);
    UpdateActions();
    return v;
}

void CPhotoGraphPane::FillToolbar(QToolBar* toolbar)
{
    InheritTextBelowIcons();
    // Creates one button. The id goes into the action's data and into the object name, and the
    // click handler captures it by value because it runs long after this call has returned.
    auto make = [&](int id, const char* text) {
        QAction* a = toolbar->addAction(QString::fromUtf8(text));
        a->setToolTip(QString::fromUtf8(text));
        a->setStatusTip(QString::fromUtf8(text));
        a->setData(id);
        a->setObjectName(QStringLiteral("PhotoCommand%1").arg(id));
        QObject::connect(a, &QAction::triggered, toolbar, [this, id] {
            RouteCommand(id);
            // A command can change what is allowed next, such as reaching the smallest X range, so
            // the buttons are updated at once instead of at the next timer tick.
            UpdateActions();
        });
    };
    make(CPhotoGraphView::kCmdIncreaseXRange, "Increase X Range");
    make(CPhotoGraphView::kCmdDecreaseXRange, "Decrease X Range");
    toolbar->addSeparator();
    make(CPhotoGraphView::kCmdResetYRange, "Reset Y Range when Auto Y Scale is ON");
    toolbar->addWidget(new QLabel(QStringLiteral("Auto Y Scale:"), toolbar));
    auto* check = new QCheckBox(toolbar);
    check->setObjectName(QStringLiteral("PhotoCommand%1").arg(kAutoYCheck));
    autoY_ = check;
    toolbar->addWidget(check);
    const RecordsHostState::Photometry* v = PhotoVisualOf(core_, FindPhotometryCamera());
    // Without stored settings the box starts checked.
    check->setChecked(v == nullptr || v->autoY);
    // clicked is sent only for the user's own clicks, not for setChecked, so SetAutoYCheck can
    // change the box without coming back here.
    QObject::connect(check, &QCheckBox::clicked, toolbar, [this](bool on) {
        if (view_ != nullptr) {
            view_->OnAutoYScaleClicked(on);
        } else if (RecordsHostState::Photometry* p = PhotoVisualOf(core_, FindPhotometryCamera())) {
            // Without a view the choice is only stored; a view created later reads it in its
            // constructor.
            p->autoY = on;
        }
        UpdateActions();
    });
    // The toolbar owns the timer and is also the context of its connection, so the polling ends
    // with the toolbar.
    auto* timer = new QTimer(toolbar);
    QObject::connect(timer, &QTimer::timeout, toolbar, [this] {
        if (view_ != nullptr) {
            view_->SyncWithSource();
        }
        UpdateActions();
    });
    // Five times a second: zone, colour and threshold edits made elsewhere show up within about
    // 200 ms.
    timer->start(200);
    UpdateActions();
}

void CPhotoGraphPane::SetAutoYCheck(bool on)
{
    if (autoY_ != nullptr && autoY_->isChecked() != on) {
        autoY_->setChecked(on);
    }
    UpdateActions();
}

void CPhotoGraphPane::UpdateActions()
{
    for (const int id : {CPhotoGraphView::kCmdIncreaseXRange, CPhotoGraphView::kCmdDecreaseXRange,
                         CPhotoGraphView::kCmdResetYRange}) {
        if (QAction* a = Action(id)) {
            // Without a view the buttons stay visible but disabled, so the toolbar keeps its
            // layout.
            a->setVisible(view_ == nullptr || view_->IsCommandVisible(id));
            a->setEnabled(view_ != nullptr && view_->IsCommandEnabled(id));
        }
    }
}

// Without a view the command counts as not handled.
bool CPhotoGraphPane::OnChildCommand(int id) { return view_ != nullptr && view_->OnCommand(id); }

} // namespace kst
