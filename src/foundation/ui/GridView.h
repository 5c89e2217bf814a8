#pragma once
#include <QLineEdit>
#include <QPointer>
#include <QTableView>

#include <functional>

#include "foundation/ui/GridModel.h"

namespace kst {

// The spreadsheet grid of the program's windows (experiments, descriptors, sessions, statistics,
// overlays): a QTableView over a GridModel with a top heading row, a row heading column that can
// show an arrow, per-cell texts, colours, fonts and numbers, check cells, one selection at a time
// and in-place editing that its owner controls through the hooks below.
//
// Editing: StartEdit opens a line editor over the cell (when canStartEdit allows it). Each typed
// character goes through keyFilter first (8 is backspace, 127 delete; keys without a character
// and control keys pass). Enter or leaving the editor finishes, Escape cancels; onEditFinished
// receives the text (trimmed when trimEdits is on) and answers whether the edit is over: false
// keeps the editor open with the text as it stands. Pasted text does not pass the key filter, so
// an owner that must refuse characters checks them again in onEditFinished. On an accepted,
// uncancelled edit the cell shows the finished text.
class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    GridModel& Model() { return *model_; }
    const GridModel& Model() const { return *model_; }

    // ---- shape and look
    void SetColumnCount(int n) { model_->SetColumnCount(n); }
    void SetRowCount(int n);
    int RowCount() const { return model_->rowCount(); }
    int ColumnCount() const { return model_->columnCount(); }
    // Height of the top heading row; 0 hides it.
    void SetHeadingHeight(int h);
    // Width of a column; col -1 is the row heading column (0 hides it).
    void SetColumnWidth(int col, int width);
    int ColumnWidth(int col) const;
    void SetRowHeight(int h);
    void SetColors(const QColor& heading, const QColor& cell);
    void SetFonts(const QFont& heading, const QFont& cell) { model_->SetFonts(heading, cell); }
    // A font as the windows name it: family, pixel height, weight (700 and more bold).
    static QFont MakeFont(const QString& family, int height, int weight);
    // Suspends painting while many cells change; resuming repaints the whole grid.
    void SetRedraw(bool on);

    // ---- cells
    void SetText(int row, int col, const QString& text);
    QString Text(int row, int col) const;
    void SetTextColor(int row, int col, const QColor& color);
    QColor TextColor(int row, int col) const;
    void SetBackground(int row, int col, const QColor& color);
    void SetParam(int row, int col, int param);
    int Param(int row, int col) const;
    void SetAlignment(int row, int col, Qt::Alignment a);
    void SetCheckCell(int row, int col, bool checked);
    bool IsChecked(int row, int col) const;
    GridCell* Cell(int row, int col) { return model_->Cell(row, col); }
    // Repaints after fields of Cell() were changed in place (col -1: the row).
    void Redraw(int row, int col = -1) { model_->CellChanged(row, col); }
    // Whether the arrow follows the current row, or the owner places it with SetArrowRow.
    void SetArrowOnCurrentRow(bool on) { arrowOnCurrent_ = on; }
    void SetArrowRow(int row) { model_->SetArrowRow(row); }

    // ---- current cell and selection
    void SetCurrentCell(int row, int col);
    int CurrentRow() const;
    int CurrentColumn() const;
    // Selects columns 0 to the last of row, with the cursor on column 0.
    void SelectRow(int row);
    void ClearGridSelection();

    // ---- editing
    bool StartEdit(int row, int col);
    bool IsEditing() const { return !editor_.isNull(); }
    // The open editor (null when none).
    QLineEdit* Editor() const { return editor_.data(); }
    int EditRow() const { return editRow_; }
    int EditColumn() const { return editCol_; }
    // Finishes the open edit as Enter (cancel false) or Escape (true) would; true when it closed.
    bool FinishEdit(bool cancel);
    void SetTrimEdits(bool on) { trimEdits_ = on; }
    void SetMaxEditLength(int n) { maxEditLength_ = n; }

    // ---- hooks (all optional)
    // A press of the left button on a cell (col -1: the row heading).
    std::function<void(int row, int col)> onCellPressed;
    std::function<void(int row, int col)> onCellDoubleClicked;
    std::function<bool(int row, int col)> canStartEdit;
    // ch: the typed character (8 backspace, 127 delete); text: the editor's text before it.
    std::function<bool(int row, int col, int ch, const QString& text)> keyFilter;
    std::function<bool(int row, int col, const QString& text, bool cancelled)> onEditFinished;
    // A click or Space on a check cell; answering false keeps the old state.
    std::function<bool(int row, int col, bool checked)> onCheckToggled;
    // The current row changed (by mouse, keys or code).
    std::function<void(int row)> onCurrentRowChanged;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;

private:
    void ToggleCheck(int row, int col);
    bool FilterKey(QKeyEvent* event);

    GridModel* model_;
    QPointer<QLineEdit> editor_;
    int editRow_ = -1;
    int editCol_ = -1;
    int maxEditLength_ = 32767;
    bool trimEdits_ = true;
    bool arrowOnCurrent_ = true;
    bool finishing_ = false;
};

} // namespace kst
