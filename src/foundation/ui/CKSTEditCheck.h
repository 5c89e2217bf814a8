#pragma once
#include <QLineEdit>

namespace kst {

// A numbers-only field (hours, minutes and seconds): typed digits and backspace get the normal
// handling, every other typed character is dropped, and a pasted text that holds anything but digits is refused.
class CKSTEditCheck : public QLineEdit {
public:
    explicit CKSTEditCheck(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The comment field of the dialogs: a plain edit that can paint its own background.
class CKSTCommentEdit : public QLineEdit {
public:
    explicit CKSTCommentEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
    // An invalid colour gives the edit's own look back.
    void SetBackColor(const QColor& colour);
};

} // namespace kst
