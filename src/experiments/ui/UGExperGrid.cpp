/*
 * Lists experiments in four columns, marks one row by text colour and stretches the name column to
 * the space left over. The highlight is kept in the cells themselves, not as a row number.
 */
#include "experiments/ui/UGExperGrid.h"

#include <QScrollBar>

#include "experiments/ui/ExperGridLook.h"

namespace kst {

UGExperGrid::UGExperGrid(QWidget* parent) : GridView(parent)
{
    setObjectName(QStringLiteral("UGExperGrid"));
    SetColumnCount(4);
    exper_grid::SetUp(*this, exper_grid::kExperimentCellColor);
    const char* headings[] = {"Name", "N Sessions", "Date", "Time"};
    const int widths[] = {100, 70, 65, 50};
    for (int c = 0; c < 4; ++c) {
        Model().SetHeading(c, QString::fromLatin1(headings[c]));
        SetColumnWidth(c, widths[c]);
        Model().SetColumnFont(c, 1);
    }
    SetColumnWidth(-1, 10);
    // The arrow marks the current experiment, wherever the cursor is.
    SetArrowOnCurrentRow(false);
}

void UGExperGrid::HighlightRow(int row)
{
    // Every row is recoloured, so the previous highlight disappears without being remembered. Row
    // -1 matches none, which is how ClearHighlight works.
    for (int r = 0; r < RowCount(); ++r) {
        for (int c = 0; c < 4; ++c) {
            if (GridCell* cell = Cell(r, c)) {
                cell->textColor = r == row ? exper_grid::kHighlight : QColor(Qt::black);
            }
        }
    }
    // The colours were changed directly in the cells, so a repaint is requested here.
    viewport()->update();
}

void UGExperGrid::ClearHighlight() { HighlightRow(-1); }

void UGExperGrid::FitNameColumn(int width)
{
    const int rest = ColumnWidth(-1) + ColumnWidth(1) + ColumnWidth(2) + ColumnWidth(3) + verticalScrollBar()->sizeHint().width();
    // With fixed parts of 10 + 70 + 65 + 50 + 15 = 210, a width of 400 leaves 190; a width below
    // 210 gives 0.
    SetColumnWidth(0, std::max(0, width - rest));
}

} // namespace kst
