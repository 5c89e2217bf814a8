/*
 * Puts a table view in front of a GridModel and lets the owner steer it through optional hooks.
 * Setters change a cell in place and tell the model to repaint it, while presses and keys go
 * through checks, hooks and the open editor before they take effect. An edit runs from StartEdit
 * through eventFilter to FinishEdit, which share editor_, the edited row and column, and
 * finishing_. Hooks may refill the grid while they run, so code after such a call looks again at
 * the editor or cell before using it.
 */
#include "foundation/ui/GridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace kst {

GridView::GridView(QWidget* parent) : QTableView(parent), model_(new GridModel(this))
{
    setModel(model_);
    // Qt's own cell editors stay off, so an edit begins through StartEdit and its hooks.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setContextMenuPolicy(Qt::NoContextMenu);
    setWordWrap(true);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setStretchLastSection(false);
    connect(verticalHeader(), &QHeaderView::sectionPressed, this, [this](int row) {
        // An open edit has to close first: if the owner refuses its text, the press neither moves
        // the selection nor reaches onCellPressed.
        if (IsEditing() && !FinishEdit(false)) {
            return;
        }
        SelectRow(row);
        if (onCellPressed) {
            onCellPressed(row, -1);
        }
    });
}

GridView::~GridView() = default;

QFont GridView::MakeFont(const QString& family, int height, int weight)
{
    // The height is in pixels, not points, and weight knows two steps: 600 gives a normal font,
    // 700 a bold one.
    QFont f(family);
    f.setPixelSize(height);
    f.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
    return f;
}

void GridView::SetRowCount(int n)
{
    // Rows go from the end, so with n = 5 an edit in row 4 goes on and one in row 5 is dropped.
    // onEditFinished is not called for it.
    if (IsEditing() && editRow_ >= n) {
        // The edited row is gone: its editor closes without a verdict.
        QLineEdit* e = editor_;
        // Cleared before hide, because hiding takes the focus away and eventFilter would otherwise
        // see the editor as still open and finish the edit.
        editor_.clear();
        e->hide();
        // Deleted later, since this can run inside onEditFinished, called from the editor's own
        // event.
        e->deleteLater();
    }
    model_->SetRowCount(n);
}

void GridView::SetHeadingHeight(int h)
{
    if (h <= 0) {
        horizontalHeader()->hide();
        return;
    }
    horizontalHeader()->show();
    horizontalHeader()->setFixedHeight(h);
}

void GridView::SetColumnWidth(int col, int width)
{
    if (col < 0) {
        if (width <= 0) {
            verticalHeader()->hide();
        } else {
            verticalHeader()->show();
            verticalHeader()->setFixedWidth(width);
        }
        return;
    }
    setColumnWidth(col, std::max(0, width));
}

int GridView::ColumnWidth(int col) const
{
    if (col < 0) {
        return verticalHeader()->isVisible() ? verticalHeader()->width() : 0;
    }
    return columnWidth(col);
}

// Sets the default size rather than the size of single rows, so rows added later get it too.
// Heights below 1 become 1.
void GridView::SetRowHeight(int h) { verticalHeader()->setDefaultSectionSize(std::max(1, h)); }

void GridView::SetColors(const QColor& heading, const QColor& cell)
{
    model_->SetColors(heading, cell);
    // The area below the last row takes the cell colour too.
    QPalette p = palette();
    p.setColor(QPalette::Base, cell);
    setPalette(p);
}

void GridView::SetRedraw(bool on)
{
    // An on/off state, not a count: one call with true ends the pause however many calls with
    // false came before.
    setUpdatesEnabled(on);
    if (on) {
        viewport()->update();
    }
}

void GridView::SetText(int row, int col, const QString& text)
{
    // A cell out of range is skipped silently, here and in the other cell setters.
    if (GridCell* c = model_->Cell(row, col)) {
        c->text = text;
        model_->CellChanged(row, col);
    }
}

QString GridView::Text(int row, int col) const
{
    const GridCell* c = model_->Cell(row, col);
    return c != nullptr ? c->text : QString();
}

void GridView::SetTextColor(int row, int col, const QColor& color)
{
    if (GridCell* c = model_->Cell(row, col)) {
        c->textColor = color;
        model_->CellChanged(row, col);
    }
}

QColor GridView::TextColor(int row, int col) const
{
    const GridCell* c = model_->Cell(row, col);
    return c != nullptr && c->textColor.isValid() ? c->textColor : QColor(Qt::black);
}

void GridView::SetBackground(int row, int col, const QColor& color)
{
    if (GridCell* c = model_->Cell(row, col)) {
        c->background = color;
        model_->CellChanged(row, col);
    }
}

void GridView::SetParam(int row, int col, int param)
{
    // The number is for the owner's use, so no repaint is asked for.
    if (GridCell* c = model_->Cell(row, col)) {
        c->param = param;
    }
}

int GridView::Param(int row, int col) const
{
    const GridCell* c = model_->Cell(row, col);
    return c != nullptr ? c->param : 0;
}

void GridView::SetAlignment(int row, int col, Qt::Alignment a)
{
    if (GridCell* c = model_->Cell(row, col)) {
        c->alignment = a;
        model_->CellChanged(row, col);
    }
}

void GridView::SetCheckCell(int row, int col, bool checked)
{
    // Sets the state directly, without asking onCheckToggled; that hook is for the user's clicks
    // and Space.
    if (GridCell* c = model_->Cell(row, col)) {
        c->checkable = true;
        c->checked = checked;
        model_->CellChanged(row, col);
    }
}

bool GridView::IsChecked(int row, int col) const
{
    const GridCell* c = model_->Cell(row, col);
    return c != nullptr && c->checkable && c->checked;
}

void GridView::SetCurrentCell(int row, int col)
{
    const QModelIndex i = model_->index(row, col);
    if (i.isValid()) {
        // NoUpdate moves the cursor and leaves the selection alone. The move still reaches
        // currentChanged, so the arrow and onCurrentRowChanged follow.
        selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    }
}

int GridView::CurrentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

int GridView::CurrentColumn() const { return currentIndex().isValid() ? currentIndex().column() : -1; }

void GridView::SelectRow(int row)
{
    if (row < 0 || row >= RowCount() || ColumnCount() == 0) {
        return;
    }
    const QItemSelection range(model_->index(row, 0), model_->index(row, ColumnCount() - 1));
    // The cursor moves without touching the selection; the next call then replaces it in one step.
    // With 4 columns, row 2 selects (2,0) to (2,3).
    selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
    selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
}

void GridView::ClearGridSelection() { selectionModel()->clearSelection(); }

bool GridView::StartEdit(int row, int col)
{
    if (model_->Cell(row, col) == nullptr) {
        return false;
    }
    // The earlier edit is settled before canStartEdit is asked, so the owner decides with that
    // result already stored. If it then says no, the earlier edit stays finished.
    if (IsEditing() && !FinishEdit(false)) {
        return false;
    }
    if (canStartEdit && !canStartEdit(row, col)) {
        return false;
    }
    // Done before the editor exists, so a row change hook runs while no edit is open.
    SetCurrentCell(row, col);
    // A child of the viewport, because visualRect answers in viewport coordinates.
    auto* e = new QLineEdit(viewport());
    e->setObjectName(QStringLiteral("GridEditor"));
    e->setFrame(false);
    // Set before the text, so the cell's text is held to the limit as well as typing.
    e->setMaxLength(maxEditLength_);
    e->setFont(model_->data(model_->index(row, col), Qt::FontRole).value<QFont>());
    e->setText(Text(row, col));
    e->setGeometry(visualRect(model_->index(row, col)));
    e->installEventFilter(this);
    // eventFilter knows the editor by this pointer, so it and the edited cell are set before the
    // editor is shown and takes the focus.
    editor_ = e;
    editRow_ = row;
    editCol_ = col;
    e->show();
    e->setFocus(Qt::OtherFocusReason);
    return true;
}

bool GridView::FinishEdit(bool cancel)
{
    // While onEditFinished runs, a second call returns false. A StartEdit from inside that hook
    // therefore fails as long as the old editor is open.
    if (!IsEditing() || finishing_) {
        return false;
    }
    finishing_ = true;
    QString text = editor_->text();
    if (trimEdits_) {
        text = text.trimmed();
    }
    // Copied before the hook, which may change the grid and the edit state.
    const int row = editRow_;
    const int col = editCol_;
    // Called on cancel too, so the owner can also refuse an Escape. Without a hook the edit is
    // over.
    const bool done = onEditFinished ? onEditFinished(row, col, text, cancel) : true;
    finishing_ = false;
    if (!IsEditing()) {
        // The owner refilled the grid meanwhile and the editor went with its row.
        return true;
    }
    if (!done) {
        // A message shown by the hook may have taken the focus; the user goes on typing in the
        // same editor.
        editor_->setFocus(Qt::OtherFocusReason);
        return false;
    }
    QLineEdit* e = editor_;
    editor_.clear();
    // The filter comes off before hide, so the focus loss this causes does not come back to
    // eventFilter.
    e->removeEventFilter(this);
    e->hide();
    e->deleteLater();
    if (!cancel) {
        SetText(row, col, text);
    }
    setFocus(Qt::OtherFocusReason);
    return true;
}

bool GridView::FilterKey(QKeyEvent* event)
{
    int ch = 0;
    if (event->key() == Qt::Key_Backspace) {
        ch = 8;
    } else if (event->key() == Qt::Key_Delete) {
        ch = 127;
    } else {
        const QString t = event->text();
        // Characters below 32, such as Tab (9), count as keys without a character and pass
        // unasked.
        if (t.isEmpty() || t.at(0).unicode() < 32 || (event->modifiers() & Qt::ControlModifier)) {
            return true; // cursor keys, shortcuts (paste included)
        }
        ch = t.at(0).unicode();
    }
    // True lets the key through to the editor; eventFilter turns it round, since there true means
    // swallowed. The text passed on is the one before this key.
    return !keyFilter || keyFilter(editRow_, editCol_, ch, editor_->text());
}

bool GridView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != editor_.data()) {
        return QTableView::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The key is swallowed whatever the answer, so a refused Enter does nothing more in
            // the editor.
            FinishEdit(false);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            FinishEdit(true);
            return true;
        }
        return !FilterKey(key);
    }
    // Focus passing to the grid itself comes with a click on it, whose press finishes the edit
    // once; a box shown for a refusal takes the focus too and must not finish it again.
    if (event->type() == QEvent::FocusOut && !finishing_ && QApplication::activeModalWidget() == nullptr &&
        QApplication::focusWidget() != this && QApplication::focusWidget() != viewport()) {
        // The result is not needed: on a refusal FinishEdit itself brings the focus back to the
        // editor.
        FinishEdit(false);
    }
    // The editor still handles its own focus loss and other events.
    return false;
}

void GridView::mousePressEvent(QMouseEvent* event)
{
    // The editor's geometry and the event position are both in viewport coordinates. A refused
    // edit swallows the press, so cursor and selection stay.
    if (IsEditing() && !editor_->geometry().contains(event->position().toPoint()) && !FinishEdit(false)) {
        return;
    }
    // Looked up after the edit closed, as its hook may have changed the rows, and before the base
    // class moves the cursor, which can run onCurrentRowChanged.
    const QModelIndex i = indexAt(event->position().toPoint());
    QTableView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !i.isValid()) {
        return;
    }
    const GridCell* c = model_->Cell(i.row(), i.column());
    if (c != nullptr && c->checkable) {
        // The toggle comes before onCellPressed, so that hook reads the new state.
        ToggleCheck(i.row(), i.column());
    }
    if (onCellPressed) {
        onCellPressed(i.row(), i.column());
    }
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this in place of the second press, so a quick double click on a check cell toggles
    // it once. The base class is not called.
    const QModelIndex i = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && i.isValid() && onCellDoubleClicked) {
        onCellDoubleClicked(i.row(), i.column());
    }
    event->accept();
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    // Without a current cell both numbers are -1, Cell gives null and the key goes to the base
    // class.
    const GridCell* c = model_->Cell(CurrentRow(), CurrentColumn());
    if (event->key() == Qt::Key_Space && c != nullptr && c->checkable) {
        ToggleCheck(CurrentRow(), CurrentColumn());
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridView::ToggleCheck(int row, int col)
{
    GridCell* c = model_->Cell(row, col);
    if (c == nullptr) {
        return;
    }
    // Worked out before the hook, because a refill may leave c pointing at a cell that no longer
    // exists.
    const bool next = !c->checked;
    if (onCheckToggled && !onCheckToggled(row, col, next)) {
        return;
    }
    // The hook may have refilled the grid.
    if ((c = model_->Cell(row, col)) != nullptr && c->checkable) {
        c->checked = next;
        model_->CellChanged(row, col);
    }
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (arrowOnCurrent_) {
        // The arrow moves before the hook runs, so an owner that places it there has the last
        // word.
        model_->SetArrowRow(current.isValid() ? current.row() : -1);
    }
    // An invalid index has row -1. Going from (3,0) to (3,2) calls nothing; going from no cell to
    // row 0 does.
    if (current.row() != previous.row() && onCurrentRowChanged) {
        onCurrentRowChanged(current.isValid() ? current.row() : -1);
    }
}

void GridView::updateGeometries()
{
    QTableView::updateGeometries();
    if (IsEditing()) {
        // Keeps the editor over its cell when the table is laid out again, for instance after a
        // column was resized.
        editor_->setGeometry(visualRect(model_->index(editRow_, editCol_)));
    }
}

} // namespace kst
