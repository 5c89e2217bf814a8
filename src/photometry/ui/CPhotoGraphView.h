#pragma once
#include <QCheckBox>
#include <QPointer>
#include <QWidget>

#include "foundation/ui/CMorvPane.h"
#include "photometry/ui/PhotoPlotWindow.h"



namespace kst {

class MainFrameCore;
class SourceEngine;

// The results graph of the photometry source: one curve per fibre of the de-noised (F - F0)/F0,
// the photometry thresholds of the source's tracking events as dashed lines and a cursor at the
// current time. The view owns the plot window, which fills it. Without a photometry source every
// operation that needs the source does nothing and the plot stays empty.
class CPhotoGraphView final : public QWidget {
public:
    static constexpr int kCmdIncreaseXRange = 33400;
    static constexpr int kCmdDecreaseXRange = 33401;
    static constexpr int kCmdResetYRange = 33402;

    CPhotoGraphView(MainFrameCore& core, QWidget* parent);
    ~CPhotoGraphView() override;
    // The open view of the process, null when there is none.
    static CPhotoGraphView* Current();

    PhotoPlotWindow& PlotWindow() { return *plot_; }
    KST_PhotoPlot& Plot() { return plot_->Plot(); }

    // ---- for the fibre, event and visualisation windows
    void AddFiberSeries(int source);
    void AddFiberSeriesAt(int source, int i);
    void RemoveFiberSeries(int i);
    void SetFiberColour(int i, PlotColour colour);
    void AddEventMarkers(int source);
    void AddEventMarkerAt(int source, int i);
    void RemoveEventMarker(int i);
    void SetMarkerColour(int i, PlotColour colour);
    void UpdateMarkerValue(int source, int i);
    void RemoveAllSeries();
    bool IsAutoYScale() const { return plot_->Plot().IsAutoYScale(); }
    void SetAutoYScale(bool on);
    void SetManualMinY(double v);
    void SetManualMaxY(double v);
    void SetComputing(bool on);
    void SetResultsReady(bool on) { plot_->Plot().SetResultsReady(on); }
    void RestartPlot();
    // The series and markers follow the photometry source's zones and tracking events as the
    // fibre, event and session windows edit them: a fibre or an event added or removed gives the
    // curves and lines again, a new colour or threshold is taken as it is. True when anything
    // changed.
    bool SyncWithSource();

    // ---- the per-frame feed (the photometry message)
    void OnPhotometryFrame(int source, bool repaint);
    // A played recording's frame: the page that holds the frame's time (at most the last frame
    // record's), rebuilt from the recording's photometry data file when the page changes, and the
    // cursor at that time.
    void OnRecordedFrame(int source);
    // The curves of the shown page from the photometry data file of the played recording.
    void RebuildFromFile();
    // wParam of the photometry message: 0 frame, 1 frame to show, 2 recorded frame, 3 restart.
    void OnPhotometryMessage(int type, int source);

    // ---- commands
    bool OnCommand(int id);
    bool IsCommandVisible(int id) const;
    bool IsCommandEnabled(int id) const;
    void OnAutoYScaleClicked(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SourceEngine* PhotometryEngine() const;

    MainFrameCore& core_;
    PhotoPlotWindow* plot_ = nullptr;
};

// The dockable pane "Photo Results Graph" (id 1018) with its toolbar "PhotoTools": Increase and
// Decrease X Range, Reset Y Range and the "Auto Y Scale:" check box (id 137).
class CPhotoGraphPane final : public CMorvPane {
public:
    static constexpr int kTypeId = 1018;
    static constexpr uint32_t kToolbarResource = 33399;
    static constexpr int kAutoYCheck = 137;

    explicit CPhotoGraphPane(MainFrameCore& core);
    ~CPhotoGraphPane() override;
    // The open pane of the process, null when there is none.
    static CPhotoGraphPane* Current();
    QString GetTitle() const override { return QStringLiteral("Photo Results Graph"); }
    QSize GetDefaultSize() const override { return QSize(500, 200); }
    QWidget* CreateChild(QWidget* parent) override;
    void FillToolbar(QToolBar* toolbar) override;
    CPhotoGraphView* View() const { return view_.data(); }
    QCheckBox* AutoYCheck() const { return autoY_.data(); }
    // The check box shows the state without acting on it.
    void SetAutoYCheck(bool on);
    void UpdateActions();

protected:
    bool OnChildCommand(int id) override;

private:
    MainFrameCore& core_;
    QPointer<CPhotoGraphView> view_;
    QPointer<QCheckBox> autoY_;
};

} // namespace kst
