#include "recording/MediaTimer.h"

#include <algorithm>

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
    if (timer_.IsRunning()) {
        return true;
    }
    return timer_.Start(delay_, [this] { OnTick(); }, "media-timer");
}

void CMediaTimer::Stop() { timer_.Stop(); }

void CMediaTimer::OnTick()
{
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
