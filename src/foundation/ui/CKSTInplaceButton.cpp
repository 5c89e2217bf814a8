/*
 * Builds the small in-place buttons of the grid, which share one style sheet and pass their clicks
 * to the callback given at construction. Neither kind takes the keyboard focus, so a click leaves
 * it where it was.
 */
#include "foundation/ui/CKSTInplaceButton.h"

namespace kst {

void CKSTButtonTheme::Apply(QAbstractButton* button) {
    button->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid transparent; border-radius: 1px; padding: 0px; background: transparent; }"
        "QToolButton:hover { background: rgb(255, 179, 94); border-color: rgb(191, 115, 30); }"
        "QToolButton:checked { background: rgb(255, 213, 160); border-color: rgb(191, 115, 30); }"
        "QToolButton:disabled { background: transparent; }"));
}

CKSTInplaceButton::CKSTInplaceButton(QWidget* parent, int number, std::function<void(int)> onClick)
    : QToolButton(parent), number_(number) {
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    CKSTButtonTheme::Apply(this);
    connect(this, &QToolButton::clicked, this, [this, onClick = std::move(onClick)] { onClick(number_); });
}

void CKSTInplaceButton::SetTipText(const QString& text) { setToolTip(text); }

CKSTInplaceSendButton::CKSTInplaceSendButton(QWidget* parent, std::function<void()> onClick) : QToolButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCheckable(false);
    CKSTButtonTheme::Apply(this);
    connect(this, &QToolButton::clicked, this, [onClick = std::move(onClick)] { onClick(); });
}

// The button is not checkable, so Qt keeps no toggle state for it. A click just runs the callback;
// pushed_ and the sunken look change here, when the owner calls this.
void CKSTInplaceSendButton::SetPushed(bool pushed) {
    pushed_ = pushed;
    setDown(pushed);
    update();
}

} // namespace kst
