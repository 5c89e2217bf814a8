/*
 * Lists the overlays found in a browsed folder and turns the picked row into the paths of that
 * overlay's settings and analysis files. The folder string and the borrowed experiment list have
 * to describe the same place: the grid is filled from both, and file paths are later built from
 * the folder plus the list's names and ids. A pick travels from the grid row to an experiment and
 * overlay index, then to a path, then through the load callback. The list's current indexes and
 * the red row move only after that callback succeeds.
 */
#include "experiments/ui/COverlaysForSettingsDlg.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

#include "experiments/ExperimentList.h"
#include "experiments/ui/ExperGridLook.h"
#include "foundation/UserPrompts.h"

namespace kst {

namespace {

// stat follows symbolic links, so a link to a regular file counts; a directory or a failing stat
// gives false.
bool IsFile(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "/data" becomes "/data/" and "/data/" stays as it is. An empty folder stays empty, since adding
// a slash would turn it into the root.
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// "<folder><name>/Overlays/<id>/<name><extension>" of overlay o of experiment e.
std::string OverlayFile(const std::string& folder, const KST_Experiment& e, int o, const char* extension)
{
    // The directory carries the overlay's id, not its index: index 0 with id 7 in experiment "A"
    // under "/d/" gives "/d/A/Overlays/7/A" plus the extension. Callers check o against the
    // overlay count first.
    return folder + e.name + "/Overlays/" + std::to_string(e.overlays[static_cast<size_t>(o)].id) + "/" + e.name +
           extension;
}

} // namespace

UGOverlaysForSettingsGrid::UGOverlaysForSettingsGrid(QWidget* parent) : UGExperOverlaysGrid(parent)
{
    setObjectName(QStringLiteral("UGOverlaysForSettingsGrid"));
}

void UGOverlaysForSettingsGrid::Fill(const KST_ExperimentList& browse, const std::string& folder)
{
    UGExperOverlaysGrid::Fill(browse, folder);
    if (browse.Experiments().empty()) {
        exper_grid::AppendRow(*this);
    }
}

int UGOverlaysForSettingsGrid::RowOf(int experiment, int overlay) const
{
    for (int r = 0; r < RowCount(); ++r) {
        // Rows with a negative overlay index are skipped, so a search for overlay -1 finds nothing
        // instead of matching an empty row.
        if (OverlayOfRow(r) >= 0 && ExperimentOfRow(r) == experiment && OverlayOfRow(r) == overlay) {
            return r;
        }
    }
    return -1;
}

void UGOverlaysForSettingsGrid::Highlight(int experiment, int overlay, bool on)
{
    // Callers may pass indexes that are not listed, such as -1 for no current overlay; nothing is
    // coloured then.
    const int r = RowOf(experiment, overlay);
    if (r < 0) {
        return;
    }
    for (int c = 0; c < ColumnCount(); ++c) {
        SetTextColor(r, c, on ? exper_grid::kHighlight : QColor(Qt::black));
    }
}

// The list is not scanned here, so it must already hold the experiments of recordingFolder.
// folder_ copies recordingFolder_, which relies on the header declaring recordingFolder_ first.
COverlaysForSettingsDlg::COverlaysForSettingsDlg(KST_ExperimentList& browse, const std::string& recordingFolder,
                                                 std::function<bool(const std::string&)> load, QWidget* parent)
    : QDialog(parent), browse_(browse), recordingFolder_(WithSlash(recordingFolder)), load_(std::move(load)),
      folder_(recordingFolder_), grid_(new UGOverlaysForSettingsGrid(this)), label_(new QLabel(this))
{
    setObjectName(QStringLiteral("COverlaysForSettingsDlg"));
    setWindowTitle(QStringLiteral("Select Overlay"));
    setSizeGripEnabled(true);
    label_->setObjectName(QStringLiteral("CurrentFolder"));
    auto* change = new QPushButton(QStringLiteral("Change Folder ..."), this);
    change->setObjectName(QStringLiteral("ChangeFolder"));
    auto* use = new QPushButton(QStringLiteral("Use Selected Overlay"), this);
    use->setObjectName(QStringLiteral("UseSelectedOverlay"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    for (QPushButton* b : {change, use, cancel}) {
        // Buttons in a QDialog are auto-default otherwise, and Enter would click one of them.
        b->setAutoDefault(false);
    }
    connect(change, &QPushButton::clicked, this, [this] { OnChangeFolder(); });
    connect(use, &QPushButton::clicked, this, [this] { OnUseSelectedOverlay(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The label widens with the dialog, the grid grows both ways, the buttons keep to their edges.
    auto* layout = new QGridLayout(this);
    layout->addWidget(label_, 0, 0);
    layout->addWidget(change, 0, 1, Qt::AlignRight);
    layout->addWidget(grid_, 1, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(use);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 2, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(1, 1);
    resize(760, 420);

    // The rows must exist before Highlight can look one up.
    grid_->Fill(browse_, folder_);
    const int x = browse_.GetCurExperimentIndex();
    const int o = browse_.GetCurOverlayIndex();
    grid_->Highlight(x, o, true);
    const KST_Experiment* e = browse_.CurrentExperiment();
    if (e != nullptr && e->IsVersionAtLeast413() && o >= 0 && o < static_cast<int>(e->overlays.size()) &&
        IsFile(OverlayFile(folder_, *e, o, ".vqst"))) {
        // The current overlay's settings file is preset as the result, so SettingsPath() can be
        // filled even when the user cancels. AnalysisPath() stays empty until an overlay is used.
        settingsPath_ = OverlayFile(folder_, *e, o, ".vqst");
    }
    ShowFolder();
}

// The caller's list is emptied here, so whatever is needed from it has to be read before the
// dialog is destroyed.
COverlaysForSettingsDlg::~COverlaysForSettingsDlg() { browse_.ClearExperiments(); }

void COverlaysForSettingsDlg::ShowFolder()
{
    label_->setText(QStringLiteral("Current Folder: %1").arg(QString::fromStdString(folder_)));
}

void COverlaysForSettingsDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The comment column takes the rest of the grid's width.
    const int w = grid_->viewport()->width() + grid_->verticalHeader()->width();
    // With 700 pixels in all, columns of 60 and 200 and a scroll bar of 16, the comment column
    // gets 700 - 60 - 200 - 24 = 416. A narrow dialog gives 0, not a negative width.
    grid_->SetColumnWidth(1, std::max(0, w - grid_->ColumnWidth(-1) - grid_->ColumnWidth(0) -
                                             grid_->verticalScrollBar()->sizeHint().width() * 3 / 2));
}

void COverlaysForSettingsDlg::OnChangeFolder()
{
    const std::optional<std::string> chosen = Prompts().AskFolder("Select folder with experiments:", recordingFolder_);
    if (!chosen || chosen->empty()) {
        return;
    }
    folder_ = WithSlash(*chosen);
    // The scan comes before the fill because the grid reads its rows from the list.
    browse_.ScanDatabase(folder_);
    grid_->Fill(browse_, folder_);
    ShowFolder();
}

void COverlaysForSettingsDlg::OnUseSelectedOverlay()
{
    KST_ExperimentList& db = ExperimentDb();
    // This flag spans the whole attempt, the applying flag only the load itself. Both are set on
    // the application's own list, not the browsed one, and a new early return would have to clear
    // them.
    db.SetTakingForeignSettings(true);
    const int row = grid_->CurrentRow();
    const int x = grid_->ExperimentOfRow(row);
    const int o = grid_->OverlayOfRow(row);
    // Without a usable row the index falls outside the list and e stays null, which skips the
    // load.
    const KST_Experiment* e = x >= 0 && x < static_cast<int>(browse_.Experiments().size())
                                  ? browse_.Experiments()[static_cast<size_t>(x)].get()
                                  : nullptr;
    bool loaded = false;
    if (e != nullptr && e->IsVersionAtLeast413() && o >= 0 && o < static_cast<int>(e->overlays.size())) {
        const std::string path = OverlayFile(folder_, *e, o, ".vqst");
        db.SetApplyingOverlay(true);
        // An empty callback counts as a failed load; calling it would throw.
        loaded = load_ && load_(path);
        db.SetApplyingOverlay(false);
        if (loaded) {
            // The old row is found through the list's current indexes, so it is turned black
            // before they change.
            grid_->Highlight(browse_.GetCurExperimentIndex(), browse_.GetCurOverlayIndex(), false);
            settingsPath_ = path;
            browse_.SetCurExperimentIndex(x);
            browse_.SetCurrentOverlay(o);
            grid_->Highlight(x, o, true);
            analysisPath_ = OverlayFile(folder_, *e, o, ".vqap");
        }
    }
    db.SetTakingForeignSettings(false);
    if (loaded) {
        accept();
    }
}

} // namespace kst
