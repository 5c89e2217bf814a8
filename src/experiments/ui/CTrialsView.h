#pragma once
#include <QWidget>

#include <string>

class QMenu;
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
    static constexpr int kCmdIncludeAll = 4200;
    static constexpr int kCmdExcludeAll = 4201;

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
    // The file just opened in source i for a session, against every other file source's open
    // file: both of this program's recording kind or neither, the same frame rate and size, and
    // then the experiment's frame size. A refusal is told in a box and closes the new file
    // (logged with C109, except the last check's). True when the file stays open.
    bool CheckOpenedFiles(const std::string& path, int source);
    // Opens the current session's photometry video in its photometry source and loads the
    // session's photometry data there; the source, or -1 when nothing was opened.
    int OpenSessionPhotometryVideo();
    void OnSessionComment();
    bool SetSessionVariable(int session, int variable, const std::string& text);
    void OnInclusionChanged();
    // Menu 4200 and 4201: every session's included flag and check cell (only with an experiment
    // and a tracker on the first source), then the inclusion saved.
    void MarkAllSessions(bool included);
    bool OnCommand(int id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateColumnWidths();
    bool SourceHasTracker() const;
    void OnPhotometryVideoDue();
    // checkOthers: the session's own video, checked against the other open files.
    bool OpenSessionFile(int source, const std::string& file, const char* noFileText, const char* fileWord,
                         bool mustBeActive, bool checkOthers);

    MainFrameCore* core_;
    KST_ExperimentList& list_;
    UGTrialsGrid* grid_;
    QTimer* photometryDue_;
    QMenu* menu_ = nullptr;
};

// The one sessions view of the program; null when none is shown.
CTrialsView* SessionsView();

} // namespace kst
