#pragma once
#include <QDialog>

#include <functional>
#include <string>

#include "experiments/ui/UGOverlaysGrid.h"

class QLabel;
class QPushButton;

namespace kst {

class KST_ExperimentList;

// The overlays of the browsed experiments as the chooser lists them: UGExperOverlaysGrid's rows,
// one empty row when the browsed folder holds no experiment, the chosen overlay in red.
class UGOverlaysForSettingsGrid final : public UGExperOverlaysGrid {
    Q_OBJECT
public:
    explicit UGOverlaysForSettingsGrid(QWidget* parent = nullptr);
    void Fill(const KST_ExperimentList& browse, const std::string& folder);
    // The row of experiment x's overlay o (-1 when not listed).
    int RowOf(int experiment, int overlay) const;
    void Highlight(int experiment, int overlay, bool on);
};

// "Select Overlay": an overlay of any experiment in any folder as the settings of a new
// experiment. Using an overlay loads its settings through load (the main frame's loader) and
// closes with Accepted only when they loaded; the results are then the overlay's settings and
// analysis file and its folder, and the browsed list's current experiment and overlay are the
// chosen ones.
class COverlaysForSettingsDlg final : public QDialog {
    Q_OBJECT
public:
    COverlaysForSettingsDlg(KST_ExperimentList& browse, const std::string& recordingFolder,
                            std::function<bool(const std::string&)> load, QWidget* parent = nullptr);
    ~COverlaysForSettingsDlg() override;

    const std::string& SettingsPath() const { return settingsPath_; }
    const std::string& AnalysisPath() const { return analysisPath_; }
    const std::string& Folder() const { return folder_; }

    // The buttons' handlers.
    void OnChangeFolder();
    void OnUseSelectedOverlay();

    UGOverlaysForSettingsGrid& Grid() { return *grid_; }
    QLabel& FolderLabel() { return *label_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowFolder();

    KST_ExperimentList& browse_;
    std::string recordingFolder_;
    std::function<bool(const std::string&)> load_;
    std::string settingsPath_, analysisPath_, folder_;
    UGOverlaysForSettingsGrid* grid_;
    QLabel* label_;
};

} // namespace kst
