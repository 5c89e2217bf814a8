/*
 * Asks the user for the file name of a recording. Ask fills in folder, kind and proposed name,
 * runs the box and returns the confirmed name or nothing. On OK the typed text goes through
 * ConfirmRecordingFileName, and its answer decides whether name_ is replaced. Folder and kind are
 * read only at that moment, so they must be set before the box runs.
 */
#include "recording/ui/CFileNameDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <optional>

#include "shell/DvrFileNames.h"

namespace kst {

CFileNameDialog::CFileNameDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("File Name Options"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("File Name :"), this), 0, 0);
    edit_ = new QLineEdit(this);
    edit_->setMinimumWidth(320);
    grid->addWidget(edit_, 0, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 1, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFileNameDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFileNameDialog::reject);
}

void CFileNameDialog::SetName(const std::string& name)
{
    name_ = name;
    edit_->setText(QString::fromStdString(name));
}

void CFileNameDialog::accept()
{
    const FileNameAnswer answer = ConfirmRecordingFileName(folder_, edit_->text().toStdString(), aviKind_);
    accepted_ = answer.accepted;
    if (answer.accepted) {
        name_ = answer.name;
    }
    QDialog::accept();
}

std::optional<std::string> CFileNameDialog::Ask(QWidget* parent, const std::string& folder, const std::string& proposed,
                                                bool aviKind)
{
    CFileNameDialog dialog(parent);
    dialog.SetFolder(folder);
    dialog.SetAviKind(aviKind);
    dialog.SetName(proposed);
    // Both tests are needed: Cancel ends with another result, while OK ends with Accepted even
    // when the name was turned down.
    if (dialog.exec() != QDialog::Accepted || !dialog.Accepted()) {
        return std::nullopt;
    }
    return dialog.Name();
}

} // namespace kst
