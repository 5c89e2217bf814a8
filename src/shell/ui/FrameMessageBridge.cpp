#include "shell/ui/FrameMessageBridge.h"

#include <QMetaObject>

#include "shell/MainFrameCore.h"

namespace kst {

FrameMessageBridge::FrameMessageBridge(MainFrameCore& core, QObject* parent) : QObject(parent), core_(core)
{
    // Runs on the posting thread under the receivers' lock: it only schedules, once per burst.
    core_.Receiver().SetWakeCallback([this] {
        if (!queued_.exchange(true)) {
            QMetaObject::invokeMethod(this, "Pump", Qt::QueuedConnection);
        }
    });
    if (core_.Receiver().Pending() > 0 && !queued_.exchange(true)) {
        QMetaObject::invokeMethod(this, "Pump", Qt::QueuedConnection);
    }
}

FrameMessageBridge::~FrameMessageBridge() { core_.Receiver().SetWakeCallback(nullptr); }

void FrameMessageBridge::Pump()
{
    queued_.store(false);
    core_.PumpMessages();
}

} // namespace kst
