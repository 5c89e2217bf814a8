#pragma once
#include <QFont>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <vector>

#include "photometry/PhotoPlot.h"

class QPainter;

namespace kst {

// The window of the photometry plot: lays the plot model out over its client area (fonts scaled
// with the height, margins of a tenth, the legend box) and paints background, time and value
// grids, title, curves, cursor, markers and legend with QPainter. Qt paints widgets through a
// back buffer already, so frequent repaints at the frame rate do not flicker.
class PhotoPlotWindow final : public QWidget {
public:
    static constexpr int kControlId = 12000;

    // framed: the window draws its own sunken edge and insets everything by 2 pixels.
    explicit PhotoPlotWindow(QWidget* parent, bool framed = false);

    KST_PhotoPlot& Plot() { return plot_; }
    const KST_PhotoPlot& Plot() const { return plot_; }

    void ResizePlot(const QRect& rect);
    void RecalcLayout(bool resetMargins);
    // Draws the whole plot (the paint handler calls it on the widget).
    void Draw(QPainter& p);

    // What the last Draw laid out and wrote, for the windows that follow it.
    const QRect& PlotArea() const { return plotArea_; }
    const QRect& LegendBox() const { return legendBox_; }
    const QStringList& ValueLabels() const { return valueLabels_; }
    const QStringList& TimeLabels() const { return timeLabels_; }
    const QString& Title() const { return title_; }
    double FontScale() const { return fontScale_; }
    int LineHeight() const { return lineHeight_; }
    // Points of the last polyline of each drawn series (fibres, then cursor, then markers).
    const std::vector<int>& DrawnPointCounts() const { return drawnCounts_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DrawBackground(QPainter& p);
    void DrawGrid(QPainter& p);
    void DrawTimeGrid(QPainter& p);
    void DrawValueGrid(QPainter& p);
    void DrawSeries(QPainter& p);
    void DrawSeriesLine(QPainter& p, const KST_Series& series);
    void DrawLegendShadow(QPainter& p);
    void DrawLegend(QPainter& p);
    int WidestLegendText() const;
    int VisibleLegendCount() const;

    KST_PhotoPlot plot_;
    bool framed_;
    QRect client_, inner_, plotArea_, legendBox_;
    int marginLeft_ = 0, marginRight_ = 0, marginTop_ = 0, marginBottom_ = 0;
    QFont baseFont_, font_;
    double fontScale_ = 1.0;
    int lineHeight_ = 13;
    QStringList valueLabels_, timeLabels_;
    QString title_;
    std::vector<int> drawnCounts_;
    std::vector<QPoint> points_;
};

} // namespace kst
