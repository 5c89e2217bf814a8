/*
 * Keeps the data behind a scrolling time plot: rings of points for curves, markers and cursor,
 * plus the ranges and scales that map them to pixels. A new point goes into its series and may
 * then move the time window or widen the value range. Markers and cursor are two-point lines,
 * moved by adding a fresh pair to a ring of three. The scales derive from the ranges and the plot
 * size, so code that changes the span or a value range directly has to recalculate them, as
 * SetYRange does for both value axes.
 */
#include "photometry/PhotoPlot.h"

#include <algorithm>
#include <cmath>

namespace kst {

KST_Series::KST_Series(int capacity) : capacity_(std::max(capacity, 1))
{
    points_.resize(static_cast<size_t>(capacity_));
}

// Until the ring is full, start_ stays 0 and write_ counts up; from then on both advance together.
// With capacity 3, the third point sets start_ to 1 and write_ to 0, so slots 1 and 2 are drawn;
// the fourth goes into slot 0 and leaves slots 2 and 0 drawn.
void KST_Series::AddPoint(double x, double y)
{
    if (points_.empty()) {
        return;
    }
    points_[write_] = PlotPoint{y, x};
    const auto cap = static_cast<unsigned>(capacity_);
    if (count_ < cap) {
        ++count_;
        if (count_ == cap) {
            ++start_;
            write_ = 0;
        } else {
            ++write_;
        }
    } else {
        ++count_;
        start_ = start_ + 1 == cap ? 0 : start_ + 1;
        write_ = write_ + 1 == cap ? 0 : write_ + 1;
    }
}

void KST_Series::Clear()
{
    // The stored points stay in place; the zeroed counters alone keep them from being drawn.
    count_ = write_ = start_ = 0;
}

unsigned KST_Series::DrawnCount() const
{
    const auto cap = static_cast<unsigned>(capacity_);
    // Once filled, the slot about to be written is not drawn: the newest capacity - 1 points are.
    return count_ < cap ? write_ - start_ : cap - 1;
}

std::vector<PlotPoint> KST_Series::Drawn() const
{
    std::vector<PlotPoint> out;
    const unsigned n = DrawnCount();
    out.reserve(n);
    for (unsigned k = 0, slot = start_; k < n; ++k) {
        out.push_back(points_[slot]);
        slot = slot + 1 == static_cast<unsigned>(capacity_) ? 0 : slot + 1;
    }
    return out;
}

// The pointer leads into the ring itself, so a caller can change the drawn point in place, as
// FitCursor does.
PlotPoint* KST_Series::FirstDrawn()
{
    return DrawnCount() > 0 ? &points_[start_] : nullptr;
}

PlotPoint* KST_Series::LastDrawn()
{
    const unsigned n = DrawnCount();
    if (n == 0) {
        return nullptr;
    }
    // Wraps past the end: with capacity 3, start_ 2 and two drawn points, (2 + 2 - 1) % 3 is slot
    // 0.
    return &points_[(start_ + n - 1) % static_cast<unsigned>(capacity_)];
}

KST_PhotoPlot::KST_PhotoPlot() { RecalcYScales(); }

void KST_PhotoPlot::SetPlotSize(int width, int height)
{
    // A pane shrunk to its minimum can leave no plot area: the scales stay finite all the same.
    plotWidth_ = std::max(width, 1);
    plotHeight_ = std::max(height, 1);
    RecalcXScale();
    RecalcYScales();
}

// The extra millisecond keeps the scale above 0 for a zero span; 4000 ms over 400 pixels gives
// 10.0025 ms per pixel.
void KST_PhotoPlot::RecalcXScale() { x_.scale = (span_ + 1.0) / plotWidth_; }

void KST_PhotoPlot::RecalcYScales()
{
    y1_.scale = (y1_.maximum - y1_.minimum) / plotHeight_;
    y2_.scale = (y2_.maximum - y2_.minimum) / plotHeight_;
}

void KST_PhotoPlot::SetYRange(double minimum, double maximum)
{
    y1_.minimum = y2_.minimum = minimum;
    y1_.maximum = y2_.maximum = maximum;
    RecalcYScales();
}

void KST_PhotoPlot::AddSeries(int style, PlotColour colour, double /*yMin*/, double /*yMax*/,
                              const std::string& /*name*/, int index, int axis)
{
    // The cursor lives as long as there is a series: made with the first, dropped by RemoveSeries
    // with the last.
    if (series_.empty()) {
        cursor_ = std::make_unique<KST_Series>(kMarkerCapacity);
        cursor_->colour = PlotColour{255, 0, 0};
    }
    auto s = std::make_unique<KST_Series>(kFibreCapacity);
    s->penStyle = style;
    s->colour = colour;
    s->axis = axis;
    // An index outside the list is pulled to its nearer end.
    const int at = std::clamp(index, 0, static_cast<int>(series_.size()));
    series_.insert(series_.begin() + at, std::move(s));
}

void KST_PhotoPlot::RemoveSeries(int i)
{
    if (i < 0 || i >= static_cast<int>(series_.size())) {
        return;
    }
    platform::ScopedLock g(lock_);
    series_.erase(series_.begin() + i);
    if (series_.empty()) {
        cursor_.reset();
    }
}

// The two points must be added together: the ring draws its newest two, so a full pair replaces
// the line of the former window, while a single point would join two different lines.
void KST_PhotoPlot::ExtendMarker(Marker& m)
{
    m.series->AddPoint(x_.minimum, m.value);
    m.series->AddPoint(x_.maximum, m.value);
}

void KST_PhotoPlot::AddMarker(int style, PlotColour colour, double /*yMin*/, double /*yMax*/,
                              const std::string& /*name*/, double value, int axis)
{
    Marker m;
    m.series = std::make_unique<KST_Series>(kMarkerCapacity);
    m.series->penStyle = style;
    m.series->colour = colour;
    m.series->axis = axis;
    m.value = value;
    ExtendMarker(m);
    markers_.push_back(std::move(m));
    if (autoY_) {
        FitYToValue(value);
    }
}

void KST_PhotoPlot::RemoveMarker(int i)
{
    if (i >= 0 && i < static_cast<int>(markers_.size())) {
        platform::ScopedLock g(lock_);
        markers_.erase(markers_.begin() + i);
    }
}

void KST_PhotoPlot::AddLegendEntry(int style, PlotColour colour, const std::string& text)
{
    auto e = std::make_unique<KST_Legend>();
    e->penStyle = style;
    e->colour = colour;
    e->text = text;
    legend_.push_back(std::move(e));
}

void KST_PhotoPlot::SetXLabels(double left, double right)
{
    x_.leftLabel = left;
    x_.rightLabel = right;
}

void KST_PhotoPlot::SetSeriesColour(int i, PlotColour colour)
{
    if (i >= 0 && i < static_cast<int>(series_.size())) {
        series_[static_cast<size_t>(i)]->colour = colour;
    }
}

void KST_PhotoPlot::SetMarkerColour(int i, PlotColour colour)
{
    if (i >= 0 && i < static_cast<int>(markers_.size())) {
        markers_[static_cast<size_t>(i)].series->colour = colour;
        Repaint();
    }
}

void KST_PhotoPlot::UpdateMarkerValue(int i, double value)
{
    if (i < 0 || i >= static_cast<int>(markers_.size())) {
        return;
    }
    platform::ScopedLock g(lock_);
    Marker& m = markers_[static_cast<size_t>(i)];
    m.value = value;
    ExtendMarker(m);
    if (autoY_) {
        FitYToValue(value);
    }
    Repaint();
}

void KST_PhotoPlot::ExtendMarkers()
{
    for (Marker& m : markers_) {
        ExtendMarker(m);
        if (autoY_) {
            FitYToValue(m.value);
        }
    }
}

void KST_PhotoPlot::RemoveAll()
{
    // The automatic-range and scroll flags, the manual limits and the plot size survive this.
    platform::ScopedLock g(lock_);
    series_.clear();
    markers_.clear();
    cursor_.reset();
    legend_.clear();
    x_.minimum = 0.0;
    x_.maximum = kDefaultSpan;
    span_ = kDefaultSpan;
    RecalcXScale();
    SetXLabels(0.0, kDefaultSpan);
    SetYRange(kDefaultMinY, kDefaultMaxY);
    computing_ = resultsReady_ = false;
}

void KST_PhotoPlot::AddPointScrolling(int i, double x, double y)
{
    if (i < 0 || i >= static_cast<int>(series_.size()) || !std::isfinite(y)) {
        return;
    }
    // Only the last series moves the cursor, so one pass over all the series moves it once.
    if (i + 1 == static_cast<int>(series_.size()) && cursor_) {
        cursor_->AddPoint(x, y1_.minimum);
        cursor_->AddPoint(x, y1_.maximum);
    }
    series_[static_cast<size_t>(i)]->AddPoint(x, y);
    // The window jumps by a whole span instead of sliding: with 0 to 4000, x 4010 gives 4000 to
    // 8000. The span is unchanged, so the scale still holds.
    if (scroll_ && x > x_.maximum) {
        platform::ScopedLock g(lock_);
        x_.minimum = x_.maximum;
        x_.maximum += span_;
        for (Marker& m : markers_) {
            ExtendMarker(m);
        }
    }
    if (autoY_ && (y < y1_.minimum || y > y1_.maximum)) {
        SetYRange(std::min(y, y1_.minimum), std::max(y, y1_.maximum));
    }
}

// Unlike AddPointScrolling, this leaves the time window and the cursor alone, and it extends the
// markers even when the point itself is refused.
void KST_PhotoPlot::AddPoint(int i, double x, double y)
{
    if (i >= 0 && i < static_cast<int>(series_.size()) && std::isfinite(y)) {
        series_[static_cast<size_t>(i)]->AddPoint(x, y);
        if (autoY_ && (y < y1_.minimum || y > y1_.maximum)) {
            SetYRange(std::min(y, y1_.minimum), std::max(y, y1_.maximum));
        }
    }
    // A threshold outside the range widens it by a twentieth of the range, whatever its sign.
    for (Marker& m : markers_) {
        ExtendMarker(m);
        if (!autoY_) {
            continue;
        }
        // Taken anew for each marker, since the one before may have widened the range. For -0.01
        // to 0.01 it is 0.001, so a threshold of 0.05 raises the maximum to 0.051.
        const double margin = 0.05 * std::fabs(y1_.maximum - y1_.minimum);
        if (m.value < y1_.minimum) {
            SetYRange(m.value - margin, y1_.maximum);
        } else if (m.value > y1_.maximum) {
            SetYRange(y1_.minimum, m.value + margin);
        }
    }
}

void KST_PhotoPlot::MoveCursor(double x)
{
    if (cursor_) {
        cursor_->AddPoint(x, y1_.minimum);
        cursor_->AddPoint(x, y1_.maximum);
    }
}

void KST_PhotoPlot::FitCursor()
{
    if (!cursor_) {
        return;
    }
    // Only y is rewritten, so the cursor keeps its time; the first drawn point is the lower end
    // because the pairs are added minimum first.
    if (PlotPoint* p = cursor_->FirstDrawn()) {
        p->y = y1_.minimum;
    }
    if (PlotPoint* p = cursor_->LastDrawn()) {
        p->y = y1_.maximum;
    }
}

// Solves for the end that leaves v a twentieth of the new range inside it. With 0 to 1 and v 1.9,
// the maximum becomes 1.9 / 0.95 = 2 and v lies 0.1 below it. A value already clear of both
// margins changes nothing.
void KST_PhotoPlot::FitYToValue(double v)
{
    const double minimum = y1_.minimum, maximum = y1_.maximum;
    const double margin = 0.05 * (maximum - minimum);
    if (v > maximum - margin) {
        SetYRange(minimum, (v - 0.05 * minimum) / 0.95);
    } else if (v < minimum + margin) {
        SetYRange((v - 0.05 * maximum) / 0.95, maximum);
    }
    // Every marker keeps its own value; only the cursor follows the new range.
    if (videoConfig_ == kConfigFiles) {
        FitCursor();
    }
}

void KST_PhotoPlot::ClearData()
{
    for (auto& s : series_) {
        s->Clear();
    }
    Repaint();
}

void KST_PhotoPlot::SetFrameRate(int fps)
{
    if (fps < 1) {
        return;
    }
    x_.minimum = 0.0;
    // Four seconds of whole frames in milliseconds: 30 fps gives 120 frames and 4000 ms.
    x_.maximum = std::trunc(4.0 * fps) * (1.0 / fps) * 1000.0;
    span_ = x_.maximum;
    RecalcXScale();
}

void KST_PhotoPlot::SetXRange(double minimum, double maximum, bool keepScale)
{
    x_.minimum = minimum;
    x_.maximum = maximum;
    span_ = maximum - minimum;
    // With keepScale the old milliseconds per pixel stay, although the span has changed.
    if (!keepScale) {
        RecalcXScale();
    }
}

void KST_PhotoPlot::IncreaseXRange()
{
    platform::ScopedLock g(lock_);
    x_.maximum += 1000.0;
    span_ = x_.maximum - x_.minimum;
    RecalcXScale();
    x_.rightLabel += 1000.0;
}

void KST_PhotoPlot::DecreaseXRange()
{
    platform::ScopedLock g(lock_);
    // Taking a step off a span of 1000 ms or less would leave an empty or inverted window.
    if (span_ <= 1000.0) {
        return;
    }
    x_.maximum -= 1000.0;
    span_ = x_.maximum - x_.minimum;
    RecalcXScale();
    x_.rightLabel -= 1000.0;
}

void KST_PhotoPlot::ResetPlot()
{
    ClearData();
    platform::ScopedLock g(lock_);
    x_.minimum = 0.0;
    x_.maximum = kDefaultSpan;
    span_ = kDefaultSpan;
    RecalcXScale();
    SetXLabels(0.0, kDefaultSpan);
    if (autoY_) {
        SetYRange(kDefaultMinY, kDefaultMaxY);
    }
    Repaint();
}

// Unlike ResetPlot, this keeps the current span, so the time scale still holds. The markers come
// after the ranges, because each takes its ends from the new window and may then widen the value
// range.
void KST_PhotoPlot::RestartPlot()
{
    platform::ScopedLock g(lock_);
    x_.minimum = 0.0;
    x_.maximum = span_;
    for (auto& s : series_) {
        s->Clear();
    }
    if (autoY_) {
        SetYRange(kDefaultMinY, kDefaultMaxY);
    }
    ExtendMarkers();
    Repaint();
}

void KST_PhotoPlot::ResetYRange()
{
    SetYRange(kDefaultMinY, kDefaultMaxY);
    ClearData();
}

void KST_PhotoPlot::ResetYAxis()
{
    SetYRange(kDefaultMinY, kDefaultMaxY);
    Repaint();
}

// The whole manual range is applied, so the maximum also goes back to its last manual value,
// whatever the automatic range had made of it.
void KST_PhotoPlot::SetManualMinY(double v)
{
    y1_.manualMinimum = y2_.manualMinimum = v;
    ApplyManualYRange();
}

void KST_PhotoPlot::SetManualMaxY(double v)
{
    y1_.manualMaximum = y2_.manualMaximum = v;
    ApplyManualYRange();
}

void KST_PhotoPlot::ApplyManualYRange()
{
    y1_.minimum = y1_.manualMinimum;
    y1_.maximum = y1_.manualMaximum;
    y2_.minimum = y2_.manualMinimum;
    y2_.maximum = y2_.manualMaximum;
    RecalcYScales();
    Repaint();
}

} // namespace kst
