#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/CoordinateWords.h"
#include "engine/EngineInterfaces.h"
#include "engine/SourceSlots.h"
#include "events/EventFrameContext.h"
#include "events/EventInputs.h"

namespace kst {

class AccesBoard;
class DigitalOutputs;
class EventWordQueue;
class KST_Arena;
class KST_EventGlobal;
class KST_OneRat;
class KST_TrackEvent;
class SimulatedLineDriver;
class SourceEngine;

// The zones of a source's arena as the event evaluation asks about them.
class ArenaZoneQuery final : public EventZoneQuery {
public:
    explicit ArenaZoneQuery(const KST_Arena* arena) : arena_(arena) {}
    int GetZoneCount() const override;
    bool IsPointInZone(int zone, int x, int y) const override;
    int GetZoneKind(int zone) const override;
    int GetDynamicZoneLed(int zone) const override;
    int GetDynamicZoneMarker(int zone) const override;
    int GetZoneTimeThreshold(int zone) const override;
    int GetOutlineContourCount(int zone) const override;
    int GetOutlineVertexCount(int zone, int contour) const override;
    EventVertex GetOutlineVertex(int zone, int contour, int vertex) const override;

private:
    const KST_Arena* arena_;
};

// The arena of an engine (its zones subsystem arena), null when it has none.
KST_Arena* ArenaOf(SourceEngine& engine);

// What the events read of the tracked objects of a frame.
void FillEventFrameObjects(const KST_OneRat& rat, EventFrameObjects& out);

// The engine's digital output lines over DigitalOutputs.
class OutputLinesLink final : public EngineOutputLines {
public:
    explicit OutputLinesLink(DigitalOutputs& outputs) : outputs_(outputs) {}
    void SetAllIdle() override;
    void SetLineIdle(int line) override;
    void SetLineActive(int line) override;
    bool IsLineActive(int line) const override;
    int GetLineMode(int line) const override;
    void RestoreLine(int signalType, int line) override;
    void ResetLine(int line) override;
    bool StoredState(int line, bool& on) const override;
    bool IsDevicePresent() const override;
    int StatusFlag() const override;
    void ConfigureLine(int line) override;
    void CreateInputTask(int slot) override;
    void SetLineMode(int line, int mode) override;
    void SetLineInUse(int line, bool inUse) override;

private:
    DigitalOutputs& outputs_;
};

// The engine's event hooks: tracking events through the events subsystem's evaluator on the
// engine's tracked objects and arena, coordinate words into the recorder's list and the word queue.
// Each source's state is its own: the frame threads of different sources never share an entry.
class EventHooksLink final : public EngineEventHooks {
public:
    EventHooksLink(DigitalOutputs& outputs, EventWordQueue* queue, AccesBoard* board = nullptr)
        : outputs_(outputs), queue_(queue), board_(board)
    {
    }
    // Words handed to the I/O board so far.
    uint64_t BoardWords() const { return boardWords_.load(); }

    // Write times of the simulated lines are stamped with the frame being evaluated.
    void SetLineHistory(SimulatedLineDriver* driver) { lines_ = driver; }
    // The program's event options (loss time-out, compute when armed); null: the process-wide ones.
    void SetEventOptions(const KST_EventGlobal* options) { options_ = options; }

    void BuildCoordinateWords(SourceEngine& engine) override;
    void DeliverWordsToBoard(SourceEngine& engine) override;
    void DeliverWordsToQueue(SourceEngine& engine) override;
    void DeliverValuesToRecorder(SourceEngine& engine, bool writes) override;
    void EvaluateEvents(SourceEngine& engine) override;
    void EvaluateSourceCombinations(SourceEngine& engine) override;
    void EvaluateGlobalCombinations(SourceEngine& engine) override;

private:
    CoordinateContext ContextOf(SourceEngine& engine) const;
    // What the evaluation reads of the engine; objects and zones are the caller's, alive for the call.
    EventFrameContext EventContextOf(SourceEngine& engine, const EventFrameObjects* objects,
                                     const EventZoneQuery* zones) const;
    void WriteSideLine(SourceEngine& engine, std::span<const uint16_t> words, bool mask);

    DigitalOutputs& outputs_;
    EventWordQueue* queue_;
    AccesBoard* board_;
    std::atomic<uint64_t> boardWords_{0};
    SimulatedLineDriver* lines_ = nullptr;
    const KST_EventGlobal* options_ = nullptr;
    std::array<CoordinateValueList, kMaxSources> lists_{};
};

} // namespace kst
