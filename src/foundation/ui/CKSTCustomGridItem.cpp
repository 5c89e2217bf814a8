/*
 * Draws property grid rows that hold a check box, a colour swatch or small buttons in their value
 * area, and handles the clicks on them. Drawing and hit testing compute their rectangles with the
 * same functions, so a change of geometry moves both together. Check box and swatch are painted,
 * while buttons are real widgets on the tree's viewport, created when a shown row is first laid
 * out; until then their settings are kept in the row. A press on a swatch or button first records
 * what was pressed and then reports a value change, so the receiver can ask the row about it.
 */
#include "foundation/ui/CKSTCustomGridItem.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>

namespace kst {

// Picks the enabling call by the row's actual class: the custom kinds go through their EnableItem,
// other rows through SetEnabled. A null row is ignored.
void EnableCustomRow(PropertyGridItem* item, bool on)
{
    if (item == nullptr) {
        return;
    }
    if (auto* c = dynamic_cast<CKSTCustomGridItem*>(item)) {
        c->EnableItem(on);
    } else if (auto* e = dynamic_cast<CKSTCustomEnumItem*>(item)) {
        e->EnableItem(on);
    } else {
        item->SetEnabled(on);
    }
}

namespace {
int RightEdge(const QRect& r) { return r.x() + r.width(); } // exclusive, like the areas we compute
int BottomEdge(const QRect& r) { return r.y() + r.height(); }
// QRect::right() is one less than x + width, so edges are handled through these helpers: x = 10
// and width 5 give right() 14 but RightEdge 15, and FromEdges with 10 and 15 gives width 5 again.
QRect FromEdges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }
} // namespace

// A disabled custom row is a read-only one; the drawing code tests IsReadOnly() to grey its
// controls.
void CKSTCustomGridItem::EnableItem(bool enable) { SetReadOnly(!enable); }

// ---------------------------------------------------------------- check box

CKSTCustomCheckBoxItem::CKSTCustomCheckBoxItem(QString caption) : CKSTCustomGridItem(std::move(caption)) {
    SetFlags(kNoEdit);
}

// The tick lives in checked_, not in the value text, so the change is reported with the text as it
// is. This happens on each call, even when the state stays the same.
void CKSTCustomCheckBoxItem::SetCheck(bool check) {
    checked_ = check;
    OnValueChanged(Value());
    RedrawGrid();
}

void CKSTCustomCheckBoxItem::EnableCheckBox(bool enable) {
    checkBoxEnabled_ = enable;
    RedrawGrid();
}

// Gives a 13 by 13 box centred vertically: for an area at x = 100, y = 20 with height 18 the
// centre is 29, and the box runs from 99 to 112 and from 23 to 36.
QRect CKSTCustomCheckBoxItem::CheckBoxRect(const QRect& valueArea) {
    const int centre = valueArea.y() + valueArea.height() / 2;
    return FromEdges(valueArea.x() - 1, centre - 6, valueArea.x() + 12, centre + 7);
}

void CKSTCustomCheckBoxItem::DrawCheckBox(QPainter& painter, const QRect& valueArea, bool inactive) {
    QStyleOptionButton opt;
    // Moves the box one pixel to the right without changing its size, since both horizontal edges
    // shift by 1.
    opt.rect = CheckBoxRect(valueArea).adjusted(1, 0, 1, 0);
    opt.state = (checked_ ? QStyle::State_On : QStyle::State_Off);
    if (!inactive) opt.state |= QStyle::State_Enabled;
    // The style may be given a null widget, so a row without a grid can still be drawn.
    QWidget* w = Grid() ? Grid()->Tree()->viewport() : nullptr;
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &painter, w);
}

void CKSTCustomCheckBoxItem::DrawValue(QPainter& painter, const QRect& valueRect, bool active) {
    DrawCheckBox(painter, valueRect, !active || IsReadOnly() || !checkBoxEnabled_);
}

// Accepts a point anywhere in the value area; callers that want a smaller target must test for it
// first. A miss, or a row that takes no input, clears checkClicked_.
bool CKSTCustomCheckBoxItem::ToggleAt(const QPoint& p) {
    const QRect area = ValueRect();
    if (area.contains(p) && AcceptsInput()) {
        Select();
        SetCheck(!checked_);
        checkClicked_ = true;
        return true;
    }
    checkClicked_ = false;
    return false;
}

// The whole value area toggles on a double click; elsewhere the base class handles it.
bool CKSTCustomCheckBoxItem::OnLButtonDblClk(const QPoint& p) {
    if (ToggleAt(p)) return true;
    return CKSTCustomGridItem::OnLButtonDblClk(p);
}

bool CKSTCustomCheckBoxItem::OnLButtonDown(const QPoint& p) {
    if (!CKSTCustomGridItem::OnLButtonDown(p)) return false;
    const QRect area = ValueRect();
    // A single press toggles just in the first 15 pixels, so with the area at x = 100 the columns
    // 100 to 114 react. Presses further right do no more than the base class did.
    if (p.x() >= area.x() && p.x() < area.x() + 15 && AcceptsInput()) ToggleAt(p);
    return true;
}

// Space acts like a double click in the middle of the value area. Other characters are returned as
// unhandled.
bool CKSTCustomCheckBoxItem::OnChar(QChar c) {
    if (c != QLatin1Char(' ') || !AcceptsInput()) return false;
    OnLButtonDblClk(ValueRect().center());
    return true;
}

// ---------------------------------------------------------------- colour check box

CKSTCustomColorCheckBoxItem::CKSTCustomColorCheckBoxItem(QString caption)
    : CKSTCustomCheckBoxItem(std::move(caption)) {}

// The grey look comes from the read-only state alone: checkBoxEnabled_ is set to true in both
// cases, which also undoes an earlier EnableCheckBox(false).
void CKSTCustomColorCheckBoxItem::EnableItem(bool enable) {
    SetReadOnly(!enable);
    checkBoxEnabled_ = true;
    RedrawGrid();
}

void CKSTCustomColorCheckBoxItem::SetCheck(bool check) {
    // Cleared before the base class reports the change, so the receiver does not find the flags of
    // an earlier click.
    ClearClickFlags();
    CKSTCustomCheckBoxItem::SetCheck(check);
}

// Stores the colour without asking for a redraw; it appears with the next paint.
void CKSTCustomColorCheckBoxItem::SetColor(uint8_t red, uint8_t green, uint8_t blue) {
    red_ = red;
    green_ = green;
    blue_ = blue;
}

void CKSTCustomColorCheckBoxItem::EnableColor(bool enable) {
    colorEnabled_ = enable;
    RedrawGrid();
}

// The swatch starts right of the check box when there is one and is at most 50 wide, ending 3
// pixels before the area does. For x = 100 and width 200 with a check box it runs from 117 to 167;
// with width 40 it ends at 137. In a very narrow area the width turns negative, which DrawSwatch
// tests for.
QRect CKSTCustomColorCheckBoxItem::SwatchRectFor(const QRect& valueArea) const {
    const int left = valueArea.x() + (showCheckBox_ ? 17 : swatchIndent_ ? 22 : 2);
    const int right = std::min(left + 50, RightEdge(valueArea) - 3);
    return FromEdges(left, valueArea.y() + 2, right, BottomEdge(valueArea) - 2);
}

void CKSTCustomColorCheckBoxItem::DrawSwatch(QPainter& painter, const QRect& s, bool enabledLook, bool nearBlackText) {
    if (s.width() <= 0 || s.height() <= 0) return;
    painter.fillRect(s, Qt::white);
    // Leaves a white line between frame and fill at the left and top; at the right and bottom the
    // fill reaches up to the frame line.
    QRect inside = FromEdges(s.x() + 2, s.y() + 2, RightEdge(s) - 1, BottomEdge(s) - 1);
    QColor textColour;
    if (enabledLook) {
        // Darker lines at the top and left and lighter ones at the bottom and right make the
        // swatch look sunken.
        painter.fillRect(QRect(s.x(), s.y(), s.width(), 1), QColor(108, 108, 108));
        painter.fillRect(QRect(s.x(), s.y(), 1, s.height()), QColor(108, 108, 108));
        painter.fillRect(QRect(RightEdge(s) - 1, s.y(), 1, s.height()), QColor(172, 172, 172));
        painter.fillRect(QRect(s.x(), BottomEdge(s) - 1, s.width(), 1), QColor(172, 172, 172));
        painter.fillRect(inside, QColor(red_, green_, blue_));
        textColour = QColor(9, 0, 0);
    } else {
        painter.setPen(QColor(202, 200, 187));
        // drawRect with a one pixel pen covers one pixel more than the rectangle's size, hence the
        // reduction to stay inside s.
        painter.drawRect(s.adjusted(0, 0, -1, -1));
        painter.fillRect(inside, QColor(202, 200, 187));
        textColour = nearBlackText ? QColor(9, 0, 0) : QColor(128, 128, 128);
    }
    if (!swatchText_.isEmpty()) {
        painter.setPen(textColour);
        // The text is shortened to 2 pixels less than the swatch: 48 for the full width of 50.
        painter.drawText(s, Qt::AlignCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(swatchText_, Qt::ElideRight, s.width() - 2));
    }
}

// Lays the parts out from left to right, moving textLeft past what was drawn. With x = 100, a
// check box and a full swatch, the swatch ends at 167, textLeft becomes 169 and the text starts at
// 171. The swatch looks enabled only if the row is active and writable and the colour is enabled.
void CKSTCustomColorCheckBoxItem::DrawValue(QPainter& painter, const QRect& valueRect, bool active) {
    if (showCheckBox_) DrawCheckBox(painter, valueRect, !active || IsReadOnly() || !checkBoxEnabled_);
    int textLeft = valueRect.x() + (showCheckBox_ ? 17 : 0);
    if (showColor_) {
        swatchRect_ = SwatchRectFor(valueRect);
        DrawSwatch(painter, swatchRect_, active && !IsReadOnly() && colorEnabled_, false);
        textLeft = RightEdge(swatchRect_) + 2;
    }
    if (!Value().isEmpty()) {
        painter.setPen(active ? Grid()->palette().color(QPalette::Text) : Grid()->palette().color(QPalette::Disabled, QPalette::Text));
        painter.drawText(FromEdges(textLeft + 2, valueRect.y(), RightEdge(valueRect), BottomEdge(valueRect)),
                         Qt::AlignVCenter | Qt::AlignLeft, Value());
    }
}

// Selects the row even when it takes no input. The swatch is tested before the check box, so a
// press on it opens the colour path and does not toggle the tick.
bool CKSTCustomColorCheckBoxItem::OnLButtonDown(const QPoint& p) {
    Select();
    if (!AcceptsInput()) return true;
    if (colorEnabled_ && SwatchShown() && SwatchRectFor(ValueRect()).contains(p)) {
        ClearClickFlags();
        checkClicked_ = false;
        // Set before the notification, because the receiver runs inside that call and reads the
        // flag there.
        colorClicked_ = true;
        NotifyValueChanged();
        return true;
    }
    if (checkBoxEnabled_ && showCheckBox_) {
        ClearClickFlags();
        return CKSTCustomCheckBoxItem::OnLButtonDown(p);
    }
    return true;
}

// Toggles the tick only while both the check box and the colour are enabled; otherwise the click
// just selects the row.
bool CKSTCustomColorCheckBoxItem::OnLButtonDblClk(const QPoint& p) {
    Select();
    if (AcceptsInput() && checkBoxEnabled_ && colorEnabled_ && showCheckBox_) {
        if (SwatchShown() && SwatchRectFor(ValueRect()).contains(p)) return true; // the press opened the colour choice
        return CKSTCustomCheckBoxItem::OnLButtonDblClk(p);
    }
    return true;
}

// ---------------------------------------------------------------- colour check box with button

CKSTCustomColorCheckBoxButtonItem::CKSTCustomColorCheckBoxButtonItem(QString caption)
    : CKSTCustomColorCheckBoxItem(std::move(caption)) {}

// The button belongs to the row although its parent is the viewport. Deleting a null pointer does
// nothing, so a row that was never laid out is fine.
CKSTCustomColorCheckBoxButtonItem::~CKSTCustomColorCheckBoxButtonItem() { delete button_.data(); }

// EnableButton also records the state when there is no button yet, and OnLayout applies it at
// creation.
void CKSTCustomColorCheckBoxButtonItem::EnableItem(bool enable) {
    EnableButton(enable);
    checkBoxEnabled_ = true;
    SetReadOnly(!enable);
    RedrawGrid();
}

// Calls the check box class directly, past the colour class, since the flags are already cleared
// here.
void CKSTCustomColorCheckBoxButtonItem::SetCheck(bool check) {
    ClearClickFlags();
    CKSTCustomCheckBoxItem::SetCheck(check);
}

void CKSTCustomColorCheckBoxButtonItem::SetButtonOption(bool visible) {
    buttonVisible_ = visible;
    // Laying out at once shows or hides the button without waiting for the grid's next layout.
    OnLayout();
    InvalidateItem();
}

// Like the icon and tip setters below, stores the value for a button still to be created and
// passes it on to an existing one.
void CKSTCustomColorCheckBoxButtonItem::SetIconSize(int width, int height) {
    iconWidth_ = width;
    iconHeight_ = height;
    if (button_) button_->setIconSize(QSize(iconWidth_, iconHeight_));
}

void CKSTCustomColorCheckBoxButtonItem::SetButtonIcon(const QIcon& icon) {
    icon_ = icon;
    if (button_) button_->setIcon(icon_);
}

void CKSTCustomColorCheckBoxButtonItem::SetButtonTip(const QString& text) {
    tipText_ = text;
    if (button_) button_->SetTipText(tipText_);
}

void CKSTCustomColorCheckBoxButtonItem::EnableButton(bool enable) {
    buttonEnabled_ = enable;
    if (button_) {
        button_->setEnabled(enable);
        RedrawGrid();
    }
}

// Sets the pressed look from code without reporting a value change, unlike a click in
// OnButtonClicked.
void CKSTCustomColorCheckBoxButtonItem::SetButtonDown(bool down) {
    buttonDown_ = down;
    if (button_) {
        button_->SetPushed(down);
        InvalidateItem();
    }
}

// hasButton_ stays set, so a later OnLayout can create the button again from the stored settings.
void CKSTCustomColorCheckBoxButtonItem::DestroyButton() {
    if (hasButton_ && button_) delete button_.data();
}

// Puts a 17 pixel wide button 5 pixels right of the swatch: a swatch ending at 167 gives 172 to
// 189. Without a swatch the button takes the place where it would start.
QRect CKSTCustomColorCheckBoxButtonItem::ButtonRectFor(const QRect& valueArea) const {
    const QRect swatch = SwatchRectFor(valueArea);
    if (showSwatch_) return FromEdges(RightEdge(swatch) + 5, swatch.y(), RightEdge(swatch) + 22, BottomEdge(swatch));
    return QRect(swatch.x(), valueArea.y() + 2, 17, valueArea.height() - 4);
}

void CKSTCustomColorCheckBoxButtonItem::DrawValue(QPainter& painter, const QRect& valueRect, bool active) {
    if (showCheckBox_) DrawCheckBox(painter, valueRect, !active || IsReadOnly() || !checkBoxEnabled_);
    int textLeft = valueRect.x() + (showCheckBox_ ? 17 : 0);
    if (showSwatch_) {
        swatchRect_ = SwatchRectFor(valueRect);
        // Here the swatch's look depends on colorEnabled_ alone, so a read-only row keeps its
        // colour; a disabled swatch keeps near-black text.
        DrawSwatch(painter, swatchRect_, colorEnabled_, true);
        textLeft = RightEdge(swatchRect_) + 2;
    }
    if (hasButton_) textLeft = RightEdge(ButtonRectFor(valueRect)) + 2;
    if (!Value().isEmpty()) {
        painter.setPen(active ? Grid()->palette().color(QPalette::Text) : Grid()->palette().color(QPalette::Disabled, QPalette::Text));
        painter.drawText(FromEdges(textLeft + 2, valueRect.y(), RightEdge(valueRect), BottomEdge(valueRect)),
                         Qt::AlignVCenter | Qt::AlignLeft, Value());
    }
}

bool CKSTCustomColorCheckBoxButtonItem::OnLButtonDown(const QPoint& p) {
    if (AcceptsInput() && !(colorEnabled_ && showSwatch_ && SwatchRectFor(ValueRect()).contains(p))) buttonClicked_ = false;
    return CKSTCustomColorCheckBoxItem::OnLButtonDown(p);
}

// Places the button, creating it on the first layout of a shown row. A row that is hidden or has
// no grid keeps its button, just not visible.
void CKSTCustomColorCheckBoxButtonItem::OnLayout() {
    if (!hasButton_) return;
    if (!IsShown() || !Grid()) {
        if (button_) button_->hide();
        return;
    }
    // Takes one pixel off the top, so a rectangle 14 high becomes 13.
    const QRect r = ButtonRectFor(ValueRect()).adjusted(0, 1, 0, 0);
    if (!button_) {
        // The callback holds a pointer to this row; that works because the destructor deletes the
        // button along with it.
        button_ = new CKSTInplaceSendButton(Grid()->Tree()->viewport(), [this] { OnButtonClicked(); });
        // Needed only at creation, since EnableButton passes later changes straight to the
        // existing button.
        button_->setEnabled(buttonEnabled_);
    }
    button_->setIcon(icon_);
    button_->setIconSize(QSize(iconWidth_, iconHeight_));
    button_->SetPushed(buttonDown_);
    button_->setGeometry(r);
    button_->SetTipText(tipText_);
    button_->setVisible(buttonVisible_);
}

// Flips the pressed state and marks the button as the part that was clicked before notifying, so
// the receiver sees the new state.
void CKSTCustomColorCheckBoxButtonItem::OnButtonClicked() {
    buttonDown_ = !buttonDown_;
    buttonClicked_ = true;
    colorClicked_ = false;
    checkClicked_ = false;
    NotifyValueChanged();
    // Tested again because the receiver may have destroyed the button. The look is set from
    // buttonDown_ as it stands now, including a change the receiver made.
    if (button_) button_->SetPushed(buttonDown_);
}

// ---------------------------------------------------------------- three buttons

CKSTCustom3ButtonBoxItem::CKSTCustom3ButtonBoxItem(QString caption) : CKSTCustomGridItem(std::move(caption)) {
    SetFlags(kNoEdit);
}

CKSTCustom3ButtonBoxItem::~CKSTCustom3ButtonBoxItem() {
    for (Slot& s : buttons_) delete s.window.data();
}

// Reaches the buttons within the current count; with a count of 2 the third keeps its own state.
void CKSTCustom3ButtonBoxItem::EnableItem(bool enable) {
    for (int k = 1; k <= buttonCount_; ++k) EnableButton(k, enable);
    SetReadOnly(!enable);
}

// Keeps the count within 1 to 3, so 0 becomes 1 and 7 becomes 3. Surplus buttons are hidden by the
// next OnLayout.
void CKSTCustom3ButtonBoxItem::SetButtonCount(int count) { buttonCount_ = std::clamp(count, 1, 3); }

void CKSTCustom3ButtonBoxItem::SetButtonCountRedraw(int count) {
    SetButtonCount(count);
    RedrawGrid();
}

// Existing buttons get the new size at the next OnLayout, not here.
void CKSTCustom3ButtonBoxItem::SetIconSize(int width, int height) {
    iconWidth_ = width;
    iconHeight_ = height;
}

// Buttons are numbered from 1 and slots from 0; a number outside 1 to 3 is ignored.
void CKSTCustom3ButtonBoxItem::SetButtonIcon(int button, const QIcon& icon) {
    if (button < 1 || button > 3) return;
    buttons_[static_cast<size_t>(button - 1)].icon = icon;
    if (auto* w = Button(button)) w->setIcon(icon);
}

void CKSTCustom3ButtonBoxItem::SetButtonTip(int button, const QString& text) {
    if (button < 1 || button > 3) return;
    buttons_[static_cast<size_t>(button - 1)].tip = text;
    if (auto* w = Button(button)) w->SetTipText(text);
}

void CKSTCustom3ButtonBoxItem::EnableButton(int button, bool enable) {
    if (button < 1 || button > 3) return;
    Slot& s = buttons_[static_cast<size_t>(button - 1)];
    s.enabled = enable;
    if (s.window) {
        s.window->setEnabled(enable);
        RedrawGrid();
    }
}

// Returns null for a number out of range and also for a button that has not been created yet, so
// callers must test it.
CKSTInplaceButton* CKSTCustom3ButtonBoxItem::Button(int button) const {
    if (button < 1 || button > 3) return nullptr;
    return buttons_[static_cast<size_t>(button - 1)].window.data();
}

// Right-aligns buttons 19 wide with gaps of 4. With the right edge at 300 and three buttons they
// start at 235, 258 and 281, the last ending at 300; with two, the first starts at 258.
QRect CKSTCustom3ButtonBoxItem::ButtonRectFor(const QRect& valueArea, int button) const {
    const QRect area = valueArea.adjusted(0, 1, 0, -1);
    const int x = RightEdge(area) - 23 * buttonCount_ + 4 + 23 * (button - 1);
    return QRect(x, area.y(), 19, area.height());
}

void CKSTCustom3ButtonBoxItem::OnLayout() {
    if (!IsShown() || !Grid()) {
        for (Slot& s : buttons_) {
            if (s.window) s.window->hide();
        }
        return;
    }
    const QRect area = ValueRect();
    // Runs over all three slots, not just the count, so that buttons left from a larger count get
    // hidden.
    for (int k = 1; k <= 3; ++k) {
        Slot& s = buttons_[static_cast<size_t>(k - 1)];
        if (k > buttonCount_) {
            if (s.window) s.window->hide();
            continue;
        }
        if (!s.window) {
            s.window = new CKSTInplaceButton(Grid()->Tree()->viewport(), k, [this](int n) { OnPressed(n); });
            s.window->setEnabled(s.enabled);
        }
        s.window->setIcon(s.icon);
        s.window->setIconSize(QSize(iconWidth_, iconHeight_));
        s.window->setGeometry(ButtonRectFor(area, k));
        s.window->SetTipText(s.tip);
        s.window->show();
    }
}

// Leaves the base class the part left of the first button, so the text does not run under it: from
// x = 100 to 235 that is 135. The width is held at 0 when the buttons need more room than there
// is.
void CKSTCustom3ButtonBoxItem::DrawValue(QPainter& painter, const QRect& valueRect, bool active) {
    const QRect first = ButtonRectFor(valueRect, 1);
    CKSTCustomGridItem::DrawValue(painter, QRect(valueRect.x(), valueRect.y(), std::max(0, first.x() - valueRect.x()), valueRect.height()),
                                  active);
}

void CKSTCustom3ButtonBoxItem::OnPressed(int button) {
    pressedButton_ = button;
    NotifyValueChanged();
    // Looked up again after the notification, since the receiver's code has run in between.
    if (auto* w = Button(button)) w->update();
}

} // namespace kst
