// The Extractor's list control: stored texts and user data, selection and deletion, grey taken
// items and the drag image of several items.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QApplication>
#include <QMouseEvent>

#include "experiments/extractor/ExtractDataItem.h"
#include "experiments/ui/KSTListCtrlEx.h"

namespace kst {
namespace {

// Makes a list with one column whose rows are inserted at their own index, so row i starts with
// the text "Item i". The list is not shown; a test that clicks or reads pixels shows it first.
std::unique_ptr<KSTListCtrlEx> ListOf(int items, int width = 200, int height = 200)
{
    auto list = std::make_unique<KSTListCtrlEx>();
    list->resize(width, height);
    list->InsertColumn(0, "Available Data", Qt::AlignCenter, width - 15);
    for (int i = 0; i < items; ++i) list->InsertItemWithTexts(i, {QString("Item %1").arg(i)});
    return list;
}

TEST(KSTListCtrlEx, ItemsKeepOneTextPerColumnAndTheirUserData)
{
    auto list = ListOf(2);
    EXPECT_EQ(list->ItemTexts(0), QStringList{"Item 0"});
    ASSERT_EQ(list->InsertColumn(1, "Second", Qt::AlignLeft, 50), 1);
    // Rows that were there before the new column get an empty text for it, so the texts still
    // match the columns one to one.
    EXPECT_EQ(list->ItemTexts(1), (QStringList{"Item 1", ""}));
    int a = 0;
    EXPECT_TRUE(list->SetItemUserData(1, &a));
    // Row 2 is one past the end of a list of two and is refused.
    EXPECT_FALSE(list->SetItemUserData(2, &a));
    EXPECT_EQ(list->GetItemUserData(1), &a);
    EXPECT_EQ(list->GetItemUserData(0), nullptr);
}

TEST(KSTListCtrlEx, SelectionAndDeletionKeepWithinTheList)
{
    auto list = ListOf(3);
    // Selecting clamps the row to the list: -5 becomes row 0, and 7 becomes row 2 of the three.
    list->SelectItem(-5, true);
    EXPECT_EQ(list->SelectedIndexes(), QList<int>{0});
    list->DeselectAll();
    list->SelectItem(7, true);
    EXPECT_EQ(list->SelectedIndexes(), QList<int>{2});
    list->DeselectAll();
    list->SelectItem(7, false);
    EXPECT_TRUE(list->SelectedIndexes().isEmpty());
    list->SelectAll();
    EXPECT_EQ(list->SelectedIndexes().size(), 3);

    EXPECT_FALSE(list->DeleteItemAt(3, false));
    list->DeselectAll();
    // With true as second argument the row that moves up into the gap becomes the selected one:
    // "Item 2" goes from row 2 to row 1.
    EXPECT_TRUE(list->DeleteItemAt(1, true));
    EXPECT_EQ(list->ItemTexts(1), QStringList{"Item 2"});
    EXPECT_EQ(list->SelectedIndexes(), QList<int>{1});
    int keep = 0;
    list->SetItemUserData(0, &keep);
    // Deletion from the top stops at the first item the filter refuses.
    const int deleted =
        list->DeleteAllItemsIf([](void* data, void* p) { return data != p; }, &keep);
    // Row 1 has no user data and would pass the filter, but row 0 holds &keep and is asked first,
    // so nothing is deleted.
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(list->DeleteAllItemsIf(), 2);
}

TEST(KSTListCtrlEx, AHeadingClickKeepsTheOrderAndTakenItemsAreGrey)
{
    auto list = ListOf(3);
    list->show();
    // A click takes a press and a release. The release carries no held button, as in real input,
    // and both go to the viewport, the part of the header that receives mouse events.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(t, QPointF(10, 5), list->header()->viewport()->mapToGlobal(QPointF(10, 5)), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->header()->viewport(), &click);
    }
    EXPECT_EQ(list->ItemTexts(0), QStringList{"Item 0"});
    EXPECT_EQ(list->ItemTexts(2), QStringList{"Item 2"});
    ExtractDataItem data;
    list->SetItemUserData(1, &data);
    EXPECT_FALSE(list->IsDrawnTaken(1));
    // The list holds a pointer to the data, so a change of taken counts without setting the user
    // data again.
    data.taken = 1;
    EXPECT_TRUE(list->IsDrawnTaken(1));
    list->RedrawItem(1);
    // The item's pixels carry the grey text colour.
    const QImage shot = list->viewport()->grab(list->visualItemRect(list->topLevelItem(1))).toImage();
    // One pixel of the exact grey is enough; smoothed glyph edges may have other shades.
    bool grey = false;
    for (int y = 0; y < shot.height() && !grey; ++y)
        for (int x = 0; x < shot.width() && !grey; ++x)
            grey = shot.pixelColor(x, y) == QColor(KSTListCtrlEx::kTakenGrey, KSTListCtrlEx::kTakenGrey, KSTListCtrlEx::kTakenGrey);
    EXPECT_TRUE(grey);
}

TEST(KSTListCtrlEx, TheDragImageShowsTheSelectedItemsInView)
{
    auto list = ListOf(40, 200, 120);
    list->show();
    QPoint hotspot;
    EXPECT_TRUE(list->CreateMultiDragImage(&hotspot).isNull());
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    list->topLevelItem(39)->setSelected(true); // far below the view
    const QRect a = list->visualItemRect(list->topLevelItem(0));
    const QRect c = list->visualItemRect(list->topLevelItem(2));
    const QPixmap image = list->CreateMultiDragImage(&hotspot);
    ASSERT_FALSE(image.isNull());
    // The image runs from the top of the first selected row to the bottom of the last one in view,
    // with the unselected row 1 between them. QRect's bottom is the last pixel inside, hence the +
    // 1: rows from 0 to 59 are 60 high.
    EXPECT_EQ(image.height(), c.bottom() - a.top() + 1);
    EXPECT_LE(image.width(), list->viewport()->width());
}

} // namespace
} // namespace kst
