#pragma once
#include <QPixmap>
#include <QPoint>
#include <QStringList>
#include <QTreeWidget>

#include <functional>

namespace kst {

struct ExtractDataItem;

// The report list of the Extractor's two lists: each item keeps its column texts and one user-data
// pointer (the list never frees it); items whose data item is taken are drawn grey; whole-list
// selection, deletion with an optional filter, and one drag image of every selected visible item.
// Clicking a column heading does nothing (the order is the user's).
class KSTListCtrlEx : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kTakenGrey = 128;
    using Predicate = std::function<bool(void* userData, void* parameter)>;

    explicit KSTListCtrlEx(QWidget* parent = nullptr);

    // Inserts an item with a text per header column (absent texts are empty); the new index, or -1.
    int InsertItemWithTexts(int index, const QStringList& texts);
    // Replaces the item's texts: one per header column, the first min(count, columns) from texts.
    void StoreItemTexts(int index, const QStringList& texts);
    bool SetItemUserData(int index, void* data);
    void* GetItemUserData(int index) const;
    // The item's stored texts (one per column).
    QStringList ItemTexts(int index) const;
    // Deletes item 0 while the list has items and pred (when given) accepts it; the number deleted.
    int DeleteAllItemsIf(const Predicate& pred = {}, void* parameter = nullptr);
    // Deletes one item when the index is valid and pred (when given) accepts it; with reselect the
    // item now at that index is selected (clamped).
    bool DeleteItemAt(int index, bool reselect, const Predicate& pred = {}, void* parameter = nullptr);
    bool SelectAll();
    bool DeselectAll();
    void SelectItem(int index, bool clamp);
    int InsertColumn(int column, const QString& heading, Qt::Alignment format, int width);
    bool RefreshItemTexts(int index);
    void SetFullRowSelect(bool on);
    bool FullRowSelect() const { return fullRowSelect_; }
    void SetGridLines(bool on);
    bool GridLines() const { return gridLines_; }
    // Fits the columns to the list's width once and fixes them there.
    void SetupHeader();
    // The selected items in view, drawn into one image; a null pixmap when nothing is selected.
    // hotspot: the cursor in list coordinates less the image's top-left corner.
    QPixmap CreateMultiDragImage(QPoint* hotspot) const;
    // The rows in view (top item to top + items per page - 1, within the list).
    int TopIndex() const;
    int CountPerPage() const;
    // Whether an item is drawn grey.
    bool IsDrawnTaken(int index) const;
    // Redraws one item after its data item changed.
    void RedrawItem(int index);
    int ItemCount() const { return topLevelItemCount(); }
    QList<int> SelectedIndexes() const;

private:
    QTreeWidgetItem* ItemAt(int index) const;
    bool fullRowSelect_ = false;
    bool gridLines_ = false;
};

// The ExtractDataItem behind a list item, or null.
const ExtractDataItem* DataItemOf(const KSTListCtrlEx& list, int index);

} // namespace kst
