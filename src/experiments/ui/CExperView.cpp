/*
 * Shows the experiment database as three stacked grids (configuration, experiments, descriptors of
 * the current one) and carries out the experiment commands. The experiment list holds the state,
 * and the view paints from it. Picking a row only posts a request to the main window; the
 * selection is painted later through ShowSelectedExperiment, once the list's current index has
 * been set. Row numbers serve directly as list and descriptor indexes, so grids and lists must
 * keep the same order. Commands are gated by the state the toolbar also uses.
 */
#include "experiments/ui/CExperView.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>

#include <cstdio>
#include <filesystem>

#include "engine/SourceSlots.h"
#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentList.h"
#include "experiments/ui/CAddNewExperDlg.h"
#include "experiments/ui/CEditCommentDialog.h"
#include "experiments/ui/CExperOptionsDialog.h"
#include "experiments/ui/COverlayDlg.h"
#include "experiments/ui/CTrialsView.h"
#include "experiments/ui/ExperGridLook.h"
#include "experiments/ui/UGExperConfigGrid.h"
#include "experiments/ui/UGExperGrid.h"
#include "experiments/ui/UGExperInfoGrid.h"
#include "foundation/UserPrompts.h"
#include "platform/NumberText.h"
#include "settings/SettingsFileForm.h"
#include "shell/FactorySettingsFile.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsLoader.h"
#include "experiments/ui/CGroupTrackView.h"
#include "views/CSingleTrackView.h"

namespace kst {

namespace {

// The most recently created view, or null. QPointer also clears itself when the widget is
// destroyed.
QPointer<CExperView>& ViewPointer()
{
    static QPointer<CExperView> view;
    return view;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// What creating an experiment asks of the running main frame.
class FrameCreationHost final : public ExperimentCreationHost {
public:
    explicit FrameCreationHost(MainFrameCore* core) : core_(core) {}
    void CloseVideoFiles() override
    {
        if (core_ != nullptr) {
            core_->OnCloseVideoFiles();
        }
    }
    // The defaults are applied to the running program first, because the file is then written from
    // what the loader's sources hold. Without a core the writer gets a null loader.
    bool StoreFactorySettings(const std::string& path) override
    {
        if (core_ != nullptr) {
            core_->ApplyFactoryDefaults();
        }
        return WriteBinarySettingsFile(path, core_ != nullptr ? core_->Loader() : nullptr);
    }
    void SetCurrentSettingsFile(const std::string&) override {}
    bool StoreBasisSettings(const std::string& basis, const std::string& path, std::string& why) override
    {
        // A text basis is converted as the factory settings are stored: the sources take it and
        // are written in the binary form the experiment keeps.
        SettingsLoader* loader = core_ != nullptr ? core_->Loader() : nullptr;
        // A basis that is not text, or a missing loader, is left to the base class.
        if (loader == nullptr || SettingsFormOfFile(basis) != SettingsFileForm::Text) {
            return ExperimentCreationHost::StoreBasisSettings(basis, path, why);
        }
        // Loading changes the live settings of the running program, not just a temporary copy.
        if (!loader->LoadSettingsFile(basis, false)) {
            // The loader's own explanation is preferred; the general text is used only if it gave
            // none.
            why = loader->LastProblem().empty() ? basis + ": the settings cannot be read" : loader->LastProblem();
            return false;
        }
        if (!WriteBinarySettingsFile(path, loader)) {
            why = path + ": the settings could not be written";
            return false;
        }
        return true;
    }

private:
    MainFrameCore* core_;
};

} // namespace

CExperView* ExperimentsView() { return ViewPointer().data(); }

// The grids are wired before they are filled. If the list already has a current experiment, for
// example when the pane is reopened, its row is selected again at the end.
CExperView::CExperView(MainFrameCore* core, KST_ExperimentList& list, QWidget* parent)
    : QWidget(parent), core_(core), list_(list), config_(new UGExperConfigGrid(this)), exper_(new UGExperGrid(this)),
      info_(new UGExperInfoGrid(this))
{
    setObjectName(QStringLiteral("CExperView"));
    ViewPointer() = this;
    WireExperimentGrid();
    WireInfoGrid();
    // The database is read from the recording folder the first time a view shows it.
    if (list_.GetRecordingFolder().empty() && core_ != nullptr) {
        list_.ScanDatabase(core_->DataFolder());
    }
    config_->ShowValueNormal(UGExperConfigGrid::kRecordingFolder, Q(list_.GetRecordingFolder()));
    config_->ShowValueNormal(UGExperConfigGrid::kExperiment, QStringLiteral("N/A"));
    config_->ShowValueNormal(UGExperConfigGrid::kOverlay, QStringLiteral("N/A"));
    FillExperimentGrid();
    if (list_.GetCurExperimentIndex() >= 0) {
        SelectExperimentRow(list_.GetCurExperimentIndex());
    }
}

CExperView::~CExperView()
{
    // A newer view may already have registered itself, and its pointer must not be cleared by the
    // older one.
    if (ViewPointer().data() == this) {
        ViewPointer().clear();
    }
}

bool CExperView::FileConfiguration() const { return VideoConfig == kConfigFiles; }

void CExperView::CloseVideoFiles()
{
    if (core_ != nullptr) {
        core_->OnCloseVideoFiles();
    }
}

// Asks the main window to open the experiment instead of opening it here. Without a core nothing
// happens.
void CExperView::PostOpenExperiment(int index)
{
    if (core_ != nullptr) {
        platform::Post(core_->MainWindowId(), frame_msg::kSelectExperiment, 0, index);
    }
}

// ---- layout

void CExperView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutGrids();
}

void CExperView::LayoutGrids()
{
    const int w = width();
    const int h = height();
    // Room for three rows plus one and a half scroll bar heights: with a 16 pixel bar and 20 pixel
    // rows, 24 + 60 = 84.
    const int hc = static_cast<int>(1.5 * config_->horizontalScrollBar()->sizeHint().height() + 3 * config_->rowHeight(0));
    config_->setGeometry(0, 0, w, hc);
    // The experiments get about three fifths of the rest, in whole steps: 304 pixels give 304 / 5
    // = 60, times 3 = 180, and the descriptors get the remaining 124.
    const int he = ((h - hc) / 5) * 3;
    exper_->setGeometry(0, hc, w, he);
    exper_->FitNameColumn(w);
    // In a very low window the remainder could become negative, so it is held at 0.
    info_->setGeometry(0, hc + he, w, std::max(0, h - hc - he));
    info_->FitValueColumn(w);
}

// ---- grids

void CExperView::FillExperimentGrid()
{
    exper_->SetRowCount(0);
    for (int i = 0; i < static_cast<int>(list_.Experiments().size()); ++i) {
        AddExperimentRow(i);
    }
    UpdateConfigRows();
}

// Appends at the end, so experiments have to be added in list order for row i to stand for
// experiment i.
void CExperView::AddExperimentRow(int i)
{
    const KST_Experiment* e = list_.Experiment(i);
    if (e == nullptr) {
        return;
    }
    exper_->SetRedraw(false);
    const int row = exper_grid::AppendRow(*exper_);
    exper_->SetText(row, 0, Q(e->name));
    exper_->SetText(row, 1, QString::number(e->sessionCounter));
    const RecordTime& t = e->created;
    exper_->SetText(row, 2, Q(platform::FormatC("%02d.%02d.%04d", t.month, t.day, t.year)));
    exper_->SetText(row, 3, Q(platform::FormatC("%02d:%02d:%02d", t.hour, t.minute, t.second)));
    exper_->SetRedraw(true);
}

// Refreshes the count cell alone, using the current index as the row, so selection and editing are
// not disturbed.
void CExperView::UpdateSessionCount()
{
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e != nullptr) {
        exper_->SetText(list_.GetCurExperimentIndex(), 1, QString::number(e->sessionCounter));
    }
}

// Only paints. FillInfoGrid reads the list's current experiment and not i, so the list must
// already have i as its current index.
void CExperView::SelectExperimentRow(int i)
{
    exper_->SelectRow(i);
    exper_->HighlightRow(i);
    exper_->SetArrowRow(i);
    FillInfoGrid();
}

// Rebuilds all descriptor rows. Without a current experiment the old rows stay, so callers that
// deselect empty the grid themselves.
void CExperView::FillInfoGrid()
{
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr) {
        return;
    }
    info_->SetRedraw(false);
    info_->SetRowCount(0);
    // Each descriptor gets a row, even one of an unknown kind, because the edit handlers use the
    // row as the descriptor's index.
    for (const auto& d : e->descriptors) {
        const int row = exper_grid::AppendRow(*info_);
        info_->SetParam(row, 0, UGExperInfoGrid::kName);
        switch (d->GetType()) {
        case kDescrInt:
            info_->SetText(row, 0, Q(d->GetName()));
            info_->SetText(row, 1, QString::number(static_cast<const KST_IntDescr&>(*d).GetValue()));
            // Integer and float both read "Numeric" in the last column; this parameter is what
            // tells them apart for the grid.
            info_->SetParam(row, 1, UGExperInfoGrid::kInteger);
            info_->SetText(row, 2, QStringLiteral("Numeric"));
            break;
        case kDescrFloat:
            info_->SetText(row, 0, Q(d->GetName()));
            info_->SetText(
                row, 1,
                Q(platform::FormatC("%.2f", static_cast<double>(static_cast<const KST_FloatDescr&>(*d).GetValue())).substr(0, 6)));
            info_->SetParam(row, 1, UGExperInfoGrid::kFloat);
            info_->SetText(row, 2, QStringLiteral("Numeric"));
            break;
        case kDescrText:
            info_->SetText(row, 0, Q(d->GetName()));
            info_->SetText(row, 1, Q(static_cast<const KST_StringDescr&>(*d).GetValue()));
            info_->SetParam(row, 1, UGExperInfoGrid::kText);
            info_->SetText(row, 2, QStringLiteral("Text"));
            break;
        default:
            // Nothing is editable in a row of an unknown kind.
            info_->SetParam(row, 0, -1);
            info_->SetParam(row, 1, -1);
            break;
        }
    }
    info_->SetRedraw(true);
}

// Shows the current experiment and overlay, or N/A for both when nothing is selected.
void CExperView::UpdateConfigRows()
{
    const KST_Experiment* e = list_.CurrentExperiment();
    if (list_.Experiments().empty() || e == nullptr) {
        config_->ShowValueNormal(UGExperConfigGrid::kExperiment, QStringLiteral("N/A"));
        config_->ShowValueNormal(UGExperConfigGrid::kOverlay, QStringLiteral("N/A"));
        return;
    }
    config_->ShowValueHighlighted(UGExperConfigGrid::kExperiment, Q(e->name));
    UpdateCurrentOverlayRow();
}

void CExperView::UpdateCurrentOverlayRow()
{
    const KST_Experiment* e = list_.CurrentExperiment();
    const int o = list_.GetCurOverlayIndex();
    // The overlay name needs an experiment of a sufficient version and an index inside its
    // overlays; -1 or an outdated index falls through to N/A.
    if (e != nullptr && e->IsVersionAtLeast412() && o >= 0 && o < static_cast<int>(e->overlays.size())) {
        config_->ShowValueHighlighted(UGExperConfigGrid::kOverlay, Q(e->overlays[static_cast<size_t>(o)].name));
    } else {
        config_->ShowValueNormal(UGExperConfigGrid::kOverlay, QStringLiteral("N/A"));
    }
}

// The label is changed in file configuration only; otherwise it keeps its present text.
void CExperView::UpdateModeLabel()
{
    if (!FileConfiguration()) {
        return;
    }
    config_->SetText(UGExperConfigGrid::kExperiment, 0,
                     list_.IsViewOrAnalyzeMode() ? QStringLiteral("Showing Sessions in") : QStringLiteral("Adding Sessions to"));
}

// Clears the painted selection without touching the list. The overlay row is left to the caller.
void CExperView::ShowNoExperiment()
{
    info_->SetRowCount(0);
    exper_->ClearHighlight();
    exper_->SetArrowRow(-1);
    config_->ShowValueNormal(UGExperConfigGrid::kExperiment, QStringLiteral("N/A"));
}

void CExperView::SetRecordingFolderCell(const std::string& path)
{
    config_->ShowValueNormal(UGExperConfigGrid::kRecordingFolder, Q(path));
}

bool CExperView::IsRenamingExperiment() const { return exper_->IsNameEditing(); }

// Unlike ShowNoExperiment this also resets the list's own state, and then refills the sessions
// view so that it stops showing the old experiment.
void CExperView::ClearExperimentSelection()
{
    list_.ClearAllMarked();
    list_.SetCurExperimentIndex(-1);
    list_.SetCurSessionIndex(-1);
    // The camera count never drops below 1, even when no file source is active.
    list_.SetCameraCount(std::max(1, RecountActiveFileSources()));
    info_->SetRowCount(0);
    exper_->ClearHighlight();
    exper_->SetArrowRow(-1);
    if (CTrialsView* sessions = SessionsView()) {
        sessions->Refill();
    }
}

// Tells whether the current experiment may be left now. The armed state is explained to the user,
// while the other refusals are silent, so a click then simply has no effect.
bool CExperView::CanSwitchExperiment()
{
    if (core_ == nullptr) {
        return true;
    }
    const FrameConditions c = core_->Conditions();
    if (c.armed) {
        Prompts().ShowMessage("Cannot switch to another experiment, since the system is in the Armed mode.",
                              PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    if (c.Waiting()) {
        return false;
    }
    if (c.recStarted) {
        // Starting from sources > 0 keeps an empty set from counting as all waiting. With two
        // sources of which one waits, the result is false, and switching is allowed if none
        // records.
        bool allWaiting = c.sources > 0;
        for (int i = 0; i < c.sources && i < 9; ++i) {
            allWaiting = allWaiting && c.waiting[static_cast<size_t>(i)];
        }
        return !c.anyRecording && !allWaiting;
    }
    return !c.anyRecording;
}

// Installs the experiment grid's callbacks: a press opens an experiment, and a double click on the
// name starts renaming it.
void CExperView::WireExperimentGrid()
{
    auto pick = [this](int row) {
        // Pressing the current row does nothing, which avoids opening the same experiment again.
        if (row >= 0 && row < exper_->RowCount() && row != list_.GetCurExperimentIndex() && CanSwitchExperiment()) {
            PostOpenExperiment(row);
        }
    };
    exper_->onCellPressed = [pick](int row, int) { pick(row); };
    exper_->onCellDoubleClicked = [this](int row, int col) {
        if (col == 0 && row >= 0 && CanSwitchExperiment()) {
            // The flag is set before the editor opens and is taken back if the grid refuses the
            // edit, so IsRenamingExperiment does not stay true by mistake.
            exper_->SetNameEditing(true);
            if (!exper_->StartEdit(row, 0)) {
                exper_->SetNameEditing(false);
            }
        }
    };
    // Only the current experiment's name can be edited; an attempt elsewhere moves the cell cursor
    // back to the current row.
    exper_->canStartEdit = [this](int row, int col) {
        const int cur = list_.GetCurExperimentIndex();
        if (col == 0 && row == cur) {
            return true;
        }
        if (cur >= 0) {
            exper_->SetCurrentCell(cur, 0);
        }
        return false;
    };
    exper_->keyFilter = [](int, int, int ch, const QString& text) { return exper_grid::AcceptExperimentNameKey(ch, text); };
    exper_->onEditFinished = [this](int row, int col, const QString& text, bool cancelled) {
        if (col == 0) {
            // In file configuration the videos are closed even when the edit was cancelled.
            if (FileConfiguration()) {
                CloseVideoFiles();
            }
            if (!cancelled) {
                const KST_Experiment* e = list_.Experiment(row);
                // The recording state may have changed while the name was being typed, so it is
                // asked again; on refusal the editor gets the old name back.
                if (!CanSwitchExperiment()) {
                    if (e != nullptr && exper_->Editor() != nullptr) {
                        exper_->Editor()->setText(Q(e->name));
                    }
                    return false;
                }
                // The name is checked as a whole here, since pasted text never met the key filter.
                if (!RenameExperiment(list_, row, text.toStdString())) {
                    // A refused name returns before the flag is cleared, so the view still counts
                    // as renaming.
                    return false;
                }
                UpdateConfigRows();
            }
        }
        exper_->SetNameEditing(false);
        return true;
    };
}

// Installs the descriptor edits: column 0 renames, column 1 sets the value. The result of a rename
// decides whether the edit is accepted, while a value edit is accepted in any case.
void CExperView::WireInfoGrid()
{
    info_->onEditFinished = [this](int row, int col, const QString& text, bool cancelled) {
        if (cancelled) {
            return true;
        }
        if (col == 0) {
            return RenameDescriptor(list_, row, text.toStdString());
        }
        if (col == 1) {
            SetDescriptorValue(list_, row, text.toStdString());
            // The cell shows what the descriptor holds now (a refused write leaves the old value).
            QMetaObject::invokeMethod(this, [this] { FillInfoGrid(); }, Qt::QueuedConnection);
        }
        return true;
    };
}

// ---- commands

bool CExperView::OnCommand(int id)
{
    // A disabled command is taken and does nothing; hidden ones keep working when called.
    if (!CommandStateOf(id).enabled) {
        return true;
    }
    switch (id) {
    case kCmdRecordingFolder:
        OnRecordingFolder();
        return true;
    case kCmdAddExperiment:
        OnAddExperiment();
        return true;
    case kCmdDeleteExperiment:
        OnDeleteExperiment();
        return true;
    case kCmdComment:
        OnExperimentComment();
        return true;
    case kCmdConvert:
        OnConvertExperiment();
        return true;
    case kCmdOverlays:
        OnOverlays();
        return true;
    case kCmdOriginalOverlay:
        OnOriginalOverlay();
        return true;
    case kCmdOptions:
        OnExperimentOptions();
        return true;
    default:
        return false;
    }
}

// Works out whether a command is shown and can run. The toolbar polls it and OnCommand checks it
// again, so both follow the same rules.
CommandState CExperView::CommandStateOf(int id) const
{
    CommandState s;
    const bool busy = list_.IsJobRunning();
    const KST_Experiment* e = list_.CurrentExperiment();
    FrameConditions c;
    // Without the first source's engine the recording state is unknown and the states stay.
    const bool haveFrame = core_ != nullptr && SourceSlots[0] != nullptr && SourceSlots[0]->engine != nullptr;
    if (haveFrame) {
        c = core_->Conditions();
    }
    // Stays true with default conditions only as far as those say so; the checks below therefore
    // consult it just when haveFrame is true.
    const bool idle = !c.armed && !c.allRecording && !c.wizard;
    switch (id) {
    case kCmdRecordingFolder:
    case kCmdAddExperiment:
        s.enabled = (!haveFrame || idle) && !busy;
        break;
    case kCmdDeleteExperiment:
        // Without cameras an armed or recording state does not block deletion, but a running job
        // still does.
        s.enabled = e != nullptr && (!haveFrame || !c.Cameras() || idle) && !busy;
        break;
    case kCmdComment:
        s.enabled = e != nullptr && !e->comments.empty() && !busy;
        break;
    case kCmdConvert:
        // Converting changes nothing yet, so the command is not offered.
        s.visible = false;
        break;
    case kCmdOverlays:
    case kCmdOriginalOverlay:
    case kCmdOptions:
        s.visible = false;
        break;
    default:
        break;
    }
    return s;
}

// Switches the database to another folder. A cancelled prompt or a path that is not a directory
// leaves the list as it was.
void CExperView::OnRecordingFolder()
{
    const auto folder = Prompts().AskFolder("Select Recording Folder", list_.GetRecordingFolder());
    if (folder && !folder->empty()) {
        std::error_code ec;
        // The error_code form reports an unreadable path as false instead of throwing.
        if (std::filesystem::is_directory(*folder, ec)) {
            // The selection goes first, since its indexes refer to the experiments that the scan
            // replaces.
            ClearExperimentSelection();
            list_.ScanDatabase(*folder);
            FillExperimentGrid();
        }
    }
    // The cell is written from the list, so it shows the folder in use even if the chosen one was
    // not accepted.
    SetRecordingFolderCell(list_.GetRecordingFolder());
}

// The dialog only collects the request; CreateExperiment does the work with the frame's host, and
// a negative index means that nothing is added to the grid.
void CExperView::OnAddExperiment()
{
    CAddNewExperDlg dialog(list_, this);
    MainFrameCore* core = core_;
    dialog.SetOverlayLoader([core](const std::string& path) { return core != nullptr && core->LoadSettingsFile(path, false); });
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    NewExperimentRequest request = dialog.TakeRequest();
    FrameCreationHost host(core_);
    const int index = CreateExperiment(list_, request, host);
    if (index < 0) {
        return;
    }
    AddExperimentRow(index);
    UpdateConfigRows();
    list_.RebuildAnalysisElements();
    // The new experiment is the last row, and that row number is posted as its index.
    PostOpenExperiment(exper_->RowCount() - 1);
}

// Deletes the current experiment after a confirmation and then resets what depended on it:
// selection, grids, time window, analysis elements, settings and track views.
void CExperView::OnDeleteExperiment()
{
    // The index is read at the start, because clearing the selection later sets it to -1.
    const int index = list_.GetCurExperimentIndex();
    if (list_.CurrentExperiment() == nullptr) {
        return;
    }
    if (Prompts().ShowMessage("Selected experiment with all files and subfolders will be deleted. Proceed?",
                              PromptButtons::YesNo, PromptIcon::Question) != PromptAnswer::Yes) {
        return;
    }
    // Video files are closed first, since files still open could keep the folder from being
    // removed.
    CloseVideoFiles();
    DeleteExperiment(list_, index);
    list_.ClearAllMarked();
    ClearExperimentSelection();
    UpdateConfigRows();
    FillExperimentGrid();
    list_.SetTimeWindowFromFirstSession();
    list_.GetAnalysisElements().Clear();
    if (core_ != nullptr) {
        core_->ApplyFactoryDefaults();
    }
    if (FileConfiguration()) {
        // File configuration goes back to the configured start mode, and the label has to follow
        // it.
        list_.SetMode(list_.GetStartModeWithSessions());
        UpdateModeLabel();
    }
    // The deleted experiment's tracks are gone with it.
    ClearGroupTrackView();
    if (CSingleTrackView* track = CSingleTrackView::Current()) {
        track->Reset();
    }
}

void CExperView::OnExperimentComment()
{
    KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr || e->comments.empty()) {
        return;
    }
    CEditCommentDialog dialog(list_, CEditCommentDialog::kExperimentComment, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const std::string text = dialog.Text();
    // An unchanged comment is not written again. The check above guarantees that front() exists.
    if (text == e->comments.front()->GetText()) {
        return;
    }
    WriteExperimentComment(list_, text);
}

void CExperView::OnConvertExperiment()
{
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr) {
        return;
    }
    if (FileConfiguration()) {
        CloseVideoFiles();
    }
    UpdateCurrentOverlayRow();
    if (FileConfiguration()) {
        PostOpenExperiment(list_.GetCurExperimentIndex());
    }
}

void CExperView::OnOverlays()
{
    if (!list_.IsAnalyzeMode()) {
        Prompts().ShowMessage("Selecting and editing overlays is available in \"Analyze Session Data\" mode only. Please "
                              "switch from \"Add New Sessions\" mode to \"Analyze Session Data\" mode",
                              PromptButtons::Ok, PromptIcon::Information);
        return;
    }
    // A second database is scanned from the same folder for browsing, so the dialog does not
    // disturb the current selection in list_.
    BrowseDb().ScanDatabase(list_.GetRecordingFolder());
    {
        // The inner block destroys the dialog before the browse database it refers to is emptied.
        COverlayDlg dialog(core_, list_, BrowseDb(), this);
        dialog.exec();
    }
    BrowseDb().ClearExperiments();
}

void CExperView::OnOriginalOverlay()
{
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr) {
        return;
    }
    // Index 0 is the experiment's original overlay; the row is repainted only if the experiment
    // has one.
    list_.SetCurrentOverlay(0);
    if (!e->overlays.empty()) {
        config_->ShowValueHighlighted(UGExperConfigGrid::kOverlay, Q(e->overlays.front().name));
    }
}

void CExperView::OnExperimentOptions()
{
    CExperOptionsDialog dialog(list_, this);
    dialog.exec();
}

// Repaints both views after the list's current experiment has changed. Either view may be absent,
// and the sessions are refilled even without an experiments view.
void ShowSelectedExperiment(KST_ExperimentList& list)
{
    CExperView* view = ExperimentsView();
    const int index = list.GetCurExperimentIndex();
    if (view != nullptr) {
        if (index < 0) {
            view->ShowNoExperiment();
            view->UpdateCurrentOverlayRow();
        } else {
            view->SelectExperimentRow(index);
            view->UpdateConfigRows();
        }
    }
    if (CTrialsView* sessions = SessionsView()) {
        sessions->Refill();
    }
}

} // namespace kst
