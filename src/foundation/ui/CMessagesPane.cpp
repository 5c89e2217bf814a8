/*
 * Shows the log ring as a table. A log call on any thread reaches OnLogMessage, which filters by
 * level and queues the slot number to the list's own thread, where OnLogPosted updates the row
 * count and scrolls to the entry. The model stores no text, just a count, and reads the log for
 * each cell. Pausing and resuming are requests that OnLogPosted carries out when the next entry
 * arrives. The pane creates the list and forwards commands to it.
 */
#include "foundation/ui/CMessagesPane.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

#include "foundation/SupportMail.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/LayoutNode.h"
#include "platform/SafeFiles.h"

namespace kst {

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) return QVariant();
    const MorvLog& log = MorvLog::Instance();
    const MorvLogEntry e = log.GetEntry(index.row() % MorvLog::kRingSize);
    // Without the Code column the message moves from column 2 to column 1.
    const int messageColumn = showCodeColumn_ ? 2 : 1;
    if (index.column() == 0) return QString::fromStdString(e.time);
    if (showCodeColumn_ && index.column() == 1) return QString::fromStdString(e.code);
    if (index.column() == messageColumn) {
        const QString m = QString::fromStdString(e.message);
        return e.level == 1 ? QStringLiteral("*DEBUG* %1").arg(m) : m;
    }
    return QVariant();
}

QVariant LogListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    if (section == 0) return QStringLiteral("Time");
    if (showCodeColumn_ && section == 1) return QStringLiteral("Code");
    return QStringLiteral("Message");
}

// With an unchanged count the texts may still differ, since they live in the log, so the view is
// told to read them again. That spares it the model reset, which would drop the selection.
void LogListModel::SetRows(int rows) {
    if (rows == rows_) {
        if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

CLogMessagesCtl::CLogMessagesCtl(bool showCodeColumn, QWidget* parent)
    : QTableView(parent), model_(new LogListModel(showCodeColumn, this)), showCodeColumn_(showCodeColumn) {
    MorvLog::Instance().Subscribe(this);
    setObjectName(QStringLiteral("LogMessages"));
    // Assistive technology finds the list by its pane's text and reads its rows cell by cell.
    setAccessibleName(QStringLiteral("Messages"));
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(18);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->resizeSection(0, 80);
    if (showCodeColumn_) horizontalHeader()->resizeSection(1, 40);
    horizontalHeader()->resizeSection(showCodeColumn_ ? 2 : 1, 1000);
    const int64_t last = MorvLog::Instance().GetLastIndex();
    // A last index below 0 means an empty log and gives no rows; index 0 gives one row.
    model_->SetRows(last < 0 ? 0 : static_cast<int>(last % MorvLog::kRingSize) + 1);
    // The list subscribes at the top of the constructor, so entries from other threads can arrive
    // before it is set up; OnLogMessage ignores them until this flag is set.
    created_ = true;
}

// Unsubscribing comes first, while the object is still whole. Calls already queued are dropped by
// Qt together with their receiver.
CLogMessagesCtl::~CLogMessagesCtl() { MorvLog::Instance().Unsubscribe(this); }

void CLogMessagesCtl::OnLogMessage(int level, const std::string&, int, const platform::SystemTime&, const std::string&, int slot,
                                   int64_t) {
    // Any thread, under the log's lock: only hand the slot to the list's own thread.
    if (!created_ || level > MorvLog::Instance().GetShowLevel()) return;
    // At show level 0 an entry of level 1 does not get this far. It still fills its ring slot, and
    // the model does not filter, so it appears with the next entry that is posted.
    QMetaObject::invokeMethod(this, [this, slot] { OnLogPosted(slot); }, Qt::QueuedConnection);
}

// Resume is applied before the paused_ test and pause after the row is shown. The entry that
// carries out either request is therefore itself visible, which lets the notices logged by
// TogglePause appear.
void CLogMessagesCtl::OnLogPosted(int slot) {
    if (resumeRequested_) {
        paused_ = false;
        resumeRequested_ = false;
    }
    if (paused_) return;
    if (slot < 0) return;
    model_->SetRows(slot + 1);
    scrollTo(model_->index(slot, 0));
    if (pauseRequested_) {
        paused_ = true;
        pauseRequested_ = false;
    }
}

std::string CLogMessagesCtl::GetLogText() const { return MorvLog::Instance().ToText(showCodeColumn_); }

// paused_ is not changed here; the logged notice comes back through the event queue and
// OnLogPosted changes it then. Two presses before that both see the old state and make the same
// request.
void CLogMessagesCtl::TogglePause() {
    MorvLog& log = MorvLog::Instance();
    if (!paused_) {
        pauseRequested_ = true;
        log.SetLocation("LogMessagesCtl", 202, 0);
        log.LogPlain("****** Log is Paused, press space bar to resume");
    } else {
        resumeRequested_ = true;
        log.SetLocation("LogMessagesCtl", 205, 0);
        log.LogPlain("****** Log Resuming");
    }
}

void CLogMessagesCtl::Erase() {
    MorvLog::Instance().Clear();
    model_->SetRows(0);
}

// The level belongs to the log, not to this list, so the change holds for whatever else reads it.
// Any level other than 1 becomes 1.
void CLogMessagesCtl::ToggleShowDebug() {
    MorvLog& log = MorvLog::Instance();
    log.SetShowLevel(log.GetShowLevel() == 1 ? 0 : 1);
}

void CLogMessagesCtl::CopyAll() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(GetLogText()));
}

bool CLogMessagesCtl::SaveToFile() {
    const std::string text = GetLogText();
    FileDialogRequest r;
    r.defaultExtension = "log";
    r.fileName = "Morvane.log";
    r.filter = "Morvane log (*.log)|*.log|All Files (*.*)|*.*||";
    const std::optional<std::string> path = Prompts().AskSaveFile(r);
    // A cancelled dialog ends here without a message.
    if (!path) return false;
    // Written beside the chosen file and renamed over it only when every byte is on the disk: a
    // failed save leaves an earlier log as it was.
    platform::ReplacingFileWriter file;
    if (!file.Open(*path)) {
        Prompts().ShowMessage("Cannot open output file!", PromptButtons::Ok, PromptIcon::None);
        return false;
    }
    std::string bytes;
    // Leaves 5 percent of room for the added CRs: 1000 bytes reserve 1050. With more than 50 line
    // ends the string simply grows.
    bytes.reserve(text.size() + text.size() / 20);
    for (char c : text) {
        if (c == '\n') bytes.push_back('\r');
        bytes.push_back(c);
    }
    file.Write(bytes);
    if (const platform::FileResult r = file.Commit(); !r) {
        KST_LOG(0, "C790", "Cannot save the messages: %s", r.message().c_str());
        Prompts().ShowMessage("Cannot save the messages to " + r.message(), PromptButtons::Ok, PromptIcon::Error);
        return false;
    }
    return true;
}

// True means that the id belongs to the list, even if the user cancels the save or it fails.
bool CLogMessagesCtl::OnCommand(int id) {
    switch (id) {
    case kCmdErase: Erase(); return true;
    case kCmdPause: TogglePause(); return true;
    case kCmdShowDebug: ToggleShowDebug(); return true;
    case kCmdCopyAll: CopyAll(); return true;
    case kCmdSave: SaveToFile(); return true;
    case kCmdMail: MailLogToSupport("Log Output", GetLogText(), Prompts()); return true;
    default: return false;
    }
}

// The menu is built on first use and then kept, with the list as its parent.
QMenu* CLogMessagesCtl::ContextMenu() {
    if (!menu_) {
        menu_ = new QMenu(QStringLiteral("Messages"), this);
        auto add = [this](int id, const QString& text, bool checkable) {
            QAction* a = menu_->addAction(text);
            a->setData(id);
            a->setCheckable(checkable);
            connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        };
        add(kCmdErase, QStringLiteral("Erase"), false);
        add(kCmdPause, QStringLiteral("Pause"), true);
        add(kCmdShowDebug, QStringLiteral("Show Debug Messages"), true);
        menu_->addSeparator();
        add(kCmdCopyAll, QStringLiteral("Select and Copy All"), false);
        add(kCmdSave, QStringLiteral("Save Log To File..."), false);
        add(kCmdMail, QStringLiteral("Mail Log to Morvane..."), false);
        // The space bar and other code can change both states while the menu is closed, so the
        // check marks are set afresh each time it opens.
        connect(menu_, &QMenu::aboutToShow, this, [this] {
            for (QAction* a : menu_->actions()) {
                if (a->data().toInt() == kCmdPause) a->setChecked(paused_);
                if (a->data().toInt() == kCmdShowDebug) a->setChecked(MorvLog::Instance().GetShowLevel() == 1);
            }
        });
    }
    return menu_;
}

// The space key also goes on to the table's own handling.
void CLogMessagesCtl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) TogglePause();
    QTableView::keyPressEvent(event);
}

void CLogMessagesCtl::contextMenuEvent(QContextMenuEvent* event) { ContextMenu()->popup(event->globalPos()); }

void CMessagesPane::Options::Exchange(LayoutNode& section) {
    MorvLog& log = MorvLog::Instance();
    // The level lives in the log, not in these options: the flag is filled from it before the
    // exchange and written back on loading alone.
    bool showDebug = log.GetShowLevel() == 1;
    section.ExchangeBool(QStringLiteral("ShowDebugLevel"), showDebug, false);
    if (section.IsLoading()) log.SetShowLevel(showDebug ? 1 : 0);
}

CMessagesPane::CMessagesPane(bool showCodeColumn) : CMorvPane(kTypeId), showCodeColumn_(showCodeColumn) {
    SetOptions(std::make_unique<Options>());
}

QWidget* CMessagesPane::CreateChild(QWidget* parent) {
    auto* list = new CLogMessagesCtl(showCodeColumn_, parent);
    list_ = list;
    SetView(list);
    return list;
}

} // namespace kst
