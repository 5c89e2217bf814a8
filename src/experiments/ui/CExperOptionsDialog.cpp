/*
 * Edits two run-wide settings: whether the session comment is always asked for, and the mode in
 * which experiments with sessions start. The first is a process-wide flag read and written through
 * two free functions, the second belongs to the experiment list. Both are stored only in accept(),
 * so Cancel changes neither.
 */
#include "experiments/ui/CExperOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <atomic>

#include "experiments/ExperimentList.h"

namespace kst {

namespace {
// A function-local static is created at first use, which avoids any dependence on initialization
// order; being atomic, it can be read and set from different threads.
std::atomic<bool>& AskFlag()
{
    static std::atomic<bool> flag{false};
    return flag;
}
} // namespace

bool AlwaysAskSessionComment() { return AskFlag().load(); }
void SetAlwaysAskSessionComment(bool on) { AskFlag().store(on); }

CExperOptionsDialog::CExperOptionsDialog(KST_ExperimentList& list, QWidget* parent)
    : QDialog(parent), list_(list),
      ask_(new QCheckBox(QStringLiteral("Show dialog to enter session comment before start recording even if sessions "
                                        "don't have variables"),
                         this))
{
    setObjectName(QStringLiteral("CExperOptionsDialog"));
    setWindowTitle(QStringLiteral("Experiment Options"));
    ask_->setChecked(AlwaysAskSessionComment());
    auto* box = new QGroupBox(
        QStringLiteral("When in File mode, always start an experiment with non-zero number of sessions in:"), this);
    auto* row = new QHBoxLayout(box);
    // The position in this array is the number handed to SetStartModeWithSessions, so the order
    // must match the mode values.
    const char* names[] = {"View Sessions As Recorded", "Analyze Session Data", "Add New Sessions"};
    for (int i = 0; i < 3; ++i) {
        modes_[i] = new QRadioButton(QString::fromLatin1(names[i]), box);
        // None is checked at first: OK without a choice keeps the mode.
        modes_[i]->setAutoExclusive(false);
        row->addWidget(modes_[i]);
        // With auto-exclusion off, this handler keeps the choice single. Clicking 1 clears 0 and
        // 2, and clicking a checked button again sets it back on. It listens to clicked, which
        // setChecked does not emit, so the loop cannot trigger itself.
        connect(modes_[i], &QRadioButton::clicked, this, [this, i] {
            for (int j = 0; j < 3; ++j) {
                modes_[j]->setChecked(j == i);
            }
        });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CExperOptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CExperOptionsDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ask_);
    layout->addWidget(box);
    layout->addWidget(buttons);
}

void CExperOptionsDialog::accept()
{
    SetAlwaysAskSessionComment(ask_->isChecked());
    int checked = -1;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (modes_[i]->isChecked()) {
            checked = i;
            ++count;
        }
    }
    // With no button checked the count is 0 and the list's start mode stays as it was.
    if (count == 1) {
        list_.SetStartModeWithSessions(checked);
    }
    QDialog::accept();
}

} // namespace kst
