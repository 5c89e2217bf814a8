#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "experiments/SessionDataFiles.h"

namespace kst {

class KST_AnalElemList;
class KST_ExperimentList;

// One frame of a session's tracking-data file: the first recorded object's position in frame
// pixels, y downwards; found is false for a frame where the object was not found.
struct TrackSample {
    int32_t frame = 0;
    double time = 0.0;
    float x = -1.0f;
    float y = -1.0f;
    bool found = false;
};

// The tracking-data file of a session in either form: binary (header of 32 bytes, then one record
// per frame) or text (one line per frame of 10-bit coordinate words). Both count y from the frame's
// bottom and the words are scaled to the frame: the frame size of the session's video (videoPath)
// turns them into the pixels of the scene, y downwards. Failure contract: false with "path: reason"
// for a file that cannot be read, is neither form, whose record count or size points past its end,
// or whose video gives no frame size; out is then empty.
bool ReadSessionTrack(const std::string& path, const std::string& videoPath, std::vector<TrackSample>& out,
                      std::string& error);

// The samples of the time window: first index and one past the last; a frame belongs to it when
// from <= t - t0 <= to (t0 the first frame's time).
std::pair<size_t, size_t> TrackWindow(const std::vector<TrackSample>& samples, double from, double to);

// What an analysis element offers: its parameters in order, each selected by one of the element's
// flags (the three parameter flags, then the two element flags).
struct AnalysisParameterDef {
    const char* name;
    const char* unit; // "" for counts
};
constexpr int kAnalysisParameterCount = 5;
const std::array<AnalysisParameterDef, kAnalysisParameterCount>& ElementParameters(int kind);

// One analysis element as the worker sees it: a copy taken when the analysis starts, so the lists
// of the user-interface thread may change during the run.
struct AnalysisElementChoice {
    int kind = 0;   // 0 arena, 1 zone, 2 zone sequence
    int index = -1; // the zone's or sequence's index
    std::array<bool, kAnalysisParameterCount> selected{};
    std::string name; // "Arena", "Zone 1", "Sequence 1"
};
std::vector<AnalysisElementChoice> ChoicesOf(const KST_AnalElemList& elements);
// "Zone 1: Time in Zone (s)".
std::string ParameterLabel(const AnalysisElementChoice& element, int parameter);

struct AnalysisSession {
    int index = -1; // in the experiment's sessions
    int32_t id = -1;
    int group = -1;
    std::string trackPath;
    std::string videoPath; // the session's video: the frame size of a text track
    std::string scenePath; // the session's scene file in the overlay; empty or unreadable: the default scene
};

// Everything one analysis run needs, gathered on the user-interface thread.
struct AnalysisInput {
    std::vector<AnalysisElementChoice> elements;
    std::vector<std::vector<int>> sequences; // per zone sequence, its steps' zone indexes
    std::vector<AnalysisSession> sessions;
    std::vector<std::string> groups;
    SceneFile defaultScene; // the live arena, for sessions without a usable scene file
    double from = 0.0;      // the time window, seconds from each session's first frame
    double to = 60.0;
};

// The input of the current experiment and overlay of list: its elements, its groups (built before)
// and their sessions, its time window. Empty (no sessions) without a current experiment.
AnalysisInput CurrentAnalysisInput(KST_ExperimentList& list);

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The values of one session: [element][parameter], kNoValue where a parameter is not selected or
// has no value (a latency without an entry, a mean of nothing).
using SessionParameterValues = std::vector<std::array<double, kAnalysisParameterCount>>;

// samples are one session's track; keepGoing is asked now and then (false: stop, the values are
// incomplete).
SessionParameterValues ComputeSessionParameters(const AnalysisInput& input, const SceneFile& scene,
                                                const std::vector<TrackSample>& samples,
                                                const std::function<bool()>& keepGoing = {});

struct GroupStatistic {
    double mean = kNoValue;
    double stdDev = kNoValue; // sample standard deviation (n - 1); 0 for one session
    int sessions = 0;         // sessions with a value
};

// One row of the results table.
struct AnalysisStatRow {
    int element = 0;
    int parameter = 0;
    int group = 0;
    std::string label; // ParameterLabel
    GroupStatistic stat;
};

struct AnalysisResults {
    std::vector<AnalysisElementChoice> elements;
    std::vector<std::string> groups;
    std::vector<AnalysisSession> sessions;
    std::vector<SessionParameterValues> values; // per session, in the order of sessions
    std::vector<std::string> errors;            // "path: reason" of each session that could not be read

    GroupStatistic Statistic(int element, int parameter, int group) const;
    // One row per selected parameter of each element and group, elements first.
    std::vector<AnalysisStatRow> Rows() const;
};

// The three exports, as CSV text (C locale, LF).
std::string ResultsPerSessionCsv(const AnalysisResults& results);
std::string GroupStatisticsCsv(const AnalysisResults& results);
// Every frame of the window of each session: its speed from the frame before (empty when either
// position is missing). False with the reason when a track cannot be read.
bool InstantSpeedCsv(const AnalysisInput& input, std::string& out, std::string& error);

} // namespace kst
