/*
 * Gives a GridView the shared look of the experiment grids and decides, key by key, whether a
 * typed character may enter a cell. The Accept functions keep no state: each judges one key from
 * the text before it.
 */
#include "experiments/ui/ExperGridLook.h"

#include "foundation/ui/GridView.h"

namespace kst::exper_grid {

void SetUp(GridView& grid, const QColor& cellColor, bool headingRow)
{
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.SetTrimEdits(true);
    grid.SetColors(kHeadingColor, cellColor);
    grid.SetFonts(GridView::MakeFont(QStringLiteral("Tahoma"), 13, 700), GridView::MakeFont(QStringLiteral("Tahoma"), 13, 2));
    grid.SetHeadingHeight(headingRow ? 20 : 0);
    // Empties the grid, so SetUp has to run before the first AppendRow.
    grid.SetRowCount(0);
}

int AppendRow(GridView& grid)
{
    const int row = grid.RowCount();
    grid.SetRowCount(row + 1);
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        grid.SetAlignment(row, c, Qt::AlignLeft | Qt::AlignVCenter);
    }
    return row;
}

bool AcceptLimited(int ch, const QString& text, int limit)
{
    return text.size() < limit || ch == kBackspace || ch == kDelete;
}

bool AcceptInteger(int ch, const QString& text)
{
    if (ch == kBackspace || ch == kDelete) {
        return true;
    }
    return text.size() < 10 && ch >= '0' && ch <= '9';
}

bool AcceptNumeric(int ch, const QString& text, int maxDecimals)
{
    if (ch == kBackspace || ch == kDelete) {
        return true;
    }
    if (text.size() >= 6) {
        return false;
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (ch == '.') {
        return dot < 0;
    }
    if (ch < '0' || ch > '9') {
        return false;
    }
    // Decimals are the characters after the stop: "1.25" has 4 - 1 - 1 = 2, so with maxDecimals 2
    // a further digit is refused, even one meant to go before the stop.
    return maxDecimals < 0 || dot < 0 || text.size() - dot - 1 < maxDecimals;
}

bool AcceptExperimentNameKey(int ch, const QString& text)
{
    if (text.size() >= 40) {
        return ch == kBackspace || ch == kDelete;
    }
    static const QString kRefused = QStringLiteral("#%&{}\\<>*?/$!':+|=@`\"~");
    // Backspace (8) and delete (127) pass here because they lie outside the range 32 to 126.
    return ch < 32 || ch > 126 || !kRefused.contains(QChar(ch));
}

} // namespace kst::exper_grid
