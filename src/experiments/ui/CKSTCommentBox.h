#pragma once
#include <QPlainTextEdit>

namespace kst {

// The multi-line comment box of the experiment dialogs (the single-line CKSTCommentEdit serves
// the property windows): Enter makes a new line, at most a fixed number of characters (typed
// or pasted), a background colour of its own.
class CKSTCommentBox final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CKSTCommentBox(QWidget* parent = nullptr);
    void SetLimit(int characters);
    void SetBackColor(const QColor& color);
    std::string Text() const { return toPlainText().toStdString(); }

private:
    int limit_ = 200;
};

} // namespace kst
