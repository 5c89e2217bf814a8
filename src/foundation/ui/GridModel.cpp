/*
 * Holds a table of cells for a Qt view and answers its queries for text, colours, fonts, check
 * marks and a row arrow. Looks are resolved on each query, from the cell's own value through the
 * column's to the grid's. Every row and the heading list are kept at columns_ entries by
 * SetColumnCount and SetRowCount, which is what lets Cell check a column against columns_ alone.
 * Code that edits a cell through the pointer from Cell calls CellChanged afterwards, so that
 * attached views repaint.
 */
#include "foundation/ui/GridModel.h"

#include <QBrush>
#include <QPainter>
#include <QPolygon>

namespace kst {

namespace {
// Draws a black triangle pointing right, its tip at (7, 5) on an 8 by 10 transparent pixmap.
// QPixmap needs a running GUI application, so a GridModel cannot be created before one.
QPixmap MakeArrow()
{
    QPixmap p(8, 10);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({QPoint(1, 0), QPoint(7, 5), QPoint(1, 10)}));
    return p;
}
} // namespace

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent), arrow_(MakeArrow()) {}

// A valid parent is a cell, and cells of a table have no children.
int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

// Null for a position outside the grid. The pointer goes straight into the row's storage, so it
// must not be kept across a change of column count or the removal of its row.
const GridCell* GridModel::Cell(int row, int col) const
{
    if (row < 0 || col < 0 || row >= static_cast<int>(rows_.size()) || col >= columns_) {
        return nullptr;
    }
    return &rows_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

GridCell* GridModel::Cell(int row, int col)
{
    return const_cast<GridCell*>(static_cast<const GridModel*>(this)->Cell(row, col));
}

// A negative font number means "not set" and falls through from cell to column to default. With
// cell -1 and column 0 the heading font is used; any result other than 0 gives the cell font.
QFont GridModel::FontOf(const GridCell& c, int col) const
{
    int f = c.font;
    if (f < 0) {
        f = col < static_cast<int>(columnFonts_.size()) && columnFonts_[static_cast<size_t>(col)] >= 0
                ? columnFonts_[static_cast<size_t>(col)]
                : defaultFont_;
    }
    return f == 0 ? headingFont_ : cellFont_;
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    const GridCell* c = Cell(index.row(), index.column());
    if (c == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return c->text;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(c->alignment);
    case Qt::ForegroundRole:
        return QBrush(c->textColor.isValid() ? c->textColor : QColor(Qt::black));
    case Qt::BackgroundRole: {
        if (c->background.isValid()) {
            return QBrush(c->background);
        }
        const auto col = static_cast<size_t>(index.column());
        if (col < columnColors_.size() && columnColors_[col].isValid()) {
            return QBrush(columnColors_[col]);
        }
        return QBrush(cellColor_);
    }
    case Qt::FontRole:
        return FontOf(*c, index.column());
    case Qt::CheckStateRole:
        if (c->checkable) {
            return c->checked ? Qt::Checked : Qt::Unchecked;
        }
        // An empty value means no check box at all, whereas Unchecked would draw an empty one.
        return {};
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        switch (role) {
        case Qt::DisplayRole:
            return Heading(section);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(headingAlignment_);
        case Qt::BackgroundRole:
            return QBrush(headingColor_);
        case Qt::FontRole:
            return headingFont_;
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        // Row headers show no numbers, only the arrow on its row.
        return QString();
    case Qt::DecorationRole:
        return section == arrowRow_ ? QVariant(arrow_) : QVariant();
    case Qt::BackgroundRole:
        return QBrush(headingColor_);
    default:
        return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Editing and check toggling are the view's own, so the item view's defaults never act.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Uses a full reset, so views drop their selection and current cell. Shrinking discards the cut
// cells and headings, but column fonts and colours stay and apply again if the column returns.
void GridModel::SetColumnCount(int n)
{
    n = std::max(0, n);
    beginResetModel();
    columns_ = n;
    for (auto& r : rows_) {
        r.resize(static_cast<size_t>(n));
    }
    headings_.resize(static_cast<size_t>(n));
    endResetModel();
}

void GridModel::SetRowCount(int n)
{
    n = std::max(0, n);
    const int old = static_cast<int>(rows_.size());
    if (n > old) {
        // Qt expects inclusive bounds, announced before the change: growing from 3 to 5 rows
        // inserts 3 to 4, and shrinking back removes 3 to 4.
        beginInsertRows(QModelIndex(), old, n - 1);
        rows_.resize(static_cast<size_t>(n), std::vector<GridCell>(static_cast<size_t>(columns_)));
        endInsertRows();
    } else if (n < old) {
        beginRemoveRows(QModelIndex(), n, old - 1);
        rows_.resize(static_cast<size_t>(n));
        endRemoveRows();
        // Forgets an arrow on a removed row; otherwise it would reappear when the grid grew again.
        if (arrowRow_ >= n) {
            arrowRow_ = -1;
        }
    }
}

// A negative column stands for the whole row. With no columns, last becomes -1 and nothing is
// emitted.
void GridModel::CellChanged(int row, int col)
{
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    const int first = col < 0 ? 0 : col;
    const int last = col < 0 ? columns_ - 1 : col;
    if (last >= 0) {
        emit dataChanged(index(row, first), index(row, last));
    }
}

void GridModel::SetHeading(int col, const QString& text)
{
    if (col >= 0 && col < columns_) {
        headings_[static_cast<size_t>(col)] = text;
        emit headerDataChanged(Qt::Horizontal, col, col);
    }
}

QString GridModel::Heading(int col) const
{
    return col >= 0 && col < static_cast<int>(headings_.size()) ? headings_[static_cast<size_t>(col)] : QString();
}

void GridModel::SetColors(const QColor& heading, const QColor& cell)
{
    headingColor_ = heading;
    cellColor_ = cell;
    // An empty grid has no valid corner indexes to report.
    if (columns_ > 0 && !rows_.empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columns_ - 1));
    }
}

void GridModel::SetFonts(const QFont& heading, const QFont& cell)
{
    headingFont_ = heading;
    cellFont_ = cell;
}

// Not checked against columns_, so a font may be set before its column exists. Gaps are filled
// with -1, "not set": column 2 on an empty list gives -1, -1, font.
void GridModel::SetColumnFont(int col, int font)
{
    if (col < 0) {
        return;
    }
    if (col >= static_cast<int>(columnFonts_.size())) {
        columnFonts_.resize(static_cast<size_t>(col) + 1, -1);
    }
    columnFonts_[static_cast<size_t>(col)] = font;
}

void GridModel::SetColumnColor(int col, const QColor& background)
{
    if (col < 0) {
        return;
    }
    if (col >= static_cast<int>(columnColors_.size())) {
        columnColors_.resize(static_cast<size_t>(col) + 1);
    }
    columnColors_[static_cast<size_t>(col)] = background;
}

// Both the old and the new row header are reported, so the arrow is erased as well as drawn. A
// negative row removes it, and a row past the end is remembered and shows once the grid grows that
// far.
void GridModel::SetArrowRow(int row)
{
    const int old = arrowRow_;
    arrowRow_ = row;
    if (old >= 0 && old < rowCount()) {
        emit headerDataChanged(Qt::Vertical, old, old);
    }
    if (row >= 0 && row < rowCount()) {
        emit headerDataChanged(Qt::Vertical, row, row);
    }
}

} // namespace kst
