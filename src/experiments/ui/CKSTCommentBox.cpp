#include "experiments/ui/CKSTCommentBox.h"

namespace kst {

CKSTCommentBox::CKSTCommentBox(QWidget* parent) : QPlainTextEdit(parent)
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

void CKSTCommentBox::SetLimit(int characters) { limit_ = std::max(0, characters); }

void CKSTCommentBox::SetBackColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

} // namespace kst
