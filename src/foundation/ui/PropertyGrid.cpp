/*
 * Shows typed, editable rows in a two-column QTreeWidget, where each tree row carries a pointer
 * back to its item object. The delegate looks that pointer up to paint, pass on clicks and make
 * editors; a finished edit runs from the delegate through OnEditorCommitted to OnValueChanged and
 * leaves as the grid's signal through Emit. Items own their children and their tree rows, and the
 * grid owns the top level. Because a signal handler may remove the very rows being notified,
 * Retire keeps such rows alive until the notification has unwound. Anything that moves rows ends
 * in a layout pass calling OnLayout down the tree, mostly gathered into one zero-delay timer.
 */
#include "foundation/ui/PropertyGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kst {

namespace {
// Attach stores the item's address under this role in column 0, and the delegate and ItemOfRow
// read it back from there.
constexpr int kItemRole = Qt::UserRole + 1;
} // namespace

// Draws the value column through the rows and hands clicks and editors to them.
class PropertyGridDelegate : public QStyledItemDelegate {
public:
    explicit PropertyGridDelegate(PropertyGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        PropertyGridItem* item = ItemAt(index);
        if (!item) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // Both the row and the widget must be enabled for normal colours; a disabled grid greys
        // rows that are themselves enabled.
        const bool active = item->IsEnabled() && (option.state & QStyle::State_Enabled);
        painter->save();
        if (item->IsCategory()) {
            painter->fillRect(option.rect, option.palette.color(QPalette::Button));
            QFont f = option.font;
            f.setBold(true);
            painter->setFont(f);
            painter->setPen(option.palette.color(QPalette::ButtonText));
            painter->drawText(option.rect.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, item->Caption());
            painter->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        if (index.column() == 0) {
            // Selection is painted in the caption column only, and it wins over the row's own
            // caption colour. The value column keeps its background so that a colour set on the
            // row stays visible while it is selected.
            if (selected) painter->fillRect(option.rect, option.palette.color(QPalette::Highlight));
            else if (item->CaptionBackColor().isValid()) painter->fillRect(option.rect, item->CaptionBackColor());
            painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                     : option.palette.color(active ? QPalette::Active : QPalette::Disabled,
                                                            QPalette::Text));
            painter->drawText(option.rect.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                              option.fontMetrics.elidedText(item->Caption(), Qt::ElideRight, option.rect.width() - 6));
        } else {
            const QColor back = item->BackColor().isValid() ? item->BackColor() : grid_->ValueBackColor();
            painter->fillRect(option.rect, back);
            painter->setFont(option.font);
            item->DrawValue(*painter, option.rect, active);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // At least 20 pixels high, so a small font still leaves room for an in-place editor.
        s.setHeight(std::max(s.height(), 20));
        return s;
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        PropertyGridItem* item = ItemAt(index);
        if (item && index.column() == 1 && !item->IsCategory() && item->IsEnabled()) {
            if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
                auto* me = static_cast<QMouseEvent*>(event);
                if (me->button() == Qt::LeftButton) {
                    const QPoint p = me->position().toPoint();
                    // The point is in viewport coordinates, the same system as ValueRect, so a row
                    // can compare the two directly. Returning true stops the view from going on to
                    // its edit triggers; a row with kEdit returns false here, so the click can
                    // still open its editor.
                    if (event->type() == QEvent::MouseButtonDblClick ? item->OnLButtonDblClk(p) : item->OnLButtonDown(p)) {
                        // The row handled the click itself; the list still selects it.
                        return item->GetFlags() == PropertyGridItem::kNoEdit;
                    }
                }
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        PropertyGridItem* item = ItemAt(index);
        // This is where input is refused: rows carry the editable flag in the tree even when
        // read-only, so without this test the view would open an editor on them. Column 0 is
        // refused because captions are not edited.
        if (!item || index.column() != 1 || item->IsCategory() || !item->AcceptsInput()) return nullptr;
        QWidget* editor = item->CreateEditor(parent);
        if (!editor) return nullptr;
        editor->setAutoFillBackground(true);
        current_ = editor;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            auto* self = const_cast<PropertyGridDelegate*>(this);
            // A pick in the list commits at once instead of waiting for the combo to lose focus.
            // The combo is also the connection's context, so the connection ends with it. The
            // const_cast is needed because createEditor is const while Commit emits signals.
            QObject::connect(combo, &QComboBox::activated, combo, [self, combo](int) { self->Commit(combo); });
        }
        return editor;
    }

    void setEditorData(QWidget*, const QModelIndex&) const override {} // the row filled its editor
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        // The model is not written here. The item takes the new value and updates its own row
        // text, so item and tree cannot get different values by this path.
        if (PropertyGridItem* item = ItemAt(index)) item->OnEditorCommitted(editor);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }

    void Commit(QWidget* editor) {
        // The order matters: commitData makes the view call setModelData while the editor still
        // holds the input, and closeEditor then lets the view dispose of it.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    QWidget* CurrentEditor() const { return current_.data(); }
    void ForgetEditor() { current_ = nullptr; }

private:
    PropertyGridItem* ItemAt(const QModelIndex& index) const {
        // The pointer exists in column 0 only, so an index of the value column is moved there
        // first. A row without the data yields 0, which becomes a null item.
        return reinterpret_cast<PropertyGridItem*>(index.siblingAtColumn(0).data(kItemRole).value<quintptr>());
    }
    PropertyGrid* grid_;
    // Mutable because the const createEditor sets it. The view owns the editor and may delete it
    // at any time; QPointer then turns null by itself.
    mutable QPointer<QWidget> current_;
};

// ---------------------------------------------------------------- PropertyGridItem

PropertyGridItem::PropertyGridItem(QString caption, QString value)
    : caption_(std::move(caption)), value_(std::move(value)) {}

PropertyGridItem::~PropertyGridItem() {
    // The grid holds a plain pointer to the selected item, so it must be dropped before this
    // object goes.
    if (grid_ && grid_->selected_ == this) grid_->selected_ = nullptr;
    // Deleting rows can scroll the tree, and a scroll lays out every item the grid still lists:
    // the children leave the list before any of them is destroyed.
    std::vector<std::unique_ptr<PropertyGridItem>> gone;
    gone.swap(children_);
    gone.clear();
    // Comes after the children are destroyed: each child deletes its own row, which detaches it
    // from this one. Deleting this row first would delete the child rows too, and the children
    // would delete them a second time.
    delete row_;
}

PropertyGridItem* PropertyGridItem::AddChild(std::unique_ptr<PropertyGridItem> child) {
    PropertyGridItem* raw = child.get();
    raw->parent_ = this;
    children_.push_back(std::move(child));
    // Under a parent that is already in a grid the child gets its rows now. Otherwise it waits,
    // and AttachTree reaches it when the parent is attached.
    if (grid_ && row_) grid_->AttachTree(raw, row_);
    return raw;
}

PropertyGridItem* PropertyGridItem::Child(int i) const {
    return i >= 0 && i < ChildCount() ? children_[static_cast<size_t>(i)].get() : nullptr;
}

void PropertyGridItem::RemoveChildren() {
    if (grid_) {
        // Goes through Retire because this may be called from a handler of one of these children's
        // own notifications. Without a grid there are no rows and no notifications, so the
        // children can be destroyed directly.
        grid_->Retire(children_);
        grid_->ScheduleLayout();
    } else {
        children_.clear();
    }
}

void PropertyGridItem::Expand() {
    if (row_) row_->setExpanded(true);
}
void PropertyGridItem::Collapse() {
    if (row_) row_->setExpanded(false);
}
bool PropertyGridItem::IsExpanded() const { return row_ && row_->isExpanded(); }

void PropertyGridItem::SetCaption(const QString& caption) {
    caption_ = caption;
    RefreshRow();
}

void PropertyGridItem::SetValue(const QString& value) {
    value_ = value;
    RefreshRow();
}

void PropertyGridItem::SetDescription(const QString& text) {
    description_ = text;
    if (grid_) grid_->UpdateHelp();
}

void PropertyGridItem::SetReadOnly(bool readOnly) {
    // No tree flag changes: AcceptsInput is asked when an editor is about to open, so a repaint is
    // enough.
    readOnly_ = readOnly;
    InvalidateItem();
}

void PropertyGridItem::SetHidden(bool hidden) {
    // Kept in the item as well as in the row, because Attach applies it to a row that is created
    // later.
    hidden_ = hidden;
    if (row_) row_->setHidden(hidden);
    if (grid_) grid_->ScheduleLayout();
}

void PropertyGridItem::SetEnabled(bool enabled) {
    enabled_ = enabled;
    RefreshRow();
}

void PropertyGridItem::SetTextColor(const QColor& c) {
    textColor_ = c;
    InvalidateItem();
}

void PropertyGridItem::SetBackColor(const QColor& c) {
    backColor_ = c;
    InvalidateItem();
}

void PropertyGridItem::SetCaptionBackColor(const QColor& c) {
    captionBackColor_ = c;
    InvalidateItem();
}

void PropertyGridItem::SetMask(const QString& mask, const QString& literal, QChar prompt) {
    mask_ = mask;
    literal_ = literal;
    prompt_ = prompt;
}

// Translates to QLineEdit's mask letters, where the digits have the opposite sense: there 9 is a
// required digit and 0 an optional one. For example "00:00" with prompt "_" becomes "99:99;_", and
// a literal D, which the line edit would read as a digit class, becomes "\D".
QString PropertyGridItem::InputMask() const {
    if (mask_.isEmpty()) return QString();
    QString out;
    for (QChar c : mask_) {
        switch (c.unicode()) {
        case '0': out += QLatin1Char('9'); break;
        case '9': out += QLatin1Char('0'); break;
        case '#': out += QLatin1Char('#'); break;
        case 'L': out += QLatin1Char('A'); break;
        case '?': out += QLatin1Char('a'); break;
        case 'A': out += QLatin1Char('N'); break;
        case 'a': out += QLatin1Char('n'); break;
        case '&': out += QLatin1Char('X'); break;
        default:
            // Every other mask character stands for itself; escape the line edit's own meta characters.
            if (QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\;").contains(c)) out += QLatin1Char('\\');
            out += c;
        }
    }
    // The line edit takes the character after the semicolon as the one shown in blank positions.
    out += QLatin1Char(';');
    out += prompt_;
    return out;
}

bool PropertyGridItem::IsShown() const {
    if (!grid_ || !row_ || hidden_) return false;
    // The row's own expansion does not matter, only that of its ancestors. One collapsed or hidden
    // ancestor at any height hides the row.
    for (const PropertyGridItem* p = parent_; p; p = p->parent_) {
        if (p->hidden_ || !p->IsExpanded()) return false;
    }
    return true;
}

QRect PropertyGridItem::ValueRect() const {
    if (!IsShown()) return QRect();
    // The visible part of the value column.
    const QHeaderView* header = grid_->tree_->header();
    // The huge vertical extent makes this a horizontal cut only, so a row scrolled out of view
    // keeps its y position. With a viewport 300 wide and a value column at 160 of width 200, the
    // result spans x 160 to 299.
    const QRect column(header->sectionViewportPosition(1), -100000, header->sectionSize(1), 200000);
    const QRect visible(0, -100000, grid_->tree_->viewport()->width(), 200000);
    return grid_->tree_->visualItemRect(row_).intersected(column).intersected(visible);
}

bool PropertyGridItem::IsSelected() const { return grid_ && grid_->selected_ == this; }

void PropertyGridItem::Select() {
    if (grid_) grid_->SelectItem(this);
}

void PropertyGridItem::OnValueChanged(const QString& text) {
    // Stored before notifying, so a handler that reads Value sees the new text.
    SetValue(text);
    NotifyValueChanged();
}

void PropertyGridItem::NotifyValueChanged() {
    if (grid_) grid_->Emit(this);
}

void PropertyGridItem::InvalidateItem() {
    if (IsShown()) grid_->tree_->viewport()->update(grid_->tree_->visualItemRect(row_));
}

void PropertyGridItem::RedrawGrid() {
    if (grid_) {
        grid_->tree_->viewport()->update();
        grid_->ScheduleLayout();
    }
}

void PropertyGridItem::DrawValue(QPainter& painter, const QRect& valueRect, bool active) {
    QColor text = textColor_.isValid() ? textColor_ : grid_->palette().color(QPalette::Text);
    // The disabled colour overrides the row's own text colour.
    if (!active) text = grid_->palette().color(QPalette::Disabled, QPalette::Text);
    painter.setPen(text);
    const QRect r = valueRect.adjusted(4, 0, -2, 0);
    painter.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, painter.fontMetrics().elidedText(value_, Qt::ElideRight, r.width()));
}

bool PropertyGridItem::OnLButtonDown(const QPoint&) {
    Select();
    return true;
}

bool PropertyGridItem::OnLButtonDblClk(const QPoint&) {
    // False lets the delegate pass the double click on to the standard handling.
    Select();
    return false;
}

// False leaves the key to the tree; an override returns true to consume it.
bool PropertyGridItem::OnChar(QChar) { return false; }

QWidget* PropertyGridItem::CreateEditor(QWidget* parent) {
    if (!(flags_ & kEdit)) return nullptr;
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    const QString mask = InputMask();
    if (!mask.isEmpty()) edit->setInputMask(mask);
    // The two limits exclude each other: with setMaxLength in force the text could not grow past
    // the limit, and the beeping cut would have nothing to react to.
    if (maxLength_ > 0 && !beepBeyondMaxLength_) edit->setMaxLength(maxLength_);
    edit->setText(value_);
    if (maxLength_ > 0 && beepBeyondMaxLength_) {
        const int n = maxLength_;
        // Connected after setText, so an initial value that is already too long is shown whole and
        // is cut only once the text changes.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, n](const QString&) { CutWithBeep(edit, n); });
    }
    edit->selectAll();
    return edit;
}

void PropertyGridItem::CutWithBeep(QLineEdit* edit, int n) {
    // Also ends the recursion: the insert below changes the text and calls this again, now with at
    // most n characters. With n = 4, "abcde" beeps and becomes "abcd", and the nested call returns
    // here.
    if (edit == nullptr || edit->text().size() <= n) return;
    QApplication::beep();
    const QString kept = edit->text().left(n);
    edit->selectAll();
    edit->insert(kept);
    edit->end(false);
}

void PropertyGridItem::OnEditorCommitted(QWidget* editor) {
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) OnEditText(edit->text());
}

void PropertyGridItem::OnEditText(const QString& text) {
    // Opening an editor and leaving it without a change sends no notification.
    if (text != value_) OnValueChanged(text);
}

void PropertyGridItem::Attach(PropertyGrid* grid, QTreeWidgetItem* row) {
    grid_ = grid;
    row_ = row;
    // Set before anything else touches the row, so that the view can already find the item when
    // the later changes make it repaint.
    row_->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    row_->setHidden(hidden_);
    RefreshRow();
    // Last, so an override finds the grid, the row and its texts in place. The item's children get
    // their rows after this returns.
    OnAttached();
}

void PropertyGridItem::RefreshRow() {
    if (!row_) return;
    row_->setText(0, caption_);
    row_->setText(1, value_);
    // Editable is set for categories and read-only rows too; createEditor makes the real decision.
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEditable;
    if (enabled_) f |= Qt::ItemIsEnabled;
    row_->setFlags(f);
    row_->setFirstColumnSpanned(category_);
    // The help area shows the caption of the selected row, which may be this one.
    if (grid_) grid_->UpdateHelp();
}

// ---------------------------------------------------------------- PropertyGridEnumItem

PropertyGridEnumItem::PropertyGridEnumItem(QString caption, int value)
    : PropertyGridItem(std::move(caption)), data_(value) {}

void PropertyGridEnumItem::AddConstraint(const QString& text, int data) {
    choices_.push_back({text, data});
    // The constructor knows the data but not its text, so the text arrives with the matching
    // choice. An item made with value 2 shows an empty value until the choice with data 2 is
    // added.
    if (data == data_) SetValue(text);
}

// The current data and text stay, so a list filled again finds its selection through
// AddConstraint.
void PropertyGridEnumItem::ClearConstraints() { choices_.clear(); }

QString PropertyGridEnumItem::ConstraintText(int i) const {
    return i >= 0 && i < ConstraintCount() ? choices_[static_cast<size_t>(i)].text : QString();
}

int PropertyGridEnumItem::ConstraintData(int i) const {
    // -1 for a position out of range cannot be told from a choice whose data is -1.
    return i >= 0 && i < ConstraintCount() ? choices_[static_cast<size_t>(i)].data : -1;
}

void PropertyGridEnumItem::SetEnum(int data) {
    // Stored even when no choice has it, so a choice added later with this data still becomes the
    // value.
    data_ = data;
    for (const Choice& c : choices_) {
        if (c.data == data) {
            SetValue(c.text);
            return;
        }
    }
}

QWidget* PropertyGridEnumItem::CreateEditor(QWidget* parent) {
    if (!(GetFlags() & kEdit) || choices_.empty()) return nullptr;
    auto* combo = new QComboBox(parent);
    for (const Choice& c : choices_) combo->addItem(c.text, c.data);
    for (int i = 0; i < ConstraintCount(); ++i) {
        if (choices_[static_cast<size_t>(i)].data == data_) combo->setCurrentIndex(i);
    }
    return combo;
}

void PropertyGridEnumItem::OnEditorCommitted(QWidget* editor) {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) ChooseConstraint(combo->currentIndex());
}

void PropertyGridEnumItem::ChooseConstraint(int index) {
    if (index < 0 || index >= ConstraintCount()) return;
    const Choice& c = choices_[static_cast<size_t>(index)];
    // The text is compared too: after SetEnum with data that had no choice yet, the data can match
    // while the row still shows an older text, and then the pick counts as a change.
    if (c.data == data_ && c.text == Value()) return;
    // Before OnValueChanged, so a handler that calls GetEnum gets the new data.
    data_ = c.data;
    OnValueChanged(c.text);
}

// ---------------------------------------------------------------- PropertyGrid

PropertyGrid::PropertyGrid(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    tree_ = new QTreeWidget(this);
    tree_->setColumnCount(2);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setIndentation(12);
    tree_->setUniformRowHeights(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    // CurrentChanged opens the value editor as soon as the selection moves to a row, without a
    // second click.
    tree_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                           QAbstractItemView::EditKeyPressed);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    tree_->header()->setStretchLastSection(true);
    tree_->header()->setMinimumSectionSize(16);
    tree_->header()->setDefaultSectionSize(16);
    tree_->header()->resizeSection(0, 160);
    // The view does not take ownership of a delegate; the grid, as its parent, deletes it.
    delegate_ = new PropertyGridDelegate(this);
    tree_->setItemDelegate(delegate_);
    // Two filters are needed: key presses arrive at the tree, resizes and mouse events at its
    // viewport.
    tree_->installEventFilter(this);
    tree_->viewport()->installEventFilter(this);
    layout->addWidget(tree_, 1);
    help_ = new QLabel(this);
    help_->setWordWrap(true);
    help_->setMinimumHeight(36);
    help_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    help_->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(help_);

    connect(tree_, &QTreeWidget::currentItemChanged, this, &PropertyGrid::OnCurrentChanged);
    connect(tree_, &QTreeWidget::itemExpanded, this, [this] { ScheduleLayout(); });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [this] { ScheduleLayout(); });
    // Scrolling lays out at once so in-place windows move along with their rows; the other signals
    // can wait for the timer.
    connect(tree_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { LayoutInplaceWindows(); });
    connect(tree_->header(), &QHeaderView::sectionResized, this, [this] { ScheduleLayout(); });
}

// The items are destroyed here, while the tree still exists, because each one deletes its own row.
// Left to the base class, the tree would go first and delete those rows itself, leaving the items
// with dangling pointers.
PropertyGrid::~PropertyGrid() {
    selected_ = nullptr;
    emitting_ = 0;
    std::vector<std::unique_ptr<PropertyGridItem>> gone;
    gone.swap(top_);
    gone.clear();
    retired_.clear();
}

PropertyGridItem* PropertyGrid::AddCategory(const QString& caption) {
    auto cat = std::make_unique<PropertyGridItem>(caption);
    // Before AddItem, because attaching reads it to span the caption over both columns. Expand has
    // to come after, since it does nothing without a row.
    cat->category_ = true;
    cat->SetFlags(PropertyGridItem::kNoEdit);
    PropertyGridItem* raw = AddItem(std::move(cat));
    raw->Expand();
    return raw;
}

PropertyGridItem* PropertyGrid::AddItem(std::unique_ptr<PropertyGridItem> item) {
    PropertyGridItem* raw = item.get();
    top_.push_back(std::move(item));
    AttachTree(raw, nullptr);
    return raw;
}

void PropertyGrid::AttachTree(PropertyGridItem* item, QTreeWidgetItem* parentRow) {
    // Creating the row with its parent puts it into the tree at once, so parents are in place
    // before their children and Attach can set hidden and spanned states that need the view.
    auto* row = parentRow ? new QTreeWidgetItem(parentRow) : new QTreeWidgetItem(tree_);
    item->Attach(this, row);
    for (auto& child : item->children_) AttachTree(child.get(), row);
    ScheduleLayout();
}

PropertyGridItem* PropertyGrid::TopLevel(int i) const {
    return i >= 0 && i < TopLevelCount() ? top_[static_cast<size_t>(i)].get() : nullptr;
}

void PropertyGrid::ResetContent() {
    Retire(top_);
    // Retire compares the selection only with the rows in the list it is given; a selected row
    // deeper down is dropped here.
    selected_ = nullptr;
    UpdateHelp();
}

void PropertyGrid::Emit(PropertyGridItem* item) {
    // A counter, because a handler may change another row and so notify again. In that case it
    // goes 1, 2, 1, 0, and only the outermost return releases the retired rows.
    ++emitting_;
    emit ValueChanged(item);
    // Even now the callers up the stack may still be inside a method of a retired row, so the rows
    // are destroyed from the event loop. The timer checks the counter again because it can fire in
    // an event loop run by a later handler; that notification then schedules its own release.
    if (--emitting_ == 0 && !retired_.empty()) QTimer::singleShot(0, this, [this] {
            if (emitting_ == 0) retired_.clear();
        });
}

void PropertyGrid::Retire(std::vector<std::unique_ptr<PropertyGridItem>>& items) {
    if (emitting_ == 0) {
        // Out of the grid's lists first: removing their rows may scroll, and the scroll lays out
        // what the lists still hold.
        std::vector<std::unique_ptr<PropertyGridItem>> gone;
        gone.swap(items);
        gone.clear();
        return;
    }
    for (auto& item : items) {
        // Inside a notification the rows leave the tree at once, so they vanish from the screen,
        // but the objects live on. Taking a row out does not delete it: its item still owns it and
        // deletes it later.
        if (QTreeWidgetItem* row = item->row_) {
            if (QTreeWidgetItem* parent = row->parent()) parent->removeChild(row);
            else tree_->takeTopLevelItem(tree_->indexOfTopLevelItem(row));
        }
        if (selected_ == item.get()) selected_ = nullptr;
        retired_.push_back(std::move(item));
    }
    items.clear();
}

namespace {
PropertyGridItem* FindIn(PropertyGridItem* item, uint32_t id) {
    // A category's own id is not matched, though its children are searched. With duplicate ids the
    // topmost row wins, a parent before its children.
    if (!item->IsCategory() && item->GetID() == id) return item;
    for (int i = 0; i < item->ChildCount(); ++i) {
        if (PropertyGridItem* found = FindIn(item->Child(i), id)) return found;
    }
    return nullptr;
}
} // namespace

PropertyGridItem* PropertyGrid::FindItem(uint32_t id) const {
    for (const auto& item : top_) {
        if (PropertyGridItem* found = FindIn(item.get(), id)) return found;
    }
    return nullptr;
}

PropertyGridItem* PropertyGrid::SelectedItem() const { return selected_; }

void PropertyGrid::SelectItem(PropertyGridItem* item) {
    if (!item || item->grid_ != this || item == selected_) return;
    // Column 1, because the current change can open an editor and only that column has one.
    // selected_ is not set here but in OnCurrentChanged, which this call triggers, so clicks, keys
    // and code share one path.
    tree_->setCurrentItem(item->row_, 1, QItemSelectionModel::ClearAndSelect);
}

void PropertyGrid::SetTheme(int theme) {
    theme_ = theme;
    tree_->viewport()->update();
}

void PropertyGrid::SetHelpVisible(bool visible) { help_->setVisible(visible); }

QColor PropertyGrid::ValueBackColor() const {
    return theme_ == 6 ? QColor(250, 252, 255) : palette().color(QPalette::Base);
}

PropertyGridItem* PropertyGrid::ItemOfRow(QTreeWidgetItem* row) const {
    return row ? reinterpret_cast<PropertyGridItem*>(row->data(0, kItemRole).value<quintptr>()) : nullptr;
}

void PropertyGrid::OnCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem*) {
    PropertyGridItem* next = ItemOfRow(current);
    if (next == selected_) return;
    PropertyGridItem* previous = selected_;
    // Changed before the hooks run, so IsSelected already gives the new answer in both OnDeselect
    // and OnSelect.
    selected_ = next;
    if (previous) previous->OnDeselect();
    if (next) next->OnSelect();
    UpdateHelp();
}

void PropertyGrid::UpdateHelp() {
    if (!help_) return;
    if (!selected_) {
        help_->clear();
        return;
    }
    // The label shows rich text, so a "<" in a caption must be escaped. The two-argument form of
    // arg fills both places in one pass, so a "%2" inside a caption stays as it is.
    help_->setText(QStringLiteral("<b>%1</b><br>%2").arg(selected_->Caption().toHtmlEscaped(),
                                                          selected_->Description().toHtmlEscaped()));
}

void PropertyGrid::ScheduleLayout() {
    // Many requests within one event share a single pass: attaching 50 rows one after another lays
    // out once.
    if (layoutPending_) return;
    layoutPending_ = true;
    QTimer::singleShot(0, this, [this] { LayoutInplaceWindows(); });
}

namespace {
void LayoutAll(PropertyGridItem* item) {
    // Rows that are not shown are called too, as that is their chance to hide a window they placed
    // earlier.
    item->OnLayout();
    for (int i = 0; i < item->ChildCount(); ++i) LayoutAll(item->Child(i));
}
} // namespace

void PropertyGrid::LayoutInplaceWindows() {
    // Cleared before the pass, so an OnLayout that asks for another layout gets one.
    layoutPending_ = false;
    for (const auto& item : top_) LayoutAll(item.get());
}

bool PropertyGrid::EnterText(PropertyGridItem* item, const QString& text) {
    if (!item || item->grid_ != this || !item->IsShown() || !item->AcceptsInput()) return false;
    // Must precede SelectItem, which may already open the new editor. Otherwise an editor left
    // from another row could be taken for this one.
    delegate_->ForgetEditor();
    SelectItem(item);
    tree_->editItem(item->row_, 1);
    auto* edit = qobject_cast<QLineEdit*>(delegate_->CurrentEditor());
    if (!edit) return false;
    edit->selectAll();
    edit->insert(text); // typed, so the mask and the length limit apply as to a user
    delegate_->Commit(edit);
    return true;
}

bool PropertyGrid::PickChoice(PropertyGridEnumItem* item, int index) {
    if (!item || item->grid_ != this || !item->IsShown() || !item->AcceptsInput()) return false;
    delegate_->ForgetEditor();
    SelectItem(item);
    tree_->editItem(item->row_, 1);
    auto* combo = qobject_cast<QComboBox*>(delegate_->CurrentEditor());
    if (!combo || index < 0 || index >= combo->count()) return false;
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which stands for a user's pick, so it is sent by
    // hand; createEditor connected it to Commit.
    emit combo->activated(index);
    return true;
}

void PropertyGrid::ClickValue(PropertyGridItem* item, const QPoint& offset, bool doubleClick) {
    if (!item || !item->IsShown()) return;
    // With the value area at (160, 40), an offset of (5, 3) clicks at (165, 43). The item is not
    // used after this line, since a handler may remove it.
    const QPoint p = item->ValueRect().topLeft() + offset;
    const QPointF global = tree_->viewport()->mapToGlobal(QPointF(p));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tree_->viewport(), &press);
    QApplication::sendEvent(tree_->viewport(), &release);
    // A double click arrives as press, release, double click, release, so the row gets
    // OnLButtonDown before OnLButtonDblClk, as with a real mouse.
    if (doubleClick) {
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(p), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree_->viewport(), &dbl);
        QApplication::sendEvent(tree_->viewport(), &release);
    }
}

void PropertyGrid::PressKey(PropertyGridItem* item, int key, const QString& text) {
    if (!item) return;
    SelectItem(item);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    // Sent to the tree so that eventFilter sees it first. With the default empty text OnChar is
    // skipped and the tree handles the key.
    QApplication::sendEvent(tree_, &press);
}

bool PropertyGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Keys without text, such as the arrows, go on to the tree. Read-only rows are offered the
        // character too, since only the enabled state is tested here.
        if (selected_ && !ke->text().isEmpty() && selected_->IsEnabled() && selected_->OnChar(ke->text().at(0))) return true;
    }
    // A new width changes the stretched value column, and with it the place of in-place windows.
    if (watched == tree_->viewport() && event->type() == QEvent::Resize) ScheduleLayout();
    return QWidget::eventFilter(watched, event);
}

void PropertyGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ScheduleLayout();
}

} // namespace kst
