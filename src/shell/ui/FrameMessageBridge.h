#pragma once
#include <QObject>

#include <atomic>

namespace kst {

class MainFrameCore;

// The one adapter between the core's posted messages and the Qt event loop: a post from any thread
// wakes the loop with a queued call, and the user-interface thread then handles every pending
// message through the core's handler table.
class FrameMessageBridge final : public QObject {
    Q_OBJECT
public:
    explicit FrameMessageBridge(MainFrameCore& core, QObject* parent = nullptr);
    ~FrameMessageBridge() override;

public slots:
    void Pump();

private:
    MainFrameCore& core_;
    std::atomic<bool> queued_{false};
};

} // namespace kst
