// Runs the tracking pipeline without windows, as the main frame does in file mode: video files in
// lock-step through their engines, tracking, events, simulated lines, optional recording.
//
//   kst-run [--fast] [--record DIR | --experiment ROOT NAME] [--disk-reserve BYTES]
//           [--settings FILE | --demo-setup] [--output-kind N] [--from-recording] [--apply-recording]
//           [--tdt-computer NAME] [--save-settings FILE] [--photometry-source N]
//           [--mode retrack|from-recording] [--duplicate-settings N]
//           [--arm] [--start-after S] [--stop-after S] [--start-on-input N] [--stop-on-input N]
//           [--input-pulse LINE:FRAME] [--pause-at FRAME] [--name NAME] [--dvr-setup remote|standalone]
//           [--remote start|pause|stop:FRAME]... VIDEO...
//     --experiment: the recording is a session of experiment NAME of the database in ROOT
//     --select-experiment ROOT NAME (files or cameras): opens experiment NAME of the database in
//     ROOT as the experiments view does, with its checks against the cameras; a refusal ends the run
//     the DVR options record through the DVR's commands (into --record DIR or the experiment):
//     --start-after S / --stop-after S: start S seconds after Record / stop after S seconds of recording
//     (with --fast the seconds are those of the played frames); --start-on-input N / --stop-on-input N:
//     start (the DVR armed) or stop at input event N (from 1; missing input events are added, event k
//     on input line k); --input-pulse LINE:FRAME: the simulated input line LINE (1-12) is active
//     while frame FRAME plays; --pause-at FRAME: Pause is pressed before frame FRAME plays (again: resume);
//     --name NAME: the acquisition system names the recording NAME; --dvr-setup: the installation's DVR
//     set-up (standalone by default: sessions; remote: numbered names, "<file>-NN.AVI" for video files);
//     --remote CMD:FRAME (remote set-up): the DVR is armed and the acquisition system's command CMD
//     arrives, as its server sends it, before frame FRAME plays (commands in frame order; cameras,
//     which do not wait for the program, at the first moment after); at the end the DVR is disarmed.
//   kst-run --cameras N [--no-clock] [--camera-scene body|leds|markers|colour-markers] [--seconds S] [--rate FPS]
//           [--drop CAM:FRAME] [--fast] [--record DIR] [--output-kind N] [--client older|device MODULE]
//           [--time-zero TICKS] [--words FILE] [--tdt HOST[:PORT]] [--camera-events N] [--global-combinations N]
//           [--combination OP:A[,B]]... [--listen SOCKET] [--camera-model NAME] [--camera-video FILE]... [--calibration ZKL]
//                                  runs the camera configuration on simulated cameras (markers:
//                                  matched by their colour ranges, colour-markers: by their colour
//                                  tables; NAME: the model name they report, "Firefly MV FMVU-03MTM"
//                                  for monochrome; --no-clock: the I/O board gets no clock from the
//                                  acquisition system, so the start-up warns (C900) and stays in file
//                                  mode, C946);
//                                  --camera-video: the cameras look at FILE (once: every camera;
//                                  once per camera: camera by camera) instead of the scene, from its
//                                  first frame again after its last, at the file's frame size; the
//                                  scene still chooses the tracker set-up; --calibration: the 3D
//                                  calibration the cameras use (a recording of two or more
//                                  cameras in the remote set-up writes its ".DV3" 3D data file)
//   kst-run --make-demo DIR        writes DIR/demo.avi and its settings file DIR/demo.vqst (never over
//                                  an existing file)
//
// Prints per frame and source a CSV line, then a summary (with each source's analysis events: the
// zones and sequences the session analysis follows); the log's entries go to the standard error
// stream as they happen. --disk-reserve replaces the free space a recording keeps back on its volume
// (10 GiB). Exit status: 0 when every source played and recorded all it was asked; 1 when a file
// could not be opened or read whole, or a recording stopped early or lost frames (each said on the
// standard error stream); 2 bad arguments.
// --apply-recording: each source takes the settings its recorded video carries (as opening a
// recording does); --tdt-computer: an external TDT sender to that computer is configured;
// --save-settings: the sources' settings, once applied, are written as a text settings file.
// SIGTERM or SIGINT stops the playback: the recordings are
// closed complete and the summary printed; the status is then 0 unless something failed, as when the
// window is closed; a second signal ends at once.
//
// --mode: the "File Data or Retrack" box once the settings are in place: from-recording ("Data
// from AVI", C206 per source: a recording plays the positions it stores, with its own settings),
// retrack ("Retrack AVI", C207: the files are tracked again).
//
// --duplicate-settings N: Tools > Duplicate All Settings from source N (from 1) once the settings
// are in place (from File N, or Camera N with --cameras); 1 when it is refused. With a single source
// in use the program's box "Cannot copy file settings to themselves" is logged and the run goes on.
//
// KST_SIMULATED_CAMERAS=clock-stops:N | video-stops:N (cameras): the acquisition system's clock, or
// the video signal of camera 1 (the camera whose signals the once-a-second watch follows), goes
// after frame N - 1. The watch then reports the loss as in the window (C900 and the C902 box, or
// C993 and its box) and stops the recording when every camera records; the run ends with status 1.
// With --fast the window timers run on the cameras' frame time, one second of frames at a time.
//
// --photometry-source N: the camera layer reports source N's camera (from 1) as the photometry model,
// so that source measures its zones as fibres; each of its frames is followed by one line per fibre,
// "fibre,frame,source,fibre,ready|not ready,F,F0,(F - F0)/F0", and the summary gives each fibre's last
// results.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/camera/Camera.h"
#include "engine/playback/FileFrameReader.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "platform/SafeFiles.h"
#include "recording/RecorderWorker.h"
#include "recording/SourceControl.h"
#include "equipment/EventWordQueue.h"
#include "equipment/MorvClient.h"
#include "events/GlobalEvents.h"
#include "settings/SettingsFileForm.h"
#include "settings/records/EngineRecordsHost.h"
#include "foundation/StartStopConditions.h"
#include "shell/DemoMaterial.h"
#include "shell/Dvr.h"
#include "shell/MainFrameServices.h"
#include "shell/MainFrameCameras.h"
#include "shell/ProcessSignals.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "shell/RecorderLink.h"
#include "threed/CMetr3D.h"
#include "shell/SettingsLoader.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: kst-run [--fast] [--record DIR | --experiment ROOT NAME] [--disk-reserve BYTES] [--settings FILE | --demo-setup] "
                         "[--output-kind N]\n"
                         "               [--from-recording] [--apply-recording] [--tdt-computer NAME]\n"
                         "               [--save-settings FILE] [--photometry-source N]\n"
                         "               [--mode retrack|from-recording] [--duplicate-settings N] VIDEO...\n"
                         "       kst-run --cameras N [--no-clock] [--camera-scene body|leds|markers|colour-markers]\n"
                         "               [--seconds S] [--rate FPS]\n"
                         "               [--drop CAM:FRAME] [--fast] [--record DIR] [--output-kind N]\n"
                         "               [--client older|device MODULE] [--time-zero TICKS] [--words FILE]\n"
                         "               [--tdt HOST[:PORT]] [--camera-events N] [--global-combinations N]\n"
                         "               [--combination and|or|xor|not:A[,B]]...\n"
                         "               [--listen SOCKET] [--camera-model NAME] [--camera-video FILE]...\n"
                         "               [--calibration ZKL]\n"
                         "  --select-experiment ROOT NAME  (either form) opens that experiment of the database as\n"
                         "                    its window selects it, with the checks that it fits the sources\n"
                         "       kst-run --make-demo DIR\n"
                         "  --output-kind N   how positions leave the sources: 0 side file, 1-4 coordinate words,\n"
                         "                    5 and 6 float values (default 1)\n"
                         "  --from-recording  a recording of this program plays with the positions it stores\n"
                         "  --photometry-source N  source N (from 1) measures its zones as photometry fibres\n"
                         "  --combination OP:A[,B]  (cameras) one more global combination: OP of its operands, each\n"
                         "                    S.E (event E of camera S) or G (global combination G), all from 1\n"
                         "  DVR: [--arm] [--start-after S] [--stop-after S] [--start-on-input N] [--stop-on-input N]\n"
                         "       [--input-pulse LINE:FRAME] [--pause-at FRAME] [--name NAME]\n"
                         "       [--dvr-setup remote|standalone] [--remote start|pause|stop:FRAME]\n"
                         "       (with --record DIR or --experiment)\n"
                         "  Environment: KST_SIMULATED_DAQ=no-driver starts as without the NI-DAQmx library (C989),\n"
                         "       KST_SIMULATED_DAQ=no-device as with the library but no output device (C990);\n"
                         "       the output lines are then ignored;\n"
                         "       KST_SIMULATED_CAMERAS=clock-stops:N (cameras): the acquisition system's clock stops\n"
                         "       after frame N - 1, so no camera delivers frame N or later; video-stops:N: the\n"
                         "       video signal of camera 1, whose signals are watched, goes after frame N - 1.\n"
                         "       With --fast the window timers then run on the cameras' frame time\n");
    return 2;
}

// Without a window nobody sees the Messages pane: its entries go to the console as they are written.
class ConsoleLog final : public kst::MorvLogSubscriber {
public:
    ConsoleLog() { kst::MorvLog::Instance().Subscribe(this); }
    ~ConsoleLog() override { kst::MorvLog::Instance().Unsubscribe(this); }
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;
    void OnLogMessage(int level, const std::string&, int, const kst::platform::SystemTime&, const std::string& message,
                      int, int64_t lastIndex) override
    {
        if (level != 0) {
            return; // debug entries stay in the log
        }
        const std::string code = kst::MorvLog::Instance().GetCode(lastIndex);
        std::fprintf(stderr, "kst-run: log: %s%s%s\n", code.c_str(), code.empty() ? "" : " ", message.c_str());
    }
};

// What a source failed to do that was asked of it, one line each on the standard error stream.
// True when every source played and recorded everything.
bool ReportFailures(kst::MainFrameCore& session, const kst::SessionSummary& summary, bool recording)
{
    bool whole = true;
    for (int i = 0; i < session.SourceCount(); ++i) {
        kst::SourceEngine* e = session.Engine(i);
        if (e == nullptr) {
            continue;
        }
        if (kst::FileFrameReader* r = kst::FileFrameReaderOf(*e); r != nullptr && r->FailedFrames() > 0) {
            std::fprintf(stderr, "kst-run: source %d: %lld of %lld frames of \"%s\" could not be read\n", i + 1,
                         static_cast<long long>(r->FailedFrames()), static_cast<long long>(r->FrameCount()),
                         e->videoFilePath.c_str());
            whole = false;
        }
        kst::RecorderLink* l = kst::RecorderLinkOf(*e);
        if (!recording || l == nullptr) {
            continue;
        }
        if (!l->Worker().GetOpenFailureText().empty()) {
            // A start the recorder refused (no space beyond the reserve, no file number, ...).
            std::fprintf(stderr, "kst-run: source %d: the recording could not start: %s\n", i + 1,
                         l->Worker().GetOpenFailureText().c_str());
            whole = false;
        }
        if (l->Worker().GetStopReason() != 0) {
            std::fprintf(stderr, "kst-run: source %d: the recording stopped early: %s\n", i + 1,
                         l->Worker().GetStopReasonText().c_str());
            whole = false;
        }
        const size_t s = static_cast<size_t>(i);
        if (s < summary.sources.size() && summary.sources[s].droppedFrames > 0) {
            std::fprintf(stderr, "kst-run: source %d: %d frames were not recorded (dropped)\n", i + 1,
                         summary.sources[s].droppedFrames);
            whole = false;
        }
    }
    return whole;
}

// A name any directory entry holds (a file, a folder, a link even when it leads nowhere).
bool NameTaken(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A settings file is read only when it is a regular file of a settings file's size: a FIFO or a
// device would hold the run, a folder has nothing to read. Says why on the standard error stream.
bool SettingsFileReadable(const std::string& path)
{
    std::FILE* f = nullptr;
    const kst::platform::FileResult r = kst::OpenSettingsFile(path, &f);
    if (f != nullptr) {
        std::fclose(f);
    }
    if (!r) {
        std::fprintf(stderr, "kst-run: the settings file cannot be read: %s\n", r.message().c_str());
    }
    return r.ok();
}

void PrintRows(const std::vector<kst::SessionFrameRow>& rows)
{
    for (const kst::SessionFrameRow& r : rows) {
        std::string events;
        for (const uint8_t a : r.eventActive) {
            events += a ? '1' : '0';
        }
        if (r.tracked) {
            std::printf("%u,%d,%.3f,%d,%.2f,%.2f,%s\n", r.frame, r.source + 1, r.time, r.found ? 1 : 0, r.x, r.y,
                        events.c_str());
        }
        // The photometry source's fibres after the frame, at full precision.
        for (size_t k = 0; k < r.fibres.size(); ++k) {
            const kst::SessionFrameRow::Fibre& f = r.fibres[k];
            std::printf("fibre,%u,%d,%zu,%s,%.9g,%.17g,%.17g\n", r.frame, r.source + 1, k + 1,
                        f.ready ? "ready" : "not ready", static_cast<double>(f.f), f.f0, f.ratio);
        }
    }
}

// What the camera's own outputs did: each strobe write in order, and the frames whose sync line
// carried the recording level.
void PrintCameraOutputs(size_t k, const kst::CameraRunReport::Camera& c)
{
    std::string strobe;
    for (const auto& [pin, control] : c.strobeWrites) {
        char one[96];
        if (control.onOff) {
            std::snprintf(one, sizeof one, "pin %d on (polarity %d, %.1f ms)", pin, control.polarity,
                          static_cast<double>(control.duration));
        } else {
            std::snprintf(one, sizeof one, "pin %d off", pin);
        }
        strobe += (strobe.empty() ? "" : ", ") + std::string(one);
    }
    std::printf("camera %zu strobe: %s\n", k, strobe.empty() ? "no writes" : strobe.c_str());
    std::printf("camera %zu sync output: %llu frames at the recording level\n", k,
                static_cast<unsigned long long>(c.recordLevelFrames));
}

void PrintSummary(const kst::SessionSummary& s, const kst::CameraRunReport& cameras)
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
        switch (e.kind) {
        case kst::SessionEventSummary::kTrackingEvent:
            std::printf("event \"%s\" of source %d", e.name.c_str(), e.source + 1);
            break;
        case kst::SessionEventSummary::kSourceCombination:
            std::printf("combination \"%s\" of source %d", e.name.c_str(), e.source + 1);
            break;
        case kst::SessionEventSummary::kGlobalCombination:
            std::printf("global combination \"%s\"", e.name.c_str());
            break;
        }
        std::printf(": count %d, cumulative time %.3f s\n", e.count, e.cumulativeTime);
    }
    for (size_t i = 0; i < s.sources.size(); ++i) {
        for (const kst::SessionAnalysisEvent& a : s.sources[i].analysisEvents) {
            std::printf("analysis event \"%s\" of source %zu: %s %d, averaged centre %s, LED %d, marker %d\n",
                        a.name.c_str(), i + 1, a.target == 0 ? "zone" : "sequence", a.index,
                        a.averagedCentre ? "on" : "off", a.led, a.marker);
        }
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
    std::printf("words sent to the acquisition system: %llu, to the I/O board: %llu\n",
                static_cast<unsigned long long>(s.wordsSent),
                static_cast<unsigned long long>(s.boardWords));
    std::string requests;
    for (const uint16_t w : s.boardRequestWords) {
        char one[16];
        std::snprintf(one, sizeof one, "0x%04X", w);
        requests += (requests.empty() ? "" : ", ") + std::string(one);
    }
    std::printf("I/O board request word: %s\n", requests.empty() ? "no writes" : requests.c_str());
    for (size_t i = 0; i < s.sources.size(); ++i) {
        if (!s.sources[i].videoPath.empty()) {
            std::printf("recording of source %zu: %s\n", i + 1, s.sources[i].videoPath.c_str());
        }
        if (!s.sources[i].dataPath.empty()) {
            std::printf("tracking data of source %zu: %s\n", i + 1, s.sources[i].dataPath.c_str());
        }
    }
    if (!cameras.cameras.empty()) {
        for (size_t i = 0; i < cameras.cameras.size(); ++i) {
            std::printf("camera %zu: %llu frames delivered, %llu lost, %llu frame records dropped\n", i + 1,
                        static_cast<unsigned long long>(cameras.cameras[i].delivered),
                        static_cast<unsigned long long>(cameras.cameras[i].lost),
                        static_cast<unsigned long long>(cameras.cameras[i].recordsDropped));
            PrintCameraOutputs(i + 1, cameras.cameras[i]);
        }
        std::printf("synchronisation: %llu frames in step, %llu records out of step skipped\n",
                    static_cast<unsigned long long>(cameras.synchronised),
                    static_cast<unsigned long long>(cameras.skippedRecords));
        std::printf("TDT: %s, %llu packets of %d bytes, %llu dropped\n", cameras.tdtConnected ? "connected" : "not connected",
                    static_cast<unsigned long long>(cameras.tdtPackets), cameras.tdtPacketLength,
                    static_cast<unsigned long long>(cameras.tdtDroppedPackets));
    }
    std::printf("%llu frames in %.2f s (%.1f frames per second)\n", static_cast<unsigned long long>(frames),
                s.seconds, s.seconds > 0 ? static_cast<double>(frames) / s.seconds : 0.0);
}

// Events on the cameras: on every camera an in-zone event per zone of its own (the zones side by side
// across the middle of the picture), and global combinations (without operands).
bool AddCameraEvents(kst::MainFrameCore& session, int events, int combinations, std::string& error)
{
    for (int k = 0; k < events; ++k) {
        for (int i = 0; i < session.SourceCount(); ++i) {
            char description[64];
            std::snprintf(description, sizeof description, "rect %d 240 60 200\n", 40 + 80 * k);
            const int zone = session.AddStaticZone(i, "Zone " + std::to_string(k + 1), description, error);
            if (zone < 0) {
                return false;
            }
            if (session.AddInZoneEvent(i, "Event " + std::to_string(k + 1), zone, "", 1, 1) < 0) {
                error = "the in-zone event cannot be added";
                return false;
            }
        }
    }
    for (int k = 0; k < combinations; ++k) {
        if (session.AddGlobalCombination() < 0) {
            error = "the global combination cannot be added";
            return false;
        }
    }
    return true;
}

// "and:1.1,2.1", "not:3", ...: a global combination of the operation over tracking events ("S.E",
// camera S, event E) and global combinations ("G"), numbered from 1, as the combinations window
// picks them.
bool ParseWhole(const std::string& text, long long low, long long high, long long& out);

bool AddCombinations(kst::MainFrameCore& session, const std::vector<std::string>& formulas, std::string& error)
{
    kst::GlobalEvents& global = session.GlobalEventModel();
    for (const std::string& formula : formulas) {
        error = "--combination takes OP:A[,B] (OP and, or, xor or not; A and B S.E or G), not \"" + formula + "\"";
        const size_t colon = formula.find(':');
        if (colon == std::string::npos) {
            return false;
        }
        const std::string op = formula.substr(0, colon);
        const int operation = op == "and"   ? kst::kCombAnd
                              : op == "or"  ? kst::kCombOr
                              : op == "xor" ? kst::kCombXor
                              : op == "not" ? kst::kCombNot
                                            : -1;
        if (operation < 0) {
            return false;
        }
        std::vector<kst::CombOperandRef> refs;
        std::string rest = formula.substr(colon + 1);
        for (size_t from = 0; from <= rest.size();) {
            const size_t comma = std::min(rest.find(',', from), rest.size());
            const std::string item = rest.substr(from, comma - from);
            from = comma + 1;
            kst::CombOperandRef ref;
            long long a = 0, b = 0;
            if (const size_t dot = item.find('.'); dot != std::string::npos) {
                if (!ParseWhole(item.substr(0, dot), 1, 9, a) || !ParseWhole(item.substr(dot + 1), 1, 100, b)) {
                    return false;
                }
                ref = {static_cast<int32_t>(b - 1), static_cast<int32_t>(a - 1), kst::kKindTrackingEvent};
            } else {
                if (!ParseWhole(item, 1, kst::GlobalEvents::kMaxCombinations, a)) {
                    return false;
                }
                ref = {static_cast<int32_t>(a - 1), -1, kst::kKindGlobalComb};
            }
            refs.push_back(ref);
        }
        if (refs.size() != (operation == kst::kCombNot ? 1u : 2u)) {
            return false;
        }
        const int index = session.AddGlobalCombination();
        kst::KST_EventComb* comb = index >= 0 ? global.GetCombination(index) : nullptr;
        if (comb == nullptr) {
            error = "the global combination cannot be added";
            return false;
        }
        {
            kst::GlobalEvents::AllSourcesLock all(global);
            comb->operation = operation;
        }
        for (size_t k = 0; k < refs.size(); ++k) {
            if (global.ResolveOperand(refs[k], -1) == nullptr) {
                error = "--combination \"" + formula + "\": operand " + std::to_string(k + 1) + " names no event";
                return false;
            }
            if (!global.SetCombOperand(*comb, -1, static_cast<int>(k) + 1, refs[k])) {
                error = "--combination \"" + formula + "\": its operands would use it itself";
                return false;
            }
        }
    }
    error.clear();
    return true;
}

// What the acquisition system's client took.
void PrintClient(kst::MainFrameCore& session)
{
    const kst::EventWordQueue& q = session.Neighbours().WordQueue();
    const char* who = !q.IsConnected()                                       ? "none"
                      : q.GetClientMode() == kst::EventWordQueue::kOlderClient ? "older system (simulated client library)"
                                                                               : "newer system (device-client module)";
    std::printf("acquisition client: %s, %llu words delivered, time zero %llu\n", who,
                static_cast<unsigned long long>(q.GetDeliveredWordCount()),
                static_cast<unsigned long long>(q.GetTimeZero()));
    std::printf("acquisition requests: time zero %d, file name %d\n", q.IsTimeZeroRequested() ? 1 : 0,
                q.IsFileNameRequested() ? 1 : 0);
}

// The words the older system's client library took, one "word,ticks" line each (hexadecimal word),
// into a new file.
bool WriteOlderClientWords(kst::MainFrameCore& session, const std::string& path)
{
    std::string text;
    for (const kst::SimulatedMorvClient::SentWord& w : session.OlderClient().sent) {
        char line[48];
        std::snprintf(line, sizeof line, "%04X,%llu\n", w.word, static_cast<unsigned long long>(w.ticks));
        text += line;
    }
    const kst::platform::FileResult r = kst::platform::WriteFileReplacing(path, text);
    if (!r) {
        std::fprintf(stderr, "kst-run: %s\n", r.message().c_str());
    }
    return r.ok();
}

// A whole decimal number in [low, high]; false for anything else.
bool ParseWhole(const std::string& text, long long low, long long high, long long& out)
{
    if (text.empty() || text.size() > 12) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < low || v > high) {
        return false;
    }
    out = v;
    return true;
}

void PrintPhotometry(kst::MainFrameCore& session, int source, int messages)
{
    kst::SourceEngine* e = session.Engine(source);
    if (e == nullptr) {
        return;
    }
    kst::platform::ScopedLock g(e->Lock());
    kst::EnginePhotometry* photo = e->Photometry();
    if (photo == nullptr) {
        return;
    }
    std::printf("photometry of source %d: %d fibres, %d result messages\n", source + 1, photo->FibreCount(), messages);
    for (int i = 0; i < photo->FibreCount(); ++i) {
        kst::PhotometryFibreResult r;
        if (!photo->GetFibreResult(i, r)) {
            continue;
        }
        std::printf("fibre %d: F %.3f, F0 %.3f, (F - F0)/F0 %.5f, %s", i + 1, r.f, r.f0, r.ratio,
                    r.ready ? "ready" : "not ready");
        if (r.ready) {
            std::printf(" after %u frames", r.readyAt);
        }
        std::printf("\n");
    }
    float low = 0.0f, high = 0.0f;
    photo->GetYRange(low, high);
    if (low <= high) {
        std::printf("photometry range: %.5f to %.5f\n", low, high);
    }
}

// The 3D property window's Load: the cameras' calibration from a .zkl file, then every camera's
// tracked points mapped to the 3D points, as after a settings load.
bool LoadCameraCalibration(kst::MainFrameCore& session, const std::string& path)
{
    const kst::zkl::LoadReport r = session.ThreeD().LoadCalibrationFile(path);
    if (r.result != kst::zkl::LoadResult::kLoaded || !session.ThreeD().Triangulation().IsCalibrated()) {
        std::fprintf(stderr, "kst-run: the 3D calibration %s was not loaded%s%s\n", path.c_str(),
                     r.error.empty() ? "" : ": ", r.error.c_str());
        return false;
    }
    for (int i = 0; i < session.SourceCount(); ++i) {
        session.UpdateMetr3DPoints(i);
    }
    std::printf("3D calibration: %s, %d camera(s)\n", path.c_str(), r.cameraRecords);
    return true;
}

// What the DVR options of the command line ask for.
struct DvrOptions {
    bool arm = false;
    double startAfter = -1.0, stopAfter = -1.0;
    int startInput = -1, stopInput = -1; // input events, from 0
    std::vector<std::pair<int, long long>> pulses; // input line (from 1), frame
    std::vector<long long> pauses;                 // frames before which Pause is pressed
    std::string name;
    bool nameSent = false;
    bool remote = false; // the remote DVR set-up
    std::vector<std::pair<int, long long>> remoteCommands; // 0 start, 1 pause, 2 stop; frame
    size_t remoteSent = 0; // the commands sent so far, in their order
    bool Used() const
    {
        return arm || startAfter >= 0.0 || stopAfter >= 0.0 || startInput >= 0 || stopInput >= 0 || !name.empty() ||
               !pauses.empty() || remote || !remoteCommands.empty();
    }
};

bool ParseSeconds(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && out >= 0.0 && out <= 86400.0;
}

// 0: not a DVR option; 1: taken (i moved past its values); -1: a DVR option with a bad value.
int ParseDvrOption(int argc, char** argv, int& i, DvrOptions& dvr)
{
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    long long v = 0;
    if (a == "--arm") {
        dvr.arm = true;
    } else if ((a == "--start-after" || a == "--stop-after") && value) {
        double& out = a == "--start-after" ? dvr.startAfter : dvr.stopAfter;
        if (!ParseSeconds(argv[++i], out)) {
            std::fprintf(stderr, "kst-run: %s takes seconds up to a day, not \"%s\"\n", a.c_str(), argv[i]);
            return -1;
        }
    } else if ((a == "--start-on-input" || a == "--stop-on-input") && value) {
        if (!ParseWhole(argv[++i], 1, 12, v)) {
            std::fprintf(stderr, "kst-run: %s takes an input event from 1 to 12, not \"%s\"\n", a.c_str(), argv[i]);
            return -1;
        }
        (a == "--start-on-input" ? dvr.startInput : dvr.stopInput) = static_cast<int>(v - 1);
    } else if (a == "--input-pulse" && value) {
        const std::string d = argv[++i];
        const size_t colon = d.find(':');
        long long line = 0, frame = 0;
        if (colon == std::string::npos || !ParseWhole(d.substr(0, colon), 1, 12, line) ||
            !ParseWhole(d.substr(colon + 1), 0, 0xFFFFFFFFll, frame)) {
            std::fprintf(stderr, "kst-run: --input-pulse takes LINE:FRAME, not \"%s\"\n", d.c_str());
            return -1;
        }
        dvr.pulses.emplace_back(static_cast<int>(line), frame);
    } else if (a == "--pause-at" && value) {
        long long frame = 0;
        if (!ParseWhole(argv[++i], 0, 0xFFFFFFFFll, frame)) {
            std::fprintf(stderr, "kst-run: --pause-at takes a frame number, not \"%s\"\n", argv[i]);
            return -1;
        }
        dvr.pauses.push_back(frame);
    } else if (a == "--dvr-setup" && value) {
        const std::string setup = argv[++i];
        if (setup != "remote" && setup != "standalone") {
            std::fprintf(stderr, "kst-run: --dvr-setup takes remote or standalone, not \"%s\"\n", setup.c_str());
            return -1;
        }
        dvr.remote = setup == "remote";
    } else if (a == "--remote" && value) {
        const std::string d = argv[++i];
        const size_t colon = d.find(':');
        const std::string command = d.substr(0, colon);
        const int code = command == "start" ? 0 : command == "pause" ? 1 : command == "stop" ? 2 : -1;
        long long frame = 0;
        if (colon == std::string::npos || code < 0 || !ParseWhole(d.substr(colon + 1), 0, 0xFFFFFFFFll, frame)) {
            std::fprintf(stderr, "kst-run: --remote takes start, pause or stop:FRAME, not \"%s\"\n", d.c_str());
            return -1;
        }
        dvr.remoteCommands.emplace_back(code, frame);
    } else if (a == "--name" && value) {
        dvr.name = argv[++i];
        if (dvr.name.empty()) {
            std::fprintf(stderr, "kst-run: --name takes a file name\n");
            return -1;
        }
    } else {
        return 0;
    }
    return 1;
}

// The conditions the options give, the input events they need, then what the user would press:
// Arm for a start at an input event, else Record.
bool StartDvr(kst::MainFrameCore& session, const DvrOptions& dvr, const std::string& folder, bool withoutExperiment,
              std::string& error)
{
    kst::Dvr& d = session.DvrControl();
    d.SetSetup(dvr.remote ? kst::Dvr::Setup::kRemote : kst::Dvr::Setup::kStandalone);
    if (withoutExperiment) {
        d.SetFolderWithoutExperiment(folder);
    }
    kst::StartStopConditions& c = kst::GlobalStartStopConditions();
    auto setHms = [](double seconds, int32_t& h, int32_t& m, int32_t& s) {
        const auto whole = static_cast<int32_t>(seconds);
        h = whole / 3600;
        m = whole / 60 % 60;
        s = whole % 60;
    };
    c.startMode = 0;
    if (dvr.startAfter >= 0.0) {
        c.startMode = 1;
        setHms(dvr.startAfter, c.startDelayHours, c.startDelayMinutes, c.startDelaySeconds);
    }
    if (dvr.stopAfter >= 0.0) {
        c.stopMode = 1;
        setHms(dvr.stopAfter, c.stopDurationHours, c.stopDurationMinutes, c.stopDurationSeconds);
    }
    c.UpdateSeconds();
    for (const int event : {dvr.startInput, dvr.stopInput}) {
        for (int k = 0; k <= event; ++k) {
            if (d.InputEventCount() <= k && d.AddInputEventOnLine(k + 1) < 0) {
                error = "input event " + std::to_string(k + 1) + " cannot be added";
                return false;
            }
        }
    }
    if (dvr.startInput >= 0) {
        c.startMode = 2;
        c.startInputEvent = dvr.startInput;
    }
    if (dvr.stopInput >= 0) {
        c.stopMode = 2;
        c.stopInputEvent = dvr.stopInput;
    }
    const bool byServer = dvr.remote && !dvr.remoteCommands.empty();
    if (dvr.arm || dvr.startInput >= 0 || byServer) {
        d.OnArm();
        if (!d.IsArmed()) {
            error = "the DVR refused to arm";
            return false;
        }
    }
    // Under the acquisition system's control its own commands start the recording.
    if (c.startMode != 2 && !byServer) {
        d.OnRecord();
    }
    return true;
}

// Between two rounds of frames: the frame clock moves to the next frame's time, the pulses of the
// input lines follow the frame about to play, and a name to hand over goes once the recording runs.
void AfterRound(kst::MainFrameCore& session, DvrOptions& dvr, kst::platform::SimulatedClock* clock)
{
    kst::SourceEngine* e = session.Engine(0);
    if (e == nullptr) {
        return;
    }
    uint64_t next = 0;
    int rate = 0;
    {
        kst::platform::ScopedLock g(e->Lock());
        next = e->playbackFrame;
        rate = e->fileFrameRate;
    }
    if (clock != nullptr && rate > 0) {
        clock->SetTicks(next * clock->Frequency() / static_cast<uint64_t>(rate));
    }
    for (const auto& [line, frame] : dvr.pulses) {
        if (static_cast<long long>(next) == frame || static_cast<long long>(next) == frame + 1) {
            session.DvrControl().SetSimulatedInput(line, static_cast<long long>(next) == frame);
        }
    }
    // A pause press goes once, at the first round that reaches its frame (then marked -1): with
    // cameras the frames run on their own threads, and a loaded machine may pass a frame between two
    // rounds.
    for (long long& frame : dvr.pauses) {
        if (frame >= 0 && static_cast<long long>(next) >= frame) {
            session.DvrControl().OnPause();
            frame = -1;
        }
    }
    // Cameras do not wait for the rounds: a command goes at the first round that reaches its frame,
    // one round at most per command, so each is sent in its order however fast the frames come.
    if (dvr.remoteSent < dvr.remoteCommands.size()) {
        const auto& [command, frame] = dvr.remoteCommands[dvr.remoteSent];
        if (static_cast<long long>(next) >= frame) {
            ++dvr.remoteSent;
            session.OnCopyData(62, {static_cast<uint8_t>(command)});
        }
    }
    if (!dvr.name.empty() && !dvr.nameSent && session.IsRecording()) {
        dvr.nameSent = true;
        std::vector<uint8_t> bytes(dvr.name.begin(), dvr.name.end());
        bytes.push_back(0);
        session.OnCopyData(60, bytes);
    }
}

// The cameras' own time in a fast run that loses a signal: they go through one second of frames,
// then the frame clock moves to that second, so the window timers of this round see one more
// second with exactly its frames; the next round lets the cameras on.
struct CameraPace {
    uint32_t rate = 1;
    uint32_t allowed = 0; // frames the cameras may go through
    bool clockMoved = false;
};
void PaceCameras(kst::MainFrameCore& session, CameraPace& pace, kst::platform::SimulatedClock& clock)
{
    kst::MainFrameCameras* side = session.CameraSide();
    if (side == nullptr) {
        return;
    }
    if (pace.clockMoved) {
        pace.clockMoved = false;
        pace.allowed += pace.rate;
        side->LimitFastCapture(pace.allowed);
    } else if (side->CaptureProgress() >= pace.allowed) {
        clock.SetTicks(static_cast<uint64_t>(pace.allowed) * clock.Frequency() / pace.rate);
        pace.clockMoved = true;
    }
}

// Opens the experiment as picking it in the experiments view does; a refusal (its message box
// goes to the log) ends the run. Opening closes the video files, so they are opened again.
bool SelectExperiment(kst::MainFrameCore& session, const std::string& root, const std::string& name,
                      const std::vector<std::string>& videos)
{
    kst::KST_ExperimentList& list = kst::ExperimentDb();
    list.SetRecordingFolder(root);
    list.ScanDatabase(list.GetRecordingFolder());
    const int index = list.FindExperiment(name);
    if (index < 0) {
        std::fprintf(stderr, "kst-run: no experiment \"%s\" in %s\n", name.c_str(), root.c_str());
        return false;
    }
    session.SelectExperiment(index);
    if (list.GetCurExperimentIndex() != index) {
        std::fprintf(stderr, "kst-run: experiment \"%s\" was not selected (see the log)\n", name.c_str());
        return false;
    }
    if (kst::VideoConfig == kst::kConfigFiles) {
        std::string error;
        for (size_t s = 0; s < videos.size(); ++s) {
            if (!session.OpenFileInSource(static_cast<int>(s), videos[s], error)) {
                std::fprintf(stderr, "kst-run: %s\n", error.c_str());
                return false;
            }
        }
    }
    std::fprintf(stderr, "kst-run: experiment \"%s\" selected\n", name.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bool fast = false, demoSetup = false, fromRecording = false, applyRecording = false;
    int outputKind = -1;
    int photometrySource = -1;
    int duplicateFrom = -1;
    std::string recordFolder, demoFolder, settingsFile, tdtComputer, saveSettings, fileDataMode;
    std::string experimentRoot, experimentName, selectRoot, selectName;
    long long diskReserve = -1;
    std::vector<std::string> videos;
    kst::CameraSetup cameraSetup;
    cameraSetup.count = 0;
    double seconds = 10.0;
    std::string client, modulePath, wordsFile;
    long long timeZero = -1;
    std::string tdtHost;
    uint16_t tdtPort = 0;
    int cameraEvents = 0, globalCombinations = 0;
    std::vector<std::string> combinations;
    std::string listenSocket, calibrationFile;
    DvrOptions dvr;
    bool noClock = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        long long v = 0;
        if (a == "--cameras" && i + 1 < argc) {
            if (!ParseWhole(argv[++i], 1, kst::kMaxSources, v)) {
                std::fprintf(stderr, "kst-run: --cameras takes 1 to 9, not \"%s\"\n", argv[i]);
                return 2;
            }
            cameraSetup.count = static_cast<int>(v);
        } else if (a == "--no-clock") {
            noClock = true;
        } else if (a == "--camera-model" && i + 1 < argc) {
            cameraSetup.model = argv[++i];
        } else if (a == "--camera-video" && i + 1 < argc) {
            cameraSetup.videoFiles.emplace_back(argv[++i]);
        } else if (a == "--camera-scene" && i + 1 < argc) {
            if (!kst::ParseCameraScene(argv[++i], cameraSetup.scene)) {
                std::fprintf(stderr, "kst-run: the camera scene is body, leds, markers or colour-markers, not \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (a == "--rate" && i + 1 < argc) {
            if (!ParseWhole(argv[++i], 1, 500, v)) {
                std::fprintf(stderr, "kst-run: --rate takes 1 to 500 frames per second, not \"%s\"\n", argv[i]);
                return 2;
            }
            cameraSetup.rate = static_cast<int>(v);
        } else if (a == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(seconds > 0.0) || seconds > 86400.0) {
                std::fprintf(stderr, "kst-run: --seconds takes a duration up to a day, not \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (a == "--drop" && i + 1 < argc) {
            const std::string d = argv[++i];
            const size_t colon = d.find(':');
            long long camera = 0, frame = 0;
            if (colon == std::string::npos || !ParseWhole(d.substr(0, colon), 1, kst::kMaxSources, camera) ||
                !ParseWhole(d.substr(colon + 1), 0, 0xFFFFFFFFll, frame)) {
                std::fprintf(stderr, "kst-run: --drop takes CAMERA:FRAME, not \"%s\"\n", d.c_str());
                return 2;
            }
            cameraSetup.drops.emplace_back(static_cast<int>(camera - 1), static_cast<uint32_t>(frame));
        } else if (a == "--client" && i + 1 < argc) {
            client = argv[++i];
            if (client == "device" && i + 1 < argc) {
                modulePath = argv[++i];
            } else if (client != "older") {
                std::fprintf(stderr, "kst-run: --client takes older or device MODULE\n");
                return 2;
            }
        } else if (a == "--time-zero" && i + 1 < argc) {
            if (!ParseWhole(argv[++i], 0, (1ll << 40) - 1, v)) {
                std::fprintf(stderr, "kst-run: --time-zero takes a 40-bit tick count, not \"%s\"\n", argv[i]);
                return 2;
            }
            timeZero = v;
        } else if (a == "--tdt" && i + 1 < argc) {
            tdtHost = argv[++i];
            const size_t colon = tdtHost.rfind(':');
            if (colon != std::string::npos) {
                if (!ParseWhole(tdtHost.substr(colon + 1), 1, 65535, v)) {
                    std::fprintf(stderr, "kst-run: --tdt takes HOST or HOST:PORT, not \"%s\"\n", argv[i]);
                    return 2;
                }
                tdtPort = static_cast<uint16_t>(v);
                tdtHost.resize(colon);
            }
            if (tdtHost.empty()) {
                return Usage();
            }
        } else if (a == "--camera-events" && i + 1 < argc) {
            if (!ParseWhole(argv[++i], 0, 8, v)) {
                std::fprintf(stderr, "kst-run: --camera-events takes 0 to 8, not \"%s\"\n", argv[i]);
                return 2;
            }
            cameraEvents = static_cast<int>(v);
        } else if (a == "--global-combinations" && i + 1 < argc) {
            if (!ParseWhole(argv[++i], 0, 8, v)) {
                std::fprintf(stderr, "kst-run: --global-combinations takes 0 to 8, not \"%s\"\n", argv[i]);
                return 2;
            }
            globalCombinations = static_cast<int>(v);
        } else if (a == "--combination" && i + 1 < argc) {
            combinations.push_back(argv[++i]);
        } else if (int taken = ParseDvrOption(argc, argv, i, dvr); taken != 0) {
            if (taken < 0) {
                return 2;
            }
        } else if (a == "--listen" && i + 1 < argc) {
            listenSocket = argv[++i];
        } else if (a == "--calibration" && i + 1 < argc) {
            calibrationFile = argv[++i];
        } else if (a == "--words" && i + 1 < argc) {
            wordsFile = argv[++i];
        } else if (a == "--fast") {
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
        } else if (a == "--experiment" && i + 2 < argc) {
            experimentRoot = argv[++i];
            experimentName = argv[++i];
        } else if (a == "--select-experiment" && i + 2 < argc) {
            selectRoot = argv[++i];
            selectName = argv[++i];
        } else if (a == "--disk-reserve" && i + 1 < argc) {
            char* end = nullptr;
            diskReserve = std::strtoll(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || diskReserve < 0) {
                return Usage();
            }
        } else if (a == "--settings" && i + 1 < argc) {
            settingsFile = argv[++i];
        } else if (a == "--photometry-source" && i + 1 < argc) {
            photometrySource = std::atoi(argv[++i]) - 1;
            if (photometrySource < 0 || photometrySource >= 9) {
                return Usage();
            }
        } else if (a == "--output-kind" && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v.size() != 1 || v[0] < '0' || v[0] > '6') {
                std::fprintf(stderr, "kst-run: the output kind is a number from 0 to 6, not \"%s\"\n", v.c_str());
                return 2;
            }
            outputKind = v[0] - '0';
        } else if (a == "--mode" && i + 1 < argc) {
            fileDataMode = argv[++i];
            if (fileDataMode != "retrack" && fileDataMode != "from-recording") {
                std::fprintf(stderr, "kst-run: --mode takes retrack or from-recording, not \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (a == "--duplicate-settings" && i + 1 < argc) {
            if (!ParseWhole(argv[++i], 1, 8, v)) {
                std::fprintf(stderr, "kst-run: --duplicate-settings takes a source from 1 to 8, not \"%s\"\n", argv[i]);
                return 2;
            }
            duplicateFrom = static_cast<int>(v) - 1;
        } else if (a == "--from-recording") {
            fromRecording = true;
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
    const ConsoleLog console;
    std::string error;
    if (!demoFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(demoFolder, ec);
        if (!ec && !std::filesystem::is_directory(demoFolder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
        if (ec) {
            std::fprintf(stderr, "kst-run: %s: %s (the demonstration folder cannot be made)\n", demoFolder.c_str(),
                         ec.message().c_str());
            return 1;
        }
        const std::string path = (std::filesystem::path(demoFolder) / "demo.avi").string();
        // The demonstration material never replaces a file, an earlier demo's included.
        for (const std::string& name : {path, (std::filesystem::path(demoFolder) / "demo.vqst").string()}) {
            if (NameTaken(name)) {
                std::fprintf(stderr, "kst-run: %s: %s (--make-demo never replaces a file)\n", name.c_str(),
                             std::strerror(EEXIST));
                return 1;
            }
        }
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
    const bool cameras = cameraSetup.count > 0;
    if (videos.empty() != cameras || (cameras && (fromRecording || demoSetup || !fileDataMode.empty()))) {
        return Usage();
    }
    if (cameraSetup.videoFiles.size() > 1 && cameraSetup.videoFiles.size() != static_cast<size_t>(cameraSetup.count)) {
        std::fprintf(stderr, "kst-run: --camera-video takes one file for every camera or one per camera (%d)\n",
                     cameraSetup.count);
        return 2;
    }
    if (!settingsFile.empty() && !SettingsFileReadable(settingsFile)) {
        return 1;
    }
    // A run is an acquisition: the machine stays awake while it lasts.
    kst::MainFrameCore::Options options;
    options.keepAwake = true;
    // The simulated camera layer reports the cameras asked for; the I/O board receives the
    // acquisition system's clock unless --no-clock says its clock line is silent.
    options.cameras = cameraSetup.count;
    options.acquisitionClock = !noClock;
    // With --fast the DVR's seconds are those of the frames played: the window timers run on a clock
    // that the played frames move.
    kst::platform::SimulatedClock frameClock;
    const bool frameTime = fast && dvr.Used() && !cameras;
    // A fast camera run that loses a signal watches it by the frames' seconds: the cameras go
    // through one second of frames at a time and the window timers see each second pass.
    kst::SimulatedSignalLoss signalLoss;
    std::string lossError;
    const bool cameraTime = cameras && fast && kst::SimulatedSignalLossFromEnvironment(signalLoss, lossError) &&
                            signalLoss.kind != kst::SimulatedSignalLoss::Kind::kNone;
    if (frameTime || cameraTime) {
        options.clock = &frameClock;
    }
    kst::MainFrameCore session(options);
    int photometryMessages = 0;
    if (photometrySource >= 0) {
        kst::Services().isAuxiliaryCamera = [photometrySource](int source) { return source == photometrySource; };
        session.Messages().On(kst::frame_msg::kPhotometryGraph, [&](const kst::platform::PostedMessage& m) {
            photometryMessages += m.lParam == photometrySource ? 1 : 0;
        });
    }
    if (cameras && session.IsFileModeForced()) {
        // The start-up found no clock (its box and log entry said so): only files can be played.
        std::fprintf(stderr, "kst-run: the cameras cannot be used: the program started in file mode\n");
        return 1;
    }
    const bool opened = cameras ? session.OpenCameras(cameraSetup, error) : session.OpenVideoFiles(videos, error);
    if (!opened || (fromRecording && !session.UseRecordedResults(error))) {
        std::fprintf(stderr, "kst-run: %s\n", error.c_str());
        return 1;
    }
    if (!selectName.empty() && !SelectExperiment(session, selectRoot, selectName, videos)) {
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
    if (outputKind >= 0) {
        session.SetDataOutputKind(outputKind);
    }
    if (duplicateFrom >= 0) {
        // With a single source in use the program only answers with its information box (a log line
        // here), as the window's menu command does, and the run goes on with the source as it is.
        const bool severalSources = session.IsDuplicateMenuEnabled();
        const bool duplicated =
            cameras ? session.DuplicateFromCamera(duplicateFrom) : session.DuplicateFromFile(duplicateFrom);
        if (!duplicated && severalSources) {
            std::fprintf(stderr, "kst-run: the settings of source %d were not duplicated\n", duplicateFrom + 1);
            return 1;
        }
    }
    if (fileDataMode == "retrack") {
        session.SetRetrackAviMode();
    } else if (fileDataMode == "from-recording" && session.FileDataMode() != 0 &&
               !session.OnFileDataOrRetrack(0)) {
        std::fprintf(stderr, "kst-run: the recordings' settings were not applied (see the log)\n");
        return 1;
    }
    if (!saveSettings.empty() && !session.WriteSettingsFile(saveSettings, error)) {
        std::fprintf(stderr, "kst-run: %s\n", error.c_str());
        return 1;
    }
    if (cameras) {
        // The client application named on the command line is the one that runs.
        kst::MainFrameCore::AcquisitionClientHints hints;
        hints.olderRunning = client == "older";
        hints.newerRunning = client == "device";
        hints.modulePath = modulePath;
        session.SetAcquisitionClientHints(hints);
        // The acquisition system's server records (kst-send) arrive here while the cameras run.
        if (!listenSocket.empty() && !session.ListenForServer(listenSocket, error)) {
            std::fprintf(stderr, "kst-run: %s\n", error.c_str());
            return 1;
        }
        if (!AddCameraEvents(session, cameraEvents, globalCombinations, error) ||
            !AddCombinations(session, combinations, error)) {
            std::fprintf(stderr, "kst-run: %s\n", error.c_str());
            return 1;
        }
        if (!calibrationFile.empty() && !LoadCameraCalibration(session, calibrationFile)) {
            return 1;
        }
        if (!tdtHost.empty() && session.CameraSide()->ConnectTdt(tdtHost, tdtPort) != 0) {
            std::fprintf(stderr, "kst-run: the TDT link to %s cannot be opened\n", tdtHost.c_str());
            return 1;
        }
        session.ConnectAcquisitionClient();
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
        for (int i = 0; i < session.SourceCount() && diskReserve >= 0; ++i) {
            if (kst::RecorderLink* l = kst::RecorderLinkOf(*session.Engine(i))) {
                l->Worker().SetReserveBytes(static_cast<uint64_t>(diskReserve));
            }
        }
        if (dvr.Used()) {
            if (!StartDvr(session, dvr, recordFolder, experimentName.empty(), error)) {
                std::fprintf(stderr, "kst-run: %s\n", error.c_str());
                return 1;
            }
        } else if (!session.StartRecording(recordFolder, error)) {
            // A refusal the recorder posted reaches its handler (its log entry and box) as in the window.
            session.PumpMessages();
            std::fprintf(stderr, "kst-run: %s\n", error.c_str());
            return 1;
        }
    } else if (dvr.Used()) {
        std::fprintf(stderr, "kst-run: the DVR options need --record DIR or --experiment ROOT NAME\n");
        return 2;
    }
    if (cameras && timeZero >= 0) {
        // As the older system's server hands it over: once the DVR is armed, at the recording's start.
        std::vector<uint8_t> record(8, 0);
        for (int b = 0; b < 5; ++b) {
            record[static_cast<size_t>(b)] = static_cast<uint8_t>(static_cast<uint64_t>(timeZero) >> (8 * b));
        }
        session.OnCopyData(61, record);
    }
    // SIGTERM or SIGINT ends the run in order: the recordings are closed complete, then the summary.
    kst::InstallTerminationHandlers();
    session.SetStopRequest([] { return kst::TakeTerminationRequest(); });
    std::printf("frame,source,time,found,x,y,events\n");
    // The camera configuration watches its signals once a second, as the window does from its start.
    if (cameras) {
        session.StartWindowTimers();
    }
    CameraPace pace;
    if (cameraTime) {
        pace.rate = static_cast<uint32_t>(std::max(1, session.CameraSide()->CaptureRate()));
        pace.allowed = pace.rate;
        session.CameraSide()->LimitFastCapture(pace.allowed);
    }
    if (dvr.Used() || cameraTime) {
        session.SetRoundWork([&] {
            if (cameraTime) {
                PaceCameras(session, pace, frameClock);
            }
            if (dvr.Used()) {
                AfterRound(session, dvr, frameTime ? &frameClock : nullptr);
            }
        });
    }
    const bool played = cameras ? session.RunCameras(seconds, fast, PrintRows) : session.Play(fast, PrintRows);
    // A recording the program stopped itself (a full disk) still has its failure to report.
    const bool recording = !recordFolder.empty();
    session.StopRecording();
    if (dvr.remote && session.DvrControl().IsArmed()) {
        session.DvrControl().OnArm(); // the files prepared for a next recording hold nothing
    }
    const kst::SessionSummary summary = session.Summary();
    PrintSummary(summary, session.CameraReport());
    if (photometrySource >= 0) {
        PrintPhotometry(session, photometrySource, photometryMessages);
    }
    if (cameras) {
        session.CameraSide()->DisconnectTdt();
        PrintClient(session);
        if (!wordsFile.empty() && !WriteOlderClientWords(session, wordsFile)) {
            return 1;
        }
    }
    std::fflush(stdout);
    const bool whole = ReportFailures(session, summary, recording);
    if (session.StoppedEarly()) {
        std::fprintf(stderr, "kst-run: stopped by signal %d\n", kst::TerminationSignal());
        return whole && !refused ? 0 : 1;
    }
    if (!played) {
        std::fprintf(stderr, "kst-run: playback stopped before the end\n");
        return 1;
    }
    // A signal the watch found lost (its log entry and box said so) ended what the cameras gave.
    const bool signalsLost = cameras && (session.Control().IsClockLost() || session.Control().IsVideoSignalLost());
    if (cameras && session.Control().IsClockLost()) {
        std::fprintf(stderr, "kst-run: the cameras' clock signal was lost\n");
    }
    if (cameras && session.Control().IsVideoSignalLost()) {
        std::fprintf(stderr, "kst-run: the video signal of camera %d was lost\n",
                     kst::Cameras().GetWatchedSourceIndex() + 1);
    }
    return whole && !refused && !signalsLost ? 0 : 1;
}
