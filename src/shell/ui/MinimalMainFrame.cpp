/*
 * Sets up a small main window with an empty central view, a Messages pane and two menus, View and
 * Help. The base frame keeps the attached panes; the View command looks there for the Messages
 * pane before it attaches a new one.
 */
#include "shell/ui/MinimalMainFrame.h"

#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "foundation/FileVersionInfo.h"
#include "foundation/MorvLog.h"
#include "foundation/ui/CMessagesPane.h"
#include "foundation/ui/CRunMSInfo.h"

namespace kst {

MinimalMainFrame::MinimalMainFrame(const QString& configFolder) : CMorvMainFrame(128, configFolder) {
    setWindowTitle(QStringLiteral("Kestrio Atelion"));
    setCentralWidget(new CDoNothingView(this));
    resize(1200, 800);
}

void MinimalMainFrame::CreateDefaultPanes(int) { AttachPane(std::make_unique<CMessagesPane>(true), 3); }

// Messages is the only type this frame can make; for any other id the caller gets null.
std::unique_ptr<CMorvPane> MinimalMainFrame::CreatePane(int typeId, uint32_t) {
    if (typeId == CMessagesPane::kTypeId) return std::make_unique<CMessagesPane>(true);
    return nullptr;
}

int MinimalMainFrame::OnCreateCommandBars() {
    QMenu* view = new QMenu(QStringLiteral("&View"), this);
    // Placed before the first existing menu. On an empty menu bar value(0) yields null, and Qt
    // then appends the menu instead.
    menuBar()->insertMenu(menuBar()->actions().value(0), view);
    view->addAction(QStringLiteral("&Messages"), this, [this] { ShowMessagesPane(); });
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("System Report..."), this, [this] {
        CRunMSInfo dialog(this);
        // exec blocks until the dialog is closed, so it can live on the stack.
        dialog.exec();
    });
    help->addAction(QStringLiteral("About"), this, [this] {
        const FileVersionInfo info;
        QMessageBox::about(this, QStringLiteral("Kestrio Atelion"),
                           QStringLiteral("%1\nVersion %2").arg(QString::fromStdString(info.GetString(6)),
                                                                QString::fromStdString(info.GetString(2))));
    });
    return 0;
}

void MinimalMainFrame::ShowMessagesPane() {
    // A pane that is already attached is reused and no second one is made, even when it has no
    // docking pane to show.
    if (CMorvPane* pane = FindPane(CMessagesPane::kTypeId)) {
        if (pane->DockingPane()) {
            pane->DockingPane()->show();
            pane->DockingPane()->raise();
        }
        return;
    }
    AttachPane(std::make_unique<CMessagesPane>(), 3);
    KST_LOG(0, "C123", "Messages view presented");
}

} // namespace kst
