/*
 * Turns QTreeWidget into a flat report list in which each top-level item carries a user-data
 * pointer and a stored copy of its texts, apart from the texts shown. Inserting an item fills both
 * sets of texts, and adding a column rebuilds both from the stored ones. While painting, the
 * delegate asks the list whether a row is taken, which reads the ExtractDataItem behind the
 * pointer. That object must therefore live as long as its item points to it.
 */
#include "experiments/ui/KSTListCtrlEx.h"

#include <QBitmap>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

#include "experiments/extractor/ExtractDataItem.h"

namespace kst {

namespace {

// Both roles are kept on column 0 only, whichever column the texts belong to.
constexpr int kUserDataRole = Qt::UserRole;
constexpr int kTextsRole = Qt::UserRole + 1;
// Fills the gaps between rows in the drag image and is then masked out as transparent.
const QColor kDragKey(0, 255, 0);

// Grey text for taken items and the optional grid lines.
class ListDelegate : public QStyledItemDelegate {
public:
    explicit ListDelegate(KSTListCtrlEx* list) : QStyledItemDelegate(list), list_(list) {}

    // Grey is set for normal and highlighted text alike, so a taken item stays grey while
    // selected. Only top-level rows are looked up, since the row of a child would name the wrong
    // item.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.parent().isValid()) return;
        if (list_->IsDrawnTaken(index.row())) {
            const QColor grey(KSTListCtrlEx::kTakenGrey, KSTListCtrlEx::kTakenGrey, KSTListCtrlEx::kTakenGrey);
            option->palette.setColor(QPalette::Text, grey);
            option->palette.setColor(QPalette::HighlightedText, grey);
        }
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (list_->GridLines()) {
            painter->save();
            painter->setPen(option.palette.color(QPalette::Mid));
            // Each cell draws only its bottom and right edges; the neighbours' edges complete the
            // grid.
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
            painter->restore();
        }
    }

private:
    KSTListCtrlEx* list_;
};

} // namespace

KSTListCtrlEx::KSTListCtrlEx(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSortingEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view does not take ownership of a delegate; passing the list as its parent gets it freed
    // with the list.
    setItemDelegate(new ListDelegate(this));
    // A click on a heading is consumed: the list keeps the user's order.
    header()->setSectionsClickable(false);
    setColumnCount(0);
}

QTreeWidgetItem* KSTListCtrlEx::ItemAt(int index) const
{
    return index >= 0 && index < topLevelItemCount() ? topLevelItem(index) : nullptr;
}

// The index is clamped, not refused: in a list of 3 items, -1 inserts at 0 and 10 inserts at 3.
// The new item has no user data until SetItemUserData is called, and is drawn as not taken until
// then.
int KSTListCtrlEx::InsertItemWithTexts(int index, const QStringList& texts)
{
    const int columns = std::max(columnCount(), 1);
    auto* item = new QTreeWidgetItem();
    for (int c = 0; c < columns; ++c) item->setText(c, c < texts.size() ? texts[c] : QString());
    const int at = std::clamp(index, 0, topLevelItemCount());
    insertTopLevelItem(at, item);
    StoreItemTexts(at, texts);
    return at;
}

// Changes only the stored copy; the cells on screen keep their text. RefreshItemTexts copies the
// other way.
void KSTListCtrlEx::StoreItemTexts(int index, const QStringList& texts)
{
    QTreeWidgetItem* item = ItemAt(index);
    if (item == nullptr) return;
    QStringList stored;
    const int columns = std::max(columnCount(), 1);
    for (int c = 0; c < columns; ++c) stored.push_back(c < texts.size() ? texts[c] : QString());
    item->setData(0, kTextsRole, stored);
}

bool KSTListCtrlEx::SetItemUserData(int index, void* data)
{
    QTreeWidgetItem* item = ItemAt(index);
    if (item == nullptr) return false;
    item->setData(0, kUserDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
    return true;
}

void* KSTListCtrlEx::GetItemUserData(int index) const
{
    QTreeWidgetItem* item = ItemAt(index);
    return item != nullptr ? reinterpret_cast<void*>(item->data(0, kUserDataRole).value<quintptr>()) : nullptr;
}

QStringList KSTListCtrlEx::ItemTexts(int index) const
{
    QTreeWidgetItem* item = ItemAt(index);
    return item != nullptr ? item->data(0, kTextsRole).toStringList() : QStringList();
}

// Stops at the first item that pred refuses instead of skipping it: with A, B, C and B refused,
// only A goes and the result is 1. pred runs while the item is still in the list.
int KSTListCtrlEx::DeleteAllItemsIf(const Predicate& pred, void* parameter)
{
    int deleted = 0;
    while (topLevelItemCount() > 0) {
        if (pred && !pred(GetItemUserData(0), parameter)) break;
        // takeTopLevelItem hands over ownership, so the item must be deleted here.
        delete takeTopLevelItem(0);
        ++deleted;
    }
    return deleted;
}

bool KSTListCtrlEx::DeleteItemAt(int index, bool reselect, const Predicate& pred, void* parameter)
{
    if (ItemAt(index) == nullptr || (pred && !pred(GetItemUserData(index), parameter))) return false;
    delete takeTopLevelItem(index);
    // After the removal, the index names the following item. Deleting index 4 of 5 leaves 4 items,
    // and clamping selects index 3.
    if (reselect && topLevelItemCount() > 0) SelectItem(index, true);
    return true;
}

bool KSTListCtrlEx::SelectAll()
{
    for (int i = 0; i < topLevelItemCount(); ++i) topLevelItem(i)->setSelected(true);
    return true;
}

bool KSTListCtrlEx::DeselectAll()
{
    for (int i = 0; i < topLevelItemCount(); ++i) topLevelItem(i)->setSelected(false);
    return true;
}

// Adds to the selection without clearing it. With clamp, a negative index means the first item and
// one past the end the last; without it, both are ignored.
void KSTListCtrlEx::SelectItem(int index, bool clamp)
{
    const int n = topLevelItemCount();
    if (n == 0) return;
    if (index < 0 || index >= n) {
        if (!clamp) return;
        index = index < 0 ? 0 : n - 1;
    }
    topLevelItem(index)->setSelected(true);
}

// A column equal to the present count appends. The new rows are built from the stored texts, so a
// shown text changed without RefreshItemTexts is lost here.
int KSTListCtrlEx::InsertColumn(int column, const QString& heading, Qt::Alignment format, int width)
{
    const int n = columnCount();
    if (column < 0 || column > n) return -1;
    // Existing items keep their texts and get an empty one in the new column.
    std::vector<QStringList> texts;
    for (int i = 0; i < topLevelItemCount(); ++i) texts.push_back(ItemTexts(i));
    QStringList headings;
    for (int c = 0; c < n; ++c) headings.push_back(headerItem()->text(c));
    headings.insert(column, heading);
    setColumnCount(n + 1);
    setHeaderLabels(headings);
    headerItem()->setTextAlignment(column, format);
    setColumnWidth(column, width);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QStringList t = texts[static_cast<size_t>(i)];
        while (t.size() < n) t.push_back(QString());
        // With two columns and an insertion at 1, ["a", "b"] becomes ["a", "", "b"].
        t.insert(column, QString());
        for (int c = 0; c <= n; ++c) topLevelItem(i)->setText(c, t[c]);
        RefreshItemTexts(i);
    }
    return column;
}

// Takes the shown texts into the stored copy. An item that never had stored texts is left alone
// and gives false.
bool KSTListCtrlEx::RefreshItemTexts(int index)
{
    QTreeWidgetItem* item = ItemAt(index);
    if (item == nullptr || !item->data(0, kTextsRole).isValid()) return false;
    QStringList stored;
    for (int c = 0; c < columnCount(); ++c) stored.push_back(item->text(c));
    item->setData(0, kTextsRole, stored);
    return true;
}

void KSTListCtrlEx::SetFullRowSelect(bool on)
{
    fullRowSelect_ = on;
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void KSTListCtrlEx::SetGridLines(bool on)
{
    gridLines_ = on;
    viewport()->update();
}

// Call it once the columns exist and the list has its width, as a later resize does not fit them
// again. The division drops the remainder: 400 pixels over 3 columns gives 133 each and leaves 1
// unused.
void KSTListCtrlEx::SetupHeader()
{
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    const int n = std::max(columnCount(), 1);
    const int width = viewport()->width();
    for (int c = 0; c < n; ++c) setColumnWidth(c, width / n);
}

int KSTListCtrlEx::TopIndex() const
{
    const QModelIndex top = indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

// Row heights are uniform, so the first row stands for all. Only whole rows count: 205 pixels at
// 20 per row gives 10. The lower bounds of 1 prevent a division by zero and an empty page.
int KSTListCtrlEx::CountPerPage() const
{
    const int rowHeight = topLevelItemCount() > 0 ? std::max(visualItemRect(topLevelItem(0)).height(), 1) : 1;
    return std::max(viewport()->height() / rowHeight, 1);
}

QList<int> KSTListCtrlEx::SelectedIndexes() const
{
    QList<int> out;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected()) out.push_back(i);
    return out;
}

// The pointer is cast without a check, so SetItemUserData may be given only an ExtractDataItem or
// null on a list that is painted.
bool KSTListCtrlEx::IsDrawnTaken(int index) const
{
    const auto* data = static_cast<const ExtractDataItem*>(GetItemUserData(index));
    return data != nullptr && data->taken != 0;
}

void KSTListCtrlEx::RedrawItem(int index)
{
    if (QTreeWidgetItem* item = ItemAt(index)) viewport()->update(visualItemRect(item));
}

// Collects the selected rows in view, clips them to the viewport's width and copies each from the
// screen to its place within their common bounds. Unselected rows in between leave gaps. The
// pixmap is also null when the whole selection is scrolled out of view.
QPixmap KSTListCtrlEx::CreateMultiDragImage(QPoint* hotspot) const
{
    const QList<int> selected = SelectedIndexes();
    if (selected.isEmpty()) return {};
    const int first = TopIndex();
    const int last = std::min(first + CountPerPage() - 1, topLevelItemCount() - 1);
    const int width = viewport()->width();
    QRect bounds;
    std::vector<QRect> rects;
    for (int i : selected) {
        if (i < first || i > last) continue;
        QRect r = visualItemRect(topLevelItem(i));
        r.setLeft(std::max(r.left(), 0));
        r.setRight(std::min(r.right(), width - 1));
        rects.push_back(r);
        bounds = bounds.united(r);
    }
    if (bounds.isEmpty()) return {};
    QPixmap image(bounds.size());
    image.fill(kDragKey);
    {
        // The painter has its own block because a mask cannot be set on a pixmap that is still
        // being painted.
        QPainter p(&image);
        for (const QRect& r : rects) {
            const QPixmap row = viewport()->grab(r);
            p.drawPixmap(r.topLeft() - bounds.topLeft(), row);
        }
    }
    image.setMask(image.createMaskFromColor(kDragKey, Qt::MaskInColor));
    // With the cursor at (50, 120) and bounds starting at (0, 100), the hotspot is (50, 20).
    if (hotspot != nullptr) *hotspot = viewport()->mapFromGlobal(QCursor::pos()) - bounds.topLeft();
    return image;
}

const ExtractDataItem* DataItemOf(const KSTListCtrlEx& list, int index)
{
    return static_cast<const ExtractDataItem*>(list.GetItemUserData(index));
}

} // namespace kst
