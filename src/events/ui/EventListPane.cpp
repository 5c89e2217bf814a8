/*
 * Puts an event list window into a pane and gives its Add and Delete commands a toolbar. The
 * window comes from the factory when the pane creates its child. A toolbar action sends its id
 * through RouteCommand, and OnChildCommand runs it if the window's rules still allow it. The
 * Delete key goes from the event filter straight to the window's OnDelete.
 */
#include "events/ui/EventListPane.h"

#include <QAction>
#include <QKeyEvent>
#include <QTimer>
#include <QToolBar>

namespace kst {

void EventListWindow::WatchDeleteKey(QWidget* w)
{
    watched_ = w;
    w->installEventFilter(this);
}

bool EventListWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The event is passed on afterwards, so the watched widget still sees the key release that
    // deleted a row.
    if (watched == watched_ && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && DeleteKeyAllowed()) {
        OnDelete();
    }
    return QWidget::eventFilter(watched, event);
}

EventListPane::EventListPane(int typeId, uint32_t toolbar, const QString& title, Commands commands, Factory factory)
    : CMorvPane(typeId), title_(title), commands_(commands), factory_(std::move(factory))
{
    SetToolbar(toolbar, title);
}

QWidget* EventListPane::CreateChild(QWidget* parent)
{
    wnd_ = factory_(parent);
    return wnd_.data();
}

void EventListPane::OnUpdate(CMorvPane* sender, int hint, intptr_t object)
{
    CMorvPane::OnUpdate(sender, hint, object);
    // The pane's own showing (sender: itself) keeps the rows and the selection.
    if (hint == kHintShownAgain && sender != this && wnd_ != nullptr) wnd_->RefillGrid();
}

void EventListPane::FillToolbar(QToolBar* toolbar)
{
    auto make = [&](int id, const char* text, const char* tip) {
        QAction* a = toolbar->addAction(QString::fromUtf8(text));
        a->setToolTip(QString::fromUtf8(tip));
        a->setStatusTip(QString::fromUtf8(text));
        a->setData(id);
        QObject::connect(a, &QAction::triggered, toolbar, [this, id] { RouteCommand(id); });
        return a;
    };
    add_ = make(commands_.add, commands_.addText, commands_.addTip);
    delete_ = make(commands_.remove, commands_.deleteText, commands_.deleteTip);
    // The toolbar owns the timer and is the context of both connections, so polling and routing
    // end when the toolbar is destroyed.
    auto* timer = new QTimer(toolbar);
    QObject::connect(timer, &QTimer::timeout, toolbar, [this] { UpdateActions(); });
    timer->start(200);
    UpdateActions();
}

void EventListPane::UpdateActions()
{
    if (add_ != nullptr) add_->setEnabled(wnd_ != nullptr && wnd_->CanAdd());
    if (delete_ != nullptr) delete_->setEnabled(wnd_ != nullptr && wnd_->CanDelete());
}

bool EventListPane::OnChildCommand(int id)
{
    // An id of this pane counts as handled even when the rules refuse it; without a window, or for
    // other ids, the answer is false.
    if (wnd_ == nullptr || (id != commands_.add && id != commands_.remove)) return false;
    // The rules are asked again: the state may have changed since the last update.
    if (id == commands_.add && wnd_->CanAdd()) wnd_->OnAdd();
    if (id == commands_.remove && wnd_->CanDelete()) wnd_->OnDelete();
    UpdateActions();
    return true;
}

} // namespace kst
