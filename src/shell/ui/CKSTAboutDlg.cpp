/*
 * Builds the About box in two stages. The constructor creates the labels, links and buttons but
 * leaves the version, date, legal and address labels empty. Initialise() fills them from the file
 * version info, the build settings and two values the caller supplies, the build date and the
 * program folder. exec() runs Initialise() first, so both setters belong before it. A clicked link
 * is opened through Prompts() rather than by the label.
 */
#include "shell/ui/CKSTAboutDlg.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "foundation/BuildSettings.h"
#include "foundation/FileVersionInfo.h"
#include "foundation/SupportMail.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CRunMSInfo.h"
#include "shell/FrameFormats.h"

namespace kst {

namespace {
QString DisplayName()
{
    const QString n = QApplication::applicationDisplayName();
    return n.isEmpty() ? QStringLiteral("Kestrio Atelion") : n;
}
} // namespace

QString ProgramBuildDate()
{
    // The release's date, fixed so that every build of one release shows the same About box.
    return QStringLiteral("Oct 30 2018");
}

CKSTAboutDlg::CKSTAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    auto* layout = new QVBoxLayout(this);
    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("Static1462"));
    build_ = new QLabel(this);
    build_->setObjectName(QStringLiteral("Static1463"));
    legal_ = new QLabel(this);
    legal_->setObjectName(QStringLiteral("Static1464"));
    layout->addWidget(version_);
    layout->addWidget(build_);
    layout->addWidget(legal_);
    auto* group = new QGroupBox(this);
    auto* links = new QVBoxLayout(group);
    web_ = new QLabel(group);
    web_->setObjectName(QStringLiteral("Static1457"));
    support_ = new QLabel(group);
    support_->setObjectName(QStringLiteral("Static1458"));
    for (QLabel* l : {web_, support_}) {
        // With external links off, the label emits linkActivated instead of opening the address
        // itself, and the handler below depends on that signal.
        l->setOpenExternalLinks(false);
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(l, &QLabel::linkActivated, this, [](const QString& url) { Prompts().OpenUrl(url.toStdString()); });
    }
    links->addWidget(new QLabel(QStringLiteral("Visit our web site :"), group));
    links->addWidget(web_);
    links->addWidget(new QLabel(QStringLiteral("Support e-mail :"), group));
    links->addWidget(support_);
    layout->addWidget(group);
    for (const char* line : {"The video encoder of this program is based on FFmpeg,",
                             "licensed under the GNU Lesser General Public License (LGPL).",
                             "The licence text is in the program folder."}) {
        layout->addWidget(new QLabel(QString::fromLatin1(line), this));
    }
    eula_ = new QLabel(this);
    eula_->setObjectName(QStringLiteral("Static1096"));
    connect(eula_, &QLabel::linkActivated, this, [](const QString& url) { Prompts().OpenUrl(url.toStdString()); });
    layout->addWidget(eula_);
    // Created without a parent; addLayout() below hands it over to the dialog's layout, which then
    // owns it.
    auto* buttons = new QHBoxLayout;
    auto* report = new QPushButton(QStringLiteral("System Report ..."), this);
    report->setObjectName(QStringLiteral("Button1460"));
    connect(report, &QPushButton::clicked, this, [this] {
        CRunMSInfo dialog(this);
        dialog.exec();
    });
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(report);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
}

// Only the path is stored here. The link text is made in Initialise(), so a call after that
// changes AgreementLink() but not the label on screen.
void CKSTAboutDlg::SetAgreementLink(const QString& programFolder)
{
    agreement_ = QString::fromStdString(AgreementPathOf(programFolder.toStdString()));
}

void CKSTAboutDlg::Initialise()
{
    const FileVersionInfo info;
    const QString name = DisplayName();
    setWindowTitle(QStringLiteral("About %1").arg(name));
    // Both values go in with one arg() call, so a place marker that happened to stand in the
    // display name would not be replaced by the version.
    version_->setText(QStringLiteral("%1 Version %2").arg(name, QString::fromStdString(info.GetVersionText())));
    build_->setText(QStringLiteral("Built on %1").arg(buildDate_));
    legal_->setText(QString::fromStdString(info.GetString(4)));
    // The one argument fills both places of %1, the link target and the text shown.
    web_->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(QString::fromLatin1(build::kWebSite)));
    const QString mail = QString::fromStdString(SupportMailAddress());
    support_->setText(QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(mail));
    // The path is turned into a file URL because the click handler passes the link target on as it
    // stands.
    eula_->setText(QStringLiteral("<a href=\"%1\">End User License Agreement</a>")
                       .arg(QUrl::fromLocalFile(agreement_).toString()));
}

int CKSTAboutDlg::exec()
{
    // Runs at each exec(), so a dialog shown again picks up a date or path set in between.
    Initialise();
    return QDialog::exec();
}

} // namespace kst
