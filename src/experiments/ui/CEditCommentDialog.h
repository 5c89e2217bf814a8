#pragma once
#include <QDialog>

#include <string>

class QLabel;

namespace kst {

class CKSTCommentEdit;
class KST_ExperimentList;

// "View/Edit Comment": shows the current experiment's comment (mode 0) or the current session's
// (mode 1) for editing. It writes nothing; on Accepted the caller takes Text().
class CEditCommentDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kExperimentComment = 0;
    static constexpr int kSessionComment = 1;

    CEditCommentDialog(const KST_ExperimentList& list, int mode, QWidget* parent = nullptr);
    std::string Text() const { return text_; }
    CKSTCommentEdit& Box() { return *box_; }

public slots:
    void accept() override;

private:
    void LoadComment(const KST_ExperimentList& list);

    int mode_;
    CKSTCommentEdit* box_;
    std::string text_;
};

} // namespace kst
