/*
 * Manages the overlays of the current experiment: the upper grid shows those in list_, the lower
 * one offers overlays from the experiments in browse_ as sources for new ones. The handlers change
 * list_ first and then bring the grids and, where the current overlay is concerned, the
 * experiments view into line. While browseFolder_ equals the recording folder, both lists describe
 * the same experiments, so additions, deletions and edits are repeated in browse_ and the lower
 * grid is refilled. Overlay 0 can be neither deleted nor edited here, and it becomes current when
 * the current overlay is deleted.
 */
#include "experiments/ui/COverlayDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "experiments/ExperimentList.h"
#include "experiments/ui/CExperView.h"
#include "experiments/ui/ExperGridLook.h"
#include "experiments/ui/OverlayEdits.h"
#include "experiments/ui/UGOverlaysGrid.h"
#include "foundation/UserPrompts.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsLoader.h"

namespace kst {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
void Tell(const std::string& text) { Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::None); }
} // namespace

COverlayDlg::COverlayDlg(MainFrameCore* core, KST_ExperimentList& list, KST_ExperimentList& browse, QWidget* parent)
    : QDialog(parent), core_(core), list_(list), browse_(browse), browseFolder_(list.GetRecordingFolder()),
      selected_(list.GetCurOverlayIndex()), existing_(new UGOverlaysGrid(list, this)), add_(new UGExperOverlaysGrid(this)),
      setCurrent_(new QPushButton(QStringLiteral("Set Overlay as Current"), this)),
      addButton_(new QPushButton(QStringLiteral("Add Selected Overlay"), this)),
      deleteButton_(new QPushButton(QStringLiteral("Delete Overlay"), this)),
      status_(new QLabel(QStringLiteral("Creating new overlay. Please wait ..."), this)), folderLabel_(new QLabel(this))
{
    setObjectName(QStringLiteral("COverlayDlg"));
    const KST_Experiment* e = list_.CurrentExperiment();
    const QString name = e != nullptr ? Q(e->name) : QString();
    setWindowTitle(QStringLiteral("Overlays for Experiment \"%1\"").arg(name));
    setCurrent_->setObjectName(QStringLiteral("SetCurrent"));
    addButton_->setObjectName(QStringLiteral("AddOverlay"));
    deleteButton_->setObjectName(QStringLiteral("DeleteOverlay"));
    addButton_->setToolTip(QStringLiteral("Add new overlay to the experiment \"%1\" based on the selected overlay below").arg(name));
    deleteButton_->setToolTip(QStringLiteral("Delete overlay from the experiment \"%1\"").arg(name));
    setCurrent_->setToolTip(QStringLiteral("Make selected overlay as current for the experiment \"%1\"").arg(name));
    auto* change = new QPushButton(QStringLiteral("Change Folder ..."), this);
    change->setObjectName(QStringLiteral("ChangeFolder"));
    for (QPushButton* b : {setCurrent_, addButton_, deleteButton_, change}) {
        // Otherwise Enter in the dialog could press one of these buttons.
        b->setAutoDefault(false);
    }
    QFont bold = status_->font();
    bold.setBold(true);
    status_->setFont(bold);
    QPalette red = status_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    status_->setPalette(red);
    status_->setAlignment(Qt::AlignCenter);
    status_->hide();
    folderLabel_->setText(Q(browseFolder_));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Existing Overlays for Current Experiment"), this), 0, 0, 1, 3);
    grid->addWidget(existing_, 1, 0, 1, 3);
    grid->addWidget(status_, 2, 0);
    grid->addWidget(setCurrent_, 2, 1);
    grid->addWidget(deleteButton_, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Select Overlay to Add to Current Experiment"), this), 3, 0, 1, 2);
    grid->addWidget(addButton_, 3, 2);
    grid->addWidget(add_, 4, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Current Folder:"), this), 5, 0);
    grid->addWidget(folderLabel_, 5, 1);
    grid->addWidget(change, 5, 2);
    resize(760, 520);

    existing_->Refill();
    existing_->GotoRow(existing_->RowOfOverlay(list_.GetCurOverlayIndex()));
    existing_->SetArrowOnCurrentRow(true);
    // The row handlers are attached after the first positioning; the call at the end of the
    // constructor sets the first selection and button states explicitly.
    existing_->onCurrentRowChanged = [this](int row) { OnExistingOverlaySelected(existing_->OverlayOfRow(row)); };
    // Handled besides the row change so that pressing the row that is already current selects it
    // again, for instance after a deletion has set selected_ to -1.
    existing_->onCellPressed = [this](int row, int) { OnExistingOverlaySelected(existing_->OverlayOfRow(row)); };
    // Just the name (column 0) and the description (column 1) can be edited, and not for overlay 0
    // or a row without an overlay.
    existing_->canStartEdit = [this](int row, int col) { return (col == 0 || col == 1) && existing_->OverlayOfRow(row) > 0; };
    existing_->onCellDoubleClicked = [this](int row, int col) { existing_->StartEdit(row, col); };
    // Names are limited to 40 characters, descriptions to 200.
    existing_->keyFilter = [](int, int col, int ch, const QString& text) {
        return exper_grid::AcceptLimited(ch, text, col == 0 ? 40 : 200);
    };
    // False is returned just for a refused rename; a cancelled edit and a description return true.
    existing_->onEditFinished = [this](int row, int col, const QString& text, bool cancelled) {
        const int overlay = existing_->OverlayOfRow(row);
        if (cancelled || overlay < 0) {
            return true;
        }
        if (col == 0) {
            return RenameOverlay(overlay, text.toStdString());
        }
        SetOverlayDescription(overlay, text.toStdString());
        return true;
    };
    // Shows browse_ as it was handed in, without the ScanDatabase that OnChangeFolder runs first.
    add_->Fill(browse_, browseFolder_);
    add_->onCellPressed = [this](int row, int) { OnAddListRowSelected(row); };
    // Adding stays disabled until OnAddListRowSelected meets a usable overlay.
    addButton_->setEnabled(false);
    deleteButton_->setEnabled(false);
    connect(setCurrent_, &QPushButton::clicked, this, [this] { OnSetCurrent(); });
    connect(addButton_, &QPushButton::clicked, this, [this] { OnAddOverlay(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { OnDeleteOverlay(); });
    connect(change, &QPushButton::clicked, this, [this] { OnChangeFolder(); });
    // With a negative index this leaves the buttons as set above, so deleting is disabled
    // beforehand.
    OnExistingOverlaySelected(list_.GetCurOverlayIndex());
}

// A negative overlay is remembered as no selection and leaves the buttons alone. With overlay 2
// current, picking 2 allows just deleting, picking 0 allows just setting it as current, and
// picking 3 allows both.
void COverlayDlg::OnExistingOverlaySelected(int overlay)
{
    selected_ = overlay;
    if (overlay >= 0) {
        deleteButton_->setEnabled(overlay != 0);
        setCurrent_->setEnabled(overlay != list_.GetCurOverlayIndex());
    }
}

// A row without an experiment or overlay changes nothing. Otherwise browse_ follows the selection,
// and its current overlay moves along if the experiment passes the version check.
void COverlayDlg::OnAddListRowSelected(int row)
{
    const int x = add_->ExperimentOfRow(row);
    const int o = add_->OverlayOfRow(row);
    if (x < 0 || o < 0) {
        return;
    }
    browse_.SetCurExperimentIndex(x);
    const KST_Experiment* e = browse_.Experiment(x);
    const bool usable = e != nullptr && e->IsVersionAtLeast413();
    if (usable) {
        browse_.SetCurrentOverlay(o);
    }
    addButton_->setEnabled(usable);
}

// Having no core or loader counts as success, so the callers still carry out their changes to the
// lists.
bool COverlayDlg::LoadOverlaySettings(const std::string& path)
{
    SettingsLoader* loader = core_ != nullptr ? core_->Loader() : nullptr;
    return loader == nullptr || loader->LoadSettingsFile(path, false);
}

// Hides the three action buttons so that they cannot be clicked during the work. Every handler
// that calls this must reach Idle, so the early returns come before it. Enabled states are not
// touched here or in Idle; the handlers set them.
void COverlayDlg::Busy(const QString& text)
{
    setCurrent_->hide();
    addButton_->hide();
    deleteButton_->hide();
    status_->setText(text);
    status_->show();
}

void COverlayDlg::Idle()
{
    setCurrent_->show();
    addButton_->show();
    deleteButton_->show();
    status_->hide();
}

// Loads the overlay's settings first and switches just when that succeeds; after a failed load the
// former overlay stays current in the list.
void COverlayDlg::OnSetCurrent()
{
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr || selected_ < 0 || selected_ == list_.GetCurOverlayIndex() ||
        selected_ >= static_cast<int>(e->overlays.size())) {
        return;
    }
    Busy(QStringLiteral("Applying selected overlay as current. Please wait ..."));
    const std::string folder = list_.OverlayFolder(*e, selected_);
    // The files in an overlay's folder are named after the experiment: for "Maze" these are
    // Maze.vqst, and below Maze.vqap and Maze.vqes.
    const std::string settings = folder + e->name + ".vqst";
    list_.SetApplyingOverlay(true);
    list_.SetApplyingOverlayFromDialog(true);
    const bool loaded = LoadOverlaySettings(settings);
    // Both marks cover the load alone and are taken back whether or not it succeeded.
    list_.SetApplyingOverlay(false);
    list_.SetApplyingOverlayFromDialog(false);
    if (loaded) {
        // Must run before SetCurrentOverlay, after which the index of the row to unhighlight is no
        // longer available from the list.
        existing_->UnhighlightRow(existing_->RowOfOverlay(list_.GetCurOverlayIndex()));
        list_.SetCurrentOverlay(selected_);
        existing_->HighlightRow(existing_->RowOfOverlay(selected_));
        if (CExperView* view = ExperimentsView()) {
            view->UpdateCurrentOverlayRow();
        }
        list_.ReadAnalysisParameters(folder + e->name + ".vqap");
        list_.ReadExcludedSessions(folder + e->name + ".vqes");
        // The selected overlay is now the current one, for which OnExistingOverlaySelected would
        // disable the button too.
        setCurrent_->setEnabled(false);
    }
    Idle();
}

// Creates an overlay from the row selected in the lower grid. The row is checked again here rather
// than relying on the button's state.
void COverlayDlg::OnAddOverlay()
{
    const int row = add_->CurrentRow();
    const int x = add_->ExperimentOfRow(row);
    const int o = add_->OverlayOfRow(row);
    const KST_Experiment* src = browse_.Experiment(x);
    if (src == nullptr || !src->IsVersionAtLeast413() || o < 0 || o >= static_cast<int>(src->overlays.size()) ||
        list_.CurrentExperiment() == nullptr) {
        return;
    }
    Busy(QStringLiteral("Creating new overlay. Please wait ..."));
    // Copied so that the later steps do not depend on an element inside the browsed list.
    const KST_Overlay overlay = src->overlays[static_cast<size_t>(o)];
    // The folder is named by the overlay's id, not its index: id 3 of "Maze" under /data/ gives
    // /data/Maze/Overlays/3/.
    const std::string srcFolder = browseFolder_ + src->name + "/Overlays/" + std::to_string(overlay.id) + "/";
    // The source overlay's settings are loaded before AddOverlayFrom runs, and the mark is lifted
    // again before that call.
    list_.SetApplyingOverlay(true);
    const bool loaded = LoadOverlaySettings(srcFolder + src->name + ".vqst");
    list_.SetApplyingOverlay(false);
    if (loaded) {
        const std::string sourceName = src->name;
        const int index = AddOverlayFrom(list_, srcFolder, sourceName, overlay);
        // A negative index means nothing was added, so the grids stay as they are; the settings
        // are still put back below.
        if (index >= 0) {
            existing_->AddOverlayRow(index);
            existing_->GotoRow(existing_->RowOfOverlay(list_.GetCurOverlayIndex()));
            if (browseFolder_ == list_.GetRecordingFolder()) {
                // Finds the same experiment by its index, which relies on both lists holding the
                // experiments in the same order.
                if (KST_Experiment* mirror = browse_.Experiment(list_.GetCurExperimentIndex())) {
                    mirror->overlays.push_back(list_.CurrentExperiment()->overlays.back());
                }
                add_->Fill(browse_, browseFolder_);
            }
        }
        // The sources go back to the current overlay's settings.
        list_.SetLoadingSettings(true);
        LoadOverlaySettings(list_.CurrentOverlaySettingsPath());
        list_.SetLoadingSettings(false);
    }
    Idle();
}

// Works on the grid's current row rather than selected_. Overlay 0 and rows without an overlay are
// refused.
void COverlayDlg::OnDeleteOverlay()
{
    const int overlay = existing_->OverlayOfRow(existing_->CurrentRow());
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr || overlay <= 0) {
        return;
    }
    Busy(QStringLiteral("Deleting overlay. Please wait ..."));
    // Taken before the deletion, since the indexes of later overlays shift down with it.
    const int current = list_.GetCurOverlayIndex();
    const bool wasCurrent = overlay == current;
    if (DeleteOverlayAt(list_, overlay)) {
        if (wasCurrent) {
            // The deleted overlay was in use, so overlay 0 takes over and its settings are loaded.
            list_.SetCurrentOverlay(0);
            selected_ = 0;
            LoadOverlaySettings(list_.CurrentOverlaySettingsPath());
        } else {
            selected_ = -1;
            // Keeps the same overlay current after the shift: with 3 current, deleting 1 makes it
            // 2, while deleting 5 leaves it at 3.
            if (overlay < current) {
                list_.SetCurrentOverlay(current - 1);
            }
        }
        if (CExperView* view = ExperimentsView()) {
            view->UpdateCurrentOverlayRow();
        }
        existing_->Refill();
        if (browseFolder_ == list_.GetRecordingFolder()) {
            if (KST_Experiment* mirror = browse_.Experiment(list_.GetCurExperimentIndex());
                mirror != nullptr && overlay < static_cast<int>(mirror->overlays.size())) {
                // The bounds check covers a browsed copy that holds fewer overlays than list_.
                mirror->overlays.erase(mirror->overlays.begin() + overlay);
            }
            add_->Fill(browse_, browseFolder_);
        }
    }
    Idle();
    // Comes after Idle, which just shows the button again; it stays disabled until an overlay
    // other than 0 is picked.
    deleteButton_->setEnabled(false);
}

void COverlayDlg::OnChangeFolder()
{
    const auto folder = Prompts().AskFolder("Select folder with experiments:", list_.GetRecordingFolder());
    if (!folder || folder->empty()) {
        return;
    }
    // The paths are built by plain concatenation and the folder is compared as text with the
    // recording folder, so "/data" has to become "/data/".
    browseFolder_ = folder->back() == '/' ? *folder : *folder + "/";
    // The rows refer to experiments of the old scan, so they are removed before browse_ is
    // refilled.
    add_->SetRowCount(0);
    browse_.ScanDatabase(browseFolder_);
    add_->Fill(browse_, browseFolder_);
    folderLabel_->setText(Q(browseFolder_));
}

// Skips the overlay at selected_, so an overlay does not clash with its own name. The caller must
// set selected_ to the overlay being renamed first. The comparison is exact, including case.
bool COverlayDlg::IsOverlayNameUsed(const std::string& name) const
{
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr) {
        return false;
    }
    for (int i = 0; i < static_cast<int>(e->overlays.size()); ++i) {
        if (i != selected_ && e->overlays[static_cast<size_t>(i)].name == name) {
            return true;
        }
    }
    return false;
}

// Returns false when the name is blank, already taken or could not be set. An overlay out of range
// and an unchanged name return true without a write.
bool COverlayDlg::RenameOverlay(int overlay, const std::string& text)
{
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr || overlay < 0 || overlay >= static_cast<int>(e->overlays.size())) {
        return true;
    }
    // Has to precede IsOverlayNameUsed, which leaves out the overlay at selected_.
    selected_ = overlay;
    if (text.empty()) {
        Tell("Overlay name cannot be blank");
        return false;
    }
    if (IsOverlayNameUsed(text)) {
        Tell("Overlay with such name already exists. Please select a different name.");
        return false;
    }
    if (text == e->overlays[static_cast<size_t>(overlay)].name) {
        return true;
    }
    if (!SetOverlayName(list_, overlay, text)) {
        return false;
    }
    if (overlay == list_.GetCurOverlayIndex()) {
        if (CExperView* view = ExperimentsView()) {
            view->UpdateCurrentOverlayRow();
        }
    }
    if (browseFolder_ == list_.GetRecordingFolder()) {
        if (KST_Experiment* mirror = browse_.Experiment(list_.GetCurExperimentIndex());
            mirror != nullptr && overlay < static_cast<int>(mirror->overlays.size())) {
            mirror->overlays[static_cast<size_t>(overlay)].SetName(text);
        }
        add_->Fill(browse_, browseFolder_);
    }
    return true;
}

// Unchanged text is not written again. Unlike a name, a description may be blank or equal to
// another one.
void COverlayDlg::SetOverlayDescription(int overlay, const std::string& text)
{
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr || overlay < 0 || overlay >= static_cast<int>(e->overlays.size()) ||
        text == e->overlays[static_cast<size_t>(overlay)].description) {
        return;
    }
    // The browsed copy is changed just after the real one was set successfully, so the two do not
    // drift apart on a failure.
    if (SetOverlayDescriptionText(list_, overlay, text) && browseFolder_ == list_.GetRecordingFolder()) {
        if (KST_Experiment* mirror = browse_.Experiment(list_.GetCurExperimentIndex());
            mirror != nullptr && overlay < static_cast<int>(mirror->overlays.size())) {
            mirror->overlays[static_cast<size_t>(overlay)].SetDescription(text);
        }
        add_->Fill(browse_, browseFolder_);
    }
}

} // namespace kst
