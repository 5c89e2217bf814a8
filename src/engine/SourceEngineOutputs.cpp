// Event-output resets and event ending: the source's events (its event set, the one event model of
// the program) back to rest, their lines to their idle level.
#include <cmath>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "equipment/DigitalOutputs.h"
#include "events/EventEvaluator.h"
#include "events/EventOutputActions.h"
#include "events/GlobalEvents.h"

namespace kst {

// Every line rests at its idle level, whatever the signal type and the data-output kind: a level
// event on a low-true line driven by "level" would otherwise never move (one output form for all
// kinds).
void SourceEngine::ResetEventOutput(int index)
{
    if (eventSet_) {
        eventSet_->ResetEventOutput(index);
    }
}

void SourceEngine::ResetCombinationOutput(int index)
{
    if (eventSet_) {
        eventSet_->ResetCombinationOutput(index);
    }
}

void SourceEngine::ResetAllEventOutputs()
{
    if (eventSet_) {
        eventSet_->ResetAllEventOutputs(); // source 0 also the global combinations' lines
    }
}

void SourceEngine::ResetGlobalOutputs()
{
    if (!eventSet_) {
        return;
    }
    eventSet_->GetOutputs().SetAllIdle();
    for (int i = 0; i < static_cast<int>(eventSet_->Combinations().size()); ++i) {
        eventSet_->ResetCombinationOutput(i);
    }
}

void SourceEngine::ResetInputEvent(int index)
{
    GlobalEvents* global = eventSet_ ? eventSet_->GetGlobalEvents() : nullptr;
    // An input event keeps no running state of its own: starting it again means its input line's
    // task is made afresh, as when the line was bound.
    const KST_InputEvent* in = global != nullptr ? global->GetInputEvent(index) : nullptr;
    if (in != nullptr && in->inputLine >= DigitalOutputs::kOutputLineCount) {
        eventSet_->GetOutputs().CreateInputTask(in->inputLine);
    }
}

void SourceEngine::EndAllEvents()
{
    if (eventSet_) {
        eventSet_->EndAllEvents();
    }
}

void SourceEngine::EndEventOnLoss(KST_TrackEvent& event)
{
    if (eventSet_) {
        EndRecordOnLoss(event, eventSet_->GetOutputs());
    }
}

void SourceEngine::ExpireEvent(KST_TrackEvent& event, uint64_t wParam)
{
    if (eventSet_) {
        (void)ExpireOnLossTimeout(event, wParam, eventSet_->GetOutputs(), frameTime, mainWindow, sourceIndex);
    }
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
