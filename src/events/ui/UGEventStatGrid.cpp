/*
 * Shows the event statistics as a table with a painted two-row heading, a name beside each row and
 * a "No." label over the corner. The row names and the decimals of the cells are kept in lists
 * parallel to the grid's rows, so rows have to be added and removed through the insert and remove
 * methods here, which keep all three in step. Double clicks and menu commands change no record:
 * they go out through the post callback as frame messages carrying a row.
 */
#include "events/ui/UGEventStatGrid.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <algorithm>

#include "shell/FrameMessages.h"

namespace kst {

namespace {

const QColor kHeadingColor(182, 207, 242);

// Upper heading per column (empty where a join from the left covers it) and lower heading.
const char* const kUpper[UGEventStatGrid::kColumns] = {"Event Name", "Target", "", "Object", "Output",
                                                       "Count", "Time, s", "", "", ""};
// Columns 0, 3, 4 and 5 have no lower text and get one box of full height. The upper text of
// column 8 is empty here because UpperHeading takes it from the track length heading.
const char* const kLower[UGEventStatGrid::kColumns] = {"", "Type", "Current Value", "", "", "", "Last", "Cumulative",
                                                       "Last", "Cumulative"};

// The two heading rows painted over the column sections: a heading joined over two columns is
// one box, a heading with nothing below it fills both rows.
class StatHeading final : public QHeaderView {
public:
    StatHeading(UGEventStatGrid& grid) : QHeaderView(Qt::Horizontal, &grid), grid_(grid) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        p.setFont(UGEventStatGrid::HeadingFont());
        const int h = height();
        // The lower box takes h - half, so an odd height leaves no gap: 41 gives 20 above and 21
        // below.
        const int half = h / 2;
        auto box = [&](const QRect& r, const QString& text) {
            p.fillRect(r, kHeadingColor);
            p.setPen(QColor(128, 128, 128));
            // A one-pixel outline is drawn one pixel beyond the rectangle's right and bottom, so
            // the box is shrunk to keep its frame inside.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text);
        };
        for (int col = 0; col < count(); ++col) {
            int first = col, span = 1;
            UGEventStatGrid::UpperSpan(col, first, span);
            const int x = sectionViewportPosition(col);
            const int w = sectionSize(col);
            const QString lower = grid_.LowerHeading(col);
            // The first column of a join paints the upper box for both. Column 6 sums the widths
            // of 6 and 7 and paints "Time, s" over them; column 7 gets first = 6 and paints just
            // its lower "Cumulative". Summing the live section sizes keeps the box right after a
            // column is resized.
            if (first == col) {
                int width = 0;
                for (int k = 0; k < span; ++k) width += sectionSize(col + k);
                box(QRect(x, 0, width, lower.isEmpty() && span == 1 ? h : half), grid_.UpperHeading(col));
            }
            if (!lower.isEmpty() || span > 1) box(QRect(x, half, w, h - half), lower);
        }
    }

private:
    UGEventStatGrid& grid_;
};

// Row headings from the grid's list: each row's record's short name.
class RowHeadings final : public QHeaderView {
public:
    RowHeadings(UGEventStatGrid& grid) : QHeaderView(Qt::Vertical, &grid), grid_(grid) {}

protected:
    void paintSection(QPainter* p, const QRect& r, int row) const override {
        // The painter is shared by all sections the header draws, so its pen and font are put back
        // afterwards.
        p->save();
        p->fillRect(r, grid_.BackColor());
        p->setPen(QColor(128, 128, 128));
        p->drawRect(r.adjusted(0, 0, -1, -1));
        p->setPen(Qt::black);
        p->setFont(GridView::MakeFont(QStringLiteral("Tahoma"), 13, 2));
        p->drawText(r.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, grid_.RowHeading(row));
        p->restore();
    }

private:
    UGEventStatGrid& grid_;
};

} // namespace

QFont UGEventStatGrid::HeadingFont() { return MakeFont(QStringLiteral("Tahoma"), 13, 700); }

UGEventStatGrid::UGEventStatGrid(QWidget* parent) : GridView(parent)
{
    // Both headings are replaced before anything is set on them, since settings made earlier would
    // stay with the headers they replace.
    setHorizontalHeader(new StatHeading(*this));
    setVerticalHeader(new RowHeadings(*this));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setStretchLastSection(false);
    SetColumnCount(kColumns);
    SetRowCount(0);
    SetHeadingHeight(40);
    SetColors(kHeadingColor, back_);
    SetFonts(HeadingFont(), MakeFont(QStringLiteral("Tahoma"), 13, 2));
    // The model holds the two texts as one string with a line break; the painting does not read it
    // but asks UpperHeading and LowerHeading.
    for (int col = 0; col < kColumns; ++col) Model().SetHeading(col, UpperHeading(col) + QStringLiteral("\n") + LowerHeading(col));
    SetArrowOnCurrentRow(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    menu_ = new QMenu(this);
    connect(menu_, &QMenu::triggered, this, [this](QAction* a) { OnMenuCommand(a->data().toInt()); });
    corner_ = new QLabel(QStringLiteral("No."), this);
    corner_->setAlignment(Qt::AlignCenter);
    corner_->setAutoFillBackground(true);
    QPalette pal = corner_->palette();
    pal.setColor(QPalette::Window, kHeadingColor);
    corner_->setPalette(pal);
    corner_->setFont(HeadingFont());
    for (QHeaderView* h : {horizontalHeader(), verticalHeader()}) {
        h->setContextMenuPolicy(Qt::CustomContextMenu);
        // Over a heading the menu is not rebuilt. It keeps the entries of the last right click
        // over the cells, and before the first such click it is empty and is not shown.
        connect(h, &QWidget::customContextMenuRequested, this, [this, h](const QPoint& at) {
            QMenu* menu = PrepareMenu(at, false);
            if (!menu->isEmpty()) menu->popup(h->mapToGlobal(at));
        });
    }
    onCellDoubleClicked = [this](int row, int) {
        clickedRow_ = row;
        if (post) post(frame_msg::kStatRowOpen, row);
    };
}

UGEventStatGrid::~UGEventStatGrid() = default;

void UGEventStatGrid::SetBackColor(const QColor& color) { back_ = color; }

void UGEventStatGrid::SetCellDecimals(int col, int row, int decimals)
{
    // The row is tested against the grid's row count but indexes decimals_, which relies on both
    // having the same length.
    if (row < 0 || row >= RowCount() || col < 0 || col >= kColumns) return;
    decimals_[static_cast<size_t>(row)][static_cast<size_t>(col)] = decimals;
    // Places from 0 to 3 also write a starting zero, so 2 shows "0.00". Other values are stored
    // but leave the text as it is; the cell is aligned right either way.
    if (decimals >= 0 && decimals <= 3) SetText(row, col, QString::number(0.0, 'f', decimals));
    SetAlignment(row, col, Qt::AlignRight | Qt::AlignVCenter);
}

int UGEventStatGrid::CellDecimals(int col, int row) const
{
    // The answer -1 stands both for a cell outside the table and for one whose decimals were never
    // set.
    if (row < 0 || row >= static_cast<int>(decimals_.size()) || col < 0 || col >= kColumns) return -1;
    return decimals_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

QString UGEventStatGrid::UpperHeading(int col) const
{
    if (col == 8) return trackLength_;
    return col >= 0 && col < kColumns ? QString::fromUtf8(kUpper[col]) : QString();
}

QString UGEventStatGrid::LowerHeading(int col) const
{
    return col >= 0 && col < kColumns ? QString::fromUtf8(kLower[col]) : QString();
}

// Gives the leftmost column of the join that col belongs to and its width in columns: 7 gives
// first 6 and count 2, 3 gives first 3 and count 1.
void UGEventStatGrid::UpperSpan(int col, int& first, int& count)
{
    first = col;
    count = 1;
    if (col == 1 || col == 6 || col == 8) count = 2;
    if (col == 2 || col == 7 || col == 9) {
        first = col - 1;
        count = 2;
    }
}

void UGEventStatGrid::SetTrackLengthHeading(const QString& text)
{
    trackLength_ = text;
    Model().SetHeading(8, trackLength_ + QStringLiteral("\n") + LowerHeading(8));
    // The heading is painted from the grid's own text, so its viewport is asked to repaint
    // explicitly.
    horizontalHeader()->viewport()->update();
}

QString UGEventStatGrid::CornerText() const { return corner_->text(); }

void UGEventStatGrid::SetRowHeading(int row, const QString& text)
{
    if (row < 0 || row >= static_cast<int>(rowHeadings_.size())) return;
    rowHeadings_[static_cast<size_t>(row)] = text;
    verticalHeader()->viewport()->update();
}

QString UGEventStatGrid::RowHeading(int row) const
{
    return row >= 0 && row < static_cast<int>(rowHeadings_.size()) ? rowHeadings_[static_cast<size_t>(row)] : QString();
}

// The kit adds and removes rows at the end: the cells below move by hand.
void UGEventStatGrid::InsertRowAt(int row)
{
    const int n = RowCount();
    // A row outside the range is moved to the nearest end, so a value beyond the last row appends.
    row = std::clamp(row, 0, n);
    SetRowCount(n + 1);
    // Copies from the bottom up so that no cell is overwritten before it has moved. With 3 rows
    // and an insert at 1, row 3 takes row 2, row 2 takes row 1, and row 1 is then blanked.
    for (int r = n; r > row; --r)
        for (int c = 0; c < kColumns; ++c) *Cell(r, c) = *Cell(r - 1, c);
    for (int c = 0; c < kColumns; ++c) *Cell(row, c) = GridCell();
    rowHeadings_.insert(rowHeadings_.begin() + row, QString());
    decimals_.insert(decimals_.begin() + row, std::vector<int>(kColumns, -1));
    for (int r = row; r <= n; ++r) Redraw(r);
    verticalHeader()->viewport()->update();
}

void UGEventStatGrid::RemoveRowAt(int row)
{
    const int n = RowCount();
    if (row < 0 || row >= n) return;
    // Copies from the top down, the reverse of an insert. Removing row 1 of 4 puts row 2 into 1
    // and row 3 into 2; the leftover last row is then cut off.
    for (int r = row; r + 1 < n; ++r)
        for (int c = 0; c < kColumns; ++c) *Cell(r, c) = *Cell(r + 1, c);
    SetRowCount(n - 1);
    rowHeadings_.erase(rowHeadings_.begin() + row);
    decimals_.erase(decimals_.begin() + row);
    for (int r = row; r + 1 < n; ++r) Redraw(r);
    verticalHeader()->viewport()->update();
}

void UGEventStatGrid::RemoveAllRows()
{
    SetRowCount(0);
    rowHeadings_.clear();
    decimals_.clear();
}

QMenu* UGEventStatGrid::PrepareMenu(const QPoint& pos, bool overCells)
{
    if (overCells) {
        // Clearing first keeps the entries from piling up with each right click. The data of an
        // entry is the id that OnMenuCommand receives.
        menu_->clear();
        menu_->addAction(QStringLiteral("Reset Selected Event"))->setData(kCmdResetSelected);
        menu_->addAction(QStringLiteral("Reset All Events"))->setData(kCmdResetAll);
        const QModelIndex at = indexAt(pos);
        // A click below the last row hits no cell and gives -1, which a reset of the selected
        // event then posts as its row.
        clickedRow_ = at.isValid() ? at.row() : -1;
    } else {
        // A command chosen over a heading names no row.
        clickedRow_ = -1;
    }
    return menu_;
}

// The cell area's right click (positions in the viewport); the headings have their own below.
void UGEventStatGrid::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = PrepareMenu(event->pos(), true);
    menu->popup(event->globalPos());
}

void UGEventStatGrid::OnMenuCommand(int id)
{
    if (!post) return;
    // Uses the row remembered when the menu opened, since the command carries no position of its
    // own.
    if (id == kCmdResetSelected) post(frame_msg::kResetStatRow, clickedRow_);
    if (id == kCmdResetAll) post(frame_msg::kResetEventCounters, -1);
}

void UGEventStatGrid::updateGeometries()
{
    GridView::updateGeometries();
    // Qt may ask for the geometry while the constructor is still setting up the headings, before
    // the label exists. The base class runs first so that the header sizes used here are current.
    if (corner_ != nullptr) {
        const int f = frameWidth();
        corner_->setGeometry(f, f, verticalHeader()->width(), horizontalHeader()->height());
        corner_->raise();
    }
}

} // namespace kst
