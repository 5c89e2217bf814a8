#pragma once
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "foundation/ui/CMorvPane.h"

class QAction;
class QTimer;
class QToolBar;

namespace kst {

// A window of the event lists (tracking events, input events, combinations): an Add and a Delete
// command whose enabling the window decides, and the Delete key, which deletes the selection
// where the window allows it.
class EventListWindow : public QWidget {
public:
    using QWidget::QWidget;
    virtual bool CanAdd() const = 0;
    virtual bool CanDelete() const = 0;
    virtual void OnAdd() = 0;
    virtual void OnDelete() = 0;
    // Whether releasing the Delete key deletes the selection now.
    virtual bool DeleteKeyAllowed() const { return CanDelete(); }
    // Every row again from the records (after settings were loaded).
    virtual void RefillGrid() = 0;

protected:
    // Releasing Delete in w (the grid) runs OnDelete when DeleteKeyAllowed.
    void WatchDeleteKey(QWidget* w);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* watched_ = nullptr;
};

// The pane of such a window: its toolbar holds the two commands, enabled by the window's rules
// five times a second and checked again when a command arrives.
class EventListPane : public CMorvPane {
public:
    struct Commands {
        int add = 0;
        int remove = 0;
        const char* addText = "";
        const char* addTip = "";
        const char* deleteText = "";
        const char* deleteTip = "";
    };
    using Factory = std::function<EventListWindow*(QWidget* parent)>;

    EventListPane(int typeId, uint32_t toolbar, const QString& title, Commands commands, Factory factory);
    QString GetTitle() const override { return title_; }
    QSize GetDefaultSize() const override { return QSize(250, 500); }
    QWidget* CreateChild(QWidget* parent) override;
    void FillToolbar(QToolBar* toolbar) override;
    EventListWindow* ListWindow() const { return wnd_.data(); }
    // A refresh of every pane (settings loaded, configuration changed) refills the window.
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;

protected:
    bool OnChildCommand(int id) override;

private:
    void UpdateActions();

    QString title_;
    Commands commands_;
    Factory factory_;
    QPointer<EventListWindow> wnd_;
    QPointer<QAction> add_, delete_;
};

} // namespace kst
