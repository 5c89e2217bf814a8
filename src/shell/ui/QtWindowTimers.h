#pragma once
#include <QObject>

#include <functional>
#include <map>

#include "shell/WindowTimers.h"

class QTimer;

namespace kst {

// The main window's timers on the Qt event loop: each id is a QTimer whose ticks go to fire(id)
// on the user-interface thread.
class QtWindowTimers final : public QObject, public WindowTimerHost {
    Q_OBJECT
public:
    explicit QtWindowTimers(std::function<void(int)> fire, QObject* parent = nullptr);
    ~QtWindowTimers() override;

    void SetTimer(int id, uint32_t periodMs) override;
    void KillTimer(int id) override;
    bool IsTimerSet(int id) const override;

private:
    std::function<void(int)> fire_;
    std::map<int, QTimer*> timers_;
};

} // namespace kst
