/*
 * Checks how slider rows turn values into positions and texts and back, how number rows clean up a
 * typed entry, and how two edit controls treat input and colour. The grid tests add a row under an
 * id, select it so that its slider comes into being, then move the slider and read the row back.
 * The list named sent records the item behind each notification, and is cleared where only a later
 * move should count. Number entry is tested both directly through CheckEntry and through the
 * grid's editor.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPlainTextEdit>

#include <cmath>

#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/CKSTCommentEdit.h"
#include "foundation/ui/CKSTEditCheck.h"
#include "foundation/ui/GridTestFixture.h"

using namespace kst;

namespace {

// The slider has 15 positions, 0 to 14, with uneven steps: 0.25 sits at the middle position 7,
// where even steps from 0.05 to 1.00 would give 0.525.
TEST_F(GridTest, FloatValueSliderMapsValuesToSteps) {
    auto* item = Add(std::make_unique<CKSTCustomFloatValueSliderItem>(QStringLiteral("Threshold")), 1);
    item->SetValue(0.25f);
    EXPECT_EQ(item->Slider(), nullptr); // only while selected
    item->Select();
    ASSERT_NE(item->Slider(), nullptr);
    EXPECT_EQ(item->Slider()->value(), 7);
    EXPECT_EQ(item->Slider()->maximum(), 14);
    sent.clear();
    item->Slider()->setValue(0);
    EXPECT_FLOAT_EQ(item->GetValue(), 0.05f);
    EXPECT_EQ(item->Value(), QStringLiteral("0.05"));
    EXPECT_FALSE(sent.empty());
    // The number of notifications is left open here; what counts is that none comes from another
    // row.
    for (auto* s : sent) EXPECT_EQ(s, item);
    item->Slider()->setValue(14);
    EXPECT_EQ(item->Value(), QStringLiteral("1.00"));
    // Leaving the row removes the slider.
    auto* other = Add(std::make_unique<PropertyGridItem>(QStringLiteral("Other")), 2);
    other->Select();
    EXPECT_EQ(item->Slider(), nullptr);
}

// The maximum sets the number of positions, and the steps are uneven. With a maximum of 15 the top
// is position 10, value 1 sits at 6, and the last step alone goes from 10 to 15.
TEST_F(GridTest, ShutterSliderTopFollowsTheCameraMaximum) {
    auto* item = Add(std::make_unique<CKSTCustomShutterSliderItem>(QStringLiteral("Shutter")), 1);
    item->SetMaxValue(15);
    item->SetValue(1);
    item->Select();
    ASSERT_NE(item->Slider(), nullptr);
    EXPECT_EQ(item->Slider()->minimum(), 0);
    EXPECT_EQ(item->Slider()->maximum(), 10);
    EXPECT_EQ(item->Slider()->value(), 6);
    item->Slider()->setValue(10);
    EXPECT_EQ(item->Value(), QStringLiteral("15.000"));
    EXPECT_FLOAT_EQ(item->GetValue(), 15.0f);
    item->Slider()->setValue(9);
    EXPECT_EQ(item->Value(), QStringLiteral("10.000"));
    // Below the first step nothing is left but position 0; the whole table tops out at 22.
    struct Case {
        float max;
        int top;
    };
    // 20000 and 100000 give the same top, so a higher maximum adds no positions once the table is
    // used up, while 0.032 is just enough for position 1.
    for (const Case& c : {Case{0.01f, 0}, Case{20000.0f, 22}, Case{100000.0f, 22}, Case{0.032f, 1}}) {
        item->SetMaxValue(c.max);
        EXPECT_EQ(item->MaxPosition(), c.top) << c.max;
    }
}

TEST_F(GridTest, ContinuousSliderTextsAndLogScale) {
    auto* log = Add(std::make_unique<CKSTCustomSliderItem>(QStringLiteral("Gain"), 0.0f, 1000.0f, true), 1);
    log->SetValue(10);
    log->Select();
    ASSERT_NE(log->Slider(), nullptr);
    log->Slider()->setValue(1000);
    // The value comes back from a log scale in floating point, so it is compared with a tolerance,
    // while the text must be exact.
    EXPECT_NEAR(log->GetValue(), 1000.0f, 0.05f);
    EXPECT_EQ(log->Value(), QStringLiteral("1000"));
    // A value of 0 or less on a log scale stands for the bottom of the range, never NaN.
    for (float v : {0.0f, -5.0f}) {
        log->SetValue(v);
        EXPECT_TRUE(std::isfinite(log->GetValue()));
        // The range given starts at 0, which has no logarithm, so the row takes 1 as its lowest
        // value; both 0 and -5 end there.
        EXPECT_FLOAT_EQ(log->GetValue(), 1.0f);
        EXPECT_EQ(log->Value(), QStringLiteral("1"));
    }

    struct Case {
        uint32_t id;
        bool integer;
        float value;
        const char* text;
    };
    // The id picks the form of the text. For the shutter, 6.9 counts as 6, and 2 to the power 6
    // gives 1/64. The radius texts are not linear: 10 shows 9 and 20 shows 100. Ids 77 and 78 get
    // plain numbers, where the integer flag turns 12.6 into 13 and its absence leaves 12.64 with
    // one decimal.
    const Case cases[] = {{CKSTCustomSliderItem::kShutterTextId, true, 6.9f, "1/64 s"},
                          {CKSTCustomSliderItem::kRadiusTextId, true, 1.0f, "1"},
                          {CKSTCustomSliderItem::kRadiusTextId, true, 10.0f, "9"},
                          {CKSTCustomSliderItem::kRadiusTextId, true, 20.0f, "100"},
                          {77, true, 12.6f, "13"},
                          {78, false, 12.64f, "12.6"}};
    for (const Case& c : cases) {
        // The item is in no grid and has no slider, so its text must come from the id, the flag
        // and the value alone.
        CKSTCustomSliderItem item(QStringLiteral("S"), 0, 100, false);
        item.SetID(c.id);
        item.SetIntegerDisplay(c.integer);
        item.SetValue(c.value);
        EXPECT_EQ(item.Value(), QString::fromLatin1(c.text)) << c.id << " " << c.value;
    }
}

// A range from 5 to 5 has a span of 0, and dividing by it would give NaN or infinity. The row must
// answer 0 instead, even after the slider is moved.
TEST_F(GridTest, ContinuousSliderWithEmptySpanStaysAtZero) {
    auto* item = Add(std::make_unique<CKSTCustomSliderItem>(QStringLiteral("Flat"), 5.0f, 5.0f, false), 1);
    item->SetValue(5);
    item->Select();
    ASSERT_NE(item->Slider(), nullptr);
    EXPECT_EQ(item->Slider()->value(), 0);
    item->Slider()->setValue(600);
    EXPECT_TRUE(std::isfinite(item->GetValue()));
    EXPECT_EQ(item->Value(), QStringLiteral("0"));
}

TEST_F(GridTest, ContinuousSliderPositionsAndTwoNotificationsPerMove) {
    auto* item = Add(std::make_unique<CKSTCustomSliderItem>(QStringLiteral("Size"), 0.0f, 20.0f, false), 1);
    item->SetSliderRange(0, 20);
    item->SetPageSize(5);
    item->SetValue(8);
    item->Select();
    ASSERT_NE(item->Slider(), nullptr);
    EXPECT_EQ(item->Slider()->maximum(), 20);
    EXPECT_EQ(item->Slider()->value(), 8);
    sent.clear();
    item->Slider()->setValue(13);
    EXPECT_FLOAT_EQ(item->GetValue(), 13.0f);
    // One slider move notifies twice, so whoever handles these notifications must cope with a
    // repeat for the same value.
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(GridTest, NarrowGridShowsNoSlider) {
    auto* item = Add(std::make_unique<CKSTCustomFloatValueSliderItem>(QStringLiteral("Threshold")), 1);
    item->Select();
    ASSERT_NE(item->Slider(), nullptr);
    grid.resize(200, 300);
    Settle();
    // The name column takes all but 40 pixels, leaving the value cell under the 60 that the test
    // checks for. The Settle before it lets the viewport take its new width before that width is
    // read.
    grid.Tree()->header()->resizeSection(0, grid.Tree()->viewport()->width() - 40);
    Settle();
    ASSERT_LT(item->ValueRect().width(), 60);
    EXPECT_EQ(item->Slider(), nullptr);
}

TEST_F(GridTest, NumberEntryIsCutCheckedRoundedAndClamped) {
    struct Case {
        double min, max;
        int maxLength, decimals;
        const char* typed;
        const char* result; // nullptr: refused
    };
    // The steps run in order. "123.456" with a length of 4 is cut to "123." and gives 123.00;
    // "12.345" is a valid number but is clamped to 10.00. A minus inside the number, a second
    // point, an exponent, a lone minus and an empty entry are refused. The number of decimals is
    // limited too: asking for 9 gives five, and asking for 0 gives one.
    const Case cases[] = {
        {0, 10, 10, 2, "12.345", "10.00"}, {0, 10, 10, 2, "-3", "0.00"},     {0, 10, 10, 2, "1-2", nullptr},
        {0, 10, 10, 2, "1.2.3", nullptr},  {0, 10, 10, 2, "3.14159", "3.14"}, {0, 10, 10, 2, "", nullptr},
        {0, 10, 10, 2, "-", nullptr},      {0, 10, 10, 2, "2e3", nullptr},    {0, 1000, 4, 2, "123.456", "123.00"},
        {-5, 5, 10, 9, "1.234567", "1.23457"}, {-5, 5, 10, 0, "2.26", "2.3"}, {-5, 5, 10, 3, "-4.5", "-4.500"},
    };
    for (const Case& c : cases) {
        CKSTCustomEditFloatGridItem item(QStringLiteral("Value"), c.min, c.max, c.maxLength, c.decimals);
        const auto out = item.CheckEntry(QString::fromLatin1(c.typed));
        if (c.result == nullptr) {
            EXPECT_FALSE(out.has_value()) << c.typed;
        } else {
            // Stops here on a refusal, since the next line reads the optional's content.
            ASSERT_TRUE(out.has_value()) << c.typed;
            EXPECT_EQ(*out, QString::fromLatin1(c.result)) << c.typed;
        }
    }
}

TEST_F(GridTest, NumberEntryThroughTheEditorKeepsTheRowOnRefusal) {
    auto* item = Add(std::make_unique<CKSTCustomEditFloatGridItem>(QStringLiteral("Value"), 0, 10, 8, 2), 1);
    item->SetValue(QStringLiteral("1.00"));
    ASSERT_TRUE(grid.EnterText(item, QStringLiteral("12.345")));
    EXPECT_EQ(item->Value(), QStringLiteral("10.00"));
    // The single notification comes from the typed entry; setting the value from code above added
    // none.
    ASSERT_EQ(sent.size(), 1u);
    // EnterText returns true for a refused entry too, so the refusal shows only in the unchanged
    // value and the missing notification.
    ASSERT_TRUE(grid.EnterText(item, QStringLiteral("1.2.3")));
    EXPECT_EQ(item->Value(), QStringLiteral("10.00"));
    EXPECT_EQ(sent.size(), 1u);
}

// Delivers a key press straight to the widget and returns once it is handled, so the text can be
// checked at once. sendEvent does not take ownership, which is why the event may live on the
// stack.
void Type(QWidget& w, int key, const QString& text) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&w, &e);
}

TEST(EditCheckTest, KeepsDigitsOnly) {
    CKSTEditCheck edit;
    edit.show();
    edit.setFocus();
    Type(edit, Qt::Key_1, QStringLiteral("1"));
    Type(edit, Qt::Key_2, QStringLiteral("2"));
    Type(edit, Qt::Key_A, QStringLiteral("a"));
    Type(edit, Qt::Key_Minus, QStringLiteral("-"));
    Type(edit, Qt::Key_Period, QStringLiteral("."));
    Type(edit, Qt::Key_3, QStringLiteral("3"));
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
    // Backspace carries the control character 8 as its text, which is no digit, yet it must still
    // get through and delete.
    Type(edit, Qt::Key_Backspace, QString(QChar(8)));
    EXPECT_EQ(edit.text(), QStringLiteral("12"));
    edit.insert(QStringLiteral("4x")); // a paste with a letter is refused
    // The 4 goes with the x: an insert is taken whole or not at all.
    EXPECT_EQ(edit.text(), QStringLiteral("12"));
    edit.insert(QStringLiteral("45"));
    EXPECT_EQ(edit.text(), QStringLiteral("1245"));
}

// The base colour is compared with that of a plain edit because the style decides it. An invalid
// QColor means no colour of its own and brings that default back.
TEST(EditCheckTest, CommentEditWithoutBrushLooksLikeAPlainEdit) {
    CKSTCommentEdit comment;
    QPlainTextEdit plain;
    EXPECT_EQ(comment.palette().color(QPalette::Base), plain.palette().color(QPalette::Base));
    comment.SetBackColor(QColor(255, 255, 200));
    EXPECT_EQ(comment.palette().color(QPalette::Base), QColor(255, 255, 200));
    comment.SetBackColor(QColor());
    EXPECT_EQ(comment.palette().color(QPalette::Base), plain.palette().color(QPalette::Base));
}

} // namespace
