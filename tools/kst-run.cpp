// Runs the tracking pipeline without windows, as the main frame does in file mode: video files in
// lock-step through their engines, tracking, events, simulated lines, optional recording.
//
//   kst-run [--fast] [--record DIR | --experiment ROOT NAME] [--settings FILE | --demo-setup] VIDEO...
//     --experiment: the recording is a session of experiment NAME of the database in ROOT
//   kst-run --make-demo DIR        writes DIR/demo.avi and its settings file DIR/demo.vqst
//
// Prints per frame and source a CSV line, then a summary.

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "experiments/ExperimentList.h"
#include "shell/DemoMaterial.h"
#include "shell/MainFrameCore.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: kst-run [--fast] [--record DIR | --experiment ROOT NAME] [--settings FILE | --demo-setup] "
                         "VIDEO...\n"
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
    bool fast = false, demoSetup = false;
    std::string recordFolder, demoFolder, settingsFile, experimentRoot, experimentName;
    std::vector<std::string> videos;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--fast") {
            fast = true;
        } else if (a == "--demo-setup") {
            demoSetup = true;
        } else if (a == "--record" && i + 1 < argc) {
            recordFolder = argv[++i];
        } else if (a == "--experiment" && i + 2 < argc) {
            experimentRoot = argv[++i];
            experimentName = argv[++i];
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
    if (!session.OpenVideoFiles(videos, error) || (demoSetup && !kst::ApplyDemoSetup(session, error)) ||
        (!settingsFile.empty() && !session.ApplySettingsFile(settingsFile, error))) {
        std::fprintf(stderr, "kst-run: %s\n", error.c_str());
        return 1;
    }
    if (!experimentName.empty()) {
        // The recording becomes a session of that experiment of the database in experimentRoot.
        if (kst::ExperimentDb().OpenExperiment(experimentRoot, experimentName) == nullptr) {
            std::fprintf(stderr, "kst-run: no experiment \"%s\" in %s\n", experimentName.c_str(), experimentRoot.c_str());
            return 1;
        }
        kst::ExperimentDb().SetMode(2);
        recordFolder = experimentRoot;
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
    return 0;
}
