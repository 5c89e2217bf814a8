/*
 * Collects the data of a new experiment in a modal dialog and hands it over as one request. Grid
 * edits go straight into request_ through the callbacks set in WireGrids, and the order of its two
 * descriptor lists is the order of the grid rows, so an entry and its row have to be added and
 * removed together. The basis is either the factory defaults or an overlay picked from the list
 * behind BrowseDb(), which the dialog shares with the chooser. accept() checks everything, adds
 * the name and comments and closes; after that TakeRequest() moves the result out.
 */
#include "experiments/ui/CAddNewExperDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/SourceSlots.h"
#include "experiments/ExperimentList.h"
#include "foundation/ui/CKSTCommentEdit.h"
#include "experiments/ui/COverlaysForSettingsDlg.h"
#include "experiments/ui/CKSTExperNameEditCheck.h"
#include "experiments/ui/ExperGridLook.h"
#include "experiments/ui/UGExperDescriptGrid.h"
#include "experiments/ui/UGTrialDescriptGrid.h"
#include "foundation/UserPrompts.h"

namespace kst {

namespace {

// Only reports: the caller has to return or clear its flag itself to stop the action.
void Tell(const std::string& text) { Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::None); }

QPushButton* Button(const QString& text, const QString& name, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    // Qt makes push buttons inside a dialog auto-default, so Enter could press one of them; this
    // keeps Enter for OK.
    b->setAutoDefault(false);
    return b;
}

// The entry at row is left out of the search, so a name can be entered again unchanged. With the
// names A and B and row 1, "B" is free and "A" is used. The comparison is exact, so "Age" and
// "age" count as different names.
bool NameUsed(const std::vector<std::unique_ptr<KST_BasicDescr>>& list, const std::string& name, int row)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (static_cast<int>(i) != row && list[i]->GetName() == name) {
            return true;
        }
    }
    return false;
}

} // namespace

CAddNewExperDlg::CAddNewExperDlg(KST_ExperimentList& list, QWidget* parent)
    : QDialog(parent), list_(list), name_(new CKSTExperNameEditCheck(this)), basisCombo_(new QComboBox(this)),
      browse_(Button(QStringLiteral("Browse ..."), QStringLiteral("Browse"), QString(), this)),
      basisLabel_(new QLabel(this)), descriptorGrid_(new UGExperDescriptGrid(this)),
      variableGrid_(new UGTrialDescriptGrid(this)),
      deleteDescriptor_(Button(QStringLiteral("Delete"), QStringLiteral("DeleteDescriptor"),
                               QStringLiteral("Delete selected experiment descriptor"), this)),
      deleteVariable_(Button(QStringLiteral("Delete"), QStringLiteral("DeleteVariable"),
                             QStringLiteral("Delete selected session variable"), this)),
      comment_(new CKSTCommentEdit(this))
{
    setObjectName(QStringLiteral("CAddNewExperDlg"));
    setWindowTitle(QStringLiteral("Add New Experiment"));
    // The starting value; OnBrowse replaces it when the chooser is accepted.
    request_.basisFolder = list_.GetRecordingFolder();

    auto* sources = new QLabel(QStringLiteral("Default Number of Sources for New Experiment in File Mode: 1"), this);
    sources->setEnabled(VideoConfigIsFiles());

    basisCombo_->setObjectName(QStringLiteral("Basis"));
    basisCombo_->addItems({QStringLiteral("Factory Defaults"), QStringLiteral("Overlay")});
    basisCombo_->setCurrentIndex(0);
    // Matches index 0 of the combo box; OnBasisChange enables the button for Overlay.
    browse_->setEnabled(false);
    basisLabel_->setObjectName(QStringLiteral("BasisText"));
    basisLabel_->setText(QStringLiteral("New Experiment based on: Factory Defaults"));
    auto* basisBox = new QGroupBox(QStringLiteral("Base New Experiment on"), this);
    auto* basisLayout = new QGridLayout(basisBox);
    basisLayout->addWidget(basisCombo_, 0, 0);
    basisLayout->addWidget(browse_, 0, 1);
    basisLayout->addWidget(new QLabel(QStringLiteral("Selected Overlay:"), basisBox), 1, 0);
    basisLayout->addWidget(basisLabel_, 1, 1);

    auto* addTextD = Button(QStringLiteral("Add Text"), QStringLiteral("AddTextDescriptor"),
                            QStringLiteral("Add text descriptor to the experiment"), this);
    auto* addNumD = Button(QStringLiteral("Add Numeric"), QStringLiteral("AddNumericDescriptor"),
                           QStringLiteral("Add numeric descriptor for the experiment"), this);
    auto* addTextV = Button(QStringLiteral("Add Text"), QStringLiteral("AddTextVariable"),
                            QStringLiteral("Add text variable for the session"), this);
    auto* addNumV = Button(QStringLiteral("Add Numeric"), QStringLiteral("AddNumericVariable"),
                           QStringLiteral("Add numeric variable for the session"), this);
    // Nothing is selected yet; SelectDescriptor and SelectVariable enable these once a row is
    // picked.
    deleteDescriptor_->setEnabled(false);
    deleteVariable_->setEnabled(false);
    // accept() cuts the text at the same length, so the field and the stored comment share one
    // limit.
    comment_->SetLimit(KST_CommentDescr::kTextLength);
    comment_->SetBackColor(exper_grid::kExperimentCellColor);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Experiment Name:"), this));
    layout->addWidget(name_);
    layout->addWidget(sources);
    layout->addWidget(basisBox);
    layout->addWidget(new QLabel(QStringLiteral("Experiment Descriptors"), this));
    layout->addWidget(descriptorGrid_);
    auto* dRow = new QHBoxLayout;
    dRow->addWidget(addTextD);
    dRow->addWidget(addNumD);
    dRow->addWidget(deleteDescriptor_);
    dRow->addStretch();
    layout->addLayout(dRow);
    layout->addWidget(new QLabel(QStringLiteral("Experiment Comment (Optional)"), this));
    layout->addWidget(comment_);
    layout->addWidget(new QLabel(QStringLiteral("Sessions Variables"), this));
    layout->addWidget(variableGrid_);
    auto* vRow = new QHBoxLayout;
    vRow->addWidget(addTextV);
    vRow->addWidget(addNumV);
    vRow->addWidget(deleteVariable_);
    vRow->addStretch();
    layout->addLayout(vRow);
    layout->addWidget(buttons);
    descriptorGrid_->setMinimumHeight(110);
    variableGrid_->setMinimumHeight(110);
    comment_->setMaximumHeight(70);
    resize(380, 620);

    // Connected after the combo box is filled and set, so building the dialog cannot run
    // OnBasisChange, which would clear the marks in list_.
    connect(addTextD, &QPushButton::clicked, this, [this] { OnAddTextDescriptor(); });
    connect(addNumD, &QPushButton::clicked, this, [this] { OnAddNumericDescriptor(); });
    connect(addTextV, &QPushButton::clicked, this, [this] { OnAddTextVariable(); });
    connect(addNumV, &QPushButton::clicked, this, [this] { OnAddNumericVariable(); });
    connect(deleteDescriptor_, &QPushButton::clicked, this, [this] { OnDeleteDescriptor(); });
    connect(deleteVariable_, &QPushButton::clicked, this, [this] { OnDeleteVariable(); });
    connect(basisCombo_, &QComboBox::currentIndexChanged, this, [this](int i) { OnBasisChange(i); });
    connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddNewExperDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAddNewExperDlg::reject);
    WireGrids();
    name_->setFocus();
}

// Runs after OK and Cancel alike. The request holds copies of the chosen names and paths, so
// emptying the browsed list leaves it intact.
CAddNewExperDlg::~CAddNewExperDlg() { BrowseDb().ClearExperiments(); }

// Every configuration other than kConfigCameras counts as file mode.
bool CAddNewExperDlg::VideoConfigIsFiles() { return VideoConfig != kConfigCameras; }

// Ownership of the descriptors leaves with the request. Call it once, after the dialog was
// accepted: afterwards the lists no longer match the grid rows.
NewExperimentRequest CAddNewExperDlg::TakeRequest() { return std::move(request_); }

// The key filter judges each typed character, and onEditFinished stores the finished text or
// returns false to refuse it. The callbacks capture this, which holds because the grids are
// children of the dialog and go with it.
void CAddNewExperDlg::WireGrids()
{
    auto& dg = *descriptorGrid_;
    dg.canStartEdit = [](int, int col) { return col == 0 || col == 1; };
    // The name column takes the same limit for all rows, while the value column depends on the
    // type of the descriptor behind the row.
    dg.keyFilter = [this](int row, int col, int ch, const QString& text) {
        if (col == 0) {
            return exper_grid::AcceptLimited(ch, text, 40);
        }
        const auto& list = request_.descriptors;
        // A row without an entry gives -1, which matches neither type below and so ends in the
        // numeric filter.
        const int type = row >= 0 && row < static_cast<int>(list.size()) ? list[static_cast<size_t>(row)]->GetType() : -1;
        if (type == kDescrText) {
            return exper_grid::AcceptLimited(ch, text, 30);
        }
        if (type == kDescrInt) {
            return exper_grid::AcceptInteger(ch, text);
        }
        return exper_grid::AcceptNumeric(ch, text, -1);
    };
    dg.onEditFinished = [this](int row, int col, const QString& text, bool cancelled) {
        // The entry keeps its old text, since nothing was written to it during typing.
        if (cancelled) {
            return true;
        }
        if (col == 0) {
            // Checked before the name is stored, so a refused name never reaches request_.
            if (IsDescriptorNameUsed(text.toStdString(), row)) {
                Tell("Descriptor with such name already exists. Please pick up a different name");
                return false;
            }
            SetDescriptorName(text.toStdString(), row);
        } else if (col == 1) {
            SetDescriptorValue(text.toStdString(), row);
        }
        return true;
    };
    dg.onCellPressed = [this](int row, int) { SelectDescriptor(row); };
    dg.onCellDoubleClicked = [this](int row, int col) {
        SelectDescriptor(row);
        if (col == 0 || col == 1) {
            descriptorGrid_->StartEdit(row, col);
        }
    };

    auto& vg = *variableGrid_;
    // Session variables are only named here; accept() accordingly checks column 0 alone.
    vg.canStartEdit = [](int, int col) { return col == 0; };
    vg.keyFilter = [](int, int, int ch, const QString& text) { return exper_grid::AcceptLimited(ch, text, 40); };
    vg.onEditFinished = [this](int row, int col, const QString& text, bool cancelled) {
        if (cancelled || col != 0) {
            return true;
        }
        if (IsVariableNameUsed(text.toStdString(), row)) {
            Tell("Variable with such name already exists. Please pick up a different name");
            return false;
        }
        SetVariableName(text.toStdString(), row);
        return true;
    };
    vg.onCellPressed = [this](int row, int) { SelectVariable(row); };
    vg.onCellDoubleClicked = [this](int row, int col) {
        SelectVariable(row);
        if (col == 0) {
            variableGrid_->StartEdit(row, 0);
        }
    };
}

// A negative row means no selection and disables Delete.
void CAddNewExperDlg::SelectDescriptor(int row)
{
    selectedDescriptor_ = row;
    deleteDescriptor_->setEnabled(row >= 0);
}

void CAddNewExperDlg::SelectVariable(int row)
{
    selectedVariable_ = row;
    deleteVariable_->setEnabled(row >= 0);
}

// A row outside the list is ignored, so a late callback cannot write past the end.
void CAddNewExperDlg::SetDescriptorName(const std::string& text, int row)
{
    if (row >= 0 && row < static_cast<int>(request_.descriptors.size())) {
        request_.descriptors[static_cast<size_t>(row)]->SetName(text);
    }
}

// The descriptor goes along with the text, since its type decides which characters the value
// editor let through.
void CAddNewExperDlg::SetDescriptorValue(const std::string& text, int row)
{
    if (row >= 0 && row < static_cast<int>(request_.descriptors.size())) {
        SetDescriptorValueFromText(*request_.descriptors[static_cast<size_t>(row)], text);
    }
}

void CAddNewExperDlg::SetVariableName(const std::string& text, int row)
{
    if (row >= 0 && row < static_cast<int>(request_.sessionVariables.size())) {
        request_.sessionVariables[static_cast<size_t>(row)]->SetName(text);
    }
}

bool CAddNewExperDlg::IsDescriptorNameUsed(const std::string& name, int row) const
{
    return NameUsed(request_.descriptors, name, row);
}

bool CAddNewExperDlg::IsVariableNameUsed(const std::string& name, int row) const
{
    return NameUsed(request_.sessionVariables, name, row);
}

// Has to run before the lists or grid texts are read, otherwise a name still being typed would
// look blank. Passing false keeps the text and stores it through onEditFinished; the delete
// handlers pass true to drop it.
void CAddNewExperDlg::FinishGridEdits()
{
    // A button press takes the focus from an open editor; its text counts as entered.
    descriptorGrid_->FinishEdit(false);
    variableGrid_->FinishEdit(false);
}

// Appends an empty descriptor of the given kind and selects its row. A new one is refused while
// the last row lacks a name or value. Only the last row is looked at here; accept() goes through
// all of them.
void CAddNewExperDlg::AddDescriptor(int kind)
{
    FinishGridEdits();
    auto& grid = *descriptorGrid_;
    // With no entries there is no last row to check: last would be -1.
    if (!request_.descriptors.empty()) {
        const int last = grid.RowCount() - 1;
        if (static_cast<int>(request_.descriptors.size()) >= kMaxEntries) {
            Tell("Experiment cannot have more than 20 descriptors.");
            return;
        }
        if (grid.Text(last, 0).isEmpty()) {
            Tell("Cannot add new experiment descriptor since the last added one doesn't have name.");
            return;
        }
        if (grid.Text(last, 1).isEmpty()) {
            Tell("Cannot add new experiment descriptor since the last added one doesn't have value.");
            return;
        }
    }
    // Stored first, because the grid row is built from the stored object. Both are appended at the
    // end, which keeps row and list index equal.
    request_.descriptors.push_back(MakeValueDescriptor(kind, std::string()));
    SelectDescriptor(grid.AddDescriptorRow(*request_.descriptors.back()));
}

// Works like AddDescriptor, but asks only for the last row's name, as a variable's value cannot be
// edited in this grid.
void CAddNewExperDlg::AddVariable(int kind)
{
    FinishGridEdits();
    auto& grid = *variableGrid_;
    if (!request_.sessionVariables.empty()) {
        if (static_cast<int>(request_.sessionVariables.size()) >= kMaxEntries) {
            Tell("Sessions cannot have more than 20 variables.");
            return;
        }
        if (grid.Text(grid.RowCount() - 1, 0).isEmpty()) {
            Tell("Cannot add new session variable since the last added one doesn't have name.");
            return;
        }
    }
    request_.sessionVariables.push_back(MakeValueDescriptor(kind, std::string()));
    SelectVariable(grid.AddVariableRow(*request_.sessionVariables.back()));
}

// Erasing frees the descriptor and shifts the later ones down: with A, B and C and row 1 selected,
// B goes and C becomes entry 1. The grid is therefore rebuilt from the list.
void CAddNewExperDlg::OnDeleteDescriptor()
{
    // Cancelled, not stored: the open editor may belong to the entry about to go, and storing its
    // text could bring up the duplicate-name message.
    descriptorGrid_->FinishEdit(true);
    auto& list = request_.descriptors;
    if (selectedDescriptor_ >= 0 && selectedDescriptor_ < static_cast<int>(list.size())) {
        list.erase(list.begin() + selectedDescriptor_);
    }
    // The old index would now mean the following entry, or lie past the end.
    selectedDescriptor_ = -1;
    RefillDescriptorGrid();
    deleteDescriptor_->setEnabled(false);
}

// Same order as in OnDeleteDescriptor: drop the open edit, erase, clear the selection, rebuild the
// rows.
void CAddNewExperDlg::OnDeleteVariable()
{
    variableGrid_->FinishEdit(true);
    auto& list = request_.sessionVariables;
    if (selectedVariable_ >= 0 && selectedVariable_ < static_cast<int>(list.size())) {
        list.erase(list.begin() + selectedVariable_);
    }
    selectedVariable_ = -1;
    RefillVariableGrid();
    deleteVariable_->setEnabled(false);
}

// Adds the rows in list order, which restores the match between row and index.
void CAddNewExperDlg::RefillDescriptorGrid()
{
    descriptorGrid_->SetRowCount(0);
    for (const auto& d : request_.descriptors) {
        descriptorGrid_->AddDescriptorRow(*d);
    }
}

void CAddNewExperDlg::RefillVariableGrid()
{
    variableGrid_->SetRowCount(0);
    for (const auto& d : request_.sessionVariables) {
        variableGrid_->AddVariableRow(*d);
    }
}

// Forgets the settings file and experiment picked before, so after a switch to Overlay accept()
// refuses until one is chosen again. Any selection other than 1 means the factory defaults.
void CAddNewExperDlg::OnBasisChange(int selection)
{
    request_.basisSettingsFile.clear();
    request_.basisExperiment.clear();
    // OnBrowse builds its label from these two indexes, so they are reset along with the request.
    BrowseDb().SetCurExperimentIndex(-1);
    BrowseDb().SetCurrentOverlay(-1);
    list_.ClearAllMarked();
    if (selection == 1) {
        browse_->setEnabled(true);
        request_.basis = 1;
        basisLabel_->setText(QStringLiteral("New Experiment based on: Overlay (N/A)"));
    } else {
        browse_->setEnabled(false);
        request_.basis = 0;
        basisLabel_->setText(QStringLiteral("New Experiment based on: Factory Defaults"));
    }
}

void CAddNewExperDlg::OnBrowse()
{
    KST_ExperimentList& browse = BrowseDb();
    browse.ScanDatabase(list_.GetRecordingFolder());
    // The chooser empties the browsed list when it goes: what it chose is copied before.
    COverlaysForSettingsDlg chooser(browse, list_.GetRecordingFolder(), loadOverlay_, this);
    // Cancelling the chooser leaves the paths and folder of an earlier choice in place.
    if (chooser.exec() == QDialog::Accepted) {
        request_.basisSettingsFile = chooser.SettingsPath();
        request_.basisAnalysisFile = chooser.AnalysisPath();
        request_.basisFolder = chooser.Folder();
    }
    // Points into the browsed list, which is still filled because the chooser lives until this
    // function returns. Only the name is copied into the request, never the pointer.
    const KST_Experiment* e = browse.CurrentExperiment();
    const int o = browse.GetCurOverlayIndex();
    // No current experiment, an index of -1 or one past the last overlay all lead to the "N/A"
    // label.
    if (e != nullptr && o >= 0 && o < static_cast<int>(e->overlays.size())) {
        request_.basisExperiment = e->name;
        basisLabel_->setText(QStringLiteral("New Experiment based on: Overlay \"%1\" from experiment \"%2\" (folder %3)")
                                 .arg(QString::fromStdString(e->overlays[static_cast<size_t>(o)].name),
                                      QString::fromStdString(e->name), QString::fromStdString(request_.basisFolder)));
    } else {
        basisLabel_->setText(QStringLiteral("New Experiment based on: Overlay (N/A)"));
    }
}

// Closes the dialog only when every check passes; a refusal returns early and leaves all input as
// it is. The name is checked first, then the basis, then the rows of both grids.
void CAddNewExperDlg::accept()
{
    FinishGridEdits();
    std::string name;
    // An empty result means the name is accepted. The request later takes the string passed as the
    // last argument, not the raw text of the field.
    const std::string refusal = CheckExperimentName(name_->text().toStdString(), list_, name);
    if (!refusal.empty()) {
        Tell(refusal);
        return;
    }
    // The path is filled by OnBrowse when the chooser is accepted, so choosing Overlay without
    // browsing ends here.
    if (request_.basis == 1 && request_.basisSettingsFile.empty()) {
        Tell("The new experiment was defined to be based on an existing overlay, but the overlay has not been "
             "selected. Please select an overlay.");
        return;
    }
    if (request_.basis == 2 && request_.basisSettingsFile.empty()) {
        Tell("The new experiment was defined to be based on an existing settings file, but the file has not been "
             "selected. Please select a settings file.");
        return;
    }
    // Each loop stops at its first blank cell, but the second runs even if the first failed: a
    // blank descriptor name and a blank variable name give two messages, one per grid.
    bool ok = true;
    for (int r = 0; r < descriptorGrid_->RowCount(); ++r) {
        if (descriptorGrid_->Text(r, 0).isEmpty()) {
            Tell("Cannot add new experiment, since one of its descriptors has blank name");
            ok = false;
            break;
        }
        if (descriptorGrid_->Text(r, 1).isEmpty()) {
            Tell("Cannot add new experiment, since one of its descriptors has undefined value");
            ok = false;
            break;
        }
    }
    for (int r = 0; r < variableGrid_->RowCount(); ++r) {
        if (variableGrid_->Text(r, 0).isEmpty()) {
            Tell("Cannot add new experiment, since one of the session descriptors has blank name");
            ok = false;
            break;
        }
    }
    if (!ok) {
        return;
    }
    request_.name = name;
    // Emptied first, so that nothing from before stays beside the default comments.
    request_.comments.clear();
    request_.sessionComments.clear();
    // A shorter text is taken whole, and an empty one is fine because the comment is optional.
    request_.AddDefaultComments(comment_->Text().substr(0, KST_CommentDescr::kTextLength));
    // Comes last, since it ends the modal loop and the caller may then take the request.
    QDialog::accept();
}

} // namespace kst
