#pragma once
#include <QAbstractTableModel>

#include <atomic>
#include <QPointer>
#include <QTableView>

#include "foundation/MorvLog.h"
#include "foundation/ui/CMorvPane.h"

namespace kst {

// The rows of the Messages list: row r shows the log entry in ring slot r; the texts are read
// from the log when the view asks for them.
class LogListModel : public QAbstractTableModel {
public:
    explicit LogListModel(bool showCodeColumn, QObject* parent = nullptr)
        : QAbstractTableModel(parent), showCodeColumn_(showCodeColumn) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : showCodeColumn_ ? 3 : 2; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void SetRows(int rows);

private:
    bool showCodeColumn_;
    int rows_ = 0;
};

// The log list: a virtual list over the log ring that follows new entries, can be paused with the
// space bar, and copies, saves or mails the whole log.
class CLogMessagesCtl : public QTableView, public MorvLogSubscriber {
public:
    static constexpr int kCmdErase = 46023;
    static constexpr int kCmdPause = 46061;
    static constexpr int kCmdShowDebug = 46025;
    static constexpr int kCmdCopyAll = 46002;
    static constexpr int kCmdSave = 46001;
    static constexpr int kCmdMail = 46024;

    explicit CLogMessagesCtl(bool showCodeColumn, QWidget* parent = nullptr);
    ~CLogMessagesCtl() override;

    std::string GetLogText() const;
    bool IsPaused() const { return paused_; }
    int RowCount() const { return model_->rowCount(); }
    bool OnCommand(int id);
    void TogglePause();
    void Erase();
    void ToggleShowDebug();
    void CopyAll();
    // Asks for a file and writes the log text with CR LF line ends; false when nothing was written.
    bool SaveToFile();
    QMenu* ContextMenu();

    void OnLogMessage(int level, const std::string& fileName, int line, const platform::SystemTime& localTime,
                      const std::string& message, int slot, int64_t lastIndex) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnLogPosted(int slot);
    LogListModel* model_;
    bool showCodeColumn_;
    std::atomic<bool> created_{false}; // read on the log writers' threads
    bool paused_ = false;
    bool pauseRequested_ = false;
    bool resumeRequested_ = false;
    QMenu* menu_ = nullptr;
};

// The Messages pane (type 46063): the log list, with or without the Code column.
class CMessagesPane : public CMorvPane {
public:
    static constexpr int kTypeId = 46063;

    class Options : public CMorvPane::Options {
    public:
        void Exchange(LayoutNode& section) override;
    };

    explicit CMessagesPane(bool showCodeColumn = false);
    QString GetTitle() const override { return QStringLiteral("Messages"); }
    QSize GetDefaultSize() const override { return QSize(500, 200); }
    QWidget* CreateChild(QWidget* parent) override;
    CLogMessagesCtl* List() const { return list_.data(); }

protected:
    bool OnChildCommand(int id) override { return list_ && list_->OnCommand(id); }

private:
    bool showCodeColumn_;
    QPointer<CLogMessagesCtl> list_;
};

} // namespace kst
