#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kst {

// One tracked frame of one source, as the frame step left it.
struct SessionFrameRow {
    int source = 0;
    uint32_t frame = 0;
    double time = 0.0;
    bool found = false;
    float x = 0.0f, y = 0.0f;
    std::vector<uint8_t> eventActive; // per tracking event, in list order
    // A photometry source's frame that was measured, not tracked, carries its fibres only.
    bool tracked = true;
    // The photometry source's fibres after the frame, in zone order.
    struct Fibre {
        float f = 0.0f;
        double f0 = 0.0;
        double ratio = 0.0;
        bool ready = false;
    };
    std::vector<Fibre> fibres;
};

struct SessionEventSummary {
    // What the entry counts: a tracking event, a combination of the source, or a global combination
    // (source -1).
    enum Kind { kTrackingEvent, kSourceCombination, kGlobalCombination };
    Kind kind = kTrackingEvent;
    int source = 0;
    std::string name;
    int count = 0;
    double cumulativeTime = 0.0;
    int outputLine = -1;
};

struct SessionLineWrite {
    int64_t frame = 0;
    int line = 0;
    std::string name;
    int level = 0;
};

// A source's shadow event of a zone (target 0) or zone sequence (target 1) for the analysis.
struct SessionAnalysisEvent {
    std::string name;
    int target = 0;
    int index = -1;
    bool averagedCentre = false;
    int led = -1;
    int marker = -1;
};

struct SessionSourceSummary {
    uint32_t framesPlayed = 0;
    uint32_t framesTracked = 0;
    int framesRecorded = 0;
    int droppedFrames = 0;
    int peakQueue = 0;
    std::string videoPath;
    std::string dataPath;
    std::vector<SessionAnalysisEvent> analysisEvents;
};

struct SessionSummary {
    std::vector<SessionSourceSummary> sources;
    std::vector<SessionEventSummary> events;
    std::vector<SessionLineWrite> lineWrites;
    uint64_t wordsSent = 0;  // words the acquisition system's client took
    uint64_t boardWords = 0; // handed to the I/O board
    std::vector<uint16_t> boardRequestWords; // the I/O board's request word, each time it was handed over
    double seconds = 0.0;    // wall time of the playback
};

} // namespace kst
