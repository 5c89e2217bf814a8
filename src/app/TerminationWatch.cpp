#include "app/TerminationWatch.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <vector>

#include "foundation/MorvLog.h"
#include "shell/ProcessSignals.h"
#include "shell/ui/CMainFrame.h"

namespace kst {

namespace {
// How often the sweep looks again for a box that opened after the last one.
constexpr int kSweepMs = 50;
} // namespace

void EndModalLoops()
{
    // A popup closed may leave its parent menu as the next active popup.
    for (int i = 0; i < 16 && QApplication::activePopupWidget() != nullptr; ++i) {
        QApplication::activePopupWidget()->close();
    }
    std::vector<QPointer<QDialog>> dialogs;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible() && d->isModal()) {
            dialogs.emplace_back(d);
        }
    }
    for (const QPointer<QDialog>& d : dialogs) {
        if (d != nullptr && d->isVisible()) {
            d->done(QDialog::Rejected);
        }
    }
}

TerminationWatch::TerminationWatch()
{
    if (TerminationFd() >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(TerminationFd(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { OnSignal(); });
    }
    sweep_.setInterval(kSweepMs);
    connect(&sweep_, &QTimer::timeout, this, [this] { Sweep(); });
}

TerminationWatch::~TerminationWatch() = default;

void TerminationWatch::Watch(CMainFrame* frame)
{
    frame_ = frame;
    if (requested_) {
        Sweep();
    }
}

void TerminationWatch::OnSignal()
{
    if (!TakeTerminationRequest() || requested_) {
        return;
    }
    requested_ = true;
    KST_LOG(0, "C305", "Termination signal %d: closing", TerminationSignal());
    sweep_.start();
    Sweep();
}

void TerminationWatch::Sweep()
{
    EndModalLoops();
    if (frame_ == nullptr) {
        return;
    }
    if (!closeAsked_) {
        closeAsked_ = true;
        frame_->CloseOnTermination();
    }
    if (!frame_->isVisible()) {
        // Also when the window went before the event loop started: the queued quit ends it then.
        sweep_.stop();
        QCoreApplication::quit();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
}

} // namespace kst
