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

} // namespace kst
