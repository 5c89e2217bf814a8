#pragma once
#include "foundation/ui/GridView.h"

namespace kst {

// The experiments grid: one row per experiment (Name, N Sessions, Date, Time); the current
// experiment's row in red with the arrow; its name can be edited to rename the experiment.
class UGExperGrid final : public GridView {
    Q_OBJECT
public:
    explicit UGExperGrid(QWidget* parent = nullptr);
    // Columns 0 to 3 black, then row in red.
    void HighlightRow(int row);
    void ClearHighlight();
    // The Name column takes what the other columns, the row heading and the scroll bar leave.
    void FitNameColumn(int width);
    // Set while the name editor that a double click opened is open.
    bool IsNameEditing() const { return nameEdit_; }
    void SetNameEditing(bool on) { nameEdit_ = on; }

private:
    bool nameEdit_ = false;
};

} // namespace kst
