/*
 * Runs repeating timers keyed by number on Qt's event loop and reports each timeout to a single
 * callback with the timer's id.
 */
#include "shell/ui/QtWindowTimers.h"

#include <QTimer>

namespace kst {

QtWindowTimers::QtWindowTimers(std::function<void(int)> fire, QObject* parent) : QObject(parent), fire_(std::move(fire))
{
}

QtWindowTimers::~QtWindowTimers()
{
    for (auto& [id, t] : timers_) {
        t->stop();
    }
}

void QtWindowTimers::SetTimer(int id, uint32_t periodMs)
{
    // Setting an id again reuses its timer and restarts it with the new period, so the callback is
    // connected once.
    QTimer*& t = timers_[id];
    if (t == nullptr) {
        t = new QTimer(this);
        connect(t, &QTimer::timeout, this, [this, id] {
            if (fire_) {
                fire_(id);
            }
        });
    }
    // A period of 0 becomes 1 ms, because a zero QTimer fires on every pass of the event loop.
    t->start(static_cast<int>(std::max<uint32_t>(periodMs, 1)));
}

void QtWindowTimers::KillTimer(int id)
{
    const auto it = timers_.find(id);
    if (it == timers_.end()) {
        return;
    }
    it->second->stop();
    // Deletion is deferred because the callback may kill the very timer whose signal is still
    // being delivered.
    it->second->deleteLater();
    timers_.erase(it);
}

bool QtWindowTimers::IsTimerSet(int id) const { return timers_.count(id) != 0; }

} // namespace kst
