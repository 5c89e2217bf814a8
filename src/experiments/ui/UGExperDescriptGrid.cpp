/*
 * Sets up a three-column table of descriptors and appends rows whose name cell opens for typing at
 * once.
 */
#include "experiments/ui/UGExperDescriptGrid.h"

#include <QHeaderView>

#include "experiments/Descriptors.h"
#include "experiments/ui/ExperGridLook.h"

namespace kst {

UGExperDescriptGrid::UGExperDescriptGrid(QWidget* parent) : GridView(parent)
{
    setObjectName(QStringLiteral("UGExperDescriptGrid"));
    SetColumnCount(3);
    exper_grid::SetUp(*this, exper_grid::kExperimentCellColor);
    const char* headings[] = {"Descriptor", "Value", "Type"};
    const int widths[] = {120, 150, 50};
    for (int c = 0; c < 3; ++c) {
        Model().SetHeading(c, QString::fromLatin1(headings[c]));
        SetColumnWidth(c, widths[c]);
    }
    SetColumnWidth(-1, 10);
    horizontalHeader()->setTextElideMode(Qt::ElideRight);
}

int UGExperDescriptGrid::AddDescriptorRow(const KST_BasicDescr& d)
{
    const int row = exper_grid::AppendRow(*this);
    SetText(row, 0, QString::fromStdString(d.GetName()));
    // A comment's row shows its name alone, with Value and Type left unset. Integers and floats
    // are both labelled "Numeric" here.
    if (d.GetType() != kDescrComment) {
        SetText(row, 1, QString::fromStdString(DescriptorValueText(d)));
        SetText(row, 2, d.GetType() == kDescrText ? QStringLiteral("Text") : QStringLiteral("Numeric"));
    }
    // Editing starts last, when the row's other cells are already filled.
    SetCurrentCell(row, 0);
    StartEdit(row, 0);
    return row;
}

} // namespace kst
