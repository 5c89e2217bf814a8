#include "experiments/ui/CTrialsView.h"

#include "experiments/ui/CGroupTrackView.h"

#include <QFontMetrics>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>

#include <sys/stat.h>

#include "engine/SourceSlots.h"
#include "experiments/ExperimentList.h"
#include "experiments/ui/CEditCommentDialog.h"
#include "experiments/ui/ExperGridLook.h"
#include "experiments/ui/SessionEdits.h"
#include "experiments/ui/UGTrialsGrid.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameWindow.h"

namespace kst {

namespace {
QPointer<CTrialsView>& ViewPointer()
{
    static QPointer<CTrialsView> view;
    return view;
}
void Tell(const std::string& text) { Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::None); }
} // namespace

CTrialsView* SessionsView() { return ViewPointer().data(); }

CTrialsView::CTrialsView(MainFrameCore* core, KST_ExperimentList& list, QWidget* parent)
    : QWidget(parent), core_(core), list_(list), grid_(new UGTrialsGrid(this))
{
    setObjectName(QStringLiteral("CTrialsView"));
    ViewPointer() = this;
    grid_->onCellPressed = [this](int row, int) { SelectSession(row); };
    grid_->onCellDoubleClicked = [this](int row, int col) {
        SelectSession(row);
        grid_->StartEdit(row, col);
    };
    grid_->canStartEdit = [this](int row, int col) {
        const KST_Experiment* e = list_.CurrentExperiment();
        if (e == nullptr || row < 0 || row >= static_cast<int>(e->sessions.size())) {
            return false;
        }
        const int v = col - UGTrialsGrid::kColFirstVariable;
        return v >= 0 && v < static_cast<int>(e->sessions[static_cast<size_t>(row)]->variables.size());
    };
    grid_->keyFilter = [this](int row, int col, int ch, const QString& text) {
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
        return cancelled || SetSessionVariable(row, col - UGTrialsGrid::kColFirstVariable, text.toStdString());
    };
    grid_->onCheckToggled = [this](int row, int col, bool checked) {
        KST_Experiment* e = list_.CurrentExperiment();
        if (col != UGTrialsGrid::kColAnalyze || e == nullptr || row >= static_cast<int>(e->sessions.size())) {
            return false;
        }
        e->sessions[static_cast<size_t>(row)]->included = checked ? 1 : 0;
        OnInclusionChanged();
        return true;
    };
    Refill();
}

CTrialsView::~CTrialsView()
{
    if (ViewPointer().data() == this) {
        ViewPointer().clear();
    }
}

void CTrialsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    grid_->setGeometry(rect());
    UpdateColumnWidths();
}

bool CTrialsView::SourceHasTracker() const
{
    return core_ != nullptr && SourceSlots[0] != nullptr && SourceSlots[0]->engine != nullptr &&
           core_->Conditions().trackingMode != 0;
}

void CTrialsView::Refill()
{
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
    list_.SetCurSessionIndex(e->sessions.empty() ? -1 : 0);
    list_.SetSaveSuppressed(false);
}

void CTrialsView::UpdateColumnWidths()
{
    for (int c = 0; c < UGTrialsGrid::kColumns; ++c) {
        grid_->SetColumnWidth(c, 0);
    }
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr) {
        return;
    }
    grid_->SetColumnWidth(UGTrialsGrid::kColNumber, 50);
    const int fixed[] = {50, 65, 55, 60, 60};
    int used = 10 + 50 + grid_->verticalScrollBar()->sizeHint().width();
    for (int i = 0; i < 5; ++i) {
        grid_->SetColumnWidth(UGTrialsGrid::kColCamera + i, fixed[i]);
        used += fixed[i];
    }
    const int n = std::min<int>(UGTrialsGrid::kMaxVariables, static_cast<int>(e->sessionVariableDefs.size()));
    if (n == 0) {
        return;
    }
    const int share = (width() - used) / n;
    const QFontMetrics metrics(grid_->Model().headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>());
    for (int j = 0; j < n; ++j) {
        int w = metrics.horizontalAdvance(QString::fromStdString(e->sessionVariableDefs[static_cast<size_t>(j)]->GetName())) + 10;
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
    Refill();
    list_.SetCurSessionIndex(current);
}

void CTrialsView::UpdateSessionDuration(int i)
{
    const KST_Experiment* e = list_.CurrentExperiment();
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
    list_.SetCurSessionIndex(row);
    OnSessionSelected(row);
}

void CTrialsView::OnSessionSelected(int i)
{
    if (VideoConfig != kConfigFiles || list_.CurrentExperiment() == nullptr) {
        return;
    }
    if (core_ != nullptr) {
        core_->OnCloseVideoFiles();
    }
    if (list_.IsAnalyzeMode()) {
        list_.LoadSessionOverlayData(i);
        OnOpenSessionVideo();
    } else if (list_.IsViewMode()) {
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
    if (s.videoFile.empty()) {
        Tell("No video file has been created for selected session.");
        return;
    }
    const std::string path = list_.ExperimentFolder(*e) + s.videoFile;
    struct stat st{};
    if (s.videoFile.find('/') != std::string::npos || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Tell("File " + path + " not found.");
        return;
    }
    // As recorded, every session plays in the first source; otherwise in its own.
    const int source = list_.IsViewMode() ? 0 : s.source;
    if (core_ == nullptr) {
        return;
    }
    std::string error;
    if (core_->OpenFileInSource(source, path, error)) {
        KST_LOG(0, "C108", "File %s opened for View %d", path.c_str(), source + 1);
    } else if (!error.empty()) {
        Tell(error);
    }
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
    if (s.comments.empty() || s.comments.front()->GetText() == dialog.Text()) {
        return;
    }
    SetSessionComment(list_, i, dialog.Text());
}

bool CTrialsView::SetSessionVariable(int session, int variable, const std::string& text)
{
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
    if (e->IsVersionAtLeast413() && list_.GetCurOverlayIndex() >= 0) {
        list_.WriteExcludedSessions(list_.CurrentOverlayFolder() + e->name + ".vqes", list_.GetCurExperimentIndex(),
                                    list_.GetCurOverlayIndex());
    }
}

bool CTrialsView::OnCommand(int id)
{
    switch (id) {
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
