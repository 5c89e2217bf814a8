#pragma once

// Recording stand-ins for the neighbours of the source engine: each logs its calls into one shared
// trace, so a test sees the order of the frame step's stages across all of them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineInterfaces.h"
#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"

namespace kst::test {

// Entries stay in call order and repeats are kept. Lookups compare the whole text, so "led.Reset"
// does not match a longer entry that contains it.
struct Trace {
    std::vector<std::string> calls;
    void Add(const std::string& s) { calls.push_back(s); }
    void Clear() { calls.clear(); }
    bool Has(const std::string& s) const;
    // Position of the first call named s, -1 when missing.
    int IndexOf(const std::string& s) const;
};

// Simple setters only change a field, while the calls that mark a stage of the work are logged. A
// test that compares the whole trace therefore sees no entry for Pause or SetHold and has to check
// their fields.
class StandInRecorder final : public EngineRecorder {
public:
    explicit StandInRecorder(Trace& t) : trace(t) {}
    bool IsStartFlag() const override { return startFlag; }
    bool IsStartedFromFile() const override { return startedFromFile; }
    void ClearStartedFromFile() override { startedFromFile = false; }
    bool IsRecording() const override { return recording; }
    bool IsPaused() const override { return paused; }
    bool IsHold() const override { return hold; }
    void SetHold(bool on) override { hold = on; }
    void SetResume(bool on) override { resume = on; }
    void SetStopDue() override { stopDue = true; }
    bool IsRunFlag() const override { return runFlag; }
    bool AreFilesOpen() const override { return filesOpen; }
    // Sets startedFromFile but not startFlag; the engine has to clear the former through
    // ClearStartedFromFile.
    bool StartAtThisFrame() override
    {
        trace.Add("rec.StartAtThisFrame");
        startedFromFile = true;
        return true;
    }
    // The answer is whatever the test put in writes, so recording and skipped frames can be played
    // without any files.
    bool UpdateRecordingState() override
    {
        trace.Add("rec.UpdateRecordingState");
        return writes;
    }
    void HandleStop() override { trace.Add("rec.HandleStop"); }
    void SetFrameTime(double t, uint32_t n) override
    {
        trace.Add("rec.SetFrameTime");
        frameTime = t;
        frameNumber = n;
    }
    double FrameTime() const override { return frameTime; }
    void LockFrame() override { trace.Add("rec.Lock"); }
    void UnlockFrame() override { trace.Add("rec.Unlock"); }
    void QueueFrame() override { trace.Add("rec.QueueFrame"); }
    uint8_t* RecordFrame() override { return nullptr; }
    void MarkWordsReady() override { trace.Add("rec.MarkWordsReady"); }
    void WriteBinaryDataRecord() override { trace.Add("rec.WriteBinaryDataRecord"); }
    // Logged only: startFlag and recording stay as they were, because the flag has its own call
    // and recording is set by the test.
    void Start() override { trace.Add("rec.Start"); }
    void SetStartFlag() override { startFlag = true; }
    void ClearFrameCounters() override { trace.Add("rec.ClearFrameCounters"); }
    void Pause() override { paused = true; }
    void ResetFileNames() override
    {
        runFlag = false;
        filesOpen = false;
        fileNames = "filename";
    }
    void ClearRunFlag() override { runFlag = false; }
    int OpenFilesResult() const override { return 7; }
    void SetFrameSize(int w, int h) override
    {
        width = w;
        height = h;
    }
    void SetSourceKind(int k) override { kind = k; }
    void SetRole(int r) override { role = r; }
    // Reading also clears the entry, so after remote[2] = true the first call for 2 gives true and
    // the next one false. An index that was never set gives false.
    bool TakeDiscardedRemote(int c) override
    {
        const bool was = remote[c];
        remote[c] = false;
        return was;
    }

    bool AllocateSettings(uint64_t bytes) override
    {
        // The old content is replaced by zeros. A size of 0 leaves the block empty, and
        // SettingsBuffer then returns null instead of an empty vector's pointer.
        settings.assign(static_cast<size_t>(bytes), 0);
        return true;
    }
    uint8_t* SettingsBuffer() override { return settings.empty() ? nullptr : settings.data(); }

    Trace& trace;
    std::vector<uint8_t> settings;
    bool startFlag = false, startedFromFile = false, recording = false, paused = false, hold = false,
         resume = false, stopDue = false, runFlag = false, filesOpen = false, writes = false;
    double frameTime = 0.0;
    uint32_t frameNumber = 0;
    int width = 0, height = 0, kind = -2, role = 0;
    std::string fileNames;
    std::map<int, bool> remote;
};

// The name is the prefix of each trace entry, such as "led.TrackFrame", which keeps the trackers
// apart in the shared trace. Tests set half and lost to choose what the tracker reports.
class StandInTracker final : public EngineTracker {
public:
    StandInTracker(Trace& t, std::string n) : trace(t), name(std::move(n)) {}
    bool NeedsHalfResolution() const override { return half; }
    void TrackFrame() override { trace.Add(name + ".TrackFrame"); }
    void ReplayFrame() override { trace.Add(name + ".ReplayFrame"); }
    bool IsLost() const override { return lost; }
    // Simply the opposite of IsLost, so a tracker that was never lost also reports being found.
    bool IsFoundAgain() const override { return !lost; }
    void Reset() override { trace.Add(name + ".Reset"); }
    void SetGlobalFrame(int64_t) override { trace.Add(name + ".SetGlobalFrame"); }

    Trace& trace;
    std::string name;
    bool half = false;
    bool lost = false;
};

// Builds trackers, recorders and side data that log into one trace, and the event hooks.
class StandInWorld final : public EngineRecorderFactory,
                           public EngineTrackerFactory,
                           public EngineEventHooks,
                           public EngineSideDataFactory,
                           public EngineOutputLines {
public:
    // The services are process-wide, so only one world should exist at a time: a second would
    // replace the first, and whichever is destroyed first clears them for both.
    StandInWorld();
    ~StandInWorld() override;

    std::unique_ptr<EngineRecorder> CreateRecorder(int index, int, int, SourceEngine&) override;
    std::unique_ptr<EngineTracker> CreateTracker(int kind, SourceEngine& engine) override;
    std::unique_ptr<EngineSideData> CreateSideData(SourceEngine&) override;

    void BuildCoordinateWords(SourceEngine&) override { trace.Add("words.Build"); }
    void DeliverWordsToBoard(SourceEngine&) override { trace.Add("words.ToBoard"); }
    void DeliverWordsToQueue(SourceEngine&) override { trace.Add("words.ToQueue"); }
    void DeliverValuesToRecorder(SourceEngine&, bool writes) override
    {
        // Both outcomes are logged, so a test can tell values that were not written from a call
        // that never came.
        trace.Add(writes ? "values.ToRecorder" : "values.Dropped");
    }
    void EvaluateEvents(SourceEngine&) override { trace.Add("events.Evaluate"); }
    void EvaluateSourceCombinations(SourceEngine&) override { trace.Add("events.SourceCombinations"); }
    void EvaluateGlobalCombinations(SourceEngine&) override { trace.Add("events.GlobalCombinations"); }

    void SetAllIdle() override { trace.Add("out.SetAllIdle"); }
    void SetLineIdle(int line) override
    {
        trace.Add("out.Idle" + std::to_string(line));
        active[line] = false;
    }
    void SetLineActive(int line) override
    {
        trace.Add("out.Active" + std::to_string(line));
        active[line] = true;
    }
    bool IsLineActive(int line) const override
    {
        // Searched with find because the method is const and must not add entries; a line never
        // touched counts as idle.
        auto it = active.find(line);
        return it != active.end() && it->second;
    }
    int GetLineMode(int line) const override
    {
        auto it = mode.find(line);
        // A line without an entry in mode reports 1, so tests only list the lines that differ.
        return it == mode.end() ? 1 : it->second;
    }
    void RestoreLine(int type, int line) override
    {
        trace.Add("out.Restore" + std::to_string(type) + "_" + std::to_string(line));
    }
    void ResetLine(int line) override { trace.Add("out.Reset" + std::to_string(line)); }
    bool StoredState(int line, bool& on) const override
    {
        auto it = stored.find(line);
        if (it == stored.end()) {
            // When nothing is stored for the line, on keeps the caller's value, so the result has
            // to be checked first.
            return false;
        }
        on = it->second;
        return true;
    }
    bool IsDevicePresent() const override { return true; }
    int StatusFlag() const override { return 0; }

    // Gives null for a source that has no recorder yet. The pointer is borrowed from the engine
    // and must not be used once its slot is destroyed.
    StandInRecorder* RecorderOf(int index) { return recorders[index]; }
    StandInTracker* TrackerOf(int index, int kind) { return trackers[index * 10 + kind]; }

    Trace trace;
    std::map<int, StandInRecorder*> recorders;
    std::map<int, StandInTracker*> trackers;
    std::map<int, bool> active, stored;
    std::map<int, int> mode;
};

// Resets the process-wide source table between tests.
void ResetSourceTable();

} // namespace kst::test
