#pragma once
#include "foundation/ui/GridView.h"

namespace kst {

// The descriptors grid of the current experiment: Descriptor, Value, Type. The number of each
// value cell tells the key filter what is edited: 0 a name, 1 an integer, 2 a float, 3 a text.
class UGExperInfoGrid final : public GridView {
    Q_OBJECT
public:
    enum CellKind { kName = 0, kInteger = 1, kFloat = 2, kText = 3 };
    explicit UGExperInfoGrid(QWidget* parent = nullptr);
    void FitValueColumn(int width);
    static bool AcceptKey(int param, int ch, const QString& text);
};

} // namespace kst
