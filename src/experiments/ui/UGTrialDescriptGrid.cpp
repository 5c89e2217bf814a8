/*
 * Sets up a two-column table of session variables, appends rows that open for naming at once, and
 * supplies the type labels that the values grid shows as well.
 */
#include "experiments/ui/UGTrialDescriptGrid.h"

#include <QHeaderView>

#include "experiments/Descriptors.h"
#include "experiments/ui/ExperGridLook.h"

namespace kst {

UGTrialDescriptGrid::UGTrialDescriptGrid(QWidget* parent) : GridView(parent)
{
    setObjectName(QStringLiteral("UGTrialDescriptGrid"));
    SetColumnCount(2);
    exper_grid::SetUp(*this, exper_grid::kSessionCellColor);
    Model().SetHeading(0, QStringLiteral("Variable"));
    Model().SetHeading(1, QStringLiteral("Type"));
    SetColumnWidth(-1, 10);
    SetColumnWidth(0, 270);
    SetColumnWidth(1, 50);
    horizontalHeader()->setTextElideMode(Qt::ElideRight);
}

// Static because UGEnterTrialDescrValuesGrid calls it without an instance. Integers and floats get
// different labels here, unlike in the experiment descriptor grid; an unknown type gives an empty
// string.
QString UGTrialDescriptGrid::TypeText(int type)
{
    switch (type) {
    case kDescrInt:
        return QStringLiteral("Integer");
    case kDescrFloat:
        return QStringLiteral("Numeric");
    case kDescrText:
        return QStringLiteral("Text");
    case kDescrComment:
        return QStringLiteral("Comment");
    default:
        return QString();
    }
}

int UGTrialDescriptGrid::AddVariableRow(const KST_BasicDescr& d)
{
    const int row = exper_grid::AppendRow(*this);
    SetText(row, 0, QString::fromStdString(d.GetName()));
    SetText(row, 1, TypeText(d.GetType()));
    // Both cells are filled before the editor opens, so the type is already visible while the name
    // is typed.
    SetCurrentCell(row, 0);
    StartEdit(row, 0);
    return row;
}

} // namespace kst
