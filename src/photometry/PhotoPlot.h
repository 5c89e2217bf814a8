#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/RecursiveLock.h"

namespace kst {

struct PlotColour {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const PlotColour&) const = default;
};
struct PlotPoint {
    double y = 0.0, x = 0.0; // x in milliseconds
};

enum PlotPenStyle : int { kPenSolid = 0, kPenDash = 1 };

// One curve as a ring of points. Once the ring has been filled the newest capacity - 1 points are
// drawn, so a ring of 3 that gets two points per update always shows the newest pair.
class KST_Series {
public:
    explicit KST_Series(int capacity);

    void AddPoint(double x, double y);
    void Clear();
    // The drawn points, oldest first.
    std::vector<PlotPoint> Drawn() const;
    // The first and last drawn points (null when none is drawn).
    PlotPoint* FirstDrawn();
    PlotPoint* LastDrawn();

    unsigned Count() const { return count_; }
    unsigned WritePosition() const { return write_; }
    unsigned Start() const { return start_; }
    int Capacity() const { return capacity_; }

    bool visible = true;
    PlotColour colour;
    int penStyle = kPenSolid;
    int axis = 0; // 0 value axis 1, 1 value axis 2

private:
    unsigned DrawnCount() const;
    std::vector<PlotPoint> points_;
    unsigned count_ = 0, write_ = 0, start_ = 0;
    int capacity_;
};

struct KST_Legend {
    bool visible = true;
    PlotColour colour;
    int penStyle = kPenSolid;
    std::string text;
};

struct KST_XAxis {
    std::string title = "Time";
    double minimum = 0.0, maximum = 4000.0;
    double leftLabel = 0.0, rightLabel = 4000.0;
    double scale = 1.0; // milliseconds per pixel
};

struct KST_YAxis {
    std::string title = "Title";
    double minimum = -0.01, maximum = 0.01;
    double manualMinimum = -0.01, manualMaximum = 0.01;
    double scale = 1.0; // value units per pixel
};

// The photometry plot's model: one series per fibre, the event thresholds as markers, the cursor at
// the current time, the legend, a time axis in milliseconds and two value axes (the second mirrors
// the first in every automatic change), with automatic or manual value range. Drawing and layout
// belong to the window that shows it; the model only needs the plot area's size for its scales.
//
// Called on the user-interface thread, mostly under the photometry source's engine lock; the plot
// lock (Lock()) guards the time window and the series while they are drawn.
class KST_PhotoPlot {
public:
    static constexpr int kFibreCapacity = 10000;
    static constexpr int kMarkerCapacity = 3;
    static constexpr double kDefaultSpan = 4000.0;
    static constexpr double kDefaultMinY = -0.01, kDefaultMaxY = 0.01;
    // The file-viewing configuration (video files) fits markers and the cursor differently.
    static constexpr int kConfigFiles = 2;

    struct Marker {
        std::unique_ptr<KST_Series> series;
        double value = 0.0;
    };

    KST_PhotoPlot();

    // ---- series, markers, legend
    void AddSeries(int style, PlotColour colour, double yMin, double yMax, const std::string& name, int index,
                   int axis);
    void RemoveSeries(int i);
    void AddMarker(int style, PlotColour colour, double yMin, double yMax, const std::string& name, double value,
                   int axis);
    void RemoveMarker(int i);
    void AddLegendEntry(int style, PlotColour colour, const std::string& text);
    void SetXLabels(double left, double right);
    void SetSeriesColour(int i, PlotColour colour);
    void SetMarkerColour(int i, PlotColour colour);
    void UpdateMarkerValue(int i, double value);
    void ExtendMarkers();
    void RemoveAll();

    // ---- points
    void AddPointScrolling(int i, double x, double y);
    void AddPoint(int i, double x, double y);
    void MoveCursor(double x);
    void FitCursor();
    void FitYToValue(double v);
    void ClearData();

    // ---- ranges
    void SetFrameRate(int fps);
    void SetXRange(double minimum, double maximum, bool keepScale);
    void IncreaseXRange();
    void DecreaseXRange();
    bool IsXRangeMinimal() const { return span_ <= 1000.0; }
    void ResetPlot();
    void RestartPlot();
    void ResetYRange();
    void ResetYAxis();
    void SetManualMinY(double v);
    void SetManualMaxY(double v);
    void ApplyManualYRange();

    // ---- the plot area the scales refer to (at least 1 x 1 pixel)
    void SetPlotSize(int width, int height);
    int PlotWidth() const { return plotWidth_; }
    int PlotHeight() const { return plotHeight_; }

    // ---- flags
    bool IsAutoYScale() const { return autoY_; }
    void SetAutoYScaleFlag(bool on) { autoY_ = on; }
    bool IsComputing() const { return computing_; }
    void SetComputing(bool on) { computing_ = on; }
    bool AreResultsReady() const { return resultsReady_; }
    void SetResultsReady(bool on) { resultsReady_ = on; }
    void SetScroll(bool on) { scroll_ = on; }
    // Video configuration the plot runs in (1 cameras, 2 files).
    void SetVideoConfig(int config) { videoConfig_ = config; }
    int VideoConfig() const { return videoConfig_; }

    // ---- what the drawing reads
    const std::vector<std::unique_ptr<KST_Series>>& Series() const { return series_; }
    const KST_Series* Cursor() const { return cursor_.get(); }
    const std::vector<Marker>& Markers() const { return markers_; }
    const std::vector<std::unique_ptr<KST_Legend>>& Legend() const { return legend_; }
    const KST_XAxis& XAxis() const { return x_; }
    const KST_YAxis& YAxis(int i) const { return i == 0 ? y1_ : y2_; }
    double XSpan() const { return span_; }
    platform::RecursiveLock& Lock() const { return lock_; }
    // Counts repaint requests, for a window that repaints on change.
    uint64_t RepaintCount() const { return repaints_; }

private:
    void Repaint() { ++repaints_; }
    void SetYRange(double minimum, double maximum);
    void ExtendMarker(Marker& m);
    void RecalcXScale();
    void RecalcYScales();

    mutable platform::RecursiveLock lock_;
    std::vector<std::unique_ptr<KST_Series>> series_;
    std::unique_ptr<KST_Series> cursor_;
    std::vector<Marker> markers_;
    std::vector<std::unique_ptr<KST_Legend>> legend_;
    KST_YAxis y1_, y2_;
    KST_XAxis x_;
    double span_ = kDefaultSpan;
    bool autoY_ = true;
    bool computing_ = false;
    bool resultsReady_ = false;
    bool scroll_ = true;
    int videoConfig_ = 0;
    int plotWidth_ = 1, plotHeight_ = 1;
    uint64_t repaints_ = 0;
};

} // namespace kst
