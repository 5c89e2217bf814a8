#pragma once

#include "events/EventFrameContext.h"
#include "events/KST_TrackEvent.h"
#include "events/KST_ZoneSeq.h"

namespace kst {

class DigitalOutputs;
class SourceEventSet;

// The position the event follows (-1, -1 and speed -1 when unknown).
struct EventObjectPosition {
    float x = -1.0f;
    float y = -1.0f;
    double speed = -1.0;
};

// Whether the frame step evaluates tracking events (forEvents) or combinations on this source:
// never without a source; on a camera source armed for remote recording only while recording or
// with "compute when armed" on (tracking events also with data-output kind 5 or 6).
bool ShouldEvaluateEvents(const EventFrameContext& ctx, bool forEvents);

// Once per frame, under the engine lock: every tracking event of the set in list order.
void EvaluateTrackingEvents(SourceEventSet& set, const EventFrameContext& ctx);
// One event (index: its position in the list, for the messages it posts).
void EvaluateTrackingEvent(KST_TrackEvent& event, int index, SourceEventSet& set, const EventFrameContext& ctx);

EventObjectPosition GetEventObjectPosition(const KST_TrackEventMain& event, const EventFrameContext& ctx);

// An event whose object stayed lost past the global loss time-out (zone-sequence attempts in the
// frame step, `SourceEngine::ExpireEvent`): an occurrence ends, its output stopped after the time
// since its last evaluation; an attempt not yet an occurrence is taken back out of the cumulative
// values and its statistics row refreshed (0x407: wParam index, lParam the source, to notifyWindow
// unless it is 0). True when the output was driven.
bool ExpireOnLossTimeout(KST_TrackEvent& event, uint64_t index, DigitalOutputs& outputs, double frameTime,
                         platform::ReceiverId notifyWindow, int sourceIndex);

// End of file playback: zone-sequence attempts under way but not complete are taken back out of
// the cumulative values and their rows refreshed.
void CancelPendingSequenceEvents(SourceEventSet& set, const EventFrameContext& ctx);

} // namespace kst
