#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QSocketNotifier;

namespace kst {

class CMainFrame;

// Ends the program in order on SIGTERM or SIGINT, whatever box is open. The signal handler only
// wakes the event loop (shell/ProcessSignals); here, on the user-interface thread, every popup
// menu and modal dialog is closed as if cancelled, then the main window closes as its close
// command does (recordings stopped first) and the event loop ends once the window has gone. The
// sweep repeats until then, so a box that the close itself or a stopping recording opens cannot
// hold the program either. Before the window exists the request is only noted: the start-up ends
// after the box it shows.
class TerminationWatch final : public QObject {
public:
    TerminationWatch();
    ~TerminationWatch() override;
    // The window to close from now on (null: none yet).
    void Watch(CMainFrame* frame);
    // A termination signal arrived and was taken.
    bool Requested() const { return requested_; }

private:
    void OnSignal();
    void Sweep();

    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer sweep_;
    QPointer<CMainFrame> frame_;
    bool requested_ = false;
    bool closeAsked_ = false;
};

// Closes every popup menu and rejects every visible modal dialog, which ends their event loops.
void EndModalLoops();

} // namespace kst
