// Event-output resets and event ending: events back to rest, their lines to the prescribed level.
#include <cmath>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"

namespace kst {

void SourceEngine::ResetLine(EngineEventItem& item)
{
    EngineOutputLines* out = Services().outputs;
    const int line = item.OutputLine();
    if (line < 0 || out == nullptr) {
        return;
    }
    if (dataOutputKind == 5 || dataOutputKind == 6) {
        out->ResetLine(line);
    } else {
        out->RestoreLine(item.SignalType(), line);
    }
}

void SourceEngine::ResetEventOutput(int index)
{
    if (index < 0 || index >= static_cast<int>(events_.size())) {
        return;
    }
    EngineEventItem& e = *events_[static_cast<size_t>(index)];
    ResetLine(e);
    e.ResetState();
    e.ResetCompute();
}

void SourceEngine::ResetCombinationOutput(int index)
{
    if (index < 0 || index >= static_cast<int>(combinations_.size())) {
        return;
    }
    EngineEventItem& c = *combinations_[static_cast<size_t>(index)];
    if (c.OutputLine() >= 0) {
        ResetLine(c);
        if (Services().outputs != nullptr) {
            Services().outputs->SetLineIdle(c.OutputLine());
        }
    }
    c.ResetState();
}

void SourceEngine::ResetAllEventOutputs()
{
    for (int i = 0; i < static_cast<int>(events_.size()); ++i) {
        ResetEventOutput(i);
    }
    for (auto& c : combinations_) {
        c->ResetState();
    }
    if (sourceIndex == 0) {
        ResetGlobalOutputs();
    }
}

void SourceEngine::ResetGlobalOutputs()
{
    if (Services().outputs != nullptr) {
        Services().outputs->SetAllIdle();
    }
    for (auto& c : combinations_) {
        ResetLine(*c);
        c->ResetState();
    }
}

void SourceEngine::EndEvent(EngineEventItem& event, bool resetCompute)
{
    EngineOutputLines* out = Services().outputs;
    const int line = event.OutputLine();
    const int type = event.SignalType();
    const bool floatPath = dataOutputKind == 5 || dataOutputKind == 6;
    const bool lineOk = line >= 0 && out != nullptr;
    auto endPulse = [&]() {
        if (lineOk && out->IsLineActive(line)) {
            out->SetLineIdle(line);
            event.SetLastSwitchTime(-1.0);
        }
    };
    if (event.IsActive()) {
        event.SetActive(false);
        if (lineOk) {
            bool on = false;
            const bool stored = out->StoredState(line, on);
            if (type == 0) {
                endPulse();
            } else if (floatPath) {
                const int mode = out->GetLineMode(line);
                if (stored && ((mode == 0 && !on) || (mode == 1 && on))) {
                    out->SetLineIdle(line);
                }
            } else if (type == 1) {
                if (stored && !on) {
                    out->SetLineActive(line);
                }
            } else if (type == 2) {
                if (stored && on) {
                    out->SetLineIdle(line);
                }
            }
        }
        event.ClearStatistics();
    } else {
        event.ClearStatistics();
        if (type == 0) {
            endPulse();
        }
    }
    if (resetCompute) {
        event.ResetCompute();
    }
}

void SourceEngine::EndAllEvents()
{
    for (auto& e : events_) {
        EndEvent(*e, true);
    }
}

void SourceEngine::EndEventOnLoss(EngineEventItem& event) { EndEvent(event, false); }

void SourceEngine::ExpireEvent(EngineEventItem& event, uint64_t wParam, int historyIndex)
{
    if (event.IsActive()) {
        event.ClearExpiredActive(historyIndex);
        event.SetActive(false);
        event.ResetCompute();
        const double start = event.StartTime();
        const double now = recorder_ ? recorder_->FrameTime() : 0.0;
        const double duration = start > 0.0 ? std::fabs(now - start) : 0.0;
        if (Services().events != nullptr) {
            Services().events->EndEventWithDuration(*this, event, duration);
        }
        return;
    }
    event.DropPending();
    PostToMain(kMsgEventExpired, wParam, sourceIndex);
    EndEventOnLoss(event);
    event.ResetCompute();
}

bool AreDigitalOutputsAvailable() { return Services().outputs != nullptr && Services().outputs->IsDevicePresent(); }

void SetAllOutputsIdle()
{
    if (Services().outputs != nullptr) {
        Services().outputs->SetAllIdle();
    }
}

int GetDigitalOutputsStatus() { return Services().outputs != nullptr ? Services().outputs->StatusFlag() : 0; }

} // namespace kst
