#include "foundation/ui/CKSTCommentEdit.h"

namespace kst {

CKSTCommentEdit::CKSTCommentEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("CommentEdit"));
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = toPlainText();
        if (t.size() > limit_) {
            // Cut what went past the limit, keeping the cursor at the end of what is left.
            const QSignalBlocker block(this);
            setPlainText(t.left(limit_));
            moveCursor(QTextCursor::End);
        }
    });
}

void CKSTCommentEdit::SetLimit(int characters) { limit_ = std::max(0, characters); }

void CKSTCommentEdit::SetBackColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color.isValid() ? color : QPalette().color(QPalette::Base));
    setPalette(p);
}

} // namespace kst
