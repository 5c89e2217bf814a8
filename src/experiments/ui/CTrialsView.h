#pragma once
#include <QWidget>

#include <string>

class QTimer;

namespace kst {

class KST_ExperimentList;
class KST_Trial;
class MainFrameCore;
class UGTrialsGrid;

// The sessions view: the sessions of the current experiment in a grid. Clicking a row makes that
// session current and loads it by the experiment mode; its variable cells are edited in place in
// the experiment file; its "Analyze" check cells include or exclude sessions, saved in the current
// overlay's excluded-sessions file. User-interface thread.
class CTrialsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCmdViewTrajectory = 33300;
    static constexpr int kCmdOpenVideo = 33301;
    static constexpr int kCmdComment = 33355;

    CTrialsView(MainFrameCore* core, KST_ExperimentList& list, QWidget* parent = nullptr);
    ~CTrialsView() override;
    UGTrialsGrid& Grid() { return *grid_; }

    void Refill();
    void AddSessionRow(int source);
    void UpdateSessionDuration(int i);
    void SelectSession(int row);
    void OnSessionSelected(int i);
    void OnOpenSessionVideo();
    // The current session's video in its own source (which must be in use), its scene and
    // calibration read after it; or, viewed as recorded, in the first source with the settings it
    // was recorded with. False when nothing was opened.
    bool OpenSessionVideoInSource(const KST_Trial& s);
    bool OpenSessionVideoInFirstSource(const KST_Trial& s);
    // Opens the current session's photometry video in its photometry source and loads the
    // session's photometry data there; the source, or -1 when nothing was opened.
    int OpenSessionPhotometryVideo();
    void OnSessionComment();
    bool SetSessionVariable(int session, int variable, const std::string& text);
    void OnInclusionChanged();
    bool OnCommand(int id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateColumnWidths();
    bool SourceHasTracker() const;
    void OnPhotometryVideoDue();
    bool OpenSessionFile(int source, const std::string& file, const char* noFileText, const char* fileWord,
                         bool mustBeActive);

    MainFrameCore* core_;
    KST_ExperimentList& list_;
    UGTrialsGrid* grid_;
    QTimer* photometryDue_;
};

// The one sessions view of the program; null when none is shown.
CTrialsView* SessionsView();

} // namespace kst
