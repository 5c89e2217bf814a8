#pragma once
#include "foundation/ui/GridView.h"

namespace kst {

class KST_BasicDescr;

// The session variables of the new-experiment dialog: Variable and Type. The dialog that owns it
// sets its hooks.
class UGTrialDescriptGrid final : public GridView {
    Q_OBJECT
public:
    explicit UGTrialDescriptGrid(QWidget* parent = nullptr);
    // Appends the variable's row, makes it current and starts editing its name; its index.
    int AddVariableRow(const KST_BasicDescr& d);
    // "Integer", "Numeric", "Text" or "Comment".
    static QString TypeText(int type);
};

} // namespace kst
