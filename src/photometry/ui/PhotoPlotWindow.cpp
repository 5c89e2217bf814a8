/*
 * Turns the plot model into pixels in two separate steps. RecalcLayout derives the fonts, margins,
 * plot area and legend box from the client size and hands the plot area's size to the model; Draw
 * then only reads that layout. Painting runs from back to front: background and legend shadow,
 * time and value grids, curves with cursor and markers, then the legend box on top. Each Draw also
 * records the labels, title and point counts it produced, so these describe the latest paint and
 * not the model's present state.
 */
#include "photometry/ui/PhotoPlotWindow.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "photometry/PhotoPlotGrid.h"

namespace kst {

namespace {

// Upper limit of points in one polyline; DrawSeriesLine skips whatever comes after it.
constexpr int kMaxPolylinePoints = 1000;
constexpr int kBaseFontHeight = 13;
const QColor kBackground(255, 255, 255);
const QColor kLegendFill(255, 255, 255);
const QColor kGridColour(127, 127, 127);
const QColor kMinorGrid(192, 192, 192);

QColor ToQColor(const PlotColour& c) { return QColor(c.red, c.green, c.blue); }

// At least 1, because RecalcLayout divides by this height.
int TextHeight(const QFont& f) { return std::max(1, QFontMetrics(f).height()); }

// Pixel coordinates of values far outside the plot stay inside int.
int ToPixel(double v)
{
    // Converting a NaN or an infinity to int is undefined, so such a value lands on pixel 0.
    if (!std::isfinite(v)) {
        return 0;
    }
    return static_cast<int>(std::trunc(std::clamp(v, -1.0e6, 1.0e6)));
}

// Rounds to whole seconds: 12700 gives "13 s".
QString Seconds(double ms)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f s", ms / 1000.0);
    return QString::fromLatin1(text);
}

} // namespace

PhotoPlotWindow::PhotoPlotWindow(QWidget* parent, bool framed) : QWidget(parent), framed_(framed)
{
    setObjectName(QStringLiteral("PhotoPlot%1").arg(kControlId));
    // Qt no longer erases the widget before a paint, so DrawBackground has to fill the whole
    // client area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    baseFont_ = QFont(QStringLiteral("Ariel"));
    baseFont_.setPixelSize(kBaseFontHeight);
    baseFont_.setWeight(QFont::Normal);
    baseFont_.setStyleStrategy(QFont::PreferQuality);
    font_ = baseFont_;
    points_.reserve(kMaxPolylinePoints);
    // The base font must be set up before this first layout, which measures it.
    client_ = rect();
    RecalcLayout(true);
}

// Lays out at once and does not rely on resizeEvent, which Qt holds back while the widget is
// hidden. The client rectangle starts at 0,0 because painting uses the widget's own coordinates,
// not its parent's.
void PhotoPlotWindow::ResizePlot(const QRect& rect)
{
    setGeometry(rect);
    client_ = QRect(QPoint(0, 0), rect.size());
    RecalcLayout(true);
}

void PhotoPlotWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    client_ = QRect(QPoint(0, 0), event->size());
    RecalcLayout(true);
}

// With resetMargins false the margins and the legend box stay as they were and only the fonts and
// the plot area follow the client size. A changed legend text or visibility therefore reaches the
// box only through a call with true.
void PhotoPlotWindow::RecalcLayout(bool resetMargins)
{
    // Measured at the base font: measuring the already scaled font would feed each scale into the next.
    const int measured = TextHeight(baseFont_);
    // Makes a text line about one 25th of the client height. With a measured height of 15 and a
    // client height of 750 the scale is 750 / 15 / 25 = 2, so the 13 pixel font becomes 26 pixels.
    fontScale_ = static_cast<double>(client_.height()) / measured / 25.0;
    font_ = baseFont_;
    font_.setPixelSize(std::max(1, static_cast<int>(std::trunc(kBaseFontHeight * fontScale_))));
    lineHeight_ = TextHeight(font_);

    inner_ = framed_ ? client_.adjusted(2, 2, -2, -2) : client_;
    if (resetMargins) {
        // An inner area of 800 by 600 gets margins of 80 and 60, which leaves a plot area of 640
        // by 480.
        marginTop_ = marginBottom_ = inner_.height() / 10;
        marginLeft_ = marginRight_ = inner_.width() / 10;
    }
    plotArea_ = inner_.adjusted(marginLeft_, marginTop_, -marginRight_, -marginBottom_);
    if (resetMargins) {
        // The box starts a fifth of the left margin inside the plot area and half the top margin
        // above it. Its size depends on font_ and lineHeight_, so both must be set by now.
        const int left = plotArea_.left() + marginLeft_ / 5;
        const int top = plotArea_.top() - marginTop_ / 2;
        legendBox_ = QRect(QPoint(left, top), QPoint(left + WidestLegendText() + 40,
                                                      top + VisibleLegendCount() * lineHeight_ + 10));
    }
    // The model keeps its scales finite for an empty plot area (at least one pixel each way).
    platform::ScopedLock g(plot_.Lock());
    plot_.SetPlotSize(plotArea_.width(), plotArea_.height());
}

// Measures with the scaled font_, so it is only right after RecalcLayout has set that font; 0 when
// no entry is visible.
int PhotoPlotWindow::WidestLegendText() const
{
    const QFontMetrics fm(font_);
    int widest = 0;
    for (const auto& e : plot_.Legend()) {
        if (e->visible) {
            widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(e->text)));
        }
    }
    return widest;
}

int PhotoPlotWindow::VisibleLegendCount() const
{
    return static_cast<int>(
        std::count_if(plot_.Legend().begin(), plot_.Legend().end(), [](const auto& e) { return e->visible; }));
}

void PhotoPlotWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Draw(p);
}

// The lists are cleared first, so they stay empty when the plot area is too small for grids and
// curves; title_ then keeps its earlier text.
void PhotoPlotWindow::Draw(QPainter& p)
{
    p.save();
    p.setFont(font_);
    valueLabels_.clear();
    timeLabels_.clear();
    drawnCounts_.clear();
    DrawBackground(p);
    // A pane shrunk to its minimum leaves no plot area: nothing is placed in it.
    if (plotArea_.width() > 1 && plotArea_.height() > 1) {
        DrawGrid(p);
        DrawSeries(p);
    }
    if (!plot_.Legend().empty()) {
        DrawLegend(p);
    }
    p.restore();
}

void PhotoPlotWindow::DrawBackground(QPainter& p)
{
    p.fillRect(client_, kBackground);
    if (framed_) {
        // A sunken edge: dark above and left, light below and right.
        p.setPen(QColor(160, 160, 160));
        p.drawLine(client_.topLeft(), client_.topRight());
        p.drawLine(client_.topLeft(), client_.bottomLeft());
        p.setPen(QColor(255, 255, 255));
        p.drawLine(client_.bottomLeft(), client_.bottomRight());
        p.drawLine(client_.topRight(), client_.bottomRight());
        p.setPen(QColor(105, 105, 105));
        p.drawLine(client_.topLeft() + QPoint(1, 1), client_.topRight() + QPoint(-1, 1));
        p.drawLine(client_.topLeft() + QPoint(1, 1), client_.bottomLeft() + QPoint(1, -1));
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(kBackground);
    p.drawRect(plotArea_);
    p.setBrush(Qt::NoBrush);
    if (!plot_.Legend().empty()) {
        // The shadow goes down before grids and curves, which may cross it, while the legend box
        // itself is painted last.
        DrawLegendShadow(p);
    }
}

void PhotoPlotWindow::DrawLegendShadow(QPainter& p)
{
    p.fillRect(legendBox_.translated(5, 5), kGridColour);
}

void PhotoPlotWindow::DrawGrid(QPainter& p)
{
    DrawTimeGrid(p);
    DrawValueGrid(p);
}

void PhotoPlotWindow::DrawTimeGrid(QPainter& p)
{
    const KST_XAxis& x = plot_.XAxis();
    const PhotoTimeGrid grid = MakeTimeGrid(x.minimum, x.maximum, x.scale);
    // The scale is axis units per pixel. With minimum 10000, scale 50 and the plot area starting
    // at 80, the value 12000 falls on column 2000 / 50 + 80 = 120.
    auto column = [&](double v) { return ToPixel((v - x.minimum) / x.scale + plotArea_.left()); };
    p.setPen(QPen(kMinorGrid, 1));
    // Minor lines come first, so a major line on the same column covers the lighter one. Both
    // kinds stop one pixel inside the frame.
    for (const double v : grid.minorLines) {
        const int px = column(v);
        p.drawLine(px, plotArea_.bottom() - 1, px, plotArea_.top() + 1);
    }
    p.setPen(QPen(kGridColour, 1));
    for (const double v : grid.majorLines) {
        const int px = column(v);
        p.drawLine(px, plotArea_.bottom() - 1, px, plotArea_.top() + 1);
    }
    p.setPen(Qt::black);
    const QString left = Seconds(x.leftLabel), right = Seconds(x.rightLabel);
    p.drawText(QRect(QPoint(plotArea_.left() - 5, plotArea_.bottom() + 10),
                     QPoint(plotArea_.left() + 40, plotArea_.bottom() + 10 + lineHeight_)),
               Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, left);
    p.drawText(QRect(QPoint(plotArea_.right() - 15, plotArea_.bottom() + 10),
                     QPoint(plotArea_.right() + 30, plotArea_.bottom() + 10 + lineHeight_)),
               Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, right);
    timeLabels_ << left << right;

    // The waiting text shows only until results are ready; a computation that runs on after that
    // leaves the normal title in place.
    title_ = plot_.IsComputing() && !plot_.AreResultsReady() ? QStringLiteral("Computing, please wait ...")
                                                             : QStringLiteral("(F - F0)/F0");
    const int top = plotArea_.top() - static_cast<int>(1.5 * lineHeight_);
    p.drawText(QRect(QPoint(plotArea_.left(), top), QPoint(plotArea_.right(), plotArea_.top())),
               Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, title_);
}

void PhotoPlotWindow::DrawValueGrid(QPainter& p)
{
    // Grid and labels follow axis 0 only; a series on axis 1 is scaled by its own axis in
    // DrawSeriesLine.
    const KST_YAxis& y = plot_.YAxis(0);
    const PhotoValueGrid grid = MakeValueGrid(y.minimum, y.maximum);
    for (size_t k = 0; k < grid.values.size(); ++k) {
        const double v = grid.values[k];
        // Pixel rows grow downwards, so the value is taken off the bottom edge. With minimum -0.5,
        // scale 0.01 and bottom 500, the value 0.5 falls on row 500 - 100 = 400.
        const int py = ToPixel(plotArea_.bottom() - (v - y.minimum) / y.scale);
        // A value on either limit would draw over the frame, so it gets its labels but no line.
        if (v > y.minimum && v < y.maximum) {
            p.setPen(QPen(kGridColour, 1));
            p.drawLine(plotArea_.left() + 1, py, plotArea_.right() - 1, py);
        }
        const QString text = QString::fromStdString(grid.labels[k]);
        p.setPen(Qt::black);
        const int top = py - lineHeight_ / 2, bottom = py + lineHeight_ / 2;
        p.drawText(QRect(QPoint(inner_.left(), top), QPoint(plotArea_.left() - 5, bottom)),
                   Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
        p.drawText(QRect(QPoint(plotArea_.right() + 5, top), QPoint(inner_.right(), bottom)),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        valueLabels_ << text;
    }
}

void PhotoPlotWindow::DrawSeries(QPainter& p)
{
    // Held until the last marker is drawn, so the series, cursor and markers come from one state
    // of the model for any writer that takes the same lock.
    platform::ScopedLock g(plot_.Lock());
    for (const auto& s : plot_.Series()) {
        // A hidden series adds no entry to drawnCounts_, so an index there is not an index into
        // Series().
        if (s->visible) {
            DrawSeriesLine(p, *s);
        }
    }
    if (plot_.Cursor() != nullptr) {
        DrawSeriesLine(p, *plot_.Cursor());
    }
    for (const KST_PhotoPlot::Marker& m : plot_.Markers()) {
        DrawSeriesLine(p, *m.series);
    }
}

void PhotoPlotWindow::DrawSeriesLine(QPainter& p, const KST_Series& series)
{
    const KST_XAxis& x = plot_.XAxis();
    const KST_YAxis& axis = plot_.YAxis(series.axis == 1 ? 1 : 0);
    const int config = plot_.VideoConfig();
    points_.clear();
    // In any other configuration no points are collected, yet the call still records a count of 0.
    if (config == 1 || config == KST_PhotoPlot::kConfigFiles) {
        for (const PlotPoint& pt : series.Drawn()) {
            // Points before the visible range do not use up the limit, so the first 1000 kept
            // points are those from the left edge on.
            if (pt.x < x.minimum || static_cast<int>(points_.size()) >= kMaxPolylinePoints) {
                continue;
            }
            const int px = ToPixel((pt.x - x.minimum) / x.scale + plotArea_.left());
            // A value outside the axis range is held at the edge, so the curve runs along the
            // frame instead of leaving it. Columns outside the plot area are dropped further down
            // instead.
            const int py = std::clamp(ToPixel(plotArea_.bottom() - (pt.y - axis.minimum) / axis.scale), plotArea_.top(),
                                      plotArea_.bottom());
            const QPoint q(px, py);
            // Neighbouring points on one pixel count once towards the limit. At scale 50, x values
            // 0 and 20 above the minimum both truncate to the first column and merge if their rows
            // match too.
            if (config == 1 && !points_.empty() && points_.back() == q) {
                continue;
            }
            if (px < plotArea_.left() || px > plotArea_.right()) {
                continue;
            }
            points_.push_back(q);
        }
    }
    // Recorded before the early return, so each call leaves exactly one entry even when nothing is
    // drawn.
    drawnCounts_.push_back(static_cast<int>(points_.size()));
    if (points_.empty()) {
        return;
    }
    QPen pen(ToQColor(series.colour), 1);
    pen.setStyle(series.penStyle == kPenDash ? Qt::DashLine : Qt::SolidLine);
    p.setPen(pen);
    p.drawPolyline(points_.data(), static_cast<int>(points_.size()));
}

void PhotoPlotWindow::DrawLegend(QPainter& p)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(kLegendFill);
    p.drawRect(legendBox_);
    p.setBrush(Qt::NoBrush);
    // Rows must fit the height RecalcLayout gave the box. With three visible entries and a line
    // height of 20 the box is 70 high; rows start at 5, 26 and 47, and the last ends at 67.
    int top = legendBox_.top() + 5;
    for (const auto& e : plot_.Legend()) {
        // Hidden entries take no row, which matches VisibleLegendCount.
        if (!e->visible) {
            continue;
        }
        const int middle = top + lineHeight_ / 2;
        QPen pen(ToQColor(e->colour), 1);
        pen.setStyle(e->penStyle == kPenDash ? Qt::DashLine : Qt::SolidLine);
        p.setPen(pen);
        p.drawLine(legendBox_.left() + 5, middle, legendBox_.left() + 2 * lineHeight_, middle);
        p.setPen(Qt::black);
        p.drawText(QRect(QPoint(legendBox_.left() + 2 * lineHeight_ + 5, top),
                         QPoint(legendBox_.right() - 5, top + lineHeight_)),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(e->text));
        top += lineHeight_ + 1;
    }
}

} // namespace kst
