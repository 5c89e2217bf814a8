#pragma once
#include <QToolButton>

#include <functional>

namespace kst {

// The flat button look of the grid's in-place buttons: flat until hovered, then the orange
// highlight RGB(255, 179, 94).
class CKSTButtonTheme {
public:
    static void Apply(QAbstractButton* button);
};

// A small push button placed in a grid row (the three-button row numbers its buttons 1 to 3).
// The owner row hears of every click through the handler.
class CKSTInplaceButton : public QToolButton {
public:
    CKSTInplaceButton(QWidget* parent, int number, std::function<void(int)> onClick);
    int Number() const { return number_; }
    void SetTipText(const QString& text);

private:
    int number_;
};

// The toggle button of a colour row: each click flips its pushed state.
class CKSTInplaceSendButton : public QToolButton {
public:
    CKSTInplaceSendButton(QWidget* parent, std::function<void()> onClick);
    void SetPushed(bool pushed);
    bool IsPushed() const { return pushed_; }
    void SetTipText(const QString& text) { setToolTip(text); }

private:
    bool pushed_ = false;
};

} // namespace kst
