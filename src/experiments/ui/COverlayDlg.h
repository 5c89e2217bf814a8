#pragma once
#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace kst {

class KST_ExperimentList;
class MainFrameCore;
class UGExperOverlaysGrid;
class UGOverlaysGrid;

// "Overlays": the overlays of the current experiment (rename, comment, set current, delete) and
// the overlays of a browsed folder's experiments to create a new one from. Rows map to overlay
// indexes through the grids, never row = index.
class COverlayDlg final : public QDialog {
    Q_OBJECT
public:
    COverlayDlg(MainFrameCore* core, KST_ExperimentList& list, KST_ExperimentList& browse, QWidget* parent = nullptr);

    UGOverlaysGrid& ExistingGrid() { return *existing_; }
    UGExperOverlaysGrid& AddGrid() { return *add_; }
    int SelectedOverlay() const { return selected_; }

    void OnExistingOverlaySelected(int overlay);
    void OnAddListRowSelected(int row);
    void OnSetCurrent();
    void OnAddOverlay();
    void OnDeleteOverlay();
    void OnChangeFolder();
    bool RenameOverlay(int overlay, const std::string& text);
    void SetOverlayDescription(int overlay, const std::string& text);
    bool IsOverlayNameUsed(const std::string& name) const;

private:
    // Loads an overlay's settings into the sources; true when there is nothing to load them into.
    bool LoadOverlaySettings(const std::string& path);
    void Busy(const QString& text);
    void Idle();

    MainFrameCore* core_;
    KST_ExperimentList& list_;
    KST_ExperimentList& browse_;
    std::string browseFolder_;
    int selected_ = -1;
    UGOverlaysGrid* existing_;
    UGExperOverlaysGrid* add_;
    QPushButton* setCurrent_;
    QPushButton* addButton_;
    QPushButton* deleteButton_;
    QLabel* status_;
    QLabel* folderLabel_;
};

} // namespace kst
