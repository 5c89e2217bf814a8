// Tracking events and zone sequences of a source as the property windows, settings files and zone
// code reach them. Keys: "//Event " + short name + suffix, "//Seq " + short name + suffix
// (settings/SettingsKeys.h). Name writes take the engine lock: frame and job threads read names.
#include "engine/SourceEngine.h"

namespace kst {

namespace {

// Both numbers are stored from 0 and shown from 1: prefix "SQ", source 0 and id 2 give "SQ1.3".
std::string Numbered(const char* prefix, int source, int id)
{
    return prefix + std::to_string(source + 1) + "." + std::to_string(id + 1);
}

// True if the sequence visits the zone at least once; an empty sequence gives false. Steps may
// hold whatever value SetZoneSeqStepZone was given, so callers refuse negative zones before
// asking.
bool HasStep(const KST_ZoneSeq& q, int zone)
{
    for (int32_t z : q.steps) {
        if (z == zone) {
            return true;
        }
    }
    return false;
}

} // namespace

// Until this has run, the accessors report empty lists and ignore writes. Calling it again
// destroys the former set with its records, so record pointers obtained earlier must not be used
// afterwards.
void SourceEngine::CreateEventSet(DigitalOutputs& outputs)
{
    eventSet_ = std::make_unique<SourceEventSet>(sourceIndex, lock_, outputs);
}

int SourceEngine::GetEventCount() const { return eventSet_ ? eventSet_->GetEventCount() : 0; }

// The method is const but the record it returns is writable, which is how the setters reach it.
// The pointer is borrowed from the event set.
KST_TrackEvent* SourceEngine::GetEvent(int i) const { return eventSet_ ? eventSet_->GetEvent(i) : nullptr; }

int SourceEngine::GetEventId(int i) const
{
    const KST_TrackEvent* e = GetEvent(i);
    return e ? e->id : -1;
}

// " index": the short name follows the id, the long name stays.
void SourceEngine::SetEventId(int i, int id)
{
    // Goes through the event set instead of writing the id directly, since the short name has to
    // change with it.
    if (eventSet_) {
        eventSet_->SetEventId(i, id);
    }
}

// " name"
std::string SourceEngine::GetEventName(int i) const
{
    const KST_TrackEvent* e = GetEvent(i);
    // The caller gets its own copy of the string. No lock is taken here, in contrast to the
    // setter.
    return e ? e->name : std::string();
}
void SourceEngine::SetEventName(int i, const std::string& name)
{
    // The lock is taken before the lookup, so finding the record and replacing its string form one
    // step for a thread that reads names under the same lock.
    platform::ScopedLock guard(lock_);
    if (KST_TrackEvent* e = GetEvent(i)) {
        e->name = name;
    }
}

std::string SourceEngine::GetEventShortName(int i) const
{
    const KST_TrackEvent* e = GetEvent(i);
    return e ? e->shortName : std::string();
}
void SourceEngine::SetEventShortName(int i, const std::string& name)
{
    platform::ScopedLock guard(lock_);
    if (KST_TrackEvent* e = GetEvent(i)) {
        // A short name set here lasts until the next SetEventId, which derives it anew from the
        // id.
        e->shortName = name;
    }
}

// " target"
int SourceEngine::GetEventTarget(int i) const
{
    const KST_TrackEvent* e = GetEvent(i);
    return e ? e->target : -1;
}
void SourceEngine::SetEventTarget(int i, int target)
{
    if (KST_TrackEvent* e = GetEvent(i)) {
        // The index keeps its value although its meaning changes with the target: an index of 2
        // that named a zone names sequence 2 once the target is kTargetZoneSequence.
        e->target = target;
        // A photometry event starts without a reference value.
        if (target == kTargetPhotometry) {
            // The same -2.0 that ResetFibreEvents writes. It is also set when the event already
            // was a photometry event, so repeating the call discards the current value.
            e->currentValue = -2.0;
        }
    }
}

// " zone number" (target 0), " zone sequence" (target 1)
int SourceEngine::GetEventZone(int i) const
{
    const KST_TrackEvent* e = GetEvent(i);
    return e ? e->index : -1;
}
void SourceEngine::SetEventZone(int i, int zone)
{
    if (KST_TrackEvent* e = GetEvent(i)) {
        // Stored without a range check; readers such as IsZoneUsedByEvents cope with an index
        // outside the list.
        e->index = zone;
    }
}

// " bit number"
int SourceEngine::GetEventOutputLine(int i) const
{
    // Only reads the line. To change it, use AssignEventOutputLine, which also releases the old
    // line and resets the pulse timer.
    const KST_TrackEvent* e = GetEvent(i);
    return e ? e->outputLine : -1;
}

int SourceEngine::GetZoneSeqCount() const { return eventSet_ ? static_cast<int>(eventSet_->Sequences().size()) : 0; }

KST_ZoneSeq* SourceEngine::GetZoneSeq(int i) const { return eventSet_ ? eventSet_->GetSequence(i) : nullptr; }

int SourceEngine::GetZoneSeqId(int i) const
{
    const KST_ZoneSeq* q = GetZoneSeq(i);
    return q ? q->id : -1;
}

void SourceEngine::SetZoneSeqId(int i, int id)
{
    // One lock covers the id and both names, so a reader holding it does not find a new id beside
    // an old name.
    platform::ScopedLock guard(lock_);
    if (KST_ZoneSeq* q = GetZoneSeq(i)) {
        q->id = id;
        // Both names are regenerated, unlike for an event, whose long name stays. Source 0 and id
        // 2 give "SQ1.3" and "Sequence 3". Custom names must therefore be set after the id, or
        // they are lost.
        q->shortName = Numbered("SQ", sourceIndex, id);
        q->name = "Sequence " + std::to_string(id + 1);
    }
}

std::string SourceEngine::GetZoneSeqName(int i) const
{
    const KST_ZoneSeq* q = GetZoneSeq(i);
    return q ? q->name : std::string();
}
void SourceEngine::SetZoneSeqName(int i, const std::string& name)
{
    platform::ScopedLock guard(lock_);
    if (KST_ZoneSeq* q = GetZoneSeq(i)) {
        q->name = name;
    }
}
std::string SourceEngine::GetZoneSeqShortName(int i) const
{
    const KST_ZoneSeq* q = GetZoneSeq(i);
    return q ? q->shortName : std::string();
}
void SourceEngine::SetZoneSeqShortName(int i, const std::string& name)
{
    platform::ScopedLock guard(lock_);
    if (KST_ZoneSeq* q = GetZoneSeq(i)) {
        q->shortName = name;
    }
}
void SourceEngine::SetZoneSeqText3(int i, const std::string& text)
{
    platform::ScopedLock guard(lock_);
    if (KST_ZoneSeq* q = GetZoneSeq(i)) {
        // The label is independent of the two names and survives SetZoneSeqId.
        q->label = text;
    }
}

void SourceEngine::SetZoneSeqOutlineColor(int i, uint8_t r, uint8_t g, uint8_t b)
{
    if (KST_ZoneSeq* q = GetZoneSeq(i)) {
        // Blue goes first and the fourth byte is fixed at 255; GetZoneSeqOutlineColor relies on
        // this order.
        q->outlineColor = {b, g, r, 255};
    }
}
void SourceEngine::SetZoneSeqFillColor(int i, uint8_t r, uint8_t g, uint8_t b)
{
    if (KST_ZoneSeq* q = GetZoneSeq(i)) {
        q->fillColor = {b, g, r, 255};
    }
}

// " number of zones"
int SourceEngine::GetZoneSeqStepCount(int i) const
{
    const KST_ZoneSeq* q = GetZoneSeq(i);
    return q ? static_cast<int>(q->steps.size()) : 0;
}
int SourceEngine::GetZoneSeqStepZone(int i, int j) const
{
    const KST_ZoneSeq* q = GetZoneSeq(i);
    // The null test must come first because the bound is read from the sequence. With three steps,
    // j = 3 already returns -1.
    if (q == nullptr || j < 0 || j >= static_cast<int>(q->steps.size())) {
        return -1;
    }
    return q->steps[static_cast<size_t>(j)];
}
void SourceEngine::SetZoneSeqStepZone(int i, int j, int zone)
{
    KST_ZoneSeq* q = GetZoneSeq(i);
    // Replaces an existing step only; it does not lengthen the sequence, and a j outside it is
    // ignored.
    if (q != nullptr && j >= 0 && j < static_cast<int>(q->steps.size())) {
        q->steps[static_cast<size_t>(j)] = zone;
    }
}

// A sequence event whose sequence index lies outside the list (-1 before one is chosen) counts
// for no zone.
bool SourceEngine::IsZoneUsedByEvents(int zone) const
{
    // An index of -1 means nothing chosen, so without this test zone -1 would match such events.
    if (zone < 0 || !eventSet_) {
        return false;
    }
    for (const auto& e : eventSet_->Events()) {
        // A photometry event's index names a fibre, and there is one fibre per zone, so it counts
        // as use of the zone with the same number.
        if ((e->target == kTargetZone || e->target == kTargetPhotometry) && e->index == zone) {
            return true;
        }
        if (e->target == kTargetZoneSequence) {
            const KST_ZoneSeq* q = GetZoneSeq(e->index);
            if (q != nullptr && HasStep(*q, zone)) {
                return true;
            }
        }
    }
    return false;
}

// Looks at the sequences alone: a zone counts even if no event uses the sequence that contains it.
bool SourceEngine::IsZoneInAnySequence(int zone) const
{
    if (zone < 0 || !eventSet_) {
        return false;
    }
    for (const auto& q : eventSet_->Sequences()) {
        if (HasStep(*q, zone)) {
            return true;
        }
    }
    return false;
}

bool SourceEngine::IsSequenceUsedByEvents(int sequence) const
{
    if (sequence < 0 || !eventSet_) {
        return false;
    }
    for (const auto& e : eventSet_->Events()) {
        // The target has to be tested too, since an index of 2 on a zone event means zone 2 and
        // not sequence 2.
        if (e->target == kTargetZoneSequence && e->index == sequence) {
            return true;
        }
    }
    return false;
}

// Closes the gap in the numbering after a zone is removed. With removedZone 2, an index of 3
// becomes 2, while 1, 2 and an unset -1 stay. Call it once per removed zone, as a second call
// would shift the indexes again. Sequence steps and analysis events are not changed here.
void SourceEngine::ShiftEventZoneIndexes(int removedZone)
{
    if (!eventSet_) {
        return;
    }
    // Only a zone event's index is a zone; a sequence or photometry event's index names a sequence
    // or a fibre, and a heading event keeps its zone in its heading test.
    const auto shift = [removedZone](int32_t& zone) {
        if (zone > removedZone) {
            --zone;
        }
    };
    for (const auto& e : eventSet_->Events()) {
        if (e->target == kTargetZone) {
            shift(e->index);
        } else if (e->target == kTargetHeadingToZone) {
            // The LED and marker heading tests hold separate zones, so both are shifted, whichever
            // of them the event uses.
            shift(e->ledHeading.zone);
            shift(e->markerHeading.zone);
        }
    }
}

// Returns a position that GetAnalysisEvent accepts, or -1. If several analysis events watch the
// zone, the first in the list is reported.
int SourceEngine::FindZoneAnalysisEvent(int zone) const
{
    if (!eventSet_) {
        return -1;
    }
    const auto& list = eventSet_->AnalysisEvents();
    for (size_t k = 0; k < list.size(); ++k) {
        if (list[k]->target == kTargetZone && list[k]->index == zone) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

int SourceEngine::FindAnalysisEventForSequence(int sequence) const
{
    if (!eventSet_) {
        return -1;
    }
    const auto& list = eventSet_->AnalysisEvents();
    for (size_t k = 0; k < list.size(); ++k) {
        // Same search for sequences; the target test keeps a zone event with an equal index from
        // matching.
        if (list[k]->target == kTargetZoneSequence && list[k]->index == sequence) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

} // namespace kst
