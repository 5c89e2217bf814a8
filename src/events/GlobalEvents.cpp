/*
 * Keeps the program-wide combinations and input events, and links combinations to records owned by
 * the registered source sets. References (index, source, type) are the lasting form of an operand,
 * and raw pointers are derived from them, refused when they would close a cycle and nulled before
 * their record goes away. Edits to the combination list and to operands hold every registered
 * engine lock, so the leading source's frame step, which holds just its own, cannot run in the
 * middle of one. Evaluation works on the live records and then copies their states into a snapshot
 * under a separate mutex for other threads.
 */
#include "events/GlobalEvents.h"

#include <unordered_set>

#include "equipment/DigitalOutputs.h"
#include "events/CombinationEvaluator.h"
#include "events/EventEvaluator.h"
#include "events/EventIds.h"
#include "events/SourceEventSet.h"
#include "foundation/MorvLog.h"
#include "foundation/StartStopConditions.h"

namespace kst {

GlobalEvents::GlobalEvents(DigitalOutputs& outputs) : outputs_(outputs), conditions_(&GlobalStartStopConditions()) {}

// Sets may outlive this object, so their back pointers are cleared here.
GlobalEvents::~GlobalEvents() {
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    for (SourceEventSet*& s : sources_) {
        if (s) s->global_ = nullptr;
        s = nullptr;
    }
}

GlobalEvents& GlobalEvents::Instance() {
    static GlobalEvents global(DigitalOutputs::Instance());
    return global;
}

void GlobalEvents::RegisterSource(SourceEventSet* set) {
    if (!set) return;
    // The set's own source index picks the slot. An index outside 0 to 8 leaves the set
    // unregistered, with its global_ untouched.
    const int slot = set->GetSourceIndex();
    if (slot < 0 || slot >= kMaxSources) return;
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    sources_[static_cast<size_t>(slot)] = set;
    set->global_ = this;
}

void GlobalEvents::UnregisterSource(SourceEventSet* set) {
    if (!set) return;
    {
        // Pointers are dropped while the set is still registered, so its own engine lock is among
        // those held. The inner scope ends before the slot is cleared, because the lock's
        // destructor still calls into this set.
        AllSourcesLock all(*this);
        // Global combinations must not keep pointers into the leaving source.
        for (const auto& e : set->Events()) ForgetRecord(e.get());
        for (const auto& c : set->Combinations()) ForgetRecord(c.get());
    }
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    for (SourceEventSet*& s : sources_) {
        if (s == set) s = nullptr;
    }
    set->global_ = nullptr;
}

SourceEventSet* GlobalEvents::GetSource(int slot) const {
    if (slot < 0 || slot >= kMaxSources) return nullptr;
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    return sources_[static_cast<size_t>(slot)];
}

template <typename Fn> void GlobalEvents::ForEachSource(Fn&& fn) const {
    // The callback runs on a copy of the slots, outside sourcesMutex_. That lets it wait for
    // engine locks, or call GetSource, without blocking on the non-recursive mutex. Empty slots
    // are skipped and the rest come in ascending order.
    std::array<SourceEventSet*, kMaxSources> copy;
    {
        std::lock_guard<std::mutex> lock(sourcesMutex_);
        copy = sources_;
    }
    for (SourceEventSet* s : copy) {
        if (s) fn(*s);
    }
}

GlobalEvents::AllSourcesLock::AllSourcesLock(const GlobalEvents& global) {
    // The fixed ascending order keeps two threads that both take all locks from deadlocking. held_
    // remembers exactly the sets that were locked, so the destructor unlocks the same ones even if
    // the registry changes meanwhile.
    global.ForEachSource([this](SourceEventSet& s) {
        s.GetLock().Lock();
        held_.push_back(&s);
    });
}

GlobalEvents::AllSourcesLock::~AllSourcesLock() {
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) (*it)->GetLock().Unlock();
}

void GlobalEvents::Warn(const std::string& text) {
    if (warnings_) warnings_->ShowWarning(text);
}

// ---------------------------------------------------------------- global combinations

KST_EventComb* GlobalEvents::GetCombination(int i) const {
    if (i < 0 || i >= static_cast<int>(combinations_.size())) return nullptr;
    return combinations_[static_cast<size_t>(i)].get();
}

int GlobalEvents::AddGlobalEventComb() {
    // Refuses the 101st combination.
    if (static_cast<int>(combinations_.size()) >= kMaxCombinations) return -1;
    auto comb = std::make_unique<KST_EventComb>(kKindGlobalComb);
    comb->id = NextEventId(combinations_);
    comb->name = "Comb. " + EventIdNumber(comb->id);
    comb->shortName = "EC" + EventIdNumber(comb->id);
    // The new record is built before locking. The locks cover the append, since a growing vector
    // moves its storage while a frame step may be iterating it.
    AllSourcesLock all(*this);
    combinations_.push_back(std::move(comb));
    return static_cast<int>(combinations_.size()) - 1;
}

// Later combinations move down one index, while stored references keep their old numbers until
// RenumberGlobalCombReferences is called with the same i.
void GlobalEvents::DeleteGlobalEventComb(int i) {
    KST_EventComb* comb = GetCombination(i);
    if (!comb) return;
    AllSourcesLock all(*this);
    if (outputs_.IsDevicePresent() && comb->outputLine >= 0) {
        outputs_.SetLineInUse(comb->outputLine, false);
        outputs_.SetLineIdle(comb->outputLine);
    }
    // Must come before the erase, which destroys the record and would leave operand pointers
    // dangling.
    ForgetRecord(comb);
    combinations_.erase(combinations_.begin() + i);
}

void GlobalEvents::DeleteAllGlobalEventCombs() {
    // Going from the back keeps the remaining indexes valid while the list shrinks.
    for (int i = static_cast<int>(combinations_.size()) - 1; i >= 0; --i) DeleteGlobalEventComb(i);
}

// With deleted = 2, a reference to 5 becomes 4, one to 2 is unset along with its operand pointer,
// and one to 1 stays. Pointers of shifted references need no change, because the records
// themselves do not move in memory when the list closes up.
void GlobalEvents::RenumberGlobalCombReferences(int deleted) {
    AllSourcesLock all(*this);
    for (const auto& comb : combinations_) {
        for (CombOperandRef* ref : {&comb->ref1, &comb->ref2}) {
            if (ref->type != kKindGlobalComb || ref->index < 0) continue;
            if (ref->index == deleted) {
                KST_TrackEventBasic*& p = ref == &comb->ref1 ? comb->operand1 : comb->operand2;
                *ref = CombOperandRef{};
                p = nullptr;
            } else if (ref->index > deleted) {
                ref->index -= 1;
            }
        }
    }
}

void GlobalEvents::SetGlobalCombOutputLine(bool followPolarity, int i, int line) {
    KST_EventComb* comb = GetCombination(i);
    if (!comb) return;
    // The old line is released and put at rest first, even when the new line turns out to be none.
    if (comb->outputLine >= 0) {
        outputs_.SetLineInUse(comb->outputLine, false);
        outputs_.SetLineIdle(comb->outputLine);
    }
    if (line < 0 || line >= DigitalOutputs::kOutputLineCount) {
        // With followPolarity a negative line is stored as given, otherwise -1 is stored. A line
        // past the last output becomes -1 in both forms.
        comb->outputLine = followPolarity ? line : -1;
        if (comb->outputLine >= DigitalOutputs::kOutputLineCount) comb->outputLine = -1;
        return;
    }
    comb->outputLine = line;
    outputs_.ConfigureOutputLine(line);
    outputs_.SetLineInUse(line, true);
    // A nonzero signalType is matched to the new line's default mode: 2 for active high, 1
    // otherwise. Zero is kept whatever the line.
    if (followPolarity && comb->signalType != 0) {
        comb->signalType = DigitalOutputs::DefaultMode(line) == DigitalOutputs::kOutputActiveHigh ? 2 : 1;
    }
}

void GlobalEvents::ResetGlobalCombOutputs(bool polarityForm) {
    outputs_.SetAllIdle();
    for (int i = 0; i < static_cast<int>(combinations_.size()); ++i) ResetGlobalCombOutput(polarityForm, i);
}

void GlobalEvents::ResetGlobalCombOutput(bool, int i) {
    KST_EventComb* comb = GetCombination(i);
    if (!comb) return;
    // A reset always leaves the line at its idle level, whatever the level type says.
    if (comb->outputLine >= 0) outputs_.SetLineIdle(comb->outputLine);
    comb->ResetState();
    // Published at once, so readers see the reset state without waiting for the next evaluation.
    PublishGlobalCombSnapshot();
}

// ---------------------------------------------------------------- rules

bool GlobalEvents::IsOutputLineInUse(int line, int index, int type, int source) {
    // The search goes through tracking events, then per-source combinations, then global ones, and
    // the first holder found is named in the warning. The record described by type, source and
    // index is skipped, so keeping its own line is no conflict. A negative line means none and may
    // be shared freely.
    if (line < 0) return false;
    std::string user;
    ForEachSource([&](SourceEventSet& s) {
        if (!user.empty()) return;
        const auto& events = s.Events();
        for (size_t k = 0; k < events.size() && user.empty(); ++k) {
            if (type == kKindTrackingEvent && source == s.GetSourceIndex() && index == static_cast<int>(k)) continue;
            if (events[k]->outputLine == line) {
                user = "Event " + events[k]->shortName + " \"" + events[k]->name + "\"";
            }
        }
    });
    ForEachSource([&](SourceEventSet& s) {
        if (!user.empty()) return;
        const auto& combs = s.Combinations();
        for (size_t k = 0; k < combs.size() && user.empty(); ++k) {
            if (type == kKindSourceComb && source == s.GetSourceIndex() && index == static_cast<int>(k)) continue;
            if (combs[k]->outputLine == line) {
                user = "Combination Event " + combs[k]->shortName + " \"" + combs[k]->name + "\"";
            }
        }
    });
    for (size_t k = 0; k < combinations_.size() && user.empty(); ++k) {
        if (type == kKindGlobalComb && index == static_cast<int>(k)) continue;
        if (combinations_[k]->outputLine == line) {
            user = "Combination Event " + combinations_[k]->shortName + " \"" + combinations_[k]->name + "\"";
        }
    }
    if (user.empty()) return false;
    Warn("Output \"" + DigitalOutputs::GetLineName(line) + "\" cannot be used, since it is already in use by " + user);
    return true;
}

bool GlobalEvents::IsEventNameUnique(int index, int source, int type, const std::string& name) const {
    // Other record types are not checked and count as unique. For these three, names are compared
    // exactly, case included, across events and combinations together, so an event and a
    // combination cannot share one. Input event names take no part.
    if (type != kKindTrackingEvent && type != kKindSourceComb && type != kKindGlobalComb) return true;
    bool unique = true;
    ForEachSource([&](SourceEventSet& s) {
        const auto& events = s.Events();
        for (size_t k = 0; k < events.size(); ++k) {
            if (type == kKindTrackingEvent && source == s.GetSourceIndex() && index == static_cast<int>(k)) continue;
            if (events[k]->name == name) unique = false;
        }
        const auto& combs = s.Combinations();
        for (size_t k = 0; k < combs.size(); ++k) {
            if (type == kKindSourceComb && source == s.GetSourceIndex() && index == static_cast<int>(k)) continue;
            if (combs[k]->name == name) unique = false;
        }
    });
    for (size_t k = 0; k < combinations_.size(); ++k) {
        if (type == kKindGlobalComb && index == static_cast<int>(k)) continue;
        if (combinations_[k]->name == name) unique = false;
    }
    return unique;
}

bool GlobalEvents::CheckEventNameUnique(int index, int source, int type, const std::string& name) {
    if (IsEventNameUnique(index, source, type, name)) return true;
    Warn(type == kKindTrackingEvent ? kEventNameNotUnique : kCombNameNotUnique);
    return false;
}

// ---------------------------------------------------------------- operands

KST_TrackEventBasic* GlobalEvents::ResolveOperand(const CombOperandRef& ref, int ownerSource) const {
    if (!ref.IsSet()) return nullptr;
    if (ref.type == kKindGlobalComb) return GetCombination(ref.index);
    // A source of -1 means the owner's own list. For a global combination the owner is -1 too, so
    // GetSource returns null and the operand stays unresolved: a global combination must name its
    // source explicitly.
    const int source = ref.source >= 0 ? ref.source : ownerSource;
    const SourceEventSet* set = GetSource(source);
    if (!set) return nullptr;
    if (ref.type == kKindTrackingEvent) return set->GetEvent(ref.index);
    if (ref.type == kKindSourceComb) return set->GetCombination(ref.index);
    return nullptr;
}

bool GlobalEvents::WouldCreateCycle(const KST_EventComb& comb, const KST_TrackEventBasic* candidate) {
    // Walks the operand graph from the candidate with an explicit stack. If A already uses B,
    // offering A as an operand of B visits A, then B, and reports a cycle. A null candidate gives
    // false.
    std::vector<const KST_TrackEventBasic*> pending{candidate};
    std::unordered_set<const KST_TrackEventBasic*> seen;
    while (!pending.empty()) {
        const KST_TrackEventBasic* r = pending.back();
        pending.pop_back();
        // A record shared by several combinations is expanded once, which also ends the walk on
        // any loop that does not pass through comb.
        if (!r || !seen.insert(r).second) continue;
        if (r == &comb) return true;
        if (const auto* c = dynamic_cast<const KST_EventComb*>(r)) {
            pending.push_back(c->operand1);
            pending.push_back(c->operand2);
        }
    }
    return false;
}

bool GlobalEvents::SetCombOperand(KST_EventComb& comb, int ownerSource, int which, const CombOperandRef& ref) {
    if (which != 1 && which != 2) return false;
    // A set reference that names no existing record is still accepted: the reference is stored
    // with a null pointer, and ResolveAllOperands can link it later.
    KST_TrackEventBasic* target = ResolveOperand(ref, ownerSource);
    if (target && WouldCreateCycle(comb, target)) return false;
    AllSourcesLock all(*this);
    (which == 1 ? comb.ref1 : comb.ref2) = ref.IsSet() ? ref : CombOperandRef{};
    (which == 1 ? comb.operand1 : comb.operand2) = target;
    return true;
}

void GlobalEvents::ResolveAllOperands() {
    AllSourcesLock all(*this);
    struct Owned {
        KST_EventComb* comb;
        int owner;
    };
    std::vector<Owned> all_combs;
    for (const auto& c : combinations_) all_combs.push_back({c.get(), -1});
    ForEachSource([&](SourceEventSet& s) {
        for (const auto& c : s.Combinations()) all_combs.push_back({c.get(), s.GetSourceIndex()});
    });
    // All pointers are cleared before any is linked, so the cycle test sees only links made in
    // this pass and never follows a stale one.
    for (const Owned& o : all_combs) {
        o.comb->operand1 = nullptr;
        o.comb->operand2 = nullptr;
    }
    // Operands are linked one by one, each refused when it would close a cycle, so what remains
    // cannot recurse.
    for (const Owned& o : all_combs) {
        for (int which = 1; which <= 2; ++which) {
            CombOperandRef& ref = which == 1 ? o.comb->ref1 : o.comb->ref2;
            KST_TrackEventBasic* target = ResolveOperand(ref, o.owner);
            if (target && WouldCreateCycle(*o.comb, target)) {
                KST_LOG(0, "C425", "The combination %s \"%s\" reached itself through its operand %d; the operand was cleared.",
                        o.comb->shortName.c_str(), o.comb->name.c_str(), which);
                // The later link loses. If global combinations 0 and 1 name each other, 0 is
                // linked first and the operand of 1 is cleared, reference included, so the loop
                // does not return on the next resolve.
                ref = CombOperandRef{};
                target = nullptr;
            }
            (which == 1 ? o.comb->operand1 : o.comb->operand2) = target;
        }
    }
}

// Clears pointers only and leaves the references as they are. The caller must hold all engine
// locks.
void GlobalEvents::ForgetRecord(const KST_TrackEventBasic* gone) {
    auto forget = [gone](KST_EventComb& c) {
        if (c.operand1 == gone) c.operand1 = nullptr;
        if (c.operand2 == gone) c.operand2 = nullptr;
    };
    for (const auto& c : combinations_) forget(*c);
    ForEachSource([&](SourceEventSet& s) {
        for (const auto& c : s.Combinations()) forget(*c);
    });
}

// ---------------------------------------------------------------- evaluation

bool GlobalEvents::IsGlobalCombinationLeader(int sourceIndex, int videoConfiguration, int syncLeaderIndex,
                                             int firstActiveFileSource) {
    // The test for a nonnegative index keeps a source of -1 from matching a leader of -1, which
    // would otherwise elect a leader where there is none.
    if (videoConfiguration == 1) return sourceIndex >= 0 && sourceIndex == syncLeaderIndex;
    if (videoConfiguration == 2) return sourceIndex >= 0 && sourceIndex == firstActiveFileSource;
    return false;
}

void GlobalEvents::EvaluateGlobalCombinations(const EventFrameContext& ctx) {
    // When evaluation is skipped, the previous snapshot stays in place.
    if (!ShouldEvaluateEvents(ctx, false)) return;
    // Outputs given in the frame context take precedence over the program's own.
    EvaluateCombinationList(combinations_, ctx.frameTime, ctx.outputs ? *ctx.outputs : outputs_);
    PublishGlobalCombSnapshot();
}

void GlobalEvents::PublishGlobalCombSnapshot() {
    // The copy is built before locking, so readers wait only for the swap. The old vector is freed
    // after the mutex is released, as states is declared before the lock.
    std::vector<CombState> states;
    states.reserve(combinations_.size());
    for (const auto& c : combinations_) {
        states.push_back({c->state.active.Get(), c->state.count, c->state.episodeTime, c->state.cumulativeTime});
    }
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    snapshot_.swap(states);
}

std::vector<GlobalEvents::CombState> GlobalEvents::GetGlobalCombSnapshot() const {
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    return snapshot_;
}

// ---------------------------------------------------------------- input events

KST_InputEvent* GlobalEvents::GetInputEvent(int i) const {
    if (i < 0 || i >= static_cast<int>(inputEvents_.size())) return nullptr;
    return inputEvents_[static_cast<size_t>(i)].get();
}

int GlobalEvents::AddInputEvent() {
    if (static_cast<int>(inputEvents_.size()) >= kMaxInputEvents) return -1;
    auto e = std::make_unique<KST_InputEvent>();
    e->id = NextEventId(inputEvents_);
    e->name = "Input Event " + EventIdNumber(e->id);
    e->shortName = "IE" + EventIdNumber(e->id);
    inputEvents_.push_back(std::move(e));
    return static_cast<int>(inputEvents_.size()) - 1;
}

void GlobalEvents::DeleteInputEvent(int i) {
    KST_InputEvent* e = GetInputEvent(i);
    if (!e) return;
    AllSourcesLock all(*this);
    if (e->inputLine >= 0) outputs_.SetLineInUse(e->inputLine, false);
    inputEvents_.erase(inputEvents_.begin() + i);
    // The conditions refer to input events by index, so they are told which one left once the list
    // has closed up.
    if (conditions_) conditions_->InputEventDeleted(i);
}

void GlobalEvents::DeleteAllInputEvents() {
    for (int i = static_cast<int>(inputEvents_.size()) - 1; i >= 0; --i) DeleteInputEvent(i);
}

bool GlobalEvents::SetInputEventLine(int i, int slot) {
    KST_InputEvent* e = GetInputEvent(i);
    if (!e) return false;
    // Everything that can refuse the slot is checked before the old one is released, so a refusal
    // leaves the binding intact.
    if (slot != -1 && (slot < DigitalOutputs::kFirstInputSlot || slot >= DigitalOutputs::kSlotCount)) return false;
    // Rebinding to the same slot must not release it and create its input task again.
    if (slot == e->inputLine) return true;
    if (slot >= 0) {
        for (const auto& other : inputEvents_) {
            if (other.get() != e && other->inputLine == slot) return false;
        }
    }
    if (e->inputLine >= 0) outputs_.SetLineInUse(e->inputLine, false);
    e->inputLine = slot;
    if (slot >= 0) {
        outputs_.CreateInputTask(slot);
        outputs_.SetLineInUse(slot, true);
    }
    return true;
}

} // namespace kst
