#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace kst {

// Kind codes shared by the event records, the statistics rows and the combination operand types.
enum EventRecordKind : int32_t {
    kKindTrackingEvent = 0,
    kKindGlobalComb = 1,
    kKindInputEvent = 2,
    kKindSourceComb = 3,
};

// A byte flag that other frame threads read (the global combinations read the active flags of
// every source's events), copyable so that the state records stay plain values.
class SharedFlag {
public:
    SharedFlag(uint8_t v = 0) : v_(v) {}
    SharedFlag(const SharedFlag& o) : v_(o.Get()) {}
    SharedFlag& operator=(const SharedFlag& o) {
        Set(o.Get());
        return *this;
    }
    SharedFlag& operator=(uint8_t v) {
        Set(v);
        return *this;
    }
    operator uint8_t() const { return Get(); }
    uint8_t Get() const { return v_.load(std::memory_order_relaxed); }
    void Set(uint8_t v) { v_.store(v, std::memory_order_relaxed); }

private:
    std::atomic<uint8_t> v_;
};

// Running state that the per-frame evaluation accumulates in an event or combination.
struct KST_TrackEventComputeBasic {
    SharedFlag active;
    uint8_t activeAtFrameStart = 0;
    double lastEvaluationTime = 0.0;
    double conditionTime = 0.0;
    double conditionLength = 0.0;
    double episodeTime = 0.0;
    double cumulativeTime = 0.0;
    double episodeLength = 0.0;
    double cumulativeLength = 0.0;
    int32_t count = 0;
    double lostTime = 0.0;
    float lastX = -1.0f;
    float lastY = -1.0f;

    // Everything but the frame-start copy back to zero; the last position unknown.
    void Reset();
};

// The same state kept by analysis runs, with two counters of their own.
struct KST_TrackEventComputeBasicLite : KST_TrackEventComputeBasic {
    int32_t analysisFirst = 0;
    int32_t analysisSecond = 1;
    void Reset();
};

// Common base of tracking events, analysis events and combinations.
class KST_TrackEventBasic {
public:
    explicit KST_TrackEventBasic(int32_t kind) : kind(kind) {}
    virtual ~KST_TrackEventBasic() = default;

    void ResetState();
    void ResetAnalysisState() { analysisState.Reset(); }
    void SetName(const std::string& n) { name = n; }
    const std::string& GetName() const { return name; }
    const std::string& GetShortName() const { return shortName; }

    static constexpr uint32_t kDefaultColor = 0x00FF00;

    int32_t id = 0;
    int32_t kind;
    std::string name;
    std::string shortName;
    int32_t statisticsRow = -1;
    int32_t outputLine = -1;
    int32_t signalType = 0; // 0 pulse, 1 level high to low, 2 level low to high
    double pulseDuration = 1.0;
    double pulseTimer = -1.0; // seconds since the running pulse started, -1 none
    uint32_t color = kDefaultColor; // red | green << 8 | blue << 16
    uint8_t animation = 1;
    uint8_t highlighted = 0;
    KST_TrackEventComputeBasic state;
    KST_TrackEventComputeBasicLite analysisState;
};

} // namespace kst
