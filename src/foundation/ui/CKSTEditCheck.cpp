/*
 * Filters input twice: the key handler drops typed characters outside 0 to 9, and the validator
 * refuses other text that comes without typing, such as a paste.
 */
#include "foundation/ui/CKSTEditCheck.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace kst {

CKSTEditCheck::CKSTEditCheck(QWidget* parent) : QLineEdit(parent) {
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
}

void CKSTEditCheck::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Ctrl+V yields a control character, which is not printable, so pasting still gets through
    // here.
    if (event->key() == Qt::Key_Backspace || text.isEmpty() || !text.at(0).isPrint()) {
        QLineEdit::keyPressEvent(event); // backspace, navigation and shortcuts
        return;
    }
    const QChar c = text.at(0);
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) QLineEdit::keyPressEvent(event);
}

} // namespace kst
