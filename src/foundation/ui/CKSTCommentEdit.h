#pragma once
#include <QPlainTextEdit>

namespace kst {

// The comment box of the experiment, comment and session-value dialogs: Enter makes a new line,
// at most a fixed number of characters (typed or pasted), a background colour of its own.
class CKSTCommentEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CKSTCommentEdit(QWidget* parent = nullptr);
    void SetLimit(int characters);
    // An invalid colour gives the box its own look back.
    void SetBackColor(const QColor& color);
    std::string Text() const { return toPlainText().toStdString(); }

private:
    int limit_ = 200;
};

} // namespace kst
