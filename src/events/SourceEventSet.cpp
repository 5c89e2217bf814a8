/*
 * Creates, deletes, renumbers and resets the tracking events, analysis events, zone sequences and
 * combinations of one source. Items are known by position, so deleting one tracking event or
 * combination runs in a fixed order: free its output line, clear the pointers to it, erase it,
 * then shift the stored indexes. Changes to the lists a global combination can reach go through
 * WithReachableLock; the other lists need only the source's own lock. Counters reach the user
 * interface as a copy that PublishStatistics swaps in under a mutex of its own.
 */
#include "events/SourceEventSet.h"

#include "foundation/ColorHelpers.h"

#include <optional>

#include "equipment/DigitalOutputs.h"
#include "events/EventColors.h"
#include "events/EventIds.h"
#include "events/EventOutputActions.h"
#include "events/GlobalEvents.h"

namespace kst {

namespace {
// A negative index, which stands for an unset reference, fails here too, so callers need no
// separate test for it.
template <typename T> bool InRange(const std::vector<T>& v, int i) { return i >= 0 && i < static_cast<int>(v.size()); }

// Sources count from 1 in names: source index 0 with the prefix "EV" gives "EV1." followed by the
// number of the id.
std::string Numbered(const char* prefix, int source, int id) {
    return prefix + std::to_string(source + 1) + "." + EventIdNumber(id);
}
} // namespace

// The lock and the outputs are kept as references, so both must outlive the set.
SourceEventSet::SourceEventSet(int sourceIndex, platform::RecursiveLock& engineLock, DigitalOutputs& outputs)
    : sourceIndex_(sourceIndex), lock_(engineLock), outputs_(outputs) {}

SourceEventSet::~SourceEventSet() {
    // Runs while the member lists still exist, because members are destroyed only after this body.
    if (global_) global_->UnregisterSource(this);
}

// Changes to what a global combination can reach happen under every engine lock.
template <typename Fn> void SourceEventSet::WithReachableLock(Fn&& fn) {
    if (global_) {
        GlobalEvents::AllSourcesLock all(*global_);
        // The lock is recursive, so taking it again after the all-sources lock does not block this
        // thread.
        platform::ScopedLock own(lock_);
        fn();
    } else {
        platform::ScopedLock own(lock_);
        fn();
    }
}

// A growing list moves the owning pointers and not the records, so the returned address stays good
// until that record is deleted.
KST_TrackEvent* SourceEventSet::GetEvent(int i) const { return InRange(events_, i) ? events_[static_cast<size_t>(i)].get() : nullptr; }
KST_EventComb* SourceEventSet::GetCombination(int i) const {
    return InRange(combinations_, i) ? combinations_[static_cast<size_t>(i)].get() : nullptr;
}
KST_ZoneSeq* SourceEventSet::GetSequence(int i) const { return InRange(sequences_, i) ? sequences_[static_cast<size_t>(i)].get() : nullptr; }

void SourceEventSet::UpdateEventsZoneCount(int zoneCount) {
    platform::ScopedLock own(lock_);
    // Stored after clamping, so that events added later start with the same count as those updated
    // here; -3, for example, becomes 0.
    zoneCount_ = std::clamp(zoneCount, 0, KST_TrackEventCompute::kMaxZones);
    for (const auto& e : events_) e->SetZoneCount(zoneCount_);
    for (const auto& e : analysisEvents_) e->SetZoneCount(zoneCount_);
}

int SourceEventSet::AddTrackingEvent() {
    if (static_cast<int>(events_.size()) >= kMaxEvents) return -1;
    auto e = std::make_unique<KST_TrackEvent>();
    e->id = NextEventId(events_);
    e->name = Numbered("Event ", sourceIndex_, e->id);
    e->shortName = Numbered("EV", sourceIndex_, e->id);
    // The new colour is chosen against those of all existing events, so that it can be told apart
    // from them.
    std::vector<EventRgb> colors;
    for (const auto& other : events_) colors.push_back(UnpackEventColor(other->color));
    e->color = PackEventColor(PickDistinctColor(colors));
    e->SetZoneCount(zoneCount_);
    e->ResetState();
    int index = -1;
    // The event is complete before it enters the list; under the locks it is only appended and its
    // position read, so another add cannot come between the two.
    WithReachableLock([&] {
        events_.push_back(std::move(e));
        index = static_cast<int>(events_.size()) - 1;
    });
    return index;
}

// This list has no size limit, and since global combinations do not reach analysis events, the
// source's own lock is enough.
int SourceEventSet::AddAnalysisEvent() {
    auto e = std::make_unique<KST_TrackEventAnal>();
    e->id = NextEventId(analysisEvents_);
    e->name = Numbered("Event ", sourceIndex_, e->id);
    e->shortName = Numbered("EV", sourceIndex_, e->id);
    e->SetZoneCount(zoneCount_);
    platform::ScopedLock own(lock_);
    analysisEvents_.push_back(std::move(e));
    return static_cast<int>(analysisEvents_.size()) - 1;
}

int SourceEventSet::AddSourceEventComb() {
    if (static_cast<int>(combinations_.size()) >= kMaxCombinations) return -1;
    auto c = std::make_unique<KST_EventComb>(kKindSourceComb);
    c->id = NextEventId(combinations_);
    c->name = Numbered("Comb ", sourceIndex_, c->id);
    c->shortName = Numbered("EC", sourceIndex_, c->id);
    int index = -1;
    WithReachableLock([&] {
        combinations_.push_back(std::move(c));
        index = static_cast<int>(combinations_.size()) - 1;
    });
    return index;
}

int SourceEventSet::AddZoneSequence() {
    if (static_cast<int>(sequences_.size()) >= kMaxSequences) return -1;
    auto s = std::make_unique<KST_ZoneSeq>();
    s->id = NextEventId(sequences_);
    s->name = Numbered("Sequence ", sourceIndex_, s->id);
    s->shortName = Numbered("SQ", sourceIndex_, s->id);
    s->label = "Sequence " + EventIdNumber(s->id);
    std::vector<EventRgb> colors;
    for (const auto& other : sequences_) {
        // The stored bytes run blue, green, red, alpha, so indexes 2, 1, 0 hand over red, green,
        // blue.
        colors.push_back({other->outlineColor[2], other->outlineColor[1], other->outlineColor[0]});
    }
    const EventRgb c = PickDistinctColor(colors);
    s->outlineColor = {static_cast<uint8_t>(c.blue), static_cast<uint8_t>(c.green), static_cast<uint8_t>(c.red), 255};
    // The fill is a lighter shade of the outline, so both colours of a sequence belong together;
    // the result is written back blue first.
    const uint32_t fill = LightenColor(static_cast<uint8_t>(c.red), static_cast<uint8_t>(c.green), static_cast<uint8_t>(c.blue));
    s->fillColor = {RgbBlue(fill), RgbGreen(fill), RgbRed(fill), 255};
    platform::ScopedLock own(lock_);
    sequences_.push_back(std::move(s));
    return static_cast<int>(sequences_.size()) - 1;
}

bool SourceEventSet::AddSequenceStep(int sequence) {
    // Taken before the lookup, so that the sequence cannot be deleted between finding it and
    // appending the step.
    platform::ScopedLock own(lock_);
    KST_ZoneSeq* s = GetSequence(sequence);
    if (!s || static_cast<int>(s->steps.size()) >= kMaxSequenceSteps) return false;
    s->steps.push_back(-1);
    return true;
}

void SourceEventSet::FreeLine(int line) {
    // Records without a line hold -1, and without a device there is nothing to release.
    if (line >= 0 && outputs_.IsDevicePresent()) {
        outputs_.SetLineInUse(line, false);
        outputs_.SetLineIdle(line);
    }
}

void SourceEventSet::ForgetRecord(const KST_TrackEventBasic* gone) {
    // A registered set hands the whole job over and skips its own loop, so the global call has to
    // cover this set's combinations as well.
    if (global_) {
        global_->ForgetRecord(gone);
        return;
    }
    // One record can be both operands of a combination, so each side is tested by itself.
    for (const auto& c : combinations_) {
        if (c->operand1 == gone) c->operand1 = nullptr;
        if (c->operand2 == gone) c->operand2 = nullptr;
    }
}

bool SourceEventSet::DeleteTrackingEvent(int i) {
    if (!InRange(events_, i)) return false;
    WithReachableLock([&] {
        KST_TrackEvent* e = events_[static_cast<size_t>(i)].get();
        FreeLine(e->outputLine);
        // Combinations that still point at the event lose the operand rather than dangle.
        ForgetRecord(e);
        // This destroys the event, so e must not be used below; the renumbering needs only the
        // position.
        events_.erase(events_.begin() + i);
        RenumberReferences(kKindTrackingEvent, i);
    });
    return true;
}

// The references name events and combinations by position: the deleted one's become unset, later
// ones move down with their records, whichever way their source is written, so neither a
// combination nor a written settings file names a stale index.
void SourceEventSet::RenumberReferences(int type, int deleted) {
    // With index 2 deleted, a reference to 2 becomes unset, one to 3 becomes 2 and one to 1 stays.
    auto renumber = [&](KST_EventComb& c, int ownerSource) {
        for (CombOperandRef* ref : {&c.ref1, &c.ref2}) {
            if (ref->type != type || ref->index < 0) continue;
            // A reference with a negative source means the source that owns the combination, so it
            // is resolved before the comparison.
            const int source = ref->source >= 0 ? ref->source : ownerSource;
            if (source != sourceIndex_) continue;
            if (ref->index == deleted) {
                (ref == &c.ref1 ? c.operand1 : c.operand2) = nullptr;
                *ref = CombOperandRef{};
            } else if (ref->index > deleted) {
                ref->index -= 1;
            }
        }
    };
    for (const auto& c : combinations_) renumber(*c, sourceIndex_);
    if (global_) {
        // A global combination has no owning source, so a reference without a source resolves to
        // -1 instead of to this source.
        for (const auto& c : global_->Combinations()) renumber(*c, -1);
    }
}

bool SourceEventSet::IsLedUsedByEvents(int led) const {
    // Events without an LED hold a negative number, which a negative argument would otherwise
    // match.
    if (led < 0) return false;
    platform::ScopedLock own(lock_);
    for (const auto& e : events_)
        if (e->useAvCG == 0 && e->activeLed == led) return true;
    return false;
}

bool SourceEventSet::IsMarkerUsedByEvents(int marker) const {
    // A negative number means no marker here too, so it must not match the events that have none.
    if (marker < 0) return false;
    platform::ScopedLock own(lock_);
    for (const auto& e : events_)
        if (e->useAvCG == 0 && e->activeMarker == marker) return true;
    return false;
}

bool SourceEventSet::DeleteAnalysisEvent(int i) {
    platform::ScopedLock own(lock_);
    if (!InRange(analysisEvents_, i)) return false;
    analysisEvents_.erase(analysisEvents_.begin() + i);
    return true;
}

// A combination can itself be an operand of another one, so it goes through the same steps as a
// tracking event, with its own reference type.
bool SourceEventSet::DeleteSourceEventComb(int i) {
    if (!InRange(combinations_, i)) return false;
    WithReachableLock([&] {
        KST_EventComb* c = combinations_[static_cast<size_t>(i)].get();
        FreeLine(c->outputLine);
        ForgetRecord(c);
        combinations_.erase(combinations_.begin() + i);
        RenumberReferences(kKindSourceComb, i);
    });
    return true;
}

bool SourceEventSet::DeleteZoneSequence(int i) {
    platform::ScopedLock own(lock_);
    if (!InRange(sequences_, i)) return false;
    sequences_.erase(sequences_.begin() + i);
    return true;
}

bool SourceEventSet::DeleteSequenceStep(int sequence, int step) {
    platform::ScopedLock own(lock_);
    KST_ZoneSeq* s = GetSequence(sequence);
    if (!s || !InRange(s->steps, step)) return false;
    s->steps.erase(s->steps.begin() + step);
    return true;
}

void SourceEventSet::DeleteAllEvents() {
    WithReachableLock([&] {
        // Working from the back, pop_back destroys exactly the record whose pointers were just
        // cleared.
        while (!events_.empty()) {
            ForgetRecord(events_.back().get());
            events_.pop_back();
        }
        analysisEvents_.clear();
    });
}

void SourceEventSet::DeleteAllAnalysisEvents() {
    platform::ScopedLock own(lock_);
    analysisEvents_.clear();
}

void SourceEventSet::DeleteAllSourceEventCombs() {
    WithReachableLock([&] {
        while (!combinations_.empty()) {
            ForgetRecord(combinations_.back().get());
            combinations_.pop_back();
        }
    });
}

void SourceEventSet::DeleteAllZoneSequences() {
    platform::ScopedLock own(lock_);
    sequences_.clear();
}

void SourceEventSet::SetEventId(int i, int id) {
    platform::ScopedLock own(lock_);
    KST_TrackEvent* e = GetEvent(i);
    if (!e) return;
    e->id = id;
    // Only the short name follows the id; the long name keeps what it held.
    e->shortName = Numbered("EV", sourceIndex_, id);
}

void SourceEventSet::AssignEventOutputLine(int i, int line, int listKind) {
    platform::ScopedLock own(lock_);
    // Any other list kind, or an index out of range, leaves this null and nothing changes.
    KST_TrackEventBasic* r = nullptr;
    if (listKind == kKindTrackingEvent) r = GetEvent(i);
    if (listKind == kKindSourceComb) r = GetCombination(i);
    if (!r) return;
    // The old line is released before the new one is claimed. The other way round, assigning the
    // same line again would end with it marked as not in use.
    if (r->outputLine >= 0) {
        outputs_.SetLineInUse(r->outputLine, false);
        outputs_.SetLineIdle(r->outputLine);
    }
    // Valid lines run from 0 to kOutputLineCount - 1; any other value is stored as -1, no line.
    r->outputLine = line >= 0 && line < DigitalOutputs::kOutputLineCount ? line : -1;
    // A pulse still running on the old line is dropped, so that its elapsed time does not carry
    // over to the new line.
    r->pulseTimer = -1.0;
    if (r->outputLine >= 0) {
        outputs_.ConfigureOutputLine(r->outputLine);
        outputs_.SetLineInUse(r->outputLine, true);
    }
}

void SourceEventSet::ResetEventOutput(int i) {
    platform::ScopedLock own(lock_);
    KST_TrackEvent* e = GetEvent(i);
    if (!e) return;
    // Every level type rests at the line's idle level.
    if (e->outputLine >= 0) outputs_.SetLineIdle(e->outputLine);
    // A tracking event has evaluation data besides the state it shares with combinations, so two
    // resets are needed here and one for a combination.
    e->ResetState();
    e->ResetCompute();
    // Published at once, so that the view does not show the old counters until the next frame.
    PublishStatistics();
}

void SourceEventSet::ResetCombinationOutput(int i) {
    platform::ScopedLock own(lock_);
    KST_EventComb* c = GetCombination(i);
    if (!c) return;
    if (c->outputLine >= 0) outputs_.SetLineIdle(c->outputLine);
    c->ResetState();
    PublishStatistics();
}

void SourceEventSet::ResetAllEventOutputs() {
    // ResetEventOutput takes the same lock again, which works because it is recursive.
    platform::ScopedLock own(lock_);
    for (int i = 0; i < static_cast<int>(events_.size()); ++i) ResetEventOutput(i);
    for (const auto& c : combinations_) c->ResetState();
    // Only source 0 passes the reset on, so resetting the sources one after another resets the
    // global combinations once.
    if (sourceIndex_ == 0 && global_) global_->ResetGlobalCombOutputs(false);
    PublishStatistics();
}

void SourceEventSet::EndAllEvents() {
    platform::ScopedLock own(lock_);
    for (const auto& e : events_) {
        // The occurrence is ended first, then the evaluation data is cleared.
        EndRecordOnLoss(*e, outputs_);
        e->ResetCompute();
    }
    PublishStatistics();
}

namespace {
// Takes only what events and combinations share; inProgress and currentValue stay 0 for
// combinations, and PublishStatistics fills them in for tracking events.
EventStatisticsEntry StatisticsOf(const KST_TrackEventBasic& r) {
    EventStatisticsEntry s;
    s.record = &r;
    s.active = r.state.active.Get();
    s.count = r.state.count;
    s.episodeTime = r.state.episodeTime;
    s.cumulativeTime = r.state.cumulativeTime;
    s.episodeLength = r.state.episodeLength;
    s.cumulativeLength = r.state.cumulativeLength;
    return s;
}
} // namespace

void SourceEventSet::PublishStatistics() {
    platform::ScopedLock own(lock_);
    // Built in full before the statistics mutex is taken, so a reader waits at most for the swap
    // and not for the copying.
    EventStatisticsSnapshot next;
    next.events.reserve(events_.size());
    for (const auto& e : events_) {
        EventStatisticsEntry s = StatisticsOf(*e);
        s.inProgress = e->compute.inProgress;
        s.currentValue = e->currentValue;
        next.events.push_back(s);
    }
    next.combinations.reserve(combinations_.size());
    for (const auto& c : combinations_) next.combinations.push_back(StatisticsOf(*c));
    std::lock_guard<std::mutex> g(statisticsMutex_);
    // The old copy is now in next, which is destroyed after the guard, so its memory is released
    // outside the mutex.
    std::swap(statistics_, next);
}

EventStatisticsSnapshot SourceEventSet::GetStatisticsSnapshot() const {
    std::lock_guard<std::mutex> g(statisticsMutex_);
    // The returned copy is complete before the guard lets go, so the caller can read it without a
    // lock.
    return statistics_;
}

const EventStatisticsEntry* EventStatisticsSnapshot::Find(const void* record, bool combination) const {
    for (const EventStatisticsEntry& s : combination ? combinations : events)
        if (s.record == record) return &s;
    return nullptr;
}

} // namespace kst
