/*
 * Builds a small modal editor for one comment, taken either from the current experiment or from
 * its current session. The constructor picks wording and colour by mode and then loads the stored
 * text into the box. The edited text becomes visible to the caller only through accept(), and
 * nothing here changes the experiment list.
 */
#include "experiments/ui/CEditCommentDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "experiments/ExperimentList.h"
#include "foundation/ui/CKSTCommentEdit.h"
#include "experiments/ui/ExperGridLook.h"

namespace kst {

// Any mode other than kSessionComment is treated as the experiment comment.
CEditCommentDialog::CEditCommentDialog(const KST_ExperimentList& list, int mode, QWidget* parent)
    : QDialog(parent), mode_(mode), box_(new CKSTCommentEdit(this))
{
    setObjectName(QStringLiteral("CEditCommentDialog"));
    const bool session = mode_ == kSessionComment;
    setWindowTitle(session ? QStringLiteral("Session Comment") : QStringLiteral("Experiment Comment"));
    auto* label = new QLabel(session ? QStringLiteral("Session Comment (optional)") : QStringLiteral("Experiment Comment (optional)"), this);
    box_->SetBackColor(session ? exper_grid::kSessionCellColor : exper_grid::kExperimentCellColor);
    box_->SetLimit(KST_CommentDescr::kTextLength);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CEditCommentDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEditCommentDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(box_);
    layout->addWidget(buttons);
    LoadComment(list);
}

// Leaves the box empty when there is no experiment, no valid session or no comment.
void CEditCommentDialog::LoadComment(const KST_ExperimentList& list)
{
    const KST_Experiment* e = list.CurrentExperiment();
    if (e == nullptr) {
        return;
    }
    const std::vector<std::unique_ptr<KST_CommentDescr>>* comments = &e->comments;
    if (mode_ == kSessionComment) {
        const int s = list.GetCurSessionIndex();
        // The current session index can be -1 or stale, so it is checked before indexing.
        if (s < 0 || s >= static_cast<int>(e->sessions.size())) {
            return;
        }
        comments = &e->sessions[static_cast<size_t>(s)]->comments;
    }
    // Only the first descriptor is shown, and only if it really is a comment.
    if (!comments->empty() && comments->front()->GetType() == kDescrComment) {
        box_->setPlainText(QString::fromStdString(comments->front()->GetText()));
    }
}

// text_ is filled on OK alone, so after Cancel Text() is still empty.
void CEditCommentDialog::accept()
{
    text_ = box_->Text();
    QDialog::accept();
}

} // namespace kst
