#pragma once
// The window tests' wait: the event loop runs (timers, posted messages, repaints) until done() holds
// or the time is up; whether done() came. Tests wait on states with it, never on a fixed time.
#include <QApplication>

#include <chrono>
#include <functional>
#include <thread>

namespace kst::test {

inline bool RunUntil(const std::function<bool()>& done, int seconds = 60)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > guard) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace kst::test
