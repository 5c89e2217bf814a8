#pragma once
#include <QPointer>

#include <array>
#include <cstdint>

#include "foundation/ui/CKSTInplaceButton.h"
#include "foundation/ui/PropertyGrid.h"

namespace kst {

// Base of the program's own grid rows: a text row that can be enabled and disabled as a whole.
class CKSTCustomGridItem : public PropertyGridItem {
public:
    explicit CKSTCustomGridItem(QString caption) : PropertyGridItem(std::move(caption)) {}
    // Disabling makes the row read-only; rows with buttons also enable or disable them.
    virtual void EnableItem(bool enable);
};

// A drop-down row of the same kind.
class CKSTCustomEnumItem : public PropertyGridEnumItem {
public:
    CKSTCustomEnumItem(QString caption, int value) : PropertyGridEnumItem(std::move(caption), value) {}
    virtual void EnableItem(bool enable) { SetReadOnly(!enable); }
    // Selects the entry with that value, as the check rows' SetCheck selects a state.
    void SetCheck(int value) { SetEnum(value); }
};

// Enables or disables a row: the program's own rows through EnableItem, any other row as the grid
// does; a null row is left alone.
void EnableCustomRow(PropertyGridItem* item, bool on);

// A check box drawn in the value area; one click on the box or a double click anywhere toggles it.
class CKSTCustomCheckBoxItem : public CKSTCustomGridItem {
public:
    explicit CKSTCustomCheckBoxItem(QString caption);
    // Sets the state, notifies the owner (also when the owner itself calls it) and redraws the grid.
    virtual void SetCheck(bool check);
    bool GetCheck() const { return checked_; }
    bool WasCheckClicked() const { return checkClicked_; }
    void EnableCheckBox(bool enable);
    void SetCheckBoxActive(bool active) { EnableCheckBox(active); }
    bool IsCheckBoxEnabled() const { return checkBoxEnabled_; }

    void DrawValue(QPainter& painter, const QRect& valueRect, bool active) override;
    bool OnLButtonDown(const QPoint& p) override;
    bool OnLButtonDblClk(const QPoint& p) override;
    bool OnChar(QChar c) override;

    // The 13 x 13 box of a value area.
    static QRect CheckBoxRect(const QRect& valueArea);

protected:
    void DrawCheckBox(QPainter& painter, const QRect& valueArea, bool inactive);
    bool ToggleAt(const QPoint& p);
    bool checked_ = false;
    bool checkClicked_ = false;
    bool checkBoxEnabled_ = true;
};

// A check box followed by a colour swatch that may carry a text. A click on the swatch notifies
// the owner with WasColorClicked() true (the owner then offers a colour choice).
class CKSTCustomColorCheckBoxItem : public CKSTCustomCheckBoxItem {
public:
    explicit CKSTCustomColorCheckBoxItem(QString caption);
    void EnableItem(bool enable) override;
    void SetCheck(bool check) override;
    void SetColor(uint8_t red, uint8_t green, uint8_t blue);
    uint8_t GetRed() const { return red_; }
    uint8_t GetGreen() const { return green_; }
    uint8_t GetBlue() const { return blue_; }
    void SetColorText(const QString& text) { swatchText_ = text; }
    const QString& ColorText() const { return swatchText_; }
    void EnableColor(bool enable);
    void SetColorActive(bool active) { EnableColor(active); }
    bool IsColorEnabled() const { return colorEnabled_; }
    bool WasColorClicked() const { return colorClicked_; }
    void SetColorClicked(bool clicked) { colorClicked_ = clicked; }
    void ShowCheckBox(bool show) { showCheckBox_ = show; }
    void ShowColor(bool show) { showColor_ = show; }
    void SetSwatchIndent(bool indent) { swatchIndent_ = indent; }

    // Where the swatch goes in a value area, and where it was last drawn.
    QRect SwatchRectFor(const QRect& valueArea) const;
    QRect SwatchRect() const { return swatchRect_; }

    void DrawValue(QPainter& painter, const QRect& valueRect, bool active) override;
    bool OnLButtonDown(const QPoint& p) override;
    bool OnLButtonDblClk(const QPoint& p) override;

protected:
    void DrawSwatch(QPainter& painter, const QRect& swatch, bool enabledLook, bool nearBlackText);
    virtual bool SwatchShown() const { return showColor_; }
    virtual void ClearClickFlags() { colorClicked_ = false; }
    uint8_t red_ = 0, green_ = 0, blue_ = 0;
    bool colorEnabled_ = true;
    bool colorClicked_ = false;
    bool showCheckBox_ = true;
    bool swatchIndent_ = false;
    bool showColor_ = true;
    QString swatchText_;
    QRect swatchRect_;
};

// The colour row with a small toggle button after the swatch.
class CKSTCustomColorCheckBoxButtonItem : public CKSTCustomColorCheckBoxItem {
public:
    explicit CKSTCustomColorCheckBoxButtonItem(QString caption);
    ~CKSTCustomColorCheckBoxButtonItem() override;
    void EnableItem(bool enable) override;
    void SetCheck(bool check) override;
    void ShowButton(bool show) { hasButton_ = show; }
    void ShowSwatch(bool show) { showSwatch_ = show; }
    void SetSwatchGap(bool gap) { swatchGap_ = gap; }
    void SetButtonOption(bool visible);
    void SetIconSize(int width, int height);
    void SetButtonIcon(const QIcon& icon);
    void SetButtonTip(const QString& text);
    void EnableButton(bool enable);
    void SetButtonDown(bool down);
    bool IsButtonDown() const { return button_ && buttonDown_; }
    bool WasButtonClicked() const { return buttonClicked_; }
    void DestroyButton();
    void DestroyButtonWindow() { DestroyButton(); }
    CKSTInplaceSendButton* Button() const { return button_.data(); }
    QRect ButtonRectFor(const QRect& valueArea) const;

    void DrawValue(QPainter& painter, const QRect& valueRect, bool active) override;
    bool OnLButtonDown(const QPoint& p) override;
    void OnLayout() override;

protected:
    bool SwatchShown() const override { return showSwatch_; }
    void ClearClickFlags() override {
        colorClicked_ = false;
        buttonClicked_ = false;
    }

private:
    void OnButtonClicked();
    int iconWidth_ = 15, iconHeight_ = 11;
    QIcon icon_;
    QString tipText_;
    QPointer<CKSTInplaceSendButton> button_;
    bool buttonEnabled_ = true;
    bool buttonDown_ = false;
    bool buttonClicked_ = false;
    bool showSwatch_ = true;
    bool hasButton_ = false;
    bool buttonVisible_ = false;
    bool swatchGap_ = true;
};

// A row of up to three icon buttons, right-aligned in the value area; a press notifies the owner
// and GetPressedButton() tells which one (1 to 3; -1 before the first press).
class CKSTCustom3ButtonBoxItem : public CKSTCustomGridItem {
public:
    explicit CKSTCustom3ButtonBoxItem(QString caption);
    ~CKSTCustom3ButtonBoxItem() override;
    void EnableItem(bool enable) override;
    void SetButtonCount(int count);
    void SetButtonCountRedraw(int count);
    int ButtonCount() const { return buttonCount_; }
    void SetIconSize(int width, int height);
    void SetButtonIcon(int button, const QIcon& icon);
    void SetButtonTip(int button, const QString& text);
    void EnableButton(int button, bool enable);
    int GetPressedButton() const { return pressedButton_; }
    CKSTInplaceButton* Button(int button) const;
    // Where button k (1 to 3) goes in a value area.
    QRect ButtonRectFor(const QRect& valueArea, int button) const;

    void OnLayout() override;
    void DrawValue(QPainter& painter, const QRect& valueRect, bool active) override;

private:
    struct Slot {
        QPointer<CKSTInplaceButton> window;
        QIcon icon;
        QString tip;
        bool enabled = true;
    };
    void OnPressed(int button);
    int iconWidth_ = 16, iconHeight_ = 16;
    int buttonCount_ = 3;
    std::array<Slot, 3> buttons_;
    int pressedButton_ = -1;
};

} // namespace kst
