#pragma once
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "events/EventFrameContext.h"
#include "events/EventWarningSink.h"
#include "events/KST_EventComb.h"
#include "events/KST_InputEvent.h"

namespace kst {

class DigitalOutputs;
class SourceEventSet;
struct StartStopConditions;

// The program-wide event model: the global combinations, the input events, and the registry of
// every source's SourceEventSet through which combinations reach events of other sources and the
// line and name rules search the whole program.
//
// Threads: the lists are changed on the user-interface thread only, under every registered
// source's engine lock taken in ascending slot order (LockAllSources); the leading source's frame
// step evaluates the global combinations under its own lock and then publishes a snapshot of their
// states for readers on other threads (GetGlobalCombSnapshot).
class GlobalEvents {
public:
    static constexpr int kMaxSources = 9;
    static constexpr int kMaxCombinations = 100;
    static constexpr int kMaxInputEvents = 100;

    explicit GlobalEvents(DigitalOutputs& outputs);
    ~GlobalEvents();
    GlobalEvents(const GlobalEvents&) = delete;
    GlobalEvents& operator=(const GlobalEvents&) = delete;

    static GlobalEvents& Instance();

    DigitalOutputs& GetOutputs() { return outputs_; }
    // Not owned; null shows nothing.
    void SetWarningSink(EventWarningSink* sink) { warnings_ = sink; }
    // The start/stop conditions whose input-event indexes follow deletions (default: the
    // program's record; null: none).
    void SetStartStopConditions(StartStopConditions* conditions) { conditions_ = conditions; }

    // A source's set joins (its engine exists) or leaves the program's event model.
    void RegisterSource(SourceEventSet* set);
    void UnregisterSource(SourceEventSet* set);
    SourceEventSet* GetSource(int slot) const;

    // Every registered source's engine lock, ascending; released in descending order.
    class AllSourcesLock {
    public:
        explicit AllSourcesLock(const GlobalEvents& global);
        ~AllSourcesLock();
        AllSourcesLock(const AllSourcesLock&) = delete;
        AllSourcesLock& operator=(const AllSourcesLock&) = delete;

    private:
        std::vector<SourceEventSet*> held_;
    };

    // ------------------------------------------------ global combinations
    const std::vector<std::unique_ptr<KST_EventComb>>& Combinations() const { return combinations_; }
    KST_EventComb* GetCombination(int i) const;
    int AddGlobalEventComb(); // index, -1 when full
    void DeleteGlobalEventComb(int i);
    void DeleteAllGlobalEventCombs();
    void SetGlobalCombOutputLine(bool followPolarity, int i, int line);
    void ResetGlobalCombOutputs(bool polarityForm);
    void ResetGlobalCombOutput(bool polarityForm, int i);

    // After deleting global combination i: references to it become -1, later ones move down.
    void RenumberGlobalCombReferences(int deleted);

    // ------------------------------------------------ rules
    // True (with a warning box) when another record holds the line. The caller names itself by
    // type (0 tracking event, 3 per-source combination, 1 global combination), source and index.
    bool IsOutputLineInUse(int line, int index, int type, int source);
    bool IsEventNameUnique(int index, int source, int type, const std::string& name) const;
    // IsEventNameUnique with the window's warning when it is not.
    bool CheckEventNameUnique(int index, int source, int type, const std::string& name);

    static constexpr const char* kEventNameNotUnique = "Event name must be unique.";
    static constexpr const char* kCombNameNotUnique = "Event combination name must be unique.";

    // ------------------------------------------------ operands
    // The record a reference names, seen from a combination of ownerSource (-1: a global one).
    KST_TrackEventBasic* ResolveOperand(const CombOperandRef& ref, int ownerSource) const;
    // Whether candidate reaches comb through operands (or is comb): using it would be a cycle.
    static bool WouldCreateCycle(const KST_EventComb& comb, const KST_TrackEventBasic* candidate);
    // Sets operand 1 or 2 of comb. False, changing nothing, when the reference names a record that
    // reaches comb. An unset reference clears the operand.
    bool SetCombOperand(KST_EventComb& comb, int ownerSource, int which, const CombOperandRef& ref);
    // After loading: every operand pointer from its reference; an operand that would close a cycle
    // is cleared with a log entry (C996).
    void ResolveAllOperands();

    // ------------------------------------------------ evaluation
    // Whether the frame step of this source evaluates the global combinations: the camera
    // interface's leading source with cameras (configuration 1), the first active file source with
    // files (2), never without a configuration.
    static bool IsGlobalCombinationLeader(int sourceIndex, int videoConfiguration, int syncLeaderIndex,
                                          int firstActiveFileSource);
    // In the leading source's frame step, under its engine lock.
    void EvaluateGlobalCombinations(const EventFrameContext& ctx);

    struct CombState {
        uint8_t active = 0;
        int32_t count = 0;
        double episodeTime = 0.0;
        double cumulativeTime = 0.0;
    };
    std::vector<CombState> GetGlobalCombSnapshot() const;
    // The copy again from the records (after an evaluation or a reset, under the engine locks).
    void PublishGlobalCombSnapshot();

    // ------------------------------------------------ input events
    const std::vector<std::unique_ptr<KST_InputEvent>>& InputEvents() const { return inputEvents_; }
    KST_InputEvent* GetInputEvent(int i) const;
    int AddInputEvent(); // index, -1 when full
    void DeleteInputEvent(int i);
    void DeleteAllInputEvents();
    // Binds input event i to slot 12-23 (or -1 for none), releasing its old slot. False, changing
    // nothing, for another slot or one that another input event holds.
    bool SetInputEventLine(int i, int slot);

private:
    friend class SourceEventSet;
    void ForgetRecord(const KST_TrackEventBasic* gone);
    void Warn(const std::string& text);
    template <typename Fn> void ForEachSource(Fn&& fn) const;

    DigitalOutputs& outputs_;
    EventWarningSink* warnings_ = nullptr;
    StartStopConditions* conditions_;
    std::array<SourceEventSet*, kMaxSources> sources_{};
    mutable std::mutex sourcesMutex_; // registration may come from an engine being built
    std::vector<std::unique_ptr<KST_EventComb>> combinations_;
    std::vector<std::unique_ptr<KST_InputEvent>> inputEvents_;
    mutable std::mutex snapshotMutex_;
    std::vector<CombState> snapshot_;
};

} // namespace kst
