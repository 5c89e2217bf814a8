#pragma once
#include "foundation/ui/GridView.h"

namespace kst {

class KST_ExperimentList;

// The overlays of the current experiment whose folders exist. Rows are not overlay indexes: a
// missing folder leaves its overlay out, so every row carries its overlay's index.
class UGOverlaysGrid final : public GridView {
    Q_OBJECT
public:
    explicit UGOverlaysGrid(const KST_ExperimentList& list, QWidget* parent = nullptr);
    void Refill();
    void AddOverlayRow(int overlay);
    // The overlay index of a row (-1 for none) and the row of an overlay index (-1 when not listed).
    int OverlayOfRow(int row) const;
    int RowOfOverlay(int overlay) const;
    void HighlightRow(int row);
    void UnhighlightRow(int row);
    void GotoRow(int row);
    void FitWidth(int width);

private:
    const KST_ExperimentList& list_;
};

// The overlays of the experiments of a browsed folder that can be copied (version 4.1.3 and
// later), grouped under a row per experiment. Each row carries its experiment and overlay index.
class UGExperOverlaysGrid : public GridView {
    Q_OBJECT
public:
    explicit UGExperOverlaysGrid(QWidget* parent = nullptr);
    void Fill(const KST_ExperimentList& browse, const std::string& folder);
    // -1 when the row is not an overlay row.
    int ExperimentOfRow(int row) const;
    int OverlayOfRow(int row) const;
};

} // namespace kst
