/*
 * Shows a dialog with two choices and, on OK, starts the system report through its own copy of the
 * paths object. OK arrives at the accept override, which runs the report first and then closes the
 * dialog, even if the report failed or the file prompt was cancelled.
 */
#include "foundation/ui/CRunMSInfo.h"

#include <QDialogButtonBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/UserPrompts.h"

namespace kst {

CRunMSInfo::CRunMSInfo(QWidget* parent, const MorvPaths& paths) : QDialog(parent), paths_(paths) {
    setWindowTitle(QStringLiteral("System Report"));
    auto* layout = new QVBoxLayout(this);
    display_ = new QRadioButton(QStringLiteral("Run a System Report on your computer, display the results"), this);
    toFile_ = new QRadioButton(QStringLiteral("Run a System Report and save the results in a file"), this);
    display_->setChecked(true);
    layout->addWidget(display_);
    layout->addWidget(toFile_);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // QDialog::accept is virtual, so this connection reaches the override below.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

// Radio buttons under one parent exclude each other, so checking one clears the other.
void CRunMSInfo::ChooseSaveToFile(bool toFile) { (toFile ? toFile_ : display_)->setChecked(true); }

void CRunMSInfo::accept() {
    RunReport();
    QDialog::accept();
}

void CRunMSInfo::RunReport() {
    static const char* const kFailed = "Cannot generate the report: unable to find MSINFO.";
    if (display_->isChecked()) {
        // No arguments means display on screen; the file branch passes a switch and a path.
        if (!paths_.RunSystemInformation({})) Prompts().ShowMessage(kFailed, PromptButtons::Ok, PromptIcon::Error);
        return;
    }
    FileDialogRequest r;
    r.defaultExtension = "txt";
    r.filter = "Text Files (*.txt)|*.txt||";
    r.overwritePrompt = true;
    const std::optional<std::string> path = Prompts().AskSaveFile(r);
    // A cancelled file prompt runs nothing and shows no message.
    if (!path) return;
    // "/report" and the path are two arguments: a path with spaces or quotes stays one argument.
    if (paths_.RunSystemInformation({"/report", *path})) {
        Prompts().ShowMessage("It will take about 1 minute to inspect your computer and save the report.", PromptButtons::Ok,
                              PromptIcon::None);
    } else {
        Prompts().ShowMessage(kFailed, PromptButtons::Ok, PromptIcon::Error);
    }
}

} // namespace kst
