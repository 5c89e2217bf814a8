#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "events/KST_EventComb.h"
#include "events/KST_TrackEvent.h"
#include "events/KST_ZoneSeq.h"
#include "platform/RecursiveLock.h"

namespace kst {

class DigitalOutputs;
class GlobalEvents;

// What the statistics view shows of one event or per-source combination, copied at the end of a
// frame step: the frame thread writes the records while the user-interface thread reads these.
// record names the record the values came from (never dereferenced), so that a reader whose list
// changed since the copy matches each record with its own values.
struct EventStatisticsEntry {
    const void* record = nullptr;
    uint8_t active = 0;
    int32_t inProgress = 0;
    int32_t count = 0;
    double episodeTime = 0.0;
    double cumulativeTime = 0.0;
    double episodeLength = 0.0;
    double cumulativeLength = 0.0;
    double currentValue = 0.0;
};
struct EventStatisticsSnapshot {
    std::vector<EventStatisticsEntry> events;
    std::vector<EventStatisticsEntry> combinations;
    // The entry of a record, null when the copy was made before the record existed.
    const EventStatisticsEntry* Find(const void* record, bool combination) const;
};

// The event model of one source: its tracking events, analysis events, zone sequences and
// per-source combinations, with the operations that create and delete them. The source engine
// owns one and hands it its lock.
//
// Locking: every add and delete takes the engine lock; those that change what a global
// combination can reach (tracking events, per-source combinations) take every registered source's
// lock in ascending slot order (GlobalEvents::LockAllSources) when the set is registered. Readers
// on the frame thread hold the engine lock. Indexes are checked: an invalid one changes nothing.
class SourceEventSet {
public:
    static constexpr int kMaxEvents = 100;
    static constexpr int kMaxCombinations = 100;
    static constexpr int kMaxSequences = 100;
    static constexpr int kMaxSequenceSteps = 100;

    SourceEventSet(int sourceIndex, platform::RecursiveLock& engineLock, DigitalOutputs& outputs);
    ~SourceEventSet();
    SourceEventSet(const SourceEventSet&) = delete;
    SourceEventSet& operator=(const SourceEventSet&) = delete;

    int GetSourceIndex() const { return sourceIndex_; }
    platform::RecursiveLock& GetLock() { return lock_; }
    DigitalOutputs& GetOutputs() { return outputs_; }
    GlobalEvents* GetGlobalEvents() const { return global_; }

    const std::vector<std::unique_ptr<KST_TrackEvent>>& Events() const { return events_; }
    const std::vector<std::unique_ptr<KST_TrackEventAnal>>& AnalysisEvents() const { return analysisEvents_; }
    const std::vector<std::unique_ptr<KST_ZoneSeq>>& Sequences() const { return sequences_; }
    const std::vector<std::unique_ptr<KST_EventComb>>& Combinations() const { return combinations_; }
    KST_TrackEvent* GetEvent(int i) const;
    KST_EventComb* GetCombination(int i) const;
    KST_ZoneSeq* GetSequence(int i) const;
    int GetEventCount() const { return static_cast<int>(events_.size()); }

    // The arena's zone count; every event's per-zone arrays follow it.
    void UpdateEventsZoneCount(int zoneCount);
    int GetZoneCount() const { return zoneCount_; }

    // Each returns the new item's index, -1 when the list is full.
    int AddTrackingEvent();
    int AddAnalysisEvent();
    int AddSourceEventComb();
    int AddZoneSequence();
    bool AddSequenceStep(int sequence);

    bool DeleteTrackingEvent(int i);
    bool DeleteAnalysisEvent(int i);
    bool DeleteSourceEventComb(int i);
    bool DeleteZoneSequence(int i);
    bool DeleteSequenceStep(int sequence, int step);
    void DeleteAllEvents();
    void DeleteAllAnalysisEvents();
    void DeleteAllSourceEventCombs();
    void DeleteAllZoneSequences();

    // Whether a tracking event of the source tracks the LED (marker) as its object, whatever its
    // target; an event on the averaged centre of gravity tracks none. The tracker window refuses to
    // stop tracking such an LED (marker).
    bool IsLedUsedByEvents(int led) const;
    bool IsMarkerUsedByEvents(int marker) const;

    // Sets event i's id and regenerates its short name "EV%d.%d".
    void SetEventId(int i, int id);
    // Gives tracking event (listKind 0) or per-source combination (3) i a line (-1 none): the old
    // line is freed and set idle, the new one configured, marked in use and left idle.
    void AssignEventOutputLine(int i, int line, int listKind);

    // Lines back to idle and running state cleared (the resets of the main frame).
    void ResetEventOutput(int i);
    void ResetCombinationOutput(int i);
    void ResetAllEventOutputs();
    // Tracking stops: every occurrence ends and every line of the events goes back to idle (a
    // running pulse at once); counts and cumulative values stay.
    void EndAllEvents();

    // Copies every event's and per-source combination's state for the statistics view; called
    // under the engine lock after each evaluation and after every reset.
    void PublishStatistics();
    EventStatisticsSnapshot GetStatisticsSnapshot() const;

private:
    friend class GlobalEvents;
    void ForgetRecord(const KST_TrackEventBasic* gone);
    void FreeLine(int line);
    void RenumberReferences(int type, int deleted);
    template <typename Fn> void WithReachableLock(Fn&& fn);

    int sourceIndex_;
    platform::RecursiveLock& lock_;
    DigitalOutputs& outputs_;
    GlobalEvents* global_ = nullptr;
    int zoneCount_ = 0;
    std::vector<std::unique_ptr<KST_TrackEvent>> events_;
    std::vector<std::unique_ptr<KST_TrackEventAnal>> analysisEvents_;
    std::vector<std::unique_ptr<KST_ZoneSeq>> sequences_;
    std::vector<std::unique_ptr<KST_EventComb>> combinations_;
    mutable std::mutex statisticsMutex_;
    EventStatisticsSnapshot statistics_;
};

} // namespace kst
