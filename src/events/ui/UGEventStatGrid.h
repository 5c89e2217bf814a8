#pragma once
#include <QFont>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/ui/GridView.h"

class QLabel;
class QMenu;

namespace kst {

// The table of the live event statistics: ten columns under two heading rows (joined where a
// heading spans columns), the row headings that name each row's record, and the double click and
// the two menu commands that it turns into requests to the main window. Its owner, the statistics
// view, adds and fills the rows.
class UGEventStatGrid final : public GridView {
    Q_OBJECT
public:
    static constexpr int kColumns = 10;
    static constexpr int kCmdResetSelected = 4000;
    static constexpr int kCmdResetAll = 5000;

    explicit UGEventStatGrid(QWidget* parent = nullptr);
    ~UGEventStatGrid() override;

    // The cell background of rows (the owner paints row headings and undoes highlights with it).
    void SetBackColor(const QColor& color);
    QColor BackColor() const { return back_; }
    // The cell gets that many decimals and, for 0 to 3, the number 0.
    void SetCellDecimals(int col, int row, int decimals);
    int CellDecimals(int col, int row) const;

    // The heading rows: upper (joined over the columns a heading spans) and lower.
    QString UpperHeading(int col) const;
    QString LowerHeading(int col) const;
    // The first column and the number of columns the upper heading of col spans.
    static void UpperSpan(int col, int& first, int& count);
    // The bold font of the two heading rows.
    static QFont HeadingFont();
    void SetTrackLengthHeading(const QString& text);
    QString CornerText() const;

    // Row headings, moved with the rows when a row is inserted or removed in the middle.
    void SetRowHeading(int row, const QString& text);
    QString RowHeading(int row) const;
    void InsertRowAt(int row);
    void RemoveRowAt(int row);
    void RemoveAllRows();

    // The menu of a right click at pos (viewport coordinates): rebuilt over cells with the two
    // commands and the clicked row stored; over headings it keeps what it had (empty before the
    // first click over a cell). Returned for the caller to show.
    QMenu* PrepareMenu(const QPoint& pos, bool overCells);
    QMenu* Menu() const { return menu_; }
    // The row of the last double click or "Reset Selected Event" (negative over a heading).
    int ClickedRow() const { return clickedRow_; }

    // The requests to the main window: message and row (-1 none).
    std::function<void(uint32_t message, int row)> post;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void updateGeometries() override;

private:
    void OnMenuCommand(int id);

    QColor back_{255, 255, 255};
    std::vector<QString> rowHeadings_;
    std::vector<std::vector<int>> decimals_;
    QString trackLength_ = QStringLiteral("Track Length, pix");
    QMenu* menu_ = nullptr;
    QLabel* corner_ = nullptr;
    int clickedRow_ = -1;
};

} // namespace kst
