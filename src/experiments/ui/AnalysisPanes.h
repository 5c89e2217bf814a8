#pragma once
#include <QCheckBox>
#include <QColor>
#include <QRect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ui/CMorvPane.h"

namespace kst {

class GridView;
class MainFrameCore;
class PropertyGrid;
class PropertyGridItem;
struct AnalysisResults;

// ------------------------------------------------------------------ Analysis Parameters

// The grid of the session analysis and the selection that feeds the chart.
class CAnalParamPropWnd final : public QWidget {
public:
    explicit CAnalParamPropWnd(QWidget* parent);
    ~CAnalParamPropWnd() override;
    // The open window of the process, null when there is none.
    static CAnalParamPropWnd* Current();
    PropertyGrid& Grid() { return *grid_; }
    // A zone, a zone sequence or an experiment was deleted: nothing is selected any more.
    void ResetSelection();
    // One category per analysis element with a row per parameter its flags select; picking a row
    // selects that element and parameter for the chart. Refilled only when the elements changed
    // (force: always).
    void Fill(bool force = false);
    bool IsFilling() const { return filling_; }
    // The row of an element's parameter, null when the grid has none.
    PropertyGridItem* ParameterRow(int element, int parameter) const;
    bool HasSelection() const { return selectedElement >= 0 && selectedParameter >= 0; }

    int selectedElement = -1;
    int selectedParameter = -1;
    bool flag = false;
    int selection3 = -1;
    int selection4 = -1;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PropertyGrid* grid_ = nullptr;
    std::string filled_; // what the grid shows, to refill it only on a change
    bool filling_ = false;
};

// "Analysis Parameters" (1016) with the toolbar of the session analysis.
class CAnalParamPropPane final : public CMorvPane {
public:
    static constexpr int kTypeId = 1016;
    static constexpr uint32_t kToolbarResource = 381;
    explicit CAnalParamPropPane(MainFrameCore& core);
    QString GetTitle() const override { return QStringLiteral("Analysis Parameters"); }
    QSize GetDefaultSize() const override { return QSize(300, 300); }
    QWidget* CreateChild(QWidget* parent) override;
    void FillToolbar(QToolBar* toolbar) override;
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
    CAnalParamPropWnd* Window() const { return wnd_.data(); }
    // The controls follow the analysis commands' rules.
    void UpdateActions();

protected:
    bool OnChildCommand(int id) override;

private:
    void AskInterval();
    void ChooseGroupingVariable();
    // Asks for a CSV file and writes text there; what is the command's tooltip.
    void ExportCsv(const std::string& what, const std::string& suffix, const std::string& text);
    MainFrameCore& core_;
    QPointer<CAnalParamPropWnd> wnd_;
};

// ------------------------------------------------------------------ Chart

// The chart of the results of the selected analysis element and parameter; the chart control fills
// the view.
class CAnalysisGraphView final : public QWidget {
public:
    static constexpr int kChartControl = 1112;
    explicit CAnalysisGraphView(QWidget* parent);
    ~CAnalysisGraphView() override;
    static CAnalysisGraphView* Current();
    QWidget* Chart() const { return chart_; }
    bool IsInitialised() const { return initialised_; }
    // The selection copied in by the main frame, the zone windows and the experiment views.
    void SetSelection(int element, int parameter);
    void Refresh();
    int RefreshCount() const { return refreshes_; }

    // The bars the chart draws for the selection, in the chart control's coordinates: one per group
    // (empty without results or selection), the value at the top of the axis, whisker lengths.
    struct Bars {
        QString title;
        double top = 1.0;
        std::vector<QRect> rects;
        std::vector<int> whiskers;
        std::vector<QString> names;
    };
    Bars ComputeBars() const;
    static QRect ChartArea(const QRect& client);
    static QColor BarColour() { return QColor(40, 110, 200); }

    int selectedElement = -1;
    int selectedParameter = -1;
    int width = 500;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* chart_ = nullptr;
    bool initialised_ = false;
    int refreshes_ = 0;
};

class CAnalysisGraphPane final : public CMorvPane {
public:
    static constexpr int kTypeId = 1014;
    CAnalysisGraphPane() : CMorvPane(kTypeId) {}
    QString GetTitle() const override { return QStringLiteral("Chart"); }
    QSize GetDefaultSize() const override { return QSize(500, 400); }
    QWidget* CreateChild(QWidget* parent) override;
};

// ------------------------------------------------------------------ Table

// One row per analysis parameter and group: mean, standard deviation and number of sessions.
class CReportView final : public QWidget {
public:
    explicit CReportView(QWidget* parent);
    ~CReportView() override;
    static CReportView* Current();
    GridView& Grid() { return *grid_; }
    void Refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    GridView* grid_ = nullptr;
};

class CReportPane final : public CMorvPane {
public:
    static constexpr int kTypeId = 1017;
    CReportPane() : CMorvPane(kTypeId) {}
    QString GetTitle() const override { return QStringLiteral("Table"); }
    QSize GetDefaultSize() const override { return QSize(500, 200); }
    QWidget* CreateChild(QWidget* parent) override;
};

// ------------------------------------------------------------------ Behaviours

// The auto-reset event "UpdateLProgressEvent" and the thread that waits on it for the learning's
// progress. The thread ends with its view.
class LearningProgress {
public:
    LearningProgress();
    ~LearningProgress();
    void Signal();
    // Signals the thread has taken so far.
    int Taken() const { return taken_.load(); }

private:
    void Run();
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
    bool stop_ = false;
    std::atomic<int> taken_{0};
    std::thread thread_;
};

class CBehavPropView final : public QWidget {
public:
    explicit CBehavPropView(QWidget* parent);
    ~CBehavPropView() override;
    static CBehavPropView* Current();
    GridView& Grid() { return *grid_; }
    LearningProgress& Progress() { return progress_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitColumns();
    GridView* grid_ = nullptr;
    LearningProgress progress_;
};

// "Behavior Definitions" (33249).
class CBehavPropPane final : public CMorvPane {
public:
    static constexpr int kTypeId = 33249;
    static constexpr uint32_t kToolbarResource = 340;
    static constexpr int kShowPrediction = 133;
    static constexpr int kSecondCheck = 143;
    explicit CBehavPropPane(MainFrameCore& core);
    QString GetTitle() const override { return QStringLiteral("Behavior Definitions"); }
    QSize GetDefaultSize() const override { return QSize(500, 400); }
    QWidget* CreateChild(QWidget* parent) override;
    void FillToolbar(QToolBar* toolbar) override;
    CBehavPropView* View() const { return view_.data(); }
    void UpdateActions();
    QProgressBar* ProgressBar() const { return progress_.data(); }
    QLineEdit* QualityField() const { return quality_.data(); }

protected:
    bool OnChildCommand(int id) override;

private:
    MainFrameCore& core_;
    QPointer<CBehavPropView> view_;
    QPointer<QProgressBar> progress_;
    QPointer<QLineEdit> quality_;
};

class CBehavOccPropWnd final : public QWidget {
public:
    explicit CBehavOccPropWnd(QWidget* parent);
    ~CBehavOccPropWnd() override;
    static CBehavOccPropWnd* Current();
    PropertyGrid& Grid() { return *grid_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PropertyGrid* grid_ = nullptr;
};

// "Behavior Ocurrences" (33260).
class CBehavOccPropPane final : public CMorvPane {
public:
    static constexpr int kTypeId = 33260;
    static constexpr uint32_t kToolbarResource = 342;
    CBehavOccPropPane();
    QString GetTitle() const override { return QStringLiteral("Behavior Ocurrences"); }
    QSize GetDefaultSize() const override { return QSize(250, 300); }
    QWidget* CreateChild(QWidget* parent) override;
    void FillToolbar(QToolBar* toolbar) override;
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
    int selection1 = -1;
    int selection2 = -1;

private:
    QPointer<CBehavOccPropWnd> wnd_;
};

// Registers the analysis and behaviour panes with the main frame of core.
void RegisterAnalysisPanes(MainFrameCore& core);

} // namespace kst
