/*
 * Drives listeners from a periodic thread and keeps the elapsed time, tick count and time of the
 * last tick under one lock. Start picks the exact period if one is set, otherwise the
 * whole-millisecond delay, and both lead to OnTick.
 */
#include "recording/MediaTimer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kst {

CMediaTimer::CMediaTimer(const platform::Clock& clock) : clock_(clock) {}

CMediaTimer::~CMediaTimer() { Stop(); }

void CMediaTimer::GetDevCaps(MediaTimerCaps& caps) { caps = MediaTimerCaps{}; }

void CMediaTimer::AddListener(CMediaTimerListener* listener)
{
    if (listener == nullptr) {
        return;
    }
    platform::ScopedLock g(lock_);
    // A listener listed twice would run twice per tick: playback would advance at double speed.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
        listeners_.push_back(listener);
    }
}

bool CMediaTimer::Start()
{
    // A running timer keeps its pace: a new delay or period reaches the thread only after Stop and
    // another Start.
    if (timer_.IsRunning()) {
        return true;
    }
    if (exactPeriodMs_ > 0.0) {
        const auto period = std::chrono::nanoseconds(static_cast<int64_t>(std::llround(exactPeriodMs_ * 1.0e6)));
        return timer_.StartExact(period, [this] { OnTick(); }, "media-timer");
    }
    return timer_.Start(delay_, [this] { OnTick(); }, "media-timer");
}

void CMediaTimer::Stop() { timer_.Stop(); }

void CMediaTimer::SetExactPeriod(double ms)
{
    // Written as a negation so that NaN is refused too. For 33.4 ms the delay becomes 33 and the
    // ticks come every 33,400,000 ns.
    if (!(ms >= 1.0 && ms <= 1.0e7)) {
        exactPeriodMs_ = 0.0; // not a period a timer keeps: the whole-millisecond delay stays
        return;
    }
    delay_ = static_cast<uint32_t>(ms);
    exactPeriodMs_ = ms;
}

void CMediaTimer::OnTick()
{
    // The lock is recursive, so a listener can read the counters from its callback; they already
    // include this tick.
    platform::ScopedLock g(lock_);
    elapsedMs_ += static_cast<int>(delay_);
    ++tickCount_;
    lastTick_ = clock_.Seconds();
    for (CMediaTimerListener* l : listeners_) {
        l->OnTick(*this);
    }
}

int CMediaTimer::ElapsedMs() const
{
    platform::ScopedLock g(lock_);
    return elapsedMs_;
}

int CMediaTimer::TickCount() const
{
    platform::ScopedLock g(lock_);
    return tickCount_;
}

double CMediaTimer::LastTickSeconds() const
{
    platform::ScopedLock g(lock_);
    return lastTick_;
}

} // namespace kst
