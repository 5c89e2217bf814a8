// Scanning a recording folder of 100 experiments with 1,000 sessions each (the start of the
// program, and every create, delete and rename), and loading one of them. The database is
// generated once in the temporary folder with the program's own encoders.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/SourceSlots.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/ExperimentList.h"
#include "platform/Clock.h"
#include "recording/RecordingNames.h"

namespace {

namespace fs = std::filesystem;
// Builds a database of 100,000 sessions on disk, then times a scan of all of it and the loading of
// a single experiment. Both benchmarks get the folder from one function that generates the files
// on its first call, before either loop starts, so generation is not timed. A static object
// deletes the folder at program exit. The file names made during generation and those used for
// loading must follow the same pattern.
constexpr int kExperiments = 100;
constexpr int kSessions = 1000;

// The stream is a temporary, so the file is flushed and closed by the time the function returns.
// An existing file is replaced.
void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Experiments as recordings leave them: one variable and a comment per session, the session's
// video and tracking-data file in the experiment folder, its scene and calibration file in the
// master overlay folder.
const std::string& Database()
{
    // The initializer runs once per process, whichever benchmark asks first; later calls return
    // the stored path.
    static const std::string root = [] {
        const fs::path p = fs::temp_directory_path() / ("kst-bench-exper-" + std::to_string(::getpid()));
        const std::string date = kst::FormatRecordingDate(kst::platform::GetLocalTime());
        for (int x = 0; x < kExperiments; ++x) {
            kst::KST_Experiment e;
            e.name = "Experiment " + std::to_string(x);
            // 37 and 100 share no factor, so the ids are unique but out of name order: 0, 37, 74,
            // 11 for the first four.
            e.id = (x * 37) % kExperiments;
            e.sessionCounter = kSessions;
            e.descriptors.push_back(kst::MakeValueDescriptor(kst::kDescrText, "Strain"));
            e.sessionVariableDefs.push_back(kst::MakeValueDescriptor(kst::kDescrFloat, "Dose"));
            auto c = std::make_unique<kst::KST_CommentDescr>();
            c->SetName("Session Comment 1");
            e.sessionCommentDefs.push_back(std::move(c));
            // Lists the kinds in the order of the session fields: the float variable, then the
            // comment.
            e.sessionFieldKinds = {kst::kDescrFloat, kst::kDescrComment};
            const std::string f = (p / e.name).string() + "/";
            // Creates the experiment folder as well as the overlay folder inside it. This must
            // precede all the writes below, since ofstream does not create folders.
            fs::create_directories(f + "Overlays/0");
            kst::ByteWriter xf;
            // The head comes first in the file, so the session offsets taken later already include
            // its length.
            xf.Bytes(kst::EncodeExperimentHead(e));
            std::vector<kst::SessionIndexEntry> index;
            for (int n = 1; n <= kSessions; ++n) {
                kst::KST_Trial s;
                s.id = n;
                char base[32];
                // The date followed by the session number padded to five digits, so session 42
                // ends in 00042 and names sort by number.
                std::snprintf(base, sizeof base, "%s%05d", date.c_str(), n);
                s.videoFile = std::string(base) + ".AVI";
                s.trackFile = std::string(base) + ".vqtk";
                s.dataFile = std::string(base) + ".vqsc";
                s.dataFile2 = std::string(base) + ".vqcb";
                s.variables.push_back(kst::MakeValueDescriptor(kst::kDescrFloat, "Dose"));
                // The offset is taken before the record is appended, so it points at the record's
                // first byte. Swapping these two lines would make every entry point at the end of
                // its own session.
                index.push_back({n, xf.bytes().size()});
                kst::EncodeSessionRecord(xf, e, s);
                std::ofstream(f + s.videoFile) << 'v';
                std::ofstream(f + s.trackFile) << 't';
                std::ofstream(f + "Overlays/0/" + s.dataFile) << 's';
            }
            Write(f + e.name + ".vqxf", xf.bytes());
            Write(f + e.name + ".vqif", kst::EncodeSessionIndex(index));
            kst::KST_Overlay m;
            m.SetId(0);
            m.SetName("Master");
            Write(f + e.name + ".vqov", kst::EncodeOverlayList({m}));
        }
        // The closing slash is part of the result, because callers append folder names directly.
        return p.string() + "/";
    }();
    return root;
}

void BM_ScanDatabase(benchmark::State& state)
{
    const std::string& root = Database();
    kst::SourceCount = 1;
    kst::KST_ExperimentList list;
    for (auto _ : state) {
        list.ScanDatabase(root);
        benchmark::DoNotOptimize(list.Experiments().size());
    }
    state.counters["experiments"] = static_cast<double>(list.Experiments().size());
}
// A fixed count keeps the run short, since one pass covers a folder tree with 300,000 session
// files.
BENCHMARK(BM_ScanDatabase)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadExperiment(benchmark::State& state)
{
    const std::string& root = Database();
    kst::SourceCount = 1;
    kst::KST_ExperimentList list;
    list.SetRecordingFolder(root);
    // f is the common stem of the experiment's three files, folder and file bearing the same name.
    const std::string name = "Experiment 42", f = root + name + "/" + name;
    for (auto _ : state) {
        // Clearing keeps the list at one experiment, so back() is the one just loaded. Its cost is
        // included in the measured time.
        list.ClearExperiments();
        list.LoadExperiment(root + name + "/", name, f + ".vqxf", f + ".vqif", f + ".vqov");
        benchmark::DoNotOptimize(list.Experiments().back()->sessions.size());
    }
    state.counters["sessions"] = static_cast<double>(list.Experiments().back()->sessions.size());
}
BENCHMARK(BM_LoadExperiment)->Unit(benchmark::kMillisecond)->Iterations(20);

// The generated database is removed when the program ends.
struct RemoveDatabase {
    ~RemoveDatabase()
    {
        std::error_code ec;
        // The path is worked out again instead of asking Database(), which would generate
        // everything in a run that had not used it. The error code form of remove_all reports
        // failure without throwing, as a destructor must not let an exception out.
        const fs::path p = fs::temp_directory_path() / ("kst-bench-exper-" + std::to_string(::getpid()));
        fs::remove_all(p, ec);
    }
} removeDatabase;

} // namespace
