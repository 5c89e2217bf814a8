// Runs the tracking pipeline without windows, as the main frame does in file mode: video files in
// lock-step through their engines, tracking, events, simulated lines, optional recording.
//
//   kst-run [--fast] [--record DIR] [--settings FILE | --demo-setup] [--apply-recording]
//           [--tdt-computer NAME] [--save-settings FILE] VIDEO...
//   kst-run --make-demo DIR        writes DIR/demo.avi and its settings file DIR/demo.vqst
//
// --apply-recording: each source takes the settings its recorded video carries (as opening a
// recording does); --tdt-computer: an external TDT sender to that computer is configured;
// --save-settings: the sources' settings, once applied, are written as a text settings file.
//
// Prints per frame and source a CSV line, then a summary.

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shell/DemoMaterial.h"
#include "settings/records/EngineRecordsHost.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsLoader.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: kst-run [--fast] [--record DIR] [--settings FILE | --demo-setup] [--apply-recording]\n"
                         "               [--tdt-computer NAME] [--save-settings FILE] VIDEO...\n"
                         "       kst-run --make-demo DIR\n");
    return 2;
}

void PrintRows(const std::vector<kst::SessionFrameRow>& rows)
{
    for (const kst::SessionFrameRow& r : rows) {
        std::string events;
        for (const uint8_t a : r.eventActive) {
            events += a ? '1' : '0';
        }
        std::printf("%u,%d,%.3f,%d,%.2f,%.2f,%s\n", r.frame, r.source + 1, r.time, r.found ? 1 : 0, r.x, r.y,
                    events.c_str());
    }
}

void PrintSummary(const kst::SessionSummary& s)
{
    std::printf("== summary\n");
    uint64_t frames = 0;
    for (size_t i = 0; i < s.sources.size(); ++i) {
        const kst::SessionSourceSummary& src = s.sources[i];
        frames += src.framesPlayed;
        std::printf("source %zu: %u frames played, %u tracked, %d recorded, %d dropped, peak queue %d\n", i + 1,
                    src.framesPlayed, src.framesTracked, src.framesRecorded, src.droppedFrames, src.peakQueue);
    }
    for (const kst::SessionEventSummary& e : s.events) {
        std::printf("event \"%s\" of source %d: count %d, cumulative time %.3f s\n", e.name.c_str(), e.source + 1,
                    e.count, e.cumulativeTime);
    }
    std::map<int, int> last;
    std::map<int, int> transitions;
    std::map<int, std::string> names;
    for (const kst::SessionLineWrite& w : s.lineWrites) {
        auto it = last.find(w.line);
        if (it != last.end() && it->second != w.level) {
            ++transitions[w.line];
            std::printf("line %s: level %d at frame %lld\n", w.name.c_str(), w.level, static_cast<long long>(w.frame));
        }
        last[w.line] = w.level;
        names[w.line] = w.name;
    }
    for (const auto& [line, level] : last) {
        std::printf("line %s: %d transitions, ends at level %d\n", names[line].c_str(), transitions[line], level);
    }
    std::printf("words sent to the acquisition system: %d, to the I/O board: %llu\n", s.wordsSent,
                static_cast<unsigned long long>(s.boardWords));
    for (size_t i = 0; i < s.sources.size(); ++i) {
        if (!s.sources[i].videoPath.empty()) {
            std::printf("recording of source %zu: %s\n", i + 1, s.sources[i].videoPath.c_str());
        }
        if (!s.sources[i].dataPath.empty()) {
            std::printf("tracking data of source %zu: %s\n", i + 1, s.sources[i].dataPath.c_str());
        }
    }
    std::printf("%llu frames in %.2f s (%.1f frames per second)\n", static_cast<unsigned long long>(frames),
                s.seconds, s.seconds > 0 ? static_cast<double>(frames) / s.seconds : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    bool fast = false, demoSetup = false, applyRecording = false;
    std::string recordFolder, demoFolder, settingsFile, tdtComputer, saveSettings;
    std::vector<std::string> videos;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--fast") {
            fast = true;
        } else if (a == "--demo-setup") {
            demoSetup = true;
        } else if (a == "--apply-recording") {
            applyRecording = true;
        } else if (a == "--tdt-computer" && i + 1 < argc) {
            tdtComputer = argv[++i];
        } else if (a == "--save-settings" && i + 1 < argc) {
            saveSettings = argv[++i];
        } else if (a == "--record" && i + 1 < argc) {
            recordFolder = argv[++i];
        } else if (a == "--settings" && i + 1 < argc) {
            settingsFile = argv[++i];
        } else if (a == "--make-demo" && i + 1 < argc) {
            demoFolder = argv[++i];
        } else if (a == "--help" || a == "-h") {
            return Usage();
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else {
            videos.push_back(a);
        }
    }
    std::string error;
    if (!demoFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(demoFolder, ec);
        const std::string path = (std::filesystem::path(demoFolder) / "demo.avi").string();
        if (!kst::WriteSyntheticAvi(kst::SyntheticVideo(kst::DemoScene()), kst::kDemoFrames, path, error)) {
            std::fprintf(stderr, "kst-run: %s\n", error.c_str());
            return 1;
        }
        const std::string settings = (std::filesystem::path(demoFolder) / "demo.vqst").string();
        kst::MainFrameCore session;
        if (!session.OpenVideoFiles({path}, error) || !kst::ApplyDemoSetup(session, error) ||
            !session.WriteSettingsFile(settings, error)) {
            std::fprintf(stderr, "kst-run: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n%s\n", path.c_str(), settings.c_str());
        return 0;
    }
    if (videos.empty()) {
        return Usage();
    }
    kst::MainFrameCore session;
    if (!session.OpenVideoFiles(videos, error)) {
        std::fprintf(stderr, "kst-run: %s\n", error.c_str());
        return 1;
    }
    if (!tdtComputer.empty()) {
        // The program has no sender object of its own yet: the records host keeps what it would hold.
        kst::RecordsHostState& state = session.Loader()->Host().State();
        state.externalSender = true;
        state.externalSystem = 0;
        state.tdtName = tdtComputer;
    }
    if ((demoSetup && !kst::ApplyDemoSetup(session, error)) ||
        (!settingsFile.empty() && !session.ApplySettingsFile(settingsFile, error))) {
        std::fprintf(stderr, "kst-run: %s\n", error.c_str());
        return 1;
    }
    // A source that refuses its recording keeps its set-up; the run goes on and ends in failure.
    bool refused = false;
    if (applyRecording && !session.ApplyRecordedSettings(error)) {
        std::fprintf(stderr, "kst-run: %s\n", error.c_str());
        refused = true;
    }
    if (!saveSettings.empty() && !session.WriteSettingsFile(saveSettings, error)) {
        std::fprintf(stderr, "kst-run: %s\n", error.c_str());
        return 1;
    }
    if (!recordFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(recordFolder, ec);
        if (!session.StartRecording(recordFolder, error)) {
            std::fprintf(stderr, "kst-run: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("frame,source,time,found,x,y,events\n");
    const bool played = session.Play(fast, PrintRows);
    session.StopRecording();
    PrintSummary(session.Summary());
    if (!played) {
        std::fprintf(stderr, "kst-run: playback stopped before the end\n");
        return 1;
    }
    return refused ? 1 : 0;
}
