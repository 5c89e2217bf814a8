// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/SourceEngine.h"

#include "experiments/ui/CTrialsView.h"

#include "experiments/ui/CGroupTrackView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <sys/stat.h>

#include "engine/SourceSlots.h"
#include "engine/playback/FileFrameReader.h"
#include "engine/playback/FrameThreads.h"
#include "platform/NumberText.h"
#include "shell/MainFramePlayback.h"
#include "experiments/AnalysisBatch.h"
#include "experiments/ExperimentList.h"
#include "experiments/ui/CEditCommentDialog.h"
#include "experiments/ui/ExperGridLook.h"
#include "experiments/ui/SessionEdits.h"
#include "experiments/ui/UGTrialsGrid.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "panes/CVideoEditPane.h"
#include "recording/SourceControl.h"
#include "zones/Arena.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameWindow.h"

namespace kst {

namespace {
// Holds the view constructed last. A QPointer clears itself when its object dies, so it cannot
// dangle.
QPointer<CTrialsView>& ViewPointer()
{
    static QPointer<CTrialsView> view;
    return view;
}
void Tell(const std::string& text) { Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::None); }

// The fallback keeps the refusal texts of CheckOpenedFiles readable when the application has set
// no display name.
std::string DisplayName()
{
    const QString n = QApplication::applicationDisplayName();
    return n.isEmpty() ? std::string("Kestrio Atelion") : n.toStdString();
}

// What the side-by-side checks compare of an open file.
struct OpenedFile {
    // Taken from HasValidVideoFile; CheckOpenedFiles treats true as a video generated by this
    // application.
    bool ours = false;
    int rate = 0;
    int width = 0;
    int height = 0;
};

// The four values are read under one lock, so they describe the same open file.
OpenedFile Describe(SourceEngine& e)
{
    platform::ScopedLock g(e.Lock());
    return {e.HasValidVideoFile(), e.fileFrameRate, e.GetFrameWidth(), e.GetFrameHeight()};
}
} // namespace

// Null while no view is registered, so callers have to test it.
CTrialsView* SessionsView() { return ViewPointer().data(); }

CTrialsView::CTrialsView(MainFrameCore* core, KST_ExperimentList& list, QWidget* parent)
    : QWidget(parent), core_(core), list_(list), grid_(new UGTrialsGrid(this)), photometryDue_(new QTimer(this))
{
    // Single shot, so each start() leads to at most one photometry opening.
    photometryDue_->setSingleShot(true);
    connect(photometryDue_, &QTimer::timeout, this, &CTrialsView::OnPhotometryVideoDue);
    setObjectName(QStringLiteral("CTrialsView"));
    ViewPointer() = this;
    grid_->onCellPressed = [this](int row, int) { SelectSession(row); };
    grid_->onCellDoubleClicked = [this](int row, int col) {
        SelectSession(row);
        grid_->StartEdit(row, col);
    };
    // Only the columns of existing session variables can be edited: with two variables these are
    // kColFirstVariable and the one after it.
    grid_->canStartEdit = [this](int row, int col) {
        const KST_Experiment* e = list_.CurrentExperiment();
        if (e == nullptr || row < 0 || row >= static_cast<int>(e->sessions.size())) {
            return false;
        }
        const int v = col - UGTrialsGrid::kColFirstVariable;
        return v >= 0 && v < static_cast<int>(e->sessions[static_cast<size_t>(row)]->variables.size());
    };
    grid_->keyFilter = [this](int row, int col, int ch, const QString& text) {
        // The cell's parameter picks the filter: 1 takes integers, 2 numbers, 3 text with a limit
        // of 30. A cell with another value refuses every key.
        switch (grid_->Param(row, col)) {
        case 1:
            return exper_grid::AcceptInteger(ch, text);
        case 2:
            return exper_grid::AcceptNumeric(ch, text, -1);
        case 3:
            return exper_grid::AcceptLimited(ch, text, 30);
        default:
            return false;
        }
    };
    grid_->onEditFinished = [this](int row, int col, const QString& text, bool cancelled) {
        // A cancelled edit reports success without storing anything; otherwise the result is that
        // of the store.
        return cancelled || SetSessionVariable(row, col - UGTrialsGrid::kColFirstVariable, text.toStdString());
    };
    grid_->onCheckToggled = [this](int row, int col, bool checked) {
        KST_Experiment* e = list_.CurrentExperiment();
        if (col != UGTrialsGrid::kColAnalyze || e == nullptr || row >= static_cast<int>(e->sessions.size())) {
            return false;
        }
        // The flag has to change first, because OnInclusionChanged refreshes the groups and writes
        // the exclusions from the sessions' flags.
        e->sessions[static_cast<size_t>(row)]->included = checked ? 1 : 0;
        OnInclusionChanged();
        return true;
    };
    // The grid's own menu: every session in or out of the analysis at once.
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("SessionsMenu"));
    QAction* include = menu_->addAction(QStringLiteral("Mark All Sessions as Included to Analysis"));
    include->setObjectName(QStringLiteral("Command%1").arg(kCmdIncludeAll));
    QAction* exclude = menu_->addAction(QStringLiteral("Mark All Sessions as Excluded from Analysis"));
    exclude->setObjectName(QStringLiteral("Command%1").arg(kCmdExcludeAll));
    connect(include, &QAction::triggered, this, [this] { MarkAllSessions(true); });
    connect(exclude, &QAction::triggered, this, [this] { MarkAllSessions(false); });
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this, [this, include](const QPoint& at) {
        // Worked out at each opening of the menu, since the experiment, the tracking mode and a
        // running batch can change between two openings.
        include->setEnabled(list_.CurrentExperiment() != nullptr && SourceHasTracker() &&
                            !AnalysisBatchState().running.load());
        menu_->popup(grid_->viewport()->mapToGlobal(at));
    });
    // Comes last because filling needs the grid, and it leaves the first session current if there
    // is one.
    Refill();
}

CTrialsView::~CTrialsView()
{
    // A newer view may have registered itself since; its entry must survive the end of this one.
    if (ViewPointer().data() == this) {
        ViewPointer().clear();
    }
}

void CTrialsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    grid_->setGeometry(rect());
    // The variable columns share the width left over, so a new size means new widths.
    UpdateColumnWidths();
}

// Only the first source is asked. The pointer tests run from the outside in, so a slot without an
// engine answers false instead of being dereferenced.
bool CTrialsView::SourceHasTracker() const
{
    return core_ != nullptr && SourceSlots[0] != nullptr && SourceSlots[0]->engine != nullptr &&
           core_->Conditions().trackingMode != 0;
}

void CTrialsView::Refill()
{
    // Refilling resets the current session, which is not a change worth saving. Both ways out of
    // this method must lift the suppression again.
    list_.SetSaveSuppressed(true);
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr) {
        grid_->SetRowCount(0);
        UpdateColumnWidths();
        list_.SetCurSessionIndex(-1);
        list_.SetSaveSuppressed(false);
        return;
    }
    UpdateColumnWidths();
    grid_->FillGrid(*e, list_.ExperimentFolder(*e), SourceHasTracker());
    // The index is set directly and not through SelectSession, so OnSessionSelected does not run
    // and a mere refill neither closes nor opens videos.
    list_.SetCurSessionIndex(e->sessions.empty() ? -1 : 0);
    list_.SetSaveSuppressed(false);
}

void CTrialsView::UpdateColumnWidths()
{
    // Every column starts at zero width, so variable columns left from an experiment with more
    // variables disappear.
    for (int c = 0; c < UGTrialsGrid::kColumns; ++c) {
        grid_->SetColumnWidth(c, 0);
    }
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr) {
        return;
    }
    grid_->SetColumnWidth(UGTrialsGrid::kColNumber, 50);
    // Widths of the five columns from kColCamera on; entries 1 to 3 are date, time and duration
    // and may grow below.
    int fixed[] = {50, 65, 55, 60, 60};
    // Date, time and duration are shown whole, whatever the font on this system makes of them.
    {
        const QFontMetrics cells(grid_->Model().CellFont());
        const char* widest[] = {"00.00.0000", "00:00:00", "00:00:00"};
        for (int i = 0; i < 3; ++i) {
            // If "00:00:00" measures 58 pixels, the time column becomes 58 + 12 = 70 instead of
            // 55.
            fixed[1 + i] = std::max(fixed[1 + i], cells.horizontalAdvance(QString::fromLatin1(widest[i])) + 12);
        }
    }
    // The space the variables cannot have: a margin of 10, the number column's 50 and the scroll
    // bar, to which the fixed columns are added.
    int used = 10 + 50 + grid_->verticalScrollBar()->sizeHint().width();
    for (int i = 0; i < 5; ++i) {
        grid_->SetColumnWidth(UGTrialsGrid::kColCamera + i, fixed[i]);
        used += fixed[i];
    }
    const int n = std::min<int>(UGTrialsGrid::kMaxVariables, static_cast<int>(e->sessionVariableDefs.size()));
    if (n == 0) {
        return;
    }
    // In a view 800 wide with a scroll bar of 16 and unenlarged columns, used is 76 + 290 = 366,
    // so two variables get (800 - 366) / 2 = 217 each. The return above keeps n from being zero
    // here.
    const int share = (width() - used) / n;
    // The names stand in the column headings, so they are measured in the heading's font and not
    // the cells'.
    const QFontMetrics metrics(grid_->Model().headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>());
    for (int j = 0; j < n; ++j) {
        int w = metrics.horizontalAdvance(QString::fromStdString(e->sessionVariableDefs[static_cast<size_t>(j)]->GetName())) + 10;
        // The share only ever widens a column. In a narrow view it can be small or negative, and
        // the column then keeps the width its name needs.
        if (share > 9 && share > w) {
            w = share;
        }
        grid_->SetColumnWidth(UGTrialsGrid::kColFirstVariable + j, w);
    }
}

void CTrialsView::AddSessionRow(int)
{
    // A new session changes every row after it only in number; the whole grid is rebuilt so that
    // the rows keep the sessions' order.
    const int current = list_.GetCurSessionIndex();
    // Refill makes the first session current, hence the index saved before and restored after it.
    Refill();
    list_.SetCurSessionIndex(current);
}

void CTrialsView::UpdateSessionDuration(int i)
{
    const KST_Experiment* e = list_.CurrentExperiment();
    // Only the one cell is rewritten, so the selection stays; an index without a row is ignored.
    if (e != nullptr && i >= 0 && i < grid_->RowCount()) {
        grid_->SetDurationCell(i, e->GetSessionDuration(i, list_.ExperimentFolder(*e)));
    }
}

void CTrialsView::SelectSession(int row)
{
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr || row < 0 || row >= static_cast<int>(e->sessions.size())) {
        return;
    }
    // The index is stored before the handler runs, because opening the video reads the session
    // from the list and not from an argument.
    list_.SetCurSessionIndex(row);
    OnSessionSelected(row);
}

void CTrialsView::OnSessionSelected(int)
{
    // Selecting a session touches video files only when the sources are configured to play files.
    if (VideoConfig != kConfigFiles || list_.CurrentExperiment() == nullptr) {
        return;
    }
    if (core_ != nullptr) {
        // The previous session's files are closed even when neither mode below opens new ones.
        core_->OnCloseVideoFiles();
    }
    // Analysed, the session's scene and calibration follow once its video is open.
    if (list_.IsAnalyzeMode() || list_.IsViewMode()) {
        OnOpenSessionVideo();
    }
}

void CTrialsView::OnOpenSessionVideo()
{
    const KST_Experiment* e = list_.CurrentExperiment();
    const int i = list_.GetCurSessionIndex();
    if (e == nullptr || i < 0 || i >= static_cast<int>(e->sessions.size())) {
        return;
    }
    const KST_Trial& s = *e->sessions[static_cast<size_t>(i)];
    // As recorded, every session plays in the first source with the settings it was recorded
    // with; otherwise in its own source, with the scene and calibration the experiment keeps.
    if (list_.IsViewMode()) {
        (void)OpenSessionVideoInFirstSource(s);
    } else {
        (void)OpenSessionVideoInSource(s);
    }
    // The photometry video joins a second later, once the behaviour video's source has settled;
    // the wait never holds the user-interface thread. Sessions picked in quick succession restart
    // the wait, so only the last one's photometry video is opened.
    photometryDue_->start(1000);
}

bool CTrialsView::OpenSessionVideoInSource(const KST_Trial& s)
{
    // Both flags are on: the session's source must be active already, and its file has to fit the
    // files open in the other sources.
    if (!OpenSessionFile(s.source, s.videoFile, "No video file has been created for selected session.", "File", true,
                         true)) {
        return false;
    }
    // The session is watched from its start, and every file source with it.
    SeekVideoToFrame(*core_, 1);
    // The selection goes to the last source with an open file, which need not be the session's
    // own. A negative answer leaves it alone.
    if (const int last = LastSourceWithOpenFile(); last >= 0) {
        SelectedSource = last;
    }
    core_->AfterSessionVideoOpened(s.source);
    return true;
}

bool CTrialsView::OpenSessionVideoInFirstSource(const KST_Trial& s)
{
    // Both flags are off: the first source is used without asking whether it is active, and the
    // file is not compared with those of other sources.
    if (!OpenSessionFile(0, s.videoFile, "No video file has been created for selected session.", "File", false,
                         false)) {
        return false;
    }
    SeekVideoToFrame(*core_, 1);
    SelectedSource = 0;
    core_->ApplyOpenedFile(0);
    return true;
}

void CTrialsView::OnPhotometryVideoDue()
{
    const int p = OpenSessionPhotometryVideo();
    // -1 means nothing was opened. A photometry video in source 0 also ends here, so the graph
    // restarts only for a later source.
    if (p <= 0 || core_ == nullptr) {
        return;
    }
    bool zones = false;
    if (SourceEngine* engine = EngineOf(p)) {
        // The answer is copied out under the lock, and the lock is released before the window is
        // called.
        platform::ScopedLock g(engine->Lock());
        zones = engine->LiveArena() != nullptr && engine->LiveArena()->HasZoneShapes();
    }
    // An open photometry graph starts again for the new recording.
    core_->Window().RestartPhotometryGraph(zones);
}

bool CTrialsView::OpenSessionFile(int source, const std::string& file, const char* noFileText, const char* fileWord,
                                  bool mustBeActive, bool checkOthers)
{
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr || core_ == nullptr) {
        return false;
    }
    // A file source recording from its file cannot take another: the recording stops first.
    if (core_->Control().AreAllSourcesRecording()) {
        core_->OnStopFile();
    }
    // Sessions without a recorded file get the caller's text; going on would name the experiment's
    // folder itself as the file.
    if (file.empty()) {
        Tell(noFileText);
        return false;
    }
    const std::string path = list_.ExperimentFolder(*e) + file;
    struct stat st{};
    // The name must be a plain one directly in the experiment's folder. A name such as "a/b.avi"
    // is reported as not found whether or not that file exists.
    if (file.find('/') != std::string::npos || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Tell(std::string(fileWord) + " " + path + " not found.");
        return false;
    }
    // The range is tested before the slot table is indexed. Sources count from 0 in the code but
    // from 1 in messages, so source 0 is told as "Video source 1".
    if (mustBeActive && (source < 0 || source >= kMaxSources || FileSlotInUse[static_cast<size_t>(source)] == 0)) {
        Tell("Video source " + std::to_string(source + 1) + " is not active. Please activate it first.");
        return false;
    }
    std::string error;
    if (!core_->OpenFileInSource(source, path, error, false)) {
        // The open can fail without a text, and the failure is then passed on silently.
        if (!error.empty()) {
            Tell(error);
        }
        return false;
    }
    // The comparison has to follow the opening, because rate and frame size are read from the
    // engine. A file that does not fit is closed again by the check.
    if (checkOthers && !CheckOpenedFiles(path, source)) {
        return false;
    }
    KST_LOG(0, "C108", "File %s opened for View %d", path.c_str(), source + 1);
    if (SourceEngine* engine = EngineOf(source)) {
        platform::ScopedLock g(engine->Lock());
        engine->fileListIndex = list_.GetCurSessionIndex();
    }
    return true;
}

bool CTrialsView::CheckOpenedFiles(const std::string& path, int source)
{
    // True keeps the file open. A refusal is shown to the user, and the file is closed before
    // false is returned.
    SourceEngine* engine = EngineOf(source);
    if (engine == nullptr || core_ == nullptr) {
        return false;
    }
    {
        platform::ScopedLock g(engine->Lock());
        // A source that does not play a file has nothing to compare. The inner scope releases the
        // lock before Describe takes it again.
        if (!engine->IsFileSource()) {
            return true;
        }
    }
    const OpenedFile opened = Describe(*engine);
    const std::string name = DisplayName();
    std::string refusal;
    bool logged = true;
    // The first refusal ends the loop, so the user sees one message even if several sources
    // disagree.
    for (int i = 0; i < kMaxSources && refusal.empty(); ++i) {
        // Skips the source just opened and slots not in use; the test below also drops sources
        // without an open file.
        SourceEngine* other = i != source && FileSlotInUse[static_cast<size_t>(i)] != 0 ? EngineOf(i) : nullptr;
        if (other == nullptr || !IsVideoFileOpened(*other)) {
            continue;
        }
        const OpenedFile o = Describe(*other);
        // The order decides which message appears: origin first, then rate, then size. Rates of 25
        // and 30 are refused as a rate difference even if the sizes differ too, while a rate of 0
        // is not compared and leaves the decision to the size.
        if (opened.ours && !o.ours) {
            refusal = platform::FormatC("C815 Cannot open %s-generated video file together with non-%s video.",
                                        name.c_str(), name.c_str());
        } else if (!opened.ours && o.ours) {
            refusal = platform::FormatC("C815 Cannot open non-%s video file together with %s-generated video.",
                                        name.c_str(), name.c_str());
        } else if (opened.rate > 0 && o.rate > 0 && opened.rate != o.rate) {
            refusal = "C956 Files opened have different frame rate. Record, Play, Pause and Stop will be disabled.";
        } else if (opened.width != o.width || opened.height != o.height) {
            refusal = "C974 Files opened have different frame resolution. Record, Play, Pause and Stop will be "
                      "disabled.";
        }
    }
    // Every other file fits: the session's own file must still have the experiment's frame size.
    if (refusal.empty() && core_->FrameWidth() > 0 && core_->FrameHeight() > 0 &&
        (opened.width != core_->FrameWidth() || opened.height != core_->FrameHeight())) {
        refusal = "Cannot load video file for the selected session: frame resolution is different from the frame "
                  "resolution of the experiment. It means there is a problem with this experiment and its sessions.";
        // This refusal carries no message code, and the closing is left out of the log for it.
        logged = false;
    }
    if (refusal.empty()) {
        return true;
    }
    Prompts().ShowMessage(refusal, PromptButtons::Ok, PromptIcon::Warning);
    {
        platform::ScopedLock g(engine->Lock());
        // Playback lets go of the source before the engine closes the file and the path is
        // cleared. One lock covers all three steps, so other holders of it do not meet a
        // half-closed source.
        core_->Playback().Playback().CloseSourceFile(*engine);
        engine->CloseVideoFile(true);
        engine->videoFilePath.clear();
    }
    if (logged) {
        KST_LOG(0, "C109", "File %s closed for View %d", path.c_str(), source + 1);
    }
    // The source window shows no file and no close button for it.
    core_->Window().RefreshPanes(source);
    return false;
}

// Gives the source the photometry video was opened in, or -1 when there is none or it could not be
// opened.
int CTrialsView::OpenSessionPhotometryVideo()
{
    const KST_Experiment* e = list_.CurrentExperiment();
    const int i = list_.GetCurSessionIndex();
    if (e == nullptr || i < 0 || i >= static_cast<int>(e->sessions.size())) {
        return -1;
    }
    const KST_Trial& s = *e->sessions[static_cast<size_t>(i)];
    const int p = s.photometrySource;
    // A negative source means the session has no photometry, so it ends here without a message.
    // With a source set, a missing file is told to the user.
    if (p < 0 || !OpenSessionFile(p, s.photometryVideoFile,
                                  "No photometry video file has been created for selected session.", "Photometry file",
                                  true, true)) {
        return -1;
    }
    core_->AfterSessionVideoOpened(p);
    SourceEngine* engine = EngineOf(p);
    if (engine == nullptr) {
        return -1;
    }
    // The session's own data file gives the recorded fibres and their values; its zones become
    // the source's fibres so that fibre k of the file is zone k again.
    if (s.photometryTrackFile.find('/') == std::string::npos && !s.photometryTrackFile.empty() &&
        engine->LoadPhotometryTrackFile(list_.ExperimentFolder(*e) + s.photometryTrackFile) &&
        !list_.LoadSessionPhotometryData(i)) {
        // The engine has the track file open but the list could not load the session's data from
        // it; closing it keeps the two from disagreeing. Playback of the video itself goes on.
        engine->ClosePhotometryTrackFile();
    }
    // Runs with or without a track file, as the video is open in either case.
    engine->RebuildPhotometryKeepRate();
    if (const int last = LastSourceWithOpenFile(); last >= 0) {
        SelectedSource = last;
    }
    return p;
}

void CTrialsView::OnSessionComment()
{
    KST_Experiment* e = list_.CurrentExperiment();
    const int i = list_.GetCurSessionIndex();
    CEditCommentDialog dialog(list_, CEditCommentDialog::kSessionComment, this);
    if (dialog.exec() != QDialog::Accepted || e == nullptr || i < 0 || i >= static_cast<int>(e->sessions.size())) {
        return;
    }
    const KST_Trial& s = *e->sessions[static_cast<size_t>(i)];
    // Nothing is written when the text is unchanged. The emptiness test comes first because
    // front() needs an element.
    if (s.comments.empty() || s.comments.front()->GetText() == dialog.Text()) {
        return;
    }
    SetSessionComment(list_, i, dialog.Text());
}

bool CTrialsView::SetSessionVariable(int session, int variable, const std::string& text)
{
    // The namespace is needed: inside the class the plain name finds this member, which does not
    // take the list.
    return kst::SetSessionVariable(list_, session, variable, text);
}

void CTrialsView::OnInclusionChanged()
{
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr) {
        return;
    }
    // The groups follow the sessions now included.
    RefreshGroupTrackView(core_);
    // The exclusions are stored per overlay, in a file named after the experiment in the overlay's
    // folder. Without a current overlay nothing is written here.
    if (e->IsVersionAtLeast413() && list_.GetCurOverlayIndex() >= 0) {
        list_.WriteExcludedSessions(list_.CurrentOverlayFolder() + e->name + ".vqes", list_.GetCurExperimentIndex(),
                                    list_.GetCurOverlayIndex());
    }
}

void CTrialsView::MarkAllSessions(bool included)
{
    KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr || !SourceHasTracker()) {
        return;
    }
    // The flags are set directly and OnInclusionChanged is called once at the end, so the groups
    // refresh and the exclusion file is written once instead of once per session.
    for (size_t i = 0; i < e->sessions.size(); ++i) {
        e->sessions[i]->included = included ? 1 : 0;
        const int row = static_cast<int>(i);
        // A cell without a valid check state has no box to tick and is left alone; its session's
        // flag has changed all the same.
        if (row < grid_->RowCount() && grid_->Model().data(grid_->Model().index(row, UGTrialsGrid::kColAnalyze),
                                                           Qt::CheckStateRole)
                                           .isValid()) {
            grid_->SetCheckCell(row, UGTrialsGrid::kColAnalyze, included);
        }
    }
    grid_->viewport()->update();
    OnInclusionChanged();
}

bool CTrialsView::OnCommand(int id)
{
    // True means the id belongs to this view, not that the command had an effect: a trajectory
    // request without a core is still reported as handled.
    switch (id) {
    case kCmdIncludeAll:
        MarkAllSessions(true);
        return true;
    case kCmdExcludeAll:
        MarkAllSessions(false);
        return true;
    case kCmdViewTrajectory:
        if (core_ != nullptr) {
            core_->Window().PresentPane(cmd::kPaneSingleTrack);
        }
        return true;
    case kCmdOpenVideo:
        OnOpenSessionVideo();
        return true;
    case kCmdComment:
        OnSessionComment();
        return true;
    default:
        return false;
    }
}

} // namespace kst
