#pragma once
#include <QDialog>

#include <memory>
#include <string>

#include "experiments/ExperimentModel.h"

namespace kst {

class CKSTCommentEdit;
class SessionValuesPrompt;
class UGEnterTrialDescrValuesGrid;

// "Enter Variable Values for Session": the values of the experiment's session variables and the
// session comment for the session a recording is about to create. It writes nothing: on Accepted
// the caller copies Working()'s variables and comments into its session.
class CEnterTrialDescrValuesDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kMissingValueText =
        "There are descriptors with undefined value. Please enter the vaule(s).";

    explicit CEnterTrialDescrValuesDialog(const KST_Experiment& experiment, QWidget* parent = nullptr);
    ~CEnterTrialDescrValuesDialog() override;
    // Replaces the caption "Enter Variable Values for Session".
    void SetCaption(const std::string& caption);

    // The grid's finished edit of row's value: text values lose trailing white space (and keep
    // at most 30 characters), integers are read as atoi reads them, numbers as atof as floats.
    void SetVariableValue(const std::string& text, int row);
    // The working session's variable of row (null beyond them).
    const KST_BasicDescr* Variable(int row) const;
    const KST_Trial& Working() const { return working_; }

    UGEnterTrialDescrValuesGrid& Grid() { return *grid_; }
    CKSTCommentEdit& Box() { return *box_; }

public slots:
    void accept() override;

private:
    void FillFromExperiment(const KST_Experiment& experiment);

    KST_Trial working_;
    UGEnterTrialDescrValuesGrid* grid_;
    CKSTCommentEdit* box_;
};

// The recording start's question as this dialog, modal over the active window, the option of the
// experiment options dialog deciding whether a comment alone is asked for.
std::shared_ptr<SessionValuesPrompt> MakeSessionValuesDialogPrompt();

} // namespace kst
