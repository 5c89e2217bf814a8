#pragma once
#include "foundation/ui/GridView.h"

namespace kst {

// The configuration grid: three labelled rows (recording folder, the experiment whose sessions
// are shown or added to, the current overlay); nothing in it can be edited.
class UGExperConfigGrid final : public GridView {
    Q_OBJECT
public:
    enum Row { kRecordingFolder = 0, kExperiment = 1, kOverlay = 2 };
    explicit UGExperConfigGrid(QWidget* parent = nullptr);
    void ShowValueNormal(int row, const QString& text);
    void ShowValueHighlighted(int row, const QString& text);
};

} // namespace kst
