/*
 * Turns recorded tracks into measures per session, statistics per group and CSV text.
 * CurrentAnalysisInput collects the chosen elements, the time window and the grouped sessions;
 * ReadSessionTrack brings either file form to one list of samples, and ComputeSessionParameters
 * reduces that list to a row of values for each element. AnalysisResults then averages the rows by
 * group, and the CSV functions print them. A value that could not be determined travels as
 * kNoValue, a NaN: it is left out of the averages and printed as an empty field. Sample times are
 * taken relative to the track's first sample throughout.
 */
#include "experiments/SessionAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "experiments/AnalysisElements.h"
#include "experiments/ExperimentList.h"
#include "platform/NumberText.h"
#include "platform/SafeFiles.h"
#include "recording/AviReader.h"
#include "recording/TrackingSideFile.h"
#include "zones/Zone.h"

namespace kst {

namespace {

// A track of ten hours at 100 frames per second with nine objects is well below this.
constexpr uint64_t kMaxTrackFileBytes = UINT64_C(1) << 31;
// How many samples the computation goes through between two questions whether to go on.
constexpr size_t kStopCheckSamples = 4096;

// The position in each table is the parameter number: it must agree with the set calls in
// ComputeSessionParameters and with the flag order in ChoicesOf. Places with an empty name only
// fill the fixed size, and HasName keeps them from being selected.
constexpr std::array<AnalysisParameterDef, kAnalysisParameterCount> kArenaParameters{{
    {"Distance Travelled", "px"},
    {"Mean Speed", "px/s"},
    {"Time Tracked", "s"},
    {"", ""},
    {"", ""},
}};
constexpr std::array<AnalysisParameterDef, kAnalysisParameterCount> kZoneParameters{{
    {"Time in Zone", "s"},
    {"Entries", ""},
    {"Latency to First Entry", "s"},
    {"Distance in Zone", "px"},
    {"Mean Visit Duration", "s"},
}};
// The last entry is a percentage of attempts: completed sequences over sequence starts.
constexpr std::array<AnalysisParameterDef, kAnalysisParameterCount> kSequenceParameters{{
    {"Completed Sequences", ""},
    {"Latency to First Sequence", "s"},
    {"Mean Sequence Duration", "s"},
    {"Sequence Starts", ""},
    {"Success Rate", "%"},
}};

bool HasName(const AnalysisParameterDef& d) { return d.name[0] != '\0'; }

std::string Number(double v)
{
    if (std::isnan(v)) return std::string();
    // Six significant digits: 0.1234567 prints as 0.123457, and 1234567.8 as 1.23457e+06.
    return platform::FormatC("%.6g", v);
}

// A CSV field: quoted when it holds a separator, a quote or a line end.
std::string Field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        // A quote inside the text is doubled, so a,"b" becomes "a,""b""".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

double Step(const TrackSample& a, const TrackSample& b)
{
    // A step with a lost end adds 0, so a gap in the track is not bridged by a straight line.
    // Found samples 3 px apart in x and 4 in y give 5.
    return a.found && b.found ? std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y)) : 0.0;
}

int ToPixel(float v) { return static_cast<int>(std::lround(v)); }

// Whether the object is in the zone at each sample of the window; a frame without a position keeps
// the state of the frame before (the object is where it was last seen).
std::vector<uint8_t> InsideStates(const KST_BasicZOI& zone, const std::vector<TrackSample>& s, size_t first, size_t end)
{
    std::vector<uint8_t> in(end - first, 0);
    // The state starts as outside at the window's first sample, whatever happened before the
    // window. Samples found outside, found inside, lost, lost give 0, 1, 1, 1.
    uint8_t last = 0;
    for (size_t i = first; i < end; ++i) {
        if (s[i].found) last = zone.ContainsPoint(ToPixel(s[i].x), ToPixel(s[i].y)) ? 1 : 0;
        in[i - first] = last;
    }
    return in;
}

// Sample positions (relative to first) where the object enters: inside now and not at the sample
// before; inside at the window's first sample counts as an entry.
std::vector<size_t> Entries(const std::vector<uint8_t>& in)
{
    std::vector<size_t> out;
    for (size_t k = 0; k < in.size(); ++k)
        if (in[k] != 0 && (k == 0 || in[k - 1] == 0)) out.push_back(k);
    return out;
}

double Mean(const std::vector<double>& v)
{
    // An empty list has no mean; this also keeps the division below away from zero.
    if (v.empty()) return kNoValue;
    double sum = 0.0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

} // namespace

// ------------------------------------------------------------------ track file

namespace {

// The text form: one line per frame, the first object's coordinate words first. A word pair of
// 0, 0 is how the engine writes an object it did not find (a found object's y word is at least 1,
// counted from the frame's bottom).
bool ReadTextTrack(const std::string& path, std::FILE* file, const TrackingWordScale& scale,
                   std::vector<TrackSample>& out, std::string& error)
{
    // The line is kept outside the read loop because a record can be split between two blocks of
    // the buffer.
    std::string line;
    std::vector<uint32_t> words;
    char buffer[4096];
    int64_t lineNumber = 0;
    auto take = [&]() {
        // Blank lines are counted before they are skipped, so the number in the error message
        // matches the line in the file.
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string::npos) return true;
        TrackSample s;
        if (!ParseTrackingTextLine(line, s.frame, s.time, words)) {
            error = path + platform::FormatC(": line %lld is not a tracking record", static_cast<long long>(lineNumber));
            return false;
        }
        // One word other than 0 is enough: 0, 5 is an object at the left edge.
        if (words.size() >= 2 && (words[0] != 0 || words[1] != 0)) {
            s.x = scale.ToPixelX(words[0]);
            s.y = scale.ToPixelY(words[1]);
            s.found = true;
        }
        // A record without an object is stored too, because its time is needed for the intervals
        // and its state for the zones.
        out.push_back(s);
        return true;
    };
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        for (size_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                // The recorder's lines are short; anything this long is not one of them.
                if (line.size() > 4096) {
                    error = path + ": not a tracking-data file";
                    return false;
                }
                line += buffer[i];
                continue;
            }
            // Records are parsed only at a line end, so an unfinished last line stays in the
            // variable and is judged after the loop.
            if (!take()) return false;
            line.clear();
        }
    }
    // fread gives 0 both at the end and on an error; without this test a failed read would pass as
    // a shorter track.
    if (std::ferror(file)) {
        error = path + ": cannot be read";
        return false;
    }
    // A last line without its end was cut by a stop in the middle of a write: it is left out, but
    // only when it is the beginning of a record.
    if (line.find_first_not_of("0123456789.,-+eE \r") != std::string::npos) {
        error = path + ": not a tracking-data file";
        return false;
    }
    return true;
}

} // namespace

// Replaces out with the session's samples, positions in pixels with y counted from the top. When
// it returns false, error holds the reason and out is empty.
bool ReadSessionTrack(const std::string& path, const std::string& videoPath, std::vector<TrackSample>& out,
                      std::string& error)
{
    out.clear();
    std::FILE* raw = nullptr;
    uint64_t size = 0;
    const platform::FileResult opened = platform::OpenRegularFile(path, kMaxTrackFileBytes, &raw, &size);
    if (!opened) {
        error = opened.message();
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(raw, &std::fclose);
    // Both forms count y from the frame's bottom and the text form scales to the frame: the frame
    // the session was recorded in, which its video tells, turns them into the scene's pixels.
    TrackingWordScale scale;
    if (!videoPath.empty()) {
        AviReader video(videoPath);
        if (video.IsFileOpen()) scale = {video.GetWidth(), video.GetHeight()};
    }
    // The binary form needs the frame as well, since its y is turned over with the height, so a
    // session without a readable video fails here in either form.
    if (!scale.Valid()) {
        error = path + ": the frame size of its video " + videoPath + " cannot be read";
        return false;
    }
    uint8_t first = 0;
    // An empty file does not match the text form and goes to the binary parser, which decides on
    // it.
    if (size > 0 && std::fread(&first, 1, 1, file.get()) == 1 &&
        TrackingFileFormOf(std::span<const uint8_t>(&first, 1)) == TrackingFileForm::kText) {
        // The byte read for the test belongs to the first record, so reading starts over.
        std::rewind(file.get());
        if (!ReadTextTrack(path, file.get(), scale, out, error)) {
            out.clear();
            return false;
        }
        return true;
    }
    std::rewind(file.get());
    // The binary form is parsed as a whole from memory; the size limit given to OpenRegularFile
    // above applies to this buffer.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        error = path + ": cannot be read";
        return false;
    }
    TrackingBinaryFile binary;
    std::string reason;
    if (!ParseBinaryTrackingFile(bytes, binary, reason)) {
        error = path + ": " + reason;
        return false;
    }
    out.resize(binary.Records());
    for (size_t i = 0; i < binary.Records(); ++i) {
        TrackSample& s = out[i];
        s.frame = binary.frames[i];
        s.time = binary.times[i];
        // Records with fewer than two values, or a file with tracking code 0, keep their frame and
        // time but count as not found.
        if (binary.valuesPerRecord >= 2 && binary.trackingCode != 0) {
            const float x = binary.Values(i)[0], up = binary.Values(i)[1];
            // Negative coordinates mean no object. A NaN fails the comparisons, and isfinite also
            // refuses infinity.
            s.found = x >= 0.0f && up >= 0.0f && std::isfinite(x) && std::isfinite(up);
            if (s.found) {
                s.x = x;
                // In a frame 480 high, a value of 100 from the bottom becomes y = 380.
                s.y = static_cast<float>(scale.height) - up;
            }
        }
    }
    return true;
}

// Gives the samples from first up to, but not including, end whose time since the first sample
// lies between from and to, both included. Times 10, 11, 12, 13 with 1 to 2 give {1, 3}. A start
// past the track's end gives two equal positions, an empty window.
std::pair<size_t, size_t> TrackWindow(const std::vector<TrackSample>& samples, double from, double to)
{
    if (samples.empty()) return {0, 0};
    const double t0 = samples.front().time;
    size_t first = 0;
    while (first < samples.size() && samples[first].time - t0 < from) ++first;
    // Starting at first keeps end from falling below it even when to is smaller than from;
    // InsideStates subtracts the two as unsigned numbers.
    size_t end = first;
    while (end < samples.size() && samples[end].time - t0 <= to) ++end;
    return {first, end};
}

// ------------------------------------------------------------------ elements

const std::array<AnalysisParameterDef, kAnalysisParameterCount>& ElementParameters(int kind)
{
    if (kind == kAnalZone) return kZoneParameters;
    if (kind == kAnalSequence) return kSequenceParameters;
    // Kinds other than zone and sequence get the arena's table. The tables are constants, so the
    // returned reference stays valid.
    return kArenaParameters;
}

std::vector<AnalysisElementChoice> ChoicesOf(const KST_AnalElemList& elements)
{
    std::vector<AnalysisElementChoice> out;
    for (int i = 0; i < elements.Count(); ++i) {
        const KST_AnalElemBasic& e = *elements.At(i);
        AnalysisElementChoice s;
        s.kind = e.Kind();
        s.index = e.Index();
        // The five places are put together from three parameter flags and then two element flags.
        const bool flags[kAnalysisParameterCount] = {e.parameterFlags[0], e.parameterFlags[1], e.parameterFlags[2],
                                                     e.elementFlags[0], e.elementFlags[1]};
        const auto& defs = ElementParameters(s.kind);
        // A flag on a nameless place is dropped: an arena with all flags set still selects only 0,
        // 1 and 2.
        for (int p = 0; p < kAnalysisParameterCount; ++p) s.selected[p] = flags[p] && HasName(defs[p]);
        // Indexes count from 0 but names from 1, so zone index 0 is "Zone 1".
        s.name = s.kind == kAnalZone       ? platform::FormatC("Zone %d", s.index + 1)
                 : s.kind == kAnalSequence ? platform::FormatC("Sequence %d", s.index + 1)
                                           : std::string("Arena");
        out.push_back(std::move(s));
    }
    return out;
}

std::string ParameterLabel(const AnalysisElementChoice& element, int parameter)
{
    // A parameter out of range gives the bare element name and keeps the table from being read
    // past its end.
    if (parameter < 0 || parameter >= kAnalysisParameterCount) return element.name;
    const AnalysisParameterDef& d = ElementParameters(element.kind)[static_cast<size_t>(parameter)];
    std::string label = element.name + ": " + d.name;
    // Zone 2 with parameter 0 reads "Zone 2: Time in Zone (s)"; Entries has no unit and gets no
    // brackets.
    if (d.unit[0] != '\0') label += std::string(" (") + d.unit + ")";
    return label;
}

// Copies what the computation needs out of the list, so the later steps work on this input and not
// on the live experiment. Without a current experiment it returns an input with nothing added. The
// sequences are not set here, and a sequence element needs them to get values.
AnalysisInput CurrentAnalysisInput(KST_ExperimentList& list)
{
    AnalysisInput in;
    const KST_Experiment* e = list.CurrentExperiment();
    if (e == nullptr) return in;
    in.elements = ChoicesOf(list.GetAnalysisElements());
    const TimeWindow& w = list.GetTimeWindow();
    in.from = w.startTime;
    in.to = w.endTime;
    const std::string folder = list.ExperimentFolder(*e);
    const std::string overlay = list.CurrentOverlayFolder();
    for (size_t g = 0; g < list.Groups().size(); ++g) {
        const KST_Group& group = list.Groups()[g];
        in.groups.push_back(group.name);
        // A session that joined two groups is listed twice, once for each; the stable sort below
        // keeps those two in group order.
        for (int32_t k : group.sessions) {
            // A group holds plain indexes, so one that no longer fits the session list is passed
            // over.
            if (k < 0 || k >= static_cast<int>(e->sessions.size())) continue;
            const KST_Trial& t = *e->sessions[static_cast<size_t>(k)];
            AnalysisSession s;
            s.index = k;
            s.id = t.id;
            s.group = static_cast<int>(g);
            s.trackPath = folder + t.trackFile;
            // With no file name the path stays empty and does not become the bare folder, because
            // ReadSessionTrack tests for an empty path.
            if (!t.videoFile.empty()) s.videoPath = folder + t.videoFile;
            if (!overlay.empty() && !t.dataFile.empty()) s.scenePath = overlay + t.dataFile;
            in.sessions.push_back(std::move(s));
        }
    }
    // Sessions in the experiment's order, whatever group they joined.
    std::stable_sort(in.sessions.begin(), in.sessions.end(),
                     [](const AnalysisSession& a, const AnalysisSession& b) { return a.index < b.index; });
    return in;
}

// ------------------------------------------------------------------ computation

SessionParameterValues ComputeSessionParameters(const AnalysisInput& input, const SceneFile& scene,
                                                const std::vector<TrackSample>& s,
                                                const std::function<bool()>& keepGoing)
{
    // One row per element, in the same order. Filling them with kNoValue first means that every
    // later continue or early return leaves its values marked as missing.
    SessionParameterValues values(input.elements.size());
    for (auto& v : values) v.fill(kNoValue);
    // Plain names, not a structured binding: the lambdas below take them, which clang 14 refuses.
    const std::pair<size_t, size_t> window = TrackWindow(s, input.from, input.to);
    const size_t first = window.first;
    const size_t end = window.second;
    const double t0 = s.empty() ? 0.0 : s.front().time;
    // keepGoing is asked at the window's first sample and then after each kStopCheckSamples; an
    // empty function means no stopping. An early return hands back the finished rows with the rest
    // missing, and nothing in the result tells it from a full one, so the caller must remember
    // that it stopped.
    auto goOn = [&](size_t i) { return !keepGoing || ((i - first) % kStopCheckSamples) != 0 || keepGoing(); };

    // Zones are built once per session, for the zones some element asks for.
    std::vector<std::unique_ptr<KST_BasicZOI>> zones(scene.zones.size());
    // The outer vector is never resized after this, so the pointers that insideOf returns stay
    // valid while other zones are filled in.
    std::vector<std::vector<uint8_t>> inside(scene.zones.size());
    auto insideOf = [&](int z) -> const std::vector<uint8_t>* {
        if (z < 0 || z >= static_cast<int>(scene.zones.size())) return nullptr;
        const size_t k = static_cast<size_t>(z);
        // A dynamic zone follows its LED or marker, whose path the scene file does not hold.
        if (scene.zones[k].kind != 4) return nullptr;
        // The zone object doubles as the mark that its states are computed, so several elements on
        // one zone test the samples only once.
        if (!zones[k]) {
            zones[k] = MakeSceneZone(0, scene.zones[k]);
            inside[k] = InsideStates(*zones[k], s, first, end);
        }
        return &inside[k];
    };

    for (size_t el = 0; el < input.elements.size(); ++el) {
        const AnalysisElementChoice& choice = input.elements[el];
        auto& out = values[el];
        // Writes a value only when the parameter is selected; the others stay missing although
        // they were computed.
        auto set = [&](int p, double v) {
            if (choice.selected[static_cast<size_t>(p)]) out[static_cast<size_t>(p)] = v;
        };
        if (choice.kind == kAnalArena) {
            double distance = 0.0, movingTime = 0.0, tracked = 0.0;
            // The bound is written as i + 1 < end because end - 1 would wrap round to a huge
            // number for an empty window at 0.
            for (size_t i = first; i + 1 < end; ++i) {
                if (!goOn(i)) return values;
                const double dt = s[i + 1].time - s[i].time;
                // Written as a negation so that a NaN interval is skipped as well as one that runs
                // backwards.
                if (!(dt >= 0.0)) continue;
                if (s[i].found) tracked += dt;
                // Tracked time counts an interval by its first sample, the speed only intervals
                // with both ends found. Samples 0.5 s apart that are found, found, lost, found
                // give 1.0 s tracked but divide the distance by 0.5 s.
                if (s[i].found && s[i + 1].found) {
                    distance += Step(s[i], s[i + 1]);
                    movingTime += dt;
                }
            }
            set(0, distance);
            set(1, movingTime > 0.0 ? distance / movingTime : kNoValue);
            set(2, tracked);
        } else if (choice.kind == kAnalZone) {
            const std::vector<uint8_t>* in = insideOf(choice.index);
            if (in == nullptr) continue;
            double time = 0.0, distance = 0.0;
            for (size_t i = first; i + 1 < end; ++i) {
                if (!goOn(i)) return values;
                const double dt = s[i + 1].time - s[i].time;
                // An interval belongs to the zone when it begins inside, so lost frames after the
                // last sighting inside still add time.
                if (!(dt >= 0.0) || (*in)[i - first] == 0) continue;
                time += dt;
                // A step that leaves the zone adds to the time but not to the distance.
                if ((*in)[i + 1 - first] != 0) distance += Step(s[i], s[i + 1]);
            }
            // The latency counts from the window's start: with a first sample at 10 s, a window
            // from 5 s and an entry at 18 s it is 3 s. States 1, 1, 0, 1 at one-second steps give
            // 2 s in two entries, so a mean visit of 1 s; the last sample has no interval of its
            // own.
            const std::vector<size_t> entries = Entries(*in);
            set(0, time);
            set(1, static_cast<double>(entries.size()));
            set(2, entries.empty() ? kNoValue : s[first + entries.front()].time - t0 - input.from);
            set(3, distance);
            set(4, entries.empty() ? kNoValue : time / static_cast<double>(entries.size()));
        } else if (choice.kind == kAnalSequence) {
            if (choice.index < 0 || choice.index >= static_cast<int>(input.sequences.size())) continue;
            const std::vector<int>& steps = input.sequences[static_cast<size_t>(choice.index)];
            // An empty sequence is skipped here because the matching below reads steps[next] for
            // each event.
            if (steps.empty()) continue;
            // Entries into the sequence's zones in time order; zones outside the sequence are ignored.
            std::vector<std::pair<size_t, int>> events;
            bool usable = true;
            for (int z : steps) {
                // A sequence may visit a zone twice, as in 1, 2, 1; its entries are collected
                // once, or each would be seen as two events.
                if (std::find_if(events.begin(), events.end(), [z](auto& e) { return e.second == z; }) != events.end())
                    continue;
                const std::vector<uint8_t>* in = insideOf(z);
                if (in == nullptr) {
                    // One zone without states leaves the whole element missing, since the
                    // remaining steps would describe another sequence.
                    usable = false;
                    break;
                }
                for (size_t k : Entries(*in)) events.emplace_back(k, z);
            }
            if (!usable) continue;
            // The events were gathered zone by zone and must be in time order for the matching.
            // Entries at the same sample, as with overlapping zones, keep the order in which the
            // steps first name them.
            std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.first < b.first; });
            // next is the step awaited. For steps 0, 1, 2 and entries 0 at 1 s, 1 at 3 s, 0 at 4
            // s, 1 at 5 s, 2 at 7 s, the second 0 restarts the run: two starts, one completion of
            // 3 s and a success rate of 50 %.
            size_t next = 0;
            double start = 0.0;
            int completed = 0, starts = 0;
            double latency = kNoValue;
            std::vector<double> durations;
            for (const auto& [k, z] : events) {
                const double t = s[first + k].time - t0;
                if (z == steps[next]) {
                    if (next == 0) {
                        start = t;
                        ++starts;
                    }
                    ++next;
                } else if (z == steps.front()) {
                    // A new attempt from the first step.
                    start = t;
                    ++starts;
                    next = 1;
                } else {
                    next = 0; // another step of the sequence out of order breaks the run
                }
                // Checked after each event, so a one-step sequence completes at its own start with
                // duration 0. The reset also keeps steps[next] inside the list for the next event.
                if (next == steps.size()) {
                    ++completed;
                    durations.push_back(t - start);
                    // Only the first completion finds the latency still missing; later ones leave
                    // it alone.
                    if (std::isnan(latency)) latency = t - input.from;
                    next = 0;
                }
            }
            set(0, completed);
            set(1, latency);
            set(2, Mean(durations));
            set(3, starts);
            set(4, starts > 0 ? 100.0 * completed / starts : kNoValue);
        }
    }
    return values;
}

// ------------------------------------------------------------------ results

GroupStatistic AnalysisResults::Statistic(int element, int parameter, int group) const
{
    GroupStatistic st;
    if (element < 0 || parameter < 0 || parameter >= kAnalysisParameterCount) return st;
    std::vector<double> v;
    for (size_t k = 0; k < sessions.size() && k < values.size(); ++k) {
        // Rows can be shorter than the element list, so the element is checked against each
        // session's own row.
        if (sessions[k].group != group || element >= static_cast<int>(values[k].size())) continue;
        const double x = values[k][static_cast<size_t>(element)][static_cast<size_t>(parameter)];
        if (!std::isnan(x)) v.push_back(x);
    }
    // This counts sessions with a value, which can be fewer than the group has members.
    st.sessions = static_cast<int>(v.size());
    if (v.empty()) return st;
    st.mean = Mean(v);
    double sq = 0.0;
    for (double x : v) sq += (x - st.mean) * (x - st.mean);
    // The sample deviation, divided by n - 1: values 2, 4, 6 have mean 4 and squares adding up to
    // 8, so 8 / 2 = 4 and the result is 2. A single value gives 0, as n - 1 would be zero.
    st.stdDev = v.size() > 1 ? std::sqrt(sq / static_cast<double>(v.size() - 1)) : 0.0;
    return st;
}

// Rows run by element, then parameter, then group. A group without values still gets its row, with
// a session count of 0.
std::vector<AnalysisStatRow> AnalysisResults::Rows() const
{
    std::vector<AnalysisStatRow> rows;
    for (size_t e = 0; e < elements.size(); ++e)
        for (int p = 0; p < kAnalysisParameterCount; ++p) {
            if (!elements[e].selected[static_cast<size_t>(p)]) continue;
            for (size_t g = 0; g < groups.size(); ++g) {
                AnalysisStatRow r;
                r.element = static_cast<int>(e);
                r.parameter = p;
                r.group = static_cast<int>(g);
                r.label = ParameterLabel(elements[e], p);
                r.stat = Statistic(r.element, p, r.group);
                rows.push_back(std::move(r));
            }
        }
    return rows;
}

std::string ResultsPerSessionCsv(const AnalysisResults& r)
{
    std::string out = "Session,Group";
    for (const AnalysisElementChoice& e : r.elements)
        for (int p = 0; p < kAnalysisParameterCount; ++p)
            if (e.selected[static_cast<size_t>(p)]) out += "," + Field(ParameterLabel(e, p));
    out += "\n";
    // Stops at the shorter list, so sessions that have no computed row are not printed. The
    // columns follow the same selection test as the heading, which keeps them aligned.
    for (size_t k = 0; k < r.sessions.size() && k < r.values.size(); ++k) {
        const AnalysisSession& s = r.sessions[k];
        // A group number outside the list prints as an empty field, so the columns do not shift.
        out += std::to_string(s.id) + "," +
               Field(s.group >= 0 && s.group < static_cast<int>(r.groups.size()) ? r.groups[static_cast<size_t>(s.group)]
                                                                                 : std::string());
        for (size_t e = 0; e < r.elements.size(); ++e)
            for (int p = 0; p < kAnalysisParameterCount; ++p)
                if (r.elements[e].selected[static_cast<size_t>(p)])
                    out += "," + Number(e < r.values[k].size() ? r.values[k][e][static_cast<size_t>(p)] : kNoValue);
        out += "\n";
    }
    return out;
}

std::string GroupStatisticsCsv(const AnalysisResults& r)
{
    std::string out = "Parameter,Group,Mean,Std Dev,N Sessions\n";
    // The group numbers come from Rows, which counts over the same groups list, so the index below
    // needs no check.
    for (const AnalysisStatRow& row : r.Rows())
        out += Field(row.label) + "," + Field(r.groups[static_cast<size_t>(row.group)]) + "," + Number(row.stat.mean) +
               "," + Number(row.stat.stdDev) + "," + std::to_string(row.stat.sessions) + "\n";
    return out;
}

// Writes one line per sample in the window, reading each track again from its file. The first
// unreadable track ends it with false; out then holds just the heading and the sessions before it.
bool InstantSpeedCsv(const AnalysisInput& input, std::string& out, std::string& error)
{
    out = "Session,Frame,Time (s),Speed (px/s)\n";
    std::vector<TrackSample> s;
    for (const AnalysisSession& session : input.sessions) {
        if (!ReadSessionTrack(session.trackPath, session.videoPath, s, error)) return false;
        const auto [first, end] = TrackWindow(s, input.from, input.to);
        // The printed time counts from the track's first sample, not from the window's start.
        const double t0 = s.empty() ? 0.0 : s.front().time;
        for (size_t i = first; i < end; ++i) {
            std::string speed;
            // The speed stays empty for the window's first sample, next to a lost position, and
            // when time does not advance, which would otherwise divide by zero.
            if (i > first && s[i - 1].found && s[i].found && s[i].time > s[i - 1].time)
                speed = Number(Step(s[i - 1], s[i]) / (s[i].time - s[i - 1].time));
            out += std::to_string(session.id) + "," + std::to_string(s[i].frame) + "," +
                   platform::FormatC("%.3f", s[i].time - t0) + "," + speed + "\n";
        }
    }
    return true;
}

} // namespace kst
