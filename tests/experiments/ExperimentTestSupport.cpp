/*
 * Builds experiment databases on disk, reads and writes their files as raw bytes, and runs
 * kst-exper as a child process whose output lands in temporary files. The databases come from the
 * program's own encoders, so a test can damage single bytes of an otherwise valid file. An
 * ExperimentSources object fills the process-wide source slots and arena service and empties them
 * when destroyed, so only one may live at a time.
 */
#include "ExperimentTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/EngineServices.h"
#include "experiments/ExperimentFiles.h"
#include "settings/SettingsBytes.h"

extern char** environ;

namespace kst::test {

ExperimentSources::ExperimentSources(int count, int width, int height)
{
    // Set before the loop, so the factory is in place when the engines create their arenas.
    Services().arenas = &arenas_;
    VideoConfig = kConfigFiles;
    SourceCount = count;
    for (int i = 0; i < count; ++i) {
        VideoSourceSlot* slot = CreateSourceSlot(i, 0, 0, width, height);
        slot->SetKind(kSourceFile);
        platform::ScopedLock g(slot->Engine()->Lock());
        slot->Engine()->CreateArena();
    }
}

ExperimentSources::~ExperimentSources()
{
    // The job is joined before the lists and slots it may work on go away. The service pointer is
    // cleared last, as arenas_ dies with this object.
    ExperimentDb().JoinOverlayJob();
    ExperimentDb().ClearExperiments();
    DestroyAllSourceSlots();
    SourceCount = 0;
    Services().arenas = nullptr;
}

KST_Arena& ExperimentSources::Arena(int source)
{
    return dynamic_cast<ZonesArena*>(Engine(source).Arena())->Arena();
}

namespace {

KST_Shape& Add(KST_Arena& arena, int zone, std::unique_ptr<KST_Shape> shape)
{
    // A negative zone puts the shape on the arena itself.
    KST_BasicZOI* owner = zone < 0 ? static_cast<KST_BasicZOI*>(&arena) : arena.ZoneAt(zone);
    // Taken before the move, which leaves shape empty; the owner then keeps the object alive for
    // the returned reference.
    KST_Shape* raw = shape.get();
    shape->Recompute();
    owner->AddShape(std::move(shape));
    owner->ComputeBounds(640, 480);
    return *raw;
}

} // namespace

KST_Shape& ExperimentSources::AddCircle(int source, int zone, float x, float y, float r)
{
    return Add(Arena(source), zone, std::make_unique<KST_CircleShape>(source, x, y, r, r, 0.0f, 3));
}

KST_Shape& ExperimentSources::AddRectangle(int source, int zone, float x, float y, float hw, float hh)
{
    return Add(Arena(source), zone, std::make_unique<KST_RectangleShape>(source, x, y, hw, hh, 0.0f, 3));
}

KST_Shape& ExperimentSources::AddPolygon(int source, int zone, const std::vector<PointD>& vertices)
{
    return Add(Arena(source), zone, FreehandFromOutline(source, 0.0f, 3, vertices));
}

KST_BasicZOI& ExperimentSources::AddZone(int source, bool dynamic)
{
    KST_Arena& a = Arena(source);
    std::unique_ptr<KST_BasicZOI> z =
        dynamic ? std::make_unique<KST_DynamicZOI>(source) : std::make_unique<KST_BasicZOI>(source);
    // The count before adding is the new zone's id: 0 for the first, 2 when two exist.
    z->id = a.ZoneCount();
    KST_BasicZOI& raw = *z;
    a.AddZone(std::move(z));
    return raw;
}

// A file that cannot be opened gives an empty vector, just like an empty file.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program leaves its files read-only, so the mode is opened up first; for a new file that call
// fails harmlessly.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    ::chmod(path.c_str(), 0644);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A missing file also gives 0.
uint64_t FileSize(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

int RunTool(const std::vector<std::string>& args, std::string* out, std::string* err)
{
    const TempFolder capture("kst-exper-out");
    const std::string outPath = capture / "out", errPath = capture / "err";
    std::vector<std::string> all = {KST_EXPER_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into all, which must not grow or change from here until the spawn.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // On this path out and err keep their old contents.
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::vector<uint8_t> o = FileBytes(outPath), e = FileBytes(errPath);
    if (out != nullptr) out->assign(o.begin(), o.end());
    if (err != nullptr) err->assign(e.begin(), e.end());
    // A child ended by a signal gives -1, which no normal exit code (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteTrackFile(const std::string& path, uint32_t count, double lastSeconds)
{
    // The head is 32 bytes: 1 + 3 + 4 + 4 + 20.
    ByteWriter w;
    w.U8(4);
    w.Zeros(3);
    w.U32(count);
    w.I32(0); // kind 0: 12-byte records
    w.Zeros(20);
    for (uint32_t i = 1; i <= count; ++i) {
        w.I32(static_cast<int32_t>(i));
        // Times run evenly from 0: three records up to 1.0 get 0, 0.5 and 1.0. A single record
        // takes lastSeconds, which avoids dividing by zero.
        w.F64(count > 1 ? lastSeconds * (i - 1) / (count - 1) : lastSeconds);
    }
    WriteBytes(path, w.bytes());
}

// The scene and calibration files that the sessions name are not written; a test adds those it
// needs.
void WriteExperimentFiles(const std::string& root, const std::string& name, int32_t id, int sessions)
{
    KST_Experiment e;
    e.name = name;
    e.id = id;
    e.sessionCounter = sessions;
    auto c = std::make_unique<KST_CommentDescr>();
    c->SetName("Session Comment 1");
    e.sessionCommentDefs.push_back(std::move(c));
    e.sessionFieldKinds = {kDescrComment};
    KST_Overlay m;
    m.SetId(0);
    m.SetName("Master");
    const std::string f = root + "/" + name + "/";
    std::filesystem::create_directories(f + "Overlays/0");
    ByteWriter xf;
    xf.Bytes(EncodeExperimentHead(e));
    std::vector<SessionIndexEntry> index;
    for (int n = 1; n <= sessions; ++n) {
        auto s = MakeSession(Format5(n));
        s->id = n;
        // The offset is taken before the record is encoded, so the index points at its first byte.
        index.push_back({n, xf.bytes().size()});
        EncodeSessionRecord(xf, e, *s);
        WriteTrackFile(f + s->trackFile, 3, 1.0);
    }
    WriteBytes(f + name + ".vqxf", xf.bytes());
    WriteBytes(f + name + ".vqif", EncodeSessionIndex(index));
    WriteBytes(f + name + ".vqov", EncodeOverlayList({m}));
}

std::string Format5(int number)
{
    // Room for any int; numbers above 99999 keep all their digits.
    char b[16];
    std::snprintf(b, sizeof b, "%05d", number);
    return b;
}

// The id is left for the caller to set.
std::unique_ptr<KST_Trial> MakeSession(const std::string& base, int source)
{
    auto s = std::make_unique<KST_Trial>();
    s->source = static_cast<uint16_t>(source);
    s->videoFile = base + ".AVI";
    s->trackFile = base + ".vqtk";
    s->dataFile = base + ".vqsc";
    s->dataFile2 = base + ".vqcb";
    s->AddDefaultComment();
    return s;
}

} // namespace kst::test
