// The grid kit through real mouse and key events on a shown grid: in-place editing with its key
// filter and verdict, check cells, row headings and the arrow.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTest>

#include <string>
#include <vector>

#include "foundation/ui/GridView.h"

namespace {

using kst::GridView;

class GridViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.SetColumnCount(3);
        grid.SetHeadingHeight(20);
        grid.SetColumnWidth(-1, 16);
        for (int c = 0; c < 3; ++c) grid.SetColumnWidth(c, 90);
        grid.SetRowCount(3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) grid.SetText(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
        grid.resize(400, 200);
        grid.show();
        QApplication::processEvents();
    }
    QPoint Centre(int row, int col) const { return grid.visualRect(grid.Model().index(row, col)).center(); }
    void Click(int row, int col) { QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, Centre(row, col)); }
    void DoubleClick(int row, int col)
    {
        // A real double click is a press, release and double-click event on the same spot.
        Click(row, col);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, Centre(row, col));
    }

    GridView grid;
};

TEST_F(GridViewTest, EditorFiltersTypedKeysTrimsAndShowsTheAcceptedText)
{
    std::vector<std::string> finished;
    grid.onCellDoubleClicked = [&](int r, int c) { grid.StartEdit(r, c); };
    grid.canStartEdit = [](int, int c) { return c == 0; };
    grid.keyFilter = [](int, int, int ch, const QString& text) {
        if (ch == 8) return true;
        return ch != '?' && text.size() < 6;
    };
    grid.onEditFinished = [&](int r, int c, const QString& text, bool cancelled) {
        finished.push_back(std::to_string(r) + "," + std::to_string(c) + ":" + text.toStdString() +
                           (cancelled ? "!" : ""));
        return true;
    };

    DoubleClick(1, 2); // refused by canStartEdit
    EXPECT_FALSE(grid.IsEditing());

    DoubleClick(1, 0);
    ASSERT_TRUE(grid.IsEditing());
    grid.Editor()->clear();
    // '?' is refused; the seventh character finds six in the editor and is refused too.
    QTest::keyClicks(grid.Editor(), QStringLiteral(" a?bcdefg"));
    EXPECT_EQ(grid.Editor()->text(), QStringLiteral(" abcde"));
    QTest::keyClick(grid.Editor(), Qt::Key_Backspace);
    QTest::keyClicks(grid.Editor(), QStringLiteral(" "));
    QTest::keyClick(grid.Editor(), Qt::Key_Return);
    EXPECT_FALSE(grid.IsEditing());
    ASSERT_EQ(finished, std::vector<std::string>{"1,0:abcd"});
    EXPECT_EQ(grid.Text(1, 0), QStringLiteral("abcd"));

    // Escape cancels: the hook hears it and the cell keeps its text.
    DoubleClick(2, 0);
    QTest::keyClicks(grid.Editor(), QStringLiteral("x"));
    QTest::keyClick(grid.Editor(), Qt::Key_Escape);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(finished.back(), "2,0:r2c0x!");
    EXPECT_EQ(grid.Text(2, 0), QStringLiteral("r2c0"));
}

TEST_F(GridViewTest, RefusedEditStaysOpenAndPasteReachesOnlyTheVerdict)
{
    int verdicts = 0;
    grid.keyFilter = [](int, int, int ch, const QString&) { return ch != '/'; };
    grid.onEditFinished = [&](int, int, const QString& text, bool cancelled) {
        ++verdicts;
        return cancelled || !text.contains('/');
    };
    ASSERT_TRUE(grid.StartEdit(0, 1));
    grid.Editor()->clear();
    QApplication::clipboard()->setText(QStringLiteral("a/b"));
    QTest::keyClick(grid.Editor(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(grid.Editor()->text(), QStringLiteral("a/b"));
    QTest::keyClick(grid.Editor(), Qt::Key_Return);
    EXPECT_TRUE(grid.IsEditing()) << "a refused verdict keeps the editor open";
    // A click elsewhere finishes too, and is refused the same way: the cursor does not move.
    Click(2, 2);
    EXPECT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.CurrentRow(), 0);
    EXPECT_EQ(verdicts, 2);
    grid.Editor()->setText(QStringLiteral("ab"));
    QTest::keyClick(grid.Editor(), Qt::Key_Return);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(grid.Text(0, 1), QStringLiteral("ab"));
}

TEST_F(GridViewTest, CheckCellsToggleByClickAndSpaceUnlessRefused)
{
    grid.SetCheckCell(0, 2, true);
    grid.SetCheckCell(1, 2, false);
    bool allow = true;
    std::vector<std::pair<int, bool>> seen;
    grid.onCheckToggled = [&](int r, int, bool checked) {
        seen.emplace_back(r, checked);
        return allow;
    };
    Click(0, 2);
    EXPECT_FALSE(grid.IsChecked(0, 2));
    Click(1, 2);
    EXPECT_TRUE(grid.IsChecked(1, 2));
    QTest::keyClick(&grid, Qt::Key_Space); // current cell is (1, 2)
    EXPECT_FALSE(grid.IsChecked(1, 2));
    allow = false;
    Click(0, 2);
    EXPECT_FALSE(grid.IsChecked(0, 2));
    Click(1, 1); // not a check cell
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {1, false}, {0, true}}));
    EXPECT_EQ(grid.Model().data(grid.Model().index(1, 1), Qt::CheckStateRole), QVariant());
}

TEST_F(GridViewTest, PressesReachTheOwnerAndTheArrowMarksTheRow)
{
    std::vector<std::pair<int, int>> pressed;
    grid.onCellPressed = [&](int r, int c) { pressed.emplace_back(r, c); };
    Click(2, 1);
    auto* side = grid.verticalHeader();
    const QPoint onRow1(side->width() / 2, side->sectionViewportPosition(1) + side->sectionSize(1) / 2);
    QTest::mouseClick(side->viewport(), Qt::LeftButton, {}, onRow1);
    EXPECT_EQ(pressed, (std::vector<std::pair<int, int>>{{2, 1}, {1, -1}}));
    // The row heading selects the whole row with the cursor on column 0, and the arrow follows.
    EXPECT_EQ(grid.CurrentRow(), 1);
    EXPECT_EQ(grid.CurrentColumn(), 0);
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 3);
    EXPECT_EQ(grid.Model().ArrowRow(), 1);
    EXPECT_TRUE(grid.Model().headerData(1, Qt::Vertical, Qt::DecorationRole).isValid());
    EXPECT_FALSE(grid.Model().headerData(2, Qt::Vertical, Qt::DecorationRole).isValid());
    // An owner that places the arrow itself keeps it where it put it.
    grid.SetArrowOnCurrentRow(false);
    grid.SetArrowRow(0);
    Click(2, 0);
    EXPECT_EQ(grid.Model().ArrowRow(), 0);
    grid.SetRowCount(0);
    EXPECT_EQ(grid.Model().ArrowRow(), -1);
}

} // namespace
