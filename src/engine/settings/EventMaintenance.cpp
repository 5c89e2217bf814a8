// Upkeep of a source's event lists when zones, fibres or playback change, the output-line
// assignment, and the per-frame edges of a combination. The rules themselves are the event
// subsystem's; the engine supplies its lines, its recorder time and its main window.
#include "engine/SourceEngine.h"
#include "equipment/DigitalOutputs.h"
#include "events/CombinationEvaluator.h"
#include "events/EventEvaluator.h"
#include "events/EventOutputActions.h"
#include "events/GlobalEvents.h"

namespace kst {

namespace {

bool IsDrivableLine(int line) { return line >= 0 && line < DigitalOutputs::kOutputLineCount; }

} // namespace

// Files may hold a line above 11: it is stored, but no line operation touches it (slots 12 and up
// are the input lines).
void SourceEngine::AssignEventOutputLine(int i, int line, int kind)
{
    if (!eventSet_) {
        return;
    }
    KST_TrackEventBasic* r = nullptr;
    if (kind == kKindTrackingEvent) {
        r = eventSet_->GetEvent(i);
    } else if (kind == kKindSourceComb) {
        r = eventSet_->GetCombination(i);
    }
    if (r == nullptr) {
        return;
    }
    DigitalOutputs& out = eventSet_->GetOutputs();
    if (IsDrivableLine(r->outputLine)) {
        out.SetLineInUse(r->outputLine, false);
        out.SetLineIdle(r->outputLine);
    }
    r->outputLine = line;
    r->pulseTimer = -1.0;
    if (!IsDrivableLine(line)) {
        return;
    }
    out.ConfigureOutputLine(line);
    // With float-value output a level event follows the line's polarity.
    if ((dataOutputKind == 5 || dataOutputKind == 6) && r->signalType != 0) {
        const int mode = out.GetLineMode(line);
        if (mode == DigitalOutputs::kOutputActiveHigh) {
            r->signalType = 2;
        } else if (mode == DigitalOutputs::kOutputActiveLow) {
            r->signalType = 1;
        }
    }
}

void SourceEngine::MarkOutputLineInUse(int line)
{
    if (eventSet_ && IsDrivableLine(line)) {
        eventSet_->GetOutputs().SetLineInUse(line, true);
    }
}

void SourceEngine::UpdateEventsZoneCount()
{
    if (eventSet_) {
        eventSet_->UpdateEventsZoneCount(arena_ ? arena_->ZoneCount() : 0);
    }
}

// Photometry events of the fibre start again from "no reference".
void SourceEngine::ResetFibreEvents(int fibre)
{
    if (photometry_) {
        photometry_->ResetFibre(fibre);
    }
    if (!eventSet_) {
        return;
    }
    for (const auto& e : eventSet_->Events()) {
        if (e->index == fibre) {
            e->currentValue = -2.0;
        }
    }
}

// Playback passed the file's end: a sequence attempt under way never completes, so it leaves the
// totals and the event ends as on a lost object.
void SourceEngine::CancelPendingSequenceEvents()
{
    if (!eventSet_) {
        return;
    }
    std::vector<KST_TrackEvent*> pending;
    for (const auto& e : eventSet_->Events()) {
        if (e->target == kTargetZoneSequence && e->compute.inProgress && !e->state.active) {
            pending.push_back(e.get());
        }
    }
    EventFrameContext ctx;
    ctx.sourceIndex = sourceIndex;
    ctx.notifyWindow = mainWindow;
    kst::CancelPendingSequenceEvents(*eventSet_, ctx);
    for (KST_TrackEvent* e : pending) {
        EndRecordOnLoss(*e, eventSet_->GetOutputs());
        e->ResetCompute();
    }
}

void SourceEngine::DeactivateEvent(int i, double dt)
{
    KST_TrackEvent* e = GetEvent(i);
    if (e == nullptr) {
        return;
    }
    DeactivateRecord(*e, eventSet_->GetOutputs(), dt);
    e->currentValue = 0.0;
}

void SourceEngine::UpdateGlobalCombinationState(bool active, int i)
{
    GlobalEvents* global = eventSet_ ? eventSet_->GetGlobalEvents() : nullptr;
    if (global == nullptr) {
        global = &GlobalEvents::Instance();
    }
    KST_EventComb* c = global->GetCombination(i);
    if (c == nullptr) {
        return;
    }
    UpdateCombinationState(*c, active, recorder_ ? recorder_->FrameTime() : 0.0, global->GetOutputs());
    c->state.active = active ? 1 : 0;
}

void SourceEngine::UpdateSourceCombinationState(bool active, int i)
{
    KST_EventComb* c = eventSet_ ? eventSet_->GetCombination(i) : nullptr;
    if (c == nullptr) {
        return;
    }
    UpdateCombinationState(*c, active, recorder_ ? recorder_->FrameTime() : 0.0, eventSet_->GetOutputs());
    c->state.active = active ? 1 : 0;
}

} // namespace kst
