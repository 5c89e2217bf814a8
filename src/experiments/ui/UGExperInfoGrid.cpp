/*
 * Shows descriptors in three columns and allows editing of names and values, but not types. Each
 * typed character goes through AcceptKey, which picks its rule from the number stored in the cell
 * being edited, so whoever fills the grid must set that number to match the content.
 */
#include "experiments/ui/UGExperInfoGrid.h"

#include <QScrollBar>

#include "experiments/ui/ExperGridLook.h"

namespace kst {

UGExperInfoGrid::UGExperInfoGrid(QWidget* parent) : GridView(parent)
{
    setObjectName(QStringLiteral("UGExperInfoGrid"));
    SetColumnCount(3);
    exper_grid::SetUp(*this, exper_grid::kExperimentCellColor);
    const char* headings[] = {"Descriptor", "Value", "Type"};
    const int widths[] = {100, 100, 50};
    for (int c = 0; c < 3; ++c) {
        Model().SetHeading(c, QString::fromLatin1(headings[c]));
        SetColumnWidth(c, widths[c]);
        Model().SetColumnFont(c, 1);
    }
    SetColumnWidth(-1, 10);
    canStartEdit = [](int, int col) { return col == 0 || col == 1; };
    keyFilter = [this](int row, int col, int ch, const QString& text) { return AcceptKey(Param(row, col), ch, text); };
    onCellDoubleClicked = [this](int row, int col) {
        if (col == 0 || col == 1) {
            StartEdit(row, col);
        }
    };
}

// Static, so the rules can be used without a grid. Names are limited to 40 characters and texts to
// 30; a number outside CellKind refuses each key.
bool UGExperInfoGrid::AcceptKey(int param, int ch, const QString& text)
{
    switch (param) {
    case kName:
        return exper_grid::AcceptLimited(ch, text, 40);
    case kText:
        return exper_grid::AcceptLimited(ch, text, 30);
    case kInteger:
        return exper_grid::AcceptInteger(ch, text);
    case kFloat:
        return exper_grid::AcceptNumeric(ch, text, 2);
    default:
        return false;
    }
}

void UGExperInfoGrid::FitValueColumn(int width)
{
    const int rest = ColumnWidth(-1) + ColumnWidth(0) + ColumnWidth(2) + verticalScrollBar()->sizeHint().width();
    // With fixed parts of 10 + 100 + 50 + 16 = 176, a width of 300 leaves 124 for the value.
    // Narrower widths stop at 0.
    SetColumnWidth(1, std::max(0, width - rest));
}

} // namespace kst
