#pragma once
#include <QDialog>
#include <QString>

class QLabel;

namespace kst {

// The About box: the display name and version, the build date, the legal notice, links to the
// maker's web site, support address and licence agreement, and the System Report button.
class CKSTAboutDlg : public QDialog {
public:
    explicit CKSTAboutDlg(QWidget* parent = nullptr);
    void SetBuildDate(const QString& date) { buildDate_ = date; }
    // The agreement link: the licence document beside the program folder's parent.
    void SetAgreementLink(const QString& programFolder);
    QString AgreementLink() const { return agreement_; }
    // Fills the texts (the dialog's initialisation); exec() calls it.
    void Initialise();
    int exec() override;

    QLabel* VersionLine() const { return version_; }
    QLabel* BuildLine() const { return build_; }
    QLabel* LegalLine() const { return legal_; }

private:
    QString buildDate_;
    QString agreement_;
    QLabel* version_ = nullptr;
    QLabel* build_ = nullptr;
    QLabel* legal_ = nullptr;
    QLabel* web_ = nullptr;
    QLabel* support_ = nullptr;
    QLabel* eula_ = nullptr;
};

// The date the About box gives as the build date ("Mmm dd yyyy").
QString ProgramBuildDate();

} // namespace kst
