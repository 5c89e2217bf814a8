/*
 * Asks for the values of a new session's variables and its comment before recording starts. The
 * experiment's definitions are turned into a private working session, the grid edits that copy row
 * by row, and OK is refused while a value cell is empty. The prompt class at the end runs the
 * dialog for the recording code and copies the working session out only when it was accepted. Grid
 * row n and working variable n must stay the same variable throughout.
 */
#include "experiments/ui/CEnterTrialDescrValuesDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "experiments/Descriptors.h"
#include "experiments/SessionValuesPrompt.h"
#include "experiments/ui/CExperOptionsDialog.h"
#include "foundation/ui/CKSTCommentEdit.h"
#include "experiments/ui/ExperGridLook.h"
#include "experiments/ui/UGEnterTrialDescrValuesGrid.h"
#include "foundation/UserPrompts.h"

namespace kst {

// The grid keeps calling back into this dialog, and filling comes last because it needs the grid
// to exist.
CEnterTrialDescrValuesDialog::CEnterTrialDescrValuesDialog(const KST_Experiment& experiment, QWidget* parent)
    : QDialog(parent), grid_(new UGEnterTrialDescrValuesGrid(*this, this)), box_(new CKSTCommentEdit(this))
{
    setObjectName(QStringLiteral("CEnterTrialDescrValuesDialog"));
    setWindowTitle(QStringLiteral("Enter Variable Values for Session"));
    box_->SetLimit(static_cast<int>(KST_CommentDescr::kTextLength));
    box_->SetBackColor(exper_grid::kSessionCellColor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
    // Enter belongs to the grid's editor and the comment box, not to OK.
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEnterTrialDescrValuesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEnterTrialDescrValuesDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addWidget(new QLabel(QStringLiteral("Session Comment (Optional)"), this));
    layout->addWidget(box_);
    layout->addWidget(buttons);
    resize(420, 360);
    FillFromExperiment(experiment);
}

CEnterTrialDescrValuesDialog::~CEnterTrialDescrValuesDialog() = default;

void CEnterTrialDescrValuesDialog::SetCaption(const std::string& caption)
{
    setWindowTitle(QString::fromStdString(caption));
}

// Builds empty value descriptors from the definitions, so the experiment's own definitions are
// never edited.
void CEnterTrialDescrValuesDialog::FillFromExperiment(const KST_Experiment& experiment)
{
    for (const auto& def : experiment.sessionVariableDefs) {
        auto d = MakeValueDescriptor(def->GetType(), def->GetName());
        // A definition of a kind that yields no descriptor is skipped before both the row and the
        // variable are added, which keeps row numbers and indexes equal.
        if (d == nullptr) {
            continue;
        }
        // The row is added first, since d is empty once it has been moved into the list.
        grid_->AddVariableRow(*d);
        working_.variables.push_back(std::move(d));
    }
    for (const auto& def : experiment.sessionCommentDefs) {
        auto c = std::make_unique<KST_CommentDescr>();
        c->SetName(def->GetName());
        working_.comments.push_back(std::move(c));
    }
    // Without variables only the comment can be entered, so the grid is disabled and no edit is
    // started.
    if (working_.variables.empty()) {
        grid_->setEnabled(false);
        return;
    }
    // The first value is edited as soon as the dialog is up.
    QTimer::singleShot(0, grid_, [g = grid_] { g->StartValueEdit(0); });
}

const KST_BasicDescr* CEnterTrialDescrValuesDialog::Variable(int row) const
{
    return row >= 0 && row < static_cast<int>(working_.variables.size()) ? working_.variables[static_cast<size_t>(row)].get()
                                                                        : nullptr;
}

// Rows out of range are ignored. Only text is trimmed here; numeric text goes to the conversion as
// typed.
void CEnterTrialDescrValuesDialog::SetVariableValue(const std::string& text, int row)
{
    if (row < 0 || row >= static_cast<int>(working_.variables.size())) {
        return;
    }
    KST_BasicDescr& d = *working_.variables[static_cast<size_t>(row)];
    std::string value = text;
    if (d.GetType() == kDescrText) {
        // For "ab  " the last kept character is at 1, so erasing starts at 2. For all blanks the
        // search gives npos, and npos + 1 wraps to 0, which empties the string.
        value.erase(value.find_last_not_of(" \t\r\n\f\v") + 1);
    }
    SetDescriptorValueFromText(d, value);
}

void CEnterTrialDescrValuesDialog::accept()
{
    // A value still being edited counts as finished.
    if (grid_->IsEditing()) {
        // The edit is finished, not cancelled, before the check below, otherwise the value just
        // typed would still count as missing.
        grid_->FinishEdit(false);
    }
    bool missing = false;
    for (int row = 0; row < grid_->RowCount(); ++row) {
        if (grid_->Text(row, UGEnterTrialDescrValuesGrid::kColValue).isEmpty()) {
            // One message is enough for several empty cells, so the search stops at the first.
            Prompts().ShowMessage(kMissingValueText, PromptButtons::Ok, PromptIcon::None);
            missing = true;
            break;
        }
    }
    // The box's text goes to the first comment only, and is dropped if the experiment defines
    // none. It is stored even when a value is missing; the next OK overwrites it.
    if (!working_.comments.empty()) {
        working_.comments.front()->SetText(box_->Text());
    }
    if (!missing) {
        QDialog::accept();
    }
}

namespace {

// Adapter that lets the recording code ask its question without knowing about the dialog.
class DialogPrompt final : public SessionValuesPrompt {
public:
    bool AskEvenWithoutVariables() const override { return AlwaysAskSessionComment(); }
    bool Ask(const KST_Experiment& experiment, const std::string& caption, KST_Trial& session) override
    {
        CEnterTrialDescrValuesDialog dialog(experiment, QApplication::activeWindow());
        dialog.SetCaption(caption);
        if (dialog.exec() != QDialog::Accepted) {
            // On Cancel the caller's session is left untouched.
            return false;
        }
        // The values are copied while the dialog still lives, because Working() refers to its
        // member.
        session.InitDescriptorsFrom(dialog.Working());
        return true;
    }
};

} // namespace

std::shared_ptr<SessionValuesPrompt> MakeSessionValuesDialogPrompt() { return std::make_shared<DialogPrompt>(); }

} // namespace kst
