/*
 * Plays the user on a property grid, with typed text, keys, clicks and button presses, and checks
 * each row's value, flags and notifications. The fixture's sent list gathers the row of each
 * notification, so its size tells whether an action notified once, repeatedly or not at all. Rows
 * are added under an id and belong to the grid; the returned pointers die when the grid is reset.
 * Tests that look at button windows or scrolling call Settle first.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>

#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/GridTestFixture.h"

using namespace kst;

namespace {

TEST_F(GridTest, EnteredTextIsStoredAndNotifiedOnceWithTheRow) {
    auto* item = Add(std::make_unique<PropertyGridItem>(QStringLiteral("Name"), QStringLiteral("old")), 0x10020003u);
    ASSERT_TRUE(grid.EnterText(item, QStringLiteral("new name")));
    EXPECT_EQ(item->Value(), QStringLiteral("new name"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], item);
    EXPECT_EQ(grid.FindItem(0x10020003u), item);
    // The same text again is no change and sends nothing.
    ASSERT_TRUE(grid.EnterText(item, QStringLiteral("new name")));
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(GridTest, ReadOnlyHiddenAndDisabledRowsTakeNoEditAndStayIndependent) {
    struct Case {
        bool readOnly, hidden, enabled, editable;
    };
    // One state is enough to block the edit, so only the first case is editable; the last one sets
    // all three to show that they don't overwrite each other.
    const Case cases[] = {{false, false, true, true}, {true, false, true, false}, {false, true, true, false},
                          {false, false, false, false}, {true, true, false, false}};
    uint32_t id = 1;
    for (const Case& c : cases) {
        auto* item = Add(std::make_unique<PropertyGridItem>(QStringLiteral("Row"), QStringLiteral("v")), id++);
        item->SetReadOnly(c.readOnly);
        item->SetHidden(c.hidden);
        item->SetEnabled(c.enabled);
        // Starts the count afresh, so that only this row's edit is measured.
        sent.clear();
        EXPECT_EQ(grid.EnterText(item, QStringLiteral("changed")), c.editable) << id;
        EXPECT_EQ(item->Value(), c.editable ? QStringLiteral("changed") : QStringLiteral("v"));
        EXPECT_EQ(sent.size(), c.editable ? 1u : 0u);
        // Each state keeps its own value when the others change.
        EXPECT_EQ(item->IsReadOnly(), c.readOnly);
        EXPECT_EQ(item->IsHidden(), c.hidden);
        EXPECT_EQ(item->IsEnabled(), c.enabled);
    }
}

TEST_F(GridTest, MaskedEditPlacesTypedDigitsAroundTheLiterals) {
    auto* item = Add(std::make_unique<PropertyGridItem>(QStringLiteral("Start"), QString()), 7);
    item->SetMask(QStringLiteral("00:00:00"), QStringLiteral("__:__:__"));
    ASSERT_TRUE(grid.EnterText(item, QStringLiteral("123456")));
    // The six digits fill the places marked 0 in the mask, and the colons come from the mask
    // without being typed.
    EXPECT_EQ(item->Value(), QStringLiteral("12:34:56"));
    auto* limited = Add(std::make_unique<PropertyGridItem>(QStringLiteral("Short"), QString()), 8);
    limited->SetMaxLength(3);
    // Text that is too long is cut to the first three characters and still accepted.
    ASSERT_TRUE(grid.EnterText(limited, QStringLiteral("abcdef")));
    EXPECT_EQ(limited->Value(), QStringLiteral("abc"));
}

TEST_F(GridTest, EnumChoiceCarriesItsItemData) {
    // The value 20 is given before any choice exists; it finds its text, Slow, once the choice
    // with that data has been added.
    auto* item = Add(std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Mode"), 20), 9);
    item->AddConstraint(QStringLiteral("Off"), 10);
    item->AddConstraint(QStringLiteral("Slow"), 20);
    item->AddConstraint(QStringLiteral("Fast"), 35);
    EXPECT_EQ(item->Value(), QStringLiteral("Slow"));
    // Picking goes by position, counted from 0, so 2 means Fast and yields its data 35. SetCheck
    // below takes the data itself.
    ASSERT_TRUE(grid.PickChoice(item, 2));
    EXPECT_EQ(item->GetEnum(), 35);
    EXPECT_EQ(item->Value(), QStringLiteral("Fast"));
    ASSERT_EQ(sent.size(), 1u);
    item->SetCheck(10); // the owner's own selection does not notify
    EXPECT_EQ(item->Value(), QStringLiteral("Off"));
    EXPECT_EQ(sent.size(), 1u);
    item->EnableItem(false);
    EXPECT_FALSE(grid.PickChoice(item, 1));
    // The refused pick leaves the last selection, 10, in place.
    EXPECT_EQ(item->GetEnum(), 10);
}

TEST_F(GridTest, CheckBoxTogglesOnlyWhereAndWhenTheUserMay) {
    struct Case {
        const char* name;
        bool readOnly, enabled;
        int x;
        bool doubleClick;
        bool toggles;
    };
    // x counts from the left of the value area: 5 hits the box and 40 lies to the right of it. A
    // double click doesn't depend on the position, but read-only still blocks it.
    const Case cases[] = {
        {"click on the box", false, true, 5, false, true},
        {"click on a read-only box", true, true, 5, false, false},
        {"click on a disabled row", false, false, 5, false, false},
        {"click right of the box", false, true, 40, false, false},
        {"double click anywhere", false, true, 40, true, true},
        {"double click on read-only", true, true, 40, true, false},
    };
    uint32_t id = 100;
    for (const Case& c : cases) {
        auto* item = Add(std::make_unique<CKSTCustomCheckBoxItem>(QStringLiteral("Enabled")), id++);
        item->SetReadOnly(c.readOnly);
        item->SetEnabled(c.enabled);
        sent.clear();
        grid.ClickValue(item, QPoint(c.x, 8), c.doubleClick);
        // A new row is unchecked, so being checked here means that it was toggled exactly once or
        // an odd number of times; the notification count settles which.
        EXPECT_EQ(item->GetCheck(), c.toggles) << c.name;
        EXPECT_EQ(sent.size(), c.toggles ? 1u : 0u) << c.name;
        EXPECT_EQ(item->WasCheckClicked(), c.toggles) << c.name;
    }
}

TEST_F(GridTest, CheckBoxSetCheckAndSpaceBarNotify) {
    auto* item = Add(std::make_unique<CKSTCustomCheckBoxItem>(QStringLiteral("Enabled")), 1);
    item->SetCheck(true); // the owner itself
    EXPECT_TRUE(item->GetCheck());
    // Unlike the enum row, whose SetCheck is silent, a check box row notifies even when its owner
    // sets it.
    ASSERT_EQ(sent.size(), 1u);
    grid.PressKey(item, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_FALSE(item->GetCheck());
    EXPECT_EQ(sent.size(), 2u);
    item->SetReadOnly(true);
    // On a read-only row the key changes nothing and sends nothing.
    grid.PressKey(item, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_FALSE(item->GetCheck());
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(GridTest, SwatchGeometryFollowsCheckBoxIndentAndNarrowAreas) {
    // The geometry depends only on the item's flags and the area passed in, so the row is never
    // added to the grid.
    CKSTCustomColorCheckBoxItem item(QStringLiteral("Colour"));
    struct Case {
        bool showCheckBox, indent;
        int areaWidth;
        int left, right; // relative to the area, right edge exclusive
    };
    // The swatch is 50 wide and starts at 2, at 17 beside a check box or at 22 when indented. It
    // ends no later than 3 pixels before the right edge: in an area 40 wide that is 37, which
    // leaves 15 of the 50 when indented.
    const Case cases[] = {{true, false, 200, 17, 67}, {false, false, 200, 2, 52}, {false, true, 200, 22, 72},
                          {false, true, 40, 22, 37}, {true, false, 40, 17, 37}};
    for (const Case& c : cases) {
        item.ShowCheckBox(c.showCheckBox);
        item.SetSwatchIndent(c.indent);
        const QRect area(100, 50, c.areaWidth, 20);
        const QRect s = item.SwatchRectFor(area);
        EXPECT_EQ(s.x() - area.x(), c.left);
        EXPECT_EQ(s.x() + s.width() - area.x(), c.right);
        // The area begins at 50 and is 20 high; 2 pixels stay free above and below.
        EXPECT_EQ(s.y(), 52);
        EXPECT_EQ(s.y() + s.height(), 68);
    }
}

TEST_F(GridTest, SwatchClickNotifiesWithColourFlagAndLeavesTheCheck) {
    auto* item = Add(std::make_unique<CKSTCustomColorCheckBoxItem>(QStringLiteral("Colour")), 3);
    item->SetColor(10, 20, 30);
    // With the check box shown the swatch covers 17 to 67, so x = 30 hits the swatch and x = 4
    // below hits the box.
    grid.ClickValue(item, QPoint(30, 8));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(item->WasColorClicked());
    EXPECT_FALSE(item->GetCheck());
    grid.ClickValue(item, QPoint(4, 8)); // the box
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_TRUE(item->GetCheck());
    // The flag describes the latest click only, which lets the owner tell a colour click from a
    // check click.
    EXPECT_FALSE(item->WasColorClicked());
    item->EnableColor(false);
    grid.ClickValue(item, QPoint(30, 8));
    // With the colour disabled the swatch ignores the click, and the stored colour is kept.
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(item->GetRed(), 10);
    EXPECT_EQ(item->GetBlue(), 30);
}

TEST_F(GridTest, ThreeButtonRowNotifiesEveryPressWithItsNumber) {
    auto* item = Add(std::make_unique<CKSTCustom3ButtonBoxItem>(QStringLiteral("Actions")), 4);
    // -1 stands for no press yet; the buttons themselves count from 1.
    EXPECT_EQ(item->GetPressedButton(), -1);
    ASSERT_NE(item->Button(2), nullptr);
    item->Button(2)->click();
    item->Button(2)->click();
    // Pressing the same button again is a new notification although the pressed number doesn't
    // change.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(item->GetPressedButton(), 2);
    item->Button(3)->click();
    EXPECT_EQ(item->GetPressedButton(), 3);
    // Right-aligned, 19 pixels wide with 4-pixel gaps, the last ending at the area's right edge.
    const QRect area = item->ValueRect();
    EXPECT_EQ(item->Button(3)->geometry().x() + 19, area.x() + area.width());
    // One step is 19 + 4 = 23 pixels. For an area that ends at 200, button 3 starts at 181 and
    // button 2 at 158.
    EXPECT_EQ(item->Button(2)->geometry().x() + 23, item->Button(3)->geometry().x());
    item->SetButtonCountRedraw(1);
    Settle();
    // Lowering the count hides the surplus button but doesn't delete it, so the pointer is still
    // valid.
    EXPECT_TRUE(item->Button(2)->isHidden());
    item->EnableItem(false);
    EXPECT_FALSE(item->Button(1)->isEnabled());
    EXPECT_TRUE(item->IsReadOnly());
}

TEST_F(GridTest, ToggleButtonFlipsAndKeepsATipSetBeforeItExists) {
    auto* item = Add(std::make_unique<CKSTCustomColorCheckBoxButtonItem>(QStringLiteral("Track")), 5);
    item->ShowButton(true);
    // The tip is set before the button's window is there and has to be handed on when the window
    // is made.
    item->SetButtonTip(QStringLiteral("Lock colour"));
    EXPECT_FALSE(item->IsButtonDown());
    item->SetButtonOption(true);
    Settle();
    ASSERT_NE(item->Button(), nullptr);
    EXPECT_TRUE(item->Button()->isVisible());
    EXPECT_EQ(item->Button()->toolTip(), QStringLiteral("Lock colour"));
    item->Button()->click();
    EXPECT_TRUE(item->IsButtonDown());
    EXPECT_TRUE(item->WasButtonClicked());
    item->Button()->click();
    EXPECT_FALSE(item->IsButtonDown());
    // Going down and coming up each notify once.
    EXPECT_EQ(sent.size(), 2u);
    item->SetCheck(true);
    // A change of the check resets the button flag, so the owner sees which part of the row
    // changed last.
    EXPECT_FALSE(item->WasButtonClicked());
    item->EnableItem(false);
    EXPECT_FALSE(item->Button()->isEnabled());
    item->DestroyButton();
    EXPECT_EQ(item->Button(), nullptr);
    // Without its button the row must report it as up, not fail on the missing window.
    EXPECT_FALSE(item->IsButtonDown());
}

} // namespace

namespace {

// Property windows often rebuild their grid when a row changes; the row that notified must survive
// until its own handling is over.
TEST_F(GridTest, OwnerMayRebuildTheGridWhileHandlingANotification) {
    int rebuilds = 0;
    // The ids 1 to 3 are the same after each rebuild; they are the only way to reach the rows,
    // since the pointers don't survive it.
    auto fill = [this] {
        PropertyGridItem* cat = grid.AddCategory(QStringLiteral("Rebuilt"));
        auto* check = cat->AddChildItem(std::make_unique<kst::CKSTCustomCheckBoxItem>(QStringLiteral("Check")));
        check->SetID(1);
        auto* buttons = cat->AddChildItem(std::make_unique<kst::CKSTCustomColorCheckBoxButtonItem>(QStringLiteral("Button")));
        buttons->SetID(2);
        buttons->ShowButton(true);
        buttons->SetButtonOption(true);
        auto* text = cat->AddChildItem(std::make_unique<PropertyGridItem>(QStringLiteral("Text"), QStringLiteral("a")));
        text->SetID(3);
        Settle();
    };
    grid.ResetContent();
    fill();
    // The handler runs directly inside the row's own notification, so the rows are thrown away
    // while the row's click, press or edit code is still on the call stack.
    QObject::connect(&grid, &PropertyGrid::ValueChanged, &grid, [&](PropertyGridItem*) {
        ++rebuilds;
        grid.ResetContent();
        fill();
    });
    grid.ClickValue(grid.FindItem(1), QPoint(5, 8));
    EXPECT_EQ(rebuilds, 1);
    Settle();
    // Looked up again, because the click above has already replaced the row.
    auto* buttons = static_cast<kst::CKSTCustomColorCheckBoxButtonItem*>(grid.FindItem(2));
    ASSERT_NE(buttons->Button(), nullptr);
    // Here the button being clicked belongs to the row that the handler throws away.
    buttons->Button()->click();
    EXPECT_EQ(rebuilds, 2);
    Settle();
    ASSERT_TRUE(grid.EnterText(grid.FindItem(3), QStringLiteral("b")));
    EXPECT_EQ(rebuilds, 3);
    Settle();
    EXPECT_EQ(grid.TopLevelCount(), 1);
    // The b was stored in the old row, which the handler then replaced with a new one holding a.
    // One category at the end shows that the rebuilds didn't pile up.
    EXPECT_EQ(grid.FindItem(3)->Value(), QStringLiteral("a"));
}

} // namespace

namespace {

// Removing the rows of a scrolled grid moves its scroll bar, which lays the in-place windows out
// again: that layout must never reach items that are being destroyed.
TEST_F(GridTest, ClearingAScrolledGridWithASelectedRowLaysOutOnlyLiveItems) {
    // Low enough that 40 rows need a scroll bar.
    grid.resize(300, 140);
    auto fill = [this](PropertyGridItem* parent) {
        for (uint32_t id = 1; id <= 40; ++id) {
            auto* b = parent->AddChildItem(
                std::make_unique<kst::CKSTCustomColorCheckBoxButtonItem>(QStringLiteral("Row %1").arg(id)));
            b->SetID(id);
            b->ShowButton(true);
        }
        Settle();
        QScrollBar* bar = grid.Tree()->verticalScrollBar();
        // Scrolled to the end with the last row selected, the grid has to move both its scroll
        // position and its selection when the rows go.
        bar->setValue(bar->maximum());
        grid.SelectItem(grid.FindItem(40));
        Settle();
        // Tells the caller whether there was anything to scroll; without that the removal wouldn't
        // set off the layout under test.
        return bar->maximum() > 0;
    };
    ASSERT_TRUE(fill(category)) << "the rows must not fit, so removing them scrolls";
    category->RemoveChildren();
    Settle();
    EXPECT_EQ(grid.FindItem(40), nullptr);
    // Which of the two the selection falls back to is left open; it must not point to a removed
    // row.
    EXPECT_EQ(grid.SelectedItem() == nullptr || grid.SelectedItem() == category, true);

    ASSERT_TRUE(fill(category));
    grid.ResetContent();
    Settle();
    EXPECT_EQ(grid.TopLevelCount(), 0);
    EXPECT_EQ(grid.SelectedItem(), nullptr);

    // The fixture's grid is destroyed scrolled, with a row selected.
    category = grid.AddCategory(QStringLiteral("Again"));
    ASSERT_TRUE(fill(category));
}

} // namespace
