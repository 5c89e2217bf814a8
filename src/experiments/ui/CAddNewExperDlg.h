#pragma once
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "experiments/Descriptors.h"
#include "experiments/ExperimentDisk.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace kst {

class CKSTCommentEdit;
class CKSTExperNameEditCheck;
class KST_ExperimentList;
class UGExperDescriptGrid;
class UGTrialDescriptGrid;

// "Add New Experiment": collects a new experiment's name, basis, descriptors, comment and session
// variable definitions and refuses what cannot be created, each with its message; it writes
// nothing. On Accepted the caller takes the request.
class CAddNewExperDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 20;

    explicit CAddNewExperDlg(KST_ExperimentList& list, QWidget* parent = nullptr);
    ~CAddNewExperDlg() override;

    NewExperimentRequest TakeRequest();
    // How a chosen overlay's settings file is loaded into the running program (the main frame's
    // loader); without one no overlay can be chosen.
    void SetOverlayLoader(std::function<bool(const std::string&)> load) { loadOverlay_ = std::move(load); }

    // What the grids call.
    void SelectDescriptor(int row);
    void SelectVariable(int row);
    void SetDescriptorName(const std::string& text, int row);
    void SetDescriptorValue(const std::string& text, int row);
    void SetVariableName(const std::string& text, int row);
    bool IsDescriptorNameUsed(const std::string& name, int row) const;
    bool IsVariableNameUsed(const std::string& name, int row) const;

    // The buttons' handlers.
    void OnAddNumericDescriptor() { AddDescriptor(kDescrFloat); }
    void OnAddTextDescriptor() { AddDescriptor(kDescrText); }
    void OnAddNumericVariable() { AddVariable(kDescrFloat); }
    void OnAddTextVariable() { AddVariable(kDescrText); }
    void OnDeleteDescriptor();
    void OnDeleteVariable();
    void OnBasisChange(int selection);
    void OnBrowse();

    UGExperDescriptGrid& DescriptorGrid() { return *descriptorGrid_; }
    UGTrialDescriptGrid& VariableGrid() { return *variableGrid_; }
    CKSTExperNameEditCheck& NameEdit() { return *name_; }

public slots:
    void accept() override;

private:
    void AddDescriptor(int kind);
    void AddVariable(int kind);
    void RefillDescriptorGrid();
    void RefillVariableGrid();
    void WireGrids();
    void FinishGridEdits();
    static bool VideoConfigIsFiles();

    KST_ExperimentList& list_;
    NewExperimentRequest request_;
    std::function<bool(const std::string&)> loadOverlay_;
    int selectedDescriptor_ = -1;
    int selectedVariable_ = -1;
    CKSTExperNameEditCheck* name_;
    QComboBox* basisCombo_;
    QPushButton* browse_;
    QLabel* basisLabel_;
    UGExperDescriptGrid* descriptorGrid_;
    UGTrialDescriptGrid* variableGrid_;
    QPushButton* deleteDescriptor_;
    QPushButton* deleteVariable_;
    CKSTCommentEdit* comment_;
};

} // namespace kst
