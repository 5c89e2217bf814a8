#pragma once
#include <QLineEdit>

namespace kst {

// The experiment-name edit of the new-experiment dialog: typed characters that a folder name may
// not carry are swallowed (the full stop and the space pass). Pasted text is not filtered here;
// the dialog checks the whole name at OK.
class CKSTExperNameEditCheck final : public QLineEdit {
    Q_OBJECT
public:
    explicit CKSTExperNameEditCheck(QWidget* parent = nullptr);
    static bool IsSwallowed(QChar c);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kst
