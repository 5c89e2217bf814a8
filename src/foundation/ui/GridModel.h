#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

#include <vector>

namespace kst {

// One cell of a grid: what it shows, how, and the number its owner attaches to it (the key
// filters read it to tell a name cell from a value cell).
struct GridCell {
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor textColor;  // invalid: black
    QColor background; // invalid: the grid's cell colour
    int font = -1;     // -1: the column's font; else 0 heading font, 1 cell font
    int param = 0;
    bool checkable = false;
    bool checked = false;
};

// The cells of a GridView: rows x columns of GridCell plus the top heading texts and the row
// heading column (its colour, and an arrow on one row). Everything the grid shows is read from
// here; the owner changes it through GridView.
class GridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void SetColumnCount(int n);
    // Rows are added empty (cells in the grid's cell colour) and removed from the end.
    void SetRowCount(int n);
    // Null for a cell out of range.
    GridCell* Cell(int row, int col);
    const GridCell* Cell(int row, int col) const;
    // Repaints a cell (col -1: the whole row) after its fields were changed in place.
    void CellChanged(int row, int col);

    void SetHeading(int col, const QString& text);
    QString Heading(int col) const;
    void SetHeadingAlignment(Qt::Alignment a) { headingAlignment_ = a; }
    void SetColors(const QColor& heading, const QColor& cell);
    QColor HeadingColor() const { return headingColor_; }
    QColor CellColor() const { return cellColor_; }
    void SetFonts(const QFont& heading, const QFont& cell);
    const QFont& CellFont() const { return cellFont_; }
    // The font of cells that name none: index 0 the heading font, 1 the cell font.
    void SetColumnFont(int col, int font);
    void SetDefaultFont(int font) { defaultFont_ = font; }
    void SetColumnColor(int col, const QColor& background);
    // The row whose row heading shows the arrow; -1 none.
    void SetArrowRow(int row);
    int ArrowRow() const { return arrowRow_; }

private:
    QFont FontOf(const GridCell& c, int col) const;

    std::vector<std::vector<GridCell>> rows_;
    std::vector<QString> headings_;
    std::vector<int> columnFonts_;
    std::vector<QColor> columnColors_;
    int columns_ = 0;
    int defaultFont_ = 1;
    int arrowRow_ = -1;
    Qt::Alignment headingAlignment_ = Qt::AlignCenter;
    QColor headingColor_{182, 207, 242};
    QColor cellColor_{255, 255, 255};
    QFont headingFont_;
    QFont cellFont_;
    QPixmap arrow_;
};

} // namespace kst
