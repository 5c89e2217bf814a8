#pragma once
#include "foundation/ui/GridView.h"

namespace kst {

class CEnterTrialDescrValuesDialog;
class KST_BasicDescr;

// The session variables of the values dialog: Variable, Value and Type, only the values editable
// (by a double click, or Tab from the row above), each typed character filtered by the variable's
// type. A finished value goes to the dialog.
class UGEnterTrialDescrValuesGrid final : public GridView {
    Q_OBJECT
public:
    static constexpr int kColName = 0;
    static constexpr int kColValue = 1;
    static constexpr int kColType = 2;

    explicit UGEnterTrialDescrValuesGrid(CEnterTrialDescrValuesDialog& dialog, QWidget* parent = nullptr);
    // Appends the variable's row: its name, its value ("%d", "%.2f" or the text) and its type.
    int AddVariableRow(const KST_BasicDescr& d);
    // Makes the value cell of row current and starts editing it.
    void StartValueEdit(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CEnterTrialDescrValuesDialog& dialog_;
};

} // namespace kst
