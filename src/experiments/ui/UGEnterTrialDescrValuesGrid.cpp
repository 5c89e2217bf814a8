/*
 * Lists a dialog's session variables and passes each finished value back to it. The hooks set in
 * the constructor do the work: one limits editing to the value column, one picks a key filter by
 * the variable's type, and one hands the text over. They use the row number as the variable's
 * index in the dialog, so rows must be added in the dialog's order.
 */
#include "experiments/ui/UGEnterTrialDescrValuesGrid.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "experiments/Descriptors.h"
#include "experiments/ui/CEnterTrialDescrValuesDialog.h"
#include "experiments/ui/ExperGridLook.h"
#include "experiments/ui/UGTrialDescriptGrid.h"

namespace kst {

UGEnterTrialDescrValuesGrid::UGEnterTrialDescrValuesGrid(CEnterTrialDescrValuesDialog& dialog, QWidget* parent)
    : GridView(parent), dialog_(dialog)
{
    setObjectName(QStringLiteral("UGEnterTrialDescrValuesGrid"));
    SetColumnCount(3);
    exper_grid::SetUp(*this, exper_grid::kSessionCellColor);
    // A value is stored as typed; the dialog trims what its type asks for.
    SetTrimEdits(false);
    Model().SetHeading(kColName, QStringLiteral("Variable"));
    Model().SetHeading(kColValue, QStringLiteral("Value"));
    Model().SetHeading(kColType, QStringLiteral("Type"));
    SetColumnWidth(-1, 10);
    SetColumnWidth(kColName, 150);
    SetColumnWidth(kColValue, 150);
    SetColumnWidth(kColType, 50);
    horizontalHeader()->setTextElideMode(Qt::ElideRight);
    canStartEdit = [](int, int col) { return col == kColValue; };
    // The type is asked from the dialog at each key. A row with no variable gives -1, which
    // reaches the default case and refuses the key.
    keyFilter = [this](int row, int, int ch, const QString& text) {
        const KST_BasicDescr* d = dialog_.Variable(row);
        switch (d != nullptr ? d->GetType() : -1) {
        case kDescrInt: return exper_grid::AcceptInteger(ch, text);
        case kDescrFloat: return exper_grid::AcceptNumeric(ch, text, -1);
        case kDescrText: return exper_grid::AcceptLimited(ch, text, static_cast<int>(KST_StringDescr::kValueLength));
        default: return false;
        }
    };
    onEditFinished = [this](int row, int col, const QString& text, bool cancelled) {
        // A cancelled edit leaves the dialog's value unchanged.
        if (!cancelled && col == kColValue) {
            dialog_.SetVariableValue(text.toStdString(), row);
        }
        return true;
    };
    onCellDoubleClicked = [this](int row, int col) {
        if (col == kColValue) {
            StartValueEdit(row);
        }
    };
    onCellPressed = [this](int row, int col) {
        // A negative column is the row heading; pressing it selects the whole row.
        if (col < 0) {
            SelectRow(row);
        }
    };
}

int UGEnterTrialDescrValuesGrid::AddVariableRow(const KST_BasicDescr& d)
{
    const int row = exper_grid::AppendRow(*this);
    SetText(row, kColName, QString::fromStdString(d.GetName()));
    SetText(row, kColValue, QString::fromStdString(DescriptorValueText(d)));
    SetText(row, kColType, UGTrialDescriptGrid::TypeText(d.GetType()));
    return row;
}

void UGEnterTrialDescrValuesGrid::StartValueEdit(int row)
{
    if (row < 0 || row >= RowCount()) {
        return;
    }
    SetCurrentCell(row, kColValue);
    StartEdit(row, kColValue);
}

// The grid watches its editor's keys: Tab moves on to the next value, before the grid's own keys.
bool UGEnterTrialDescrValuesGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Editor() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
        // Read before FinishEdit, which ends the edit that this row belongs to.
        const int row = EditRow();
        // The row test comes first, so Tab on the last row leaves the editor open. With three
        // rows, Tab in row 1 opens row 2, and Tab in row 2 is swallowed. Returning true in both
        // cases keeps Qt from moving the focus.
        if (row + 1 < RowCount() && FinishEdit(false)) {
            StartValueEdit(row + 1);
        }
        return true;
    }
    return GridView::eventFilter(watched, event);
}

} // namespace kst
