#pragma once
// Shared set-up of the experiment tests: source slots with the program's engines and arenas, files
// as bytes, and kst-exper run as a user runs it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/ZonesArena.h"
#include "experiments/ExperimentList.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "zones/Arena.h"
#include "zones/Shape.h"

namespace kst::test {

// count file sources of width x height, each with an empty arena. The slots are destroyed at the
// end and the experiment lists are emptied.
class ExperimentSources {
public:
    explicit ExperimentSources(int count, int width = 640, int height = 480);
    ~ExperimentSources();
    ExperimentSources(const ExperimentSources&) = delete;
    ExperimentSources& operator=(const ExperimentSources&) = delete;

    SourceEngine& Engine(int source) { return *EngineOf(source); }
    KST_Arena& Arena(int source);
    // Shapes and zones added to a source's live arena.
    KST_Shape& AddCircle(int source, int zone, float x, float y, float r);
    KST_Shape& AddRectangle(int source, int zone, float x, float y, float hw, float hh);
    KST_Shape& AddPolygon(int source, int zone, const std::vector<PointD>& vertices);
    KST_BasicZOI& AddZone(int source, bool dynamic = false);

private:
    ZonesArenaFactory arenas_;
};

std::vector<uint8_t> FileBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
uint64_t FileSize(const std::string& path);

// Runs kst-exper with the arguments (no shell); its exit code, its standard output in out.
int RunTool(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr);

// A tracking-data file of kind 0 with count records, the last one at time lastSeconds.
void WriteTrackFile(const std::string& path, uint32_t count, double lastSeconds);

// "%05d": the number part of a session's file names.
std::string Format5(int number);

// The files of a 4.1.4 experiment with its master overlay folder (no settings file) and sessions
// 1..sessions of source 0, each with a tracking-data file "<n:05>.vqtk" and data files named
// "<n:05>.vqsc" and "<n:05>.vqcb".
void WriteExperimentFiles(const std::string& root, const std::string& name, int32_t id, int sessions = 0);

// A session template as the recording start fills it (names from the session number).
std::unique_ptr<KST_Trial> MakeSession(const std::string& base, int source = 0);

} // namespace kst::test
