#pragma once
#include <QDialog>

class QCheckBox;
class QRadioButton;

namespace kst {

class KST_ExperimentList;

// "Experiment Options": whether the session values and comment dialog is shown at every recording
// start, and the mode in which an experiment with sessions opens in file configuration. Both live
// in memory only, for this run.
class CExperOptionsDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CExperOptionsDialog(KST_ExperimentList& list, QWidget* parent = nullptr);
    QCheckBox& AskComment() { return *ask_; }
    QRadioButton& Mode(int i) { return *modes_[i]; }

public slots:
    void accept() override;

private:
    KST_ExperimentList& list_;
    QCheckBox* ask_;
    QRadioButton* modes_[3];
};

// Shown before a recording starts even when the sessions have no variables (0 at every start).
bool AlwaysAskSessionComment();
void SetAlwaysAskSessionComment(bool on);

} // namespace kst
