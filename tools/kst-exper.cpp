// Works on an experiment database from the command line, through the same code the program runs:
//
//   kst-exper create ROOT NAME [--descriptor KIND:NAME=VALUE]... [--variable KIND:NAME]...
//                              [--comment TEXT] [--basis-settings FILE [--basis-analysis FILE]]
//   kst-exper list ROOT
//   kst-exper show ROOT NAME
//   kst-exper append ROOT NAME VIDEO... [--scene FILE] [--value NAME=VALUE]... [--photometry N]
//   kst-exper exclude ROOT NAME ID...
//   kst-exper job ROOT NAME KIND [--zone Z] [--shape S] [--scene FILE] [--overlay INDEX]
//   kst-exper dump FILE
//   kst-exper analyze ROOT NAME [--from S --to S] [--group VAR] [--out FILE] [--per-session FILE]
//                               [--speed FILE]
//
// KIND of a descriptor or variable: integer, numeric or text. ROOT is the recording folder.
// append files one session per video as a recording does: the video and its tracking-data file
// (the video's name with ".vqtk") are copied into the experiment folder under the session's names
// (never over an existing file). With --photometry N the two videos are a photometry pair: video N
// (from 1) is the photometry source's recording, stored as "<date><n>p.AVI" with its data file (the
// video's name with ".vqpt"), and the other one makes the one session. --scene gives the live arena of every source (a scene file);
// without it the sources have none. job runs an overlay update job of kind 0 to 10 over every
// session of the overlay and prints its progress. --sources N (any command) sets how many sources
// are active (default: one, or one per video, for the commands that write; nine for reading).
// show prints each session's duration as the sessions grid shows it.
// analyze runs the session analysis of the program over the experiment's master overlay: the
// elements are the arena and the zones of the first session's scene file with the overlay's
// analysis parameters, the groups one per value of session variable VAR (one per session without
// it), the window S to S seconds (default: the first session's length); it writes the group
// statistics (standard output without --out), the values per session and the speed per frame as CSV.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/ZonesArena.h"
#include "engine/EngineServices.h"
#include "equipment/DigitalOutputs.h"
#include "events/GlobalEvents.h"
#include "events/KST_EventGlobal.h"
#include "experiments/ByteCursor.h"
#include "experiments/DatabaseFiles.h"
#include "experiments/DatabaseLock.h"
#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/ExperimentList.h"
#include "experiments/SessionDataFiles.h"
#include "experiments/SessionAnalysis.h"
#include "experiments/SessionAnalysisRunner.h"
#include "experiments/SessionNaming.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "platform/FileAttributes.h"
#include "platform/NumberText.h"
#include "platform/SafeFiles.h"
#include "recording/RecordingNames.h"
#include "settings/SettingsFileOrder.h"
#include "shell/FactorySettingsFile.h"
#include "settings/SettingsFileForm.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsWorkspace.h"
#include "zones/Arena.h"
#include "zones/Shape.h"

namespace {

using namespace kst;

// The return value is the exit status for bad arguments, so a command can end with "return
// Usage();".
int Usage()
{
    std::fprintf(stderr,
                 "usage: kst-exper create ROOT NAME [--descriptor KIND:NAME=VALUE]... [--variable KIND:NAME]...\n"
                 "                        [--comment TEXT] [--basis-settings FILE [--basis-analysis FILE]]\n"
                 "       kst-exper list ROOT\n"
                 "       kst-exper show ROOT NAME\n"
                 "       kst-exper append ROOT NAME VIDEO... [--scene FILE] [--value NAME=VALUE]... [--photometry N]\n"
                 "       kst-exper exclude ROOT NAME ID...\n"
                 "       kst-exper job ROOT NAME KIND [--zone Z] [--shape S] [--scene FILE] [--overlay INDEX]\n"
                 "       kst-exper dump FILE\n"
                 "       kst-exper analyze ROOT NAME [--from S --to S] [--group VAR] [--out FILE]\n"
                 "                                   [--per-session FILE] [--speed FILE]\n"
                 "  KIND of a descriptor or variable: integer, numeric, text; --sources N with any command\n");
    return 2;
}

// Prints the reason and gives exit status 1, so a command can refuse with a single return
// statement.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "kst-exper: %s\n", message.c_str());
    return 1;
}

// Log entries go to standard error, so that a refusal is visible.
class StderrLog final : public MorvLogSubscriber {
public:
    void OnLogMessage(int, const std::string&, int, const platform::SystemTime&, const std::string& message, int,
                      int64_t) override
    {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
};

// Questions of the database code are answered on the console (every box has an OK only).
class ConsolePrompts final : public UserPrompts {
public:
    PromptAnswer ShowMessage(const std::string& text, PromptButtons, PromptIcon, const std::string&) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        return PromptAnswer::Ok;
    }
    // No dialog can be shown here, so the questions for a file, a folder or a colour come back
    // without a value.
    std::optional<std::string> AskOpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> AskSaveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> AskFolder(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<uint32_t> AskColor(uint32_t) override { return std::nullopt; }
    bool OpenUrl(const std::string&) override { return false; }
};

// Gives -1 for any other word, which the callers turn into an error. The comment kind has no word
// here, so it cannot be asked for as a descriptor or variable.
int KindOf(const std::string& word)
{
    if (word == "integer") return kDescrInt;
    if (word == "numeric") return kDescrFloat;
    if (word == "text") return kDescrText;
    return -1;
}

std::string KindName(int kind)
{
    switch (kind) {
    case kDescrInt: return "Integer";
    case kDescrFloat: return "Numeric";
    case kDescrText: return "Text";
    case kDescrComment: return "Comment";
    default: return "?";
    }
}

// Reading and listing need only how many sources are active: no source runs, nothing is applied.
class CountedSources final : public ExperimentLiveSources {
public:
    // The object registers itself with the global experiment list and takes itself out again in
    // the destructor. A command creates it before it first uses the list and keeps it as a local
    // until it returns.
    explicit CountedSources(int count) : count_(count) { ExperimentDb().SetSources(this); }
    ~CountedSources() override { ExperimentDb().SetSources(nullptr); }
    CountedSources(const CountedSources&) = delete;
    CountedSources& operator=(const CountedSources&) = delete;

    // The one question answered with a real value. The other answers describe sources without
    // engines, arenas, calibration or images, and the setters do nothing.
    int ActiveSourceCount() const override { return count_; }
    platform::RecursiveLock* EngineLock(int) override { return nullptr; }
    KST_Arena* Arena(int) override { return nullptr; }
    KST_Arena* CreateArena(int) override { return nullptr; }
    int FrameWidth(int) const override { return 0; }
    int FrameHeight(int) const override { return 0; }
    void ArenaChanged(int) override {}
    bool GetCalibration(int, SessionCalibration&) const override { return false; }
    void SetCalibration(int, const SessionCalibration&) override {}
    void SetFiberWindows(int, int, const std::array<double, 3>&) override {}
    bool HasBackgroundImage(int) const override { return false; }
    bool SaveBackgroundImage(int, const std::string&) override { return false; }
    int ZoneSequenceCount(int) const override { return 0; }
    bool IsTrackingSource(int) const override { return false; }
    bool IsPhotometrySource(int) const override { return false; }
    void SetPhotometryRole(int) override {}
    int TrackingMode() const override { return 0; }

private:
    int count_;
};

// The running sources of the tool: file sources of 640 x 480 with the program's engines, for the
// commands that write what the sources hold (settings, scenes, calibrations).
class ToolSources {
public:
    // Sets up global state: the arena factory, the video configuration and the source counts. The
    // factory is in place before the first slot is created, and only one such object can sensibly
    // exist at a time.
    explicit ToolSources(int count)
    {
        Services().arenas = &arenas_;
        VideoConfig = kConfigFiles;
        SourceCount = count;
        for (int i = 0; i < count; ++i) {
            // A slot that could not be created is left out and its in-use mark stays unset; the
            // counts still say how many were asked for.
            VideoSourceSlot* slot = CreateSourceSlot(i, 0, 0, 640, 480);
            if (slot != nullptr) {
                slot->SetKind(kSourceFile);
                FileSlotInUse[static_cast<size_t>(i)] = 1;
            }
        }
        ActiveFileCount = count;
    }
    // The slots go first, while the arena factory they were created with is still there. The
    // global pointer is cleared next, because it points to a member of this object.
    ~ToolSources()
    {
        DestroyAllSourceSlots();
        Services().arenas = nullptr;
    }
    ToolSources(const ToolSources&) = delete;
    ToolSources& operator=(const ToolSources&) = delete;

    // Every source gets the arena of the scene file.
    bool SetScene(const std::string& path, std::string& error)
    {
        // The file is read and parsed completely before any source is touched, so an unreadable or
        // damaged scene leaves the sources as they were and only fills error.
        std::vector<uint8_t> bytes;
        platform::FileResult r = ReadDatabaseFile(path, kMaxSceneFileBytes, bytes);
        SceneFile scene;
        if (!r) {
            error = r.message();
            return false;
        }
        if (!ParseSceneFile(bytes, scene, error)) return false;
        for (int i = 0; i < SourceCount; ++i) {
            SourceEngine* e = EngineOf(i);
            if (e == nullptr) continue;
            // The engine's lock is held from before the arena is created until its bounds are
            // computed.
            platform::ScopedLock g(e->Lock());
            // A scene without an arena is no error: the sources simply get none from it, and the
            // result is still true.
            if (scene.hasArena <= 0) continue;
            e->CreateArena();
            KST_Arena* arena = EngineSources().Arena(i);
            if (arena == nullptr) continue;
            arena->id = scene.arenaNumber;
            // A shape that cannot be built from its scene entry is left out instead of failing the
            // whole scene.
            for (const SceneShape& s : scene.arenaShapes)
                if (auto shape = MakeSceneShape(i, s)) arena->AddShape(std::move(shape));
            for (const SceneZone& z : scene.zones) arena->AddZone(MakeSceneZone(i, z));
            // The bounds are computed last, when all shapes and zones are in the arena, and
            // against the frame size of this source's engine.
            arena->ComputeBounds(e->GetFrameWidth(), e->GetFrameHeight());
        }
        return true;
    }

private:
    ZonesArenaFactory arenas_;
};

// Factory settings of the sources stored as a binary settings file, as the main frame stores the
// settings of a new experiment's master overlay.
class ToolCreationHost final : public ExperimentCreationHost {
public:
    void CloseVideoFiles() override {}
    bool StoreFactorySettings(const std::string& path) override { return WriteBinarySettingsFile(path, nullptr); }
    void SetCurrentSettingsFile(const std::string& path) override { current = path; }
    bool StoreBasisSettings(const std::string& basis, const std::string& path, std::string& why) override
    {
        // An empty convertedBasis means that ConvertBasis found nothing to convert, so the
        // inherited handling of the basis file applies. Otherwise the bytes already in memory are
        // written and the basis file is not read again.
        if (convertedBasis.empty()) return ExperimentCreationHost::StoreBasisSettings(basis, path, why);
        const platform::FileResult r = WriteDatabaseFile(
            path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(convertedBasis.data()), convertedBasis.size()));
        if (!r) why = r.message();
        return r.ok();
    }
    std::string current;
    // A text basis in the binary form the experiment keeps, converted before the tool's sources exist.
    std::string convertedBasis;
};

// A text basis read into sources of its own and written in the binary form; a binary one needs
// nothing. False (with the reason) when the basis is no settings file or is damaged: the
// experiment is then not created.
bool ConvertBasis(const std::string& basis, std::string& binary, std::string& why)
{
    // True with binary left empty tells the caller that no conversion was needed, either because
    // the file is binary already or because it does not exist.
    binary.clear();
    switch (SettingsFormOfFile(basis)) {
    case SettingsFileForm::Binary: return true;
    case SettingsFileForm::Text: break;
    case SettingsFileForm::Unknown: {
        // A missing basis: the creation falls back to the factory settings and says so.
        if (!platform::PathExists(basis)) return true;
        // The form is already known to be unusable; the file is opened once more only to learn
        // which reason to give. If it opens, its content is at fault, otherwise the message of the
        // failed opening is used.
        std::FILE* f = nullptr;
        const platform::FileResult opened = OpenSettingsFile(basis, &f);
        if (f != nullptr) std::fclose(f);
        why = opened ? basis + ": not a settings file" : opened.message();
        return false;
    }
    }
    // The text is loaded into a workspace and written back from there, so a damaged text shows up
    // here, before anything is created in the database.
    SettingsWorkspace ws;
    std::string error;
    if (!ws.Load(basis, error)) {
        why = basis + ": " + error;
        return false;
    }
    binary = ws.BinaryBytes();
    // An empty result has to be an error. Passed on as it is, it would look like a basis that
    // needed no conversion.
    if (binary.empty()) {
        why = basis + ": its settings cannot be written in the binary form";
        return false;
    }
    return true;
}

// Options after the positional words.
struct Options {
    // The words without a leading "--", in the order given; each command checks their number
    // itself.
    std::vector<std::string> words;
    // A multimap, because --descriptor, --variable and --value may be repeated. Entries with the
    // same key keep the order of the command line.
    std::multimap<std::string, std::string> values;
    // Set when the last argument is an option without its value; main then shows the usage text.
    bool bad = false;
    // Meant for options given once. Repeated ones are read through equal_range by the commands
    // that allow them.
    std::string Get(const std::string& key, const std::string& fallback = std::string()) const
    {
        auto it = values.find(key);
        return it != values.end() ? it->second : fallback;
    }
};

// from is the index of the first argument to look at; main passes 2 to skip the program name and
// the command. Option names are not checked here, so one that no command asks for has no effect.
Options Parse(int argc, char** argv, int from)
{
    Options o;
    for (int i = from; i < argc; ++i) {
        const std::string a = argv[i];
        // A bare "--" is too short to be an option and counts as a word.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            if (i + 1 >= argc) {
                o.bad = true;
                break;
            }
            // The next argument is taken as the value whatever it looks like, so "--comment --x"
            // stores the text "--x", and negative numbers need no special form.
            o.values.emplace(a.substr(2), argv[++i]);
        } else {
            o.words.push_back(a);
        }
    }
    return o;
}

// out is written only on success, so a caller can preset a default and keep it when the text is no
// number.
bool ParseInt(const std::string& text, int& out)
{
    int32_t v = 0;
    if (!platform::ParseInt(text, v)) return false;
    out = v;
    return true;
}

// Gives -1 for a text that is no number and for a count outside 1 to kMaxSources. The fallback
// goes through the same check as a given value.
int SourcesOption(const Options& o, int fallback)
{
    int n = fallback;
    if (!ParseInt(o.Get("sources", std::to_string(fallback)), n) || n < 1 || n > kMaxSources) return -1;
    return n;
}

// Selects the named experiment of the scanned root as the current one, with its master overlay.
KST_Experiment* Open(KST_ExperimentList& list, const std::string& root, const std::string& name)
{
    return list.OpenExperiment(root, name);
}

std::string TimeText(const RecordTime& t)
{
    return platform::FormatC("%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The arguments are checked and the basis is converted before the database is locked or scanned,
// so a mistake on the command line leaves it untouched.
int CmdCreate(const Options& o)
{
    if (o.words.size() != 2) return Usage();
    NewExperimentRequest request;
    request.name = o.words[1];
    for (auto [it, end] = o.values.equal_range("descriptor"); it != end; ++it) {
        const std::string& arg = it->second;
        // Splits at the first colon and the first equals sign. In "integer:Age=12" they are at 7
        // and 11, which gives the kind "integer", the 3 characters "Age" and the value "12". A
        // value may contain further equals signs, a name cannot.
        const size_t colon = arg.find(':'), eq = arg.find('=');
        const int kind = colon != std::string::npos ? KindOf(arg.substr(0, colon)) : -1;
        if (kind < 0 || eq == std::string::npos || eq < colon) return Fail("bad descriptor \"" + arg + "\"");
        auto d = MakeValueDescriptor(kind, arg.substr(colon + 1, eq - colon - 1));
        SetDescriptorValueFromText(*d, arg.substr(eq + 1));
        request.descriptors.push_back(std::move(d));
    }
    for (auto [it, end] = o.values.equal_range("variable"); it != end; ++it) {
        const std::string& arg = it->second;
        // A variable has no value here, so everything after the first colon is its name, equals
        // signs included.
        const size_t colon = arg.find(':');
        const int kind = colon != std::string::npos ? KindOf(arg.substr(0, colon)) : -1;
        if (kind < 0) return Fail("bad variable \"" + arg + "\"");
        request.sessionVariables.push_back(MakeValueDescriptor(kind, arg.substr(colon + 1)));
    }
    request.AddDefaultComments(o.Get("comment"));
    // The analysis file counts only together with a settings file; --basis-analysis alone is not
    // looked at.
    if (o.values.count("basis-settings") != 0) {
        request.basis = 2;
        request.basisSettingsFile = o.Get("basis-settings");
        request.basisAnalysisFile = o.Get("basis-analysis");
    }
    const int sources = SourcesOption(o, 1);
    if (sources < 0) return Usage();
    std::string convertedBasis, why;
    // Must come before ToolSources below: the conversion reads the text into sources of its own,
    // while ToolSources sets the global source counts and slots for the rest of the command.
    if (request.basis == 2 && !ConvertBasis(request.basisSettingsFile, convertedBasis, why)) return Fail(why);
    ToolSources live(sources);
    // Taken before the scan and held until the function returns, so that no other process that
    // honours the lock changes the database between reading the list and adding to it.
    const DatabaseLock lock(o.words[0], DatabaseLock::Mode::kExclusive);
    KST_ExperimentList& list = ExperimentDb();
    list.ScanDatabase(o.words[0]);
    ToolCreationHost host;
    host.convertedBasis = std::move(convertedBasis);
    const int index = CreateExperiment(list, request, host);
    if (index < 0) return 1;
    std::printf("created experiment \"%s\" (id %d) in %s\n", list.Experiment(index)->name.c_str(),
                list.Experiment(index)->id, list.ExperimentFolder(*list.Experiment(index)).c_str());
    return 0;
}

int CmdList(const Options& o)
{
    if (o.words.size() != 1) return Usage();
    const int sources = SourcesOption(o, kMaxSources);
    if (sources < 0) return Usage();
    CountedSources live(sources);
    // A database is a folder: anything else is refused, never read as an empty database.
    struct stat st{};
    // stat follows links, so a link to a folder is accepted as ROOT.
    if (::stat(o.words[0].c_str(), &st) != 0) return Fail(o.words[0] + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return Fail(o.words[0] + ": not a folder");
    KST_ExperimentList& list = ExperimentDb();
    // The listing shows counts only: the sessions' data files are not looked at one by one.
    list.ScanDatabase(o.words[0], false);
    // One line per experiment with tabs between the fields, so that it can be split by other
    // programs.
    for (const auto& e : list.Experiments())
        std::printf("%d\t%s\t%s\t%zu sessions\t%zu overlays\n", e->id, e->name.c_str(), e->version.Text().c_str(),
                    e->sessions.size(), e->overlays.size());
    return 0;
}

int CmdShow(const Options& o)
{
    if (o.words.size() != 2) return Usage();
    const int sources = SourcesOption(o, kMaxSources);
    if (sources < 0) return Usage();
    CountedSources live(sources);
    KST_ExperimentList& list = ExperimentDb();
    const KST_Experiment* e = Open(list, o.words[0], o.words[1]);
    if (e == nullptr) return Fail("no experiment \"" + o.words[1] + "\" in " + o.words[0]);
    std::printf("experiment \"%s\"\nversion %s\nid %d\ncreated %s\nsession counter %d\nnext file number %d\n",
                e->name.c_str(), e->version.Text().c_str(), e->id, TimeText(e->created).c_str(), e->sessionCounter,
                e->nextFileNumber);
    for (const auto& d : e->descriptors)
        std::printf("descriptor \"%s\" %s = %s\n", d->GetName().c_str(), KindName(d->GetType()).c_str(),
                    DescriptorValueText(*d).c_str());
    for (const auto& c : e->comments) std::printf("comment \"%s\" = %s\n", c->GetName().c_str(), c->GetText().c_str());
    for (const auto& v : e->sessionVariableDefs)
        std::printf("session variable \"%s\" %s\n", v->GetName().c_str(), KindName(v->GetType()).c_str());
    for (const auto& c : e->sessionCommentDefs) std::printf("session comment \"%s\"\n", c->GetName().c_str());
    for (const KST_Overlay& ov : e->overlays)
        std::printf("overlay %d \"%s\" \"%s\"\n", ov.id, ov.name.c_str(), ov.description.c_str());
    const std::string folder = list.ExperimentFolder(*e);
    // Counted by index because the duration is asked for by the session's place in the list, not
    // by its id.
    for (size_t k = 0; k < e->sessions.size(); ++k) {
        const auto& s = e->sessions[k];
        // The source is stored from 0 and printed from 1; the photometry source is printed as
        // stored. The two marks at the end come from the same flags that the job command reports
        // after a run.
        std::printf("session %d source %u photometry %d recorded %s included %u%s%s\n", s->id, s->source + 1u,
                    s->photometrySource, TimeText(s->recorded).c_str(), s->included,
                    s->DataFlagA() ? " unreadable-scene" : "", s->DataWriteFailed() ? " missing-scene" : "");
        std::printf("  duration %s\n", SessionDurationText(e->GetSessionDuration(static_cast<int>(k), folder)).c_str());
        std::printf("  files \"%s\" \"%s\" \"%s\" \"%s\" \"%s\" \"%s\"\n", s->videoFile.c_str(), s->trackFile.c_str(),
                    s->photometryVideoFile.c_str(), s->photometryTrackFile.c_str(), s->dataFile.c_str(),
                    s->dataFile2.c_str());
        for (const auto& v : s->variables)
            std::printf("  \"%s\" = %s\n", v->GetName().c_str(), DescriptorValueText(*v).c_str());
        for (const auto& c : s->comments) std::printf("  \"%s\" = %s\n", c->GetName().c_str(), c->GetText().c_str());
    }
    return 0;
}

// Copies a file to a name nothing holds yet.
bool CopyToNewFile(const std::string& from, const std::string& to, std::string& error)
{
    std::FILE* in = nullptr;
    // The size limit is 2 to the power of 42 bytes, or 4 TiB, far above that of the database files
    // because this copies videos.
    platform::FileResult r = platform::OpenRegularFile(from, UINT64_C(1) << 42, &in);
    if (!r) {
        error = r.message();
        return false;
    }
    std::FILE* out = nullptr;
    // Creating fails when the name is taken. The input is already open at this point and has to be
    // closed on this way out.
    r = platform::CreateNewFile(to, "wb", &out);
    if (!r) {
        std::fclose(in);
        error = r.message();
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    // Copies up to 1 MiB at a time and stops at the first short write.
    for (size_t n; ok && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
        ok = std::fwrite(buffer.data(), 1, n, out) == n;
    // fread gives 0 both at the end and on an error; only ferror tells a complete copy from one
    // cut short.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // fclose stands first in the condition so that the output is closed after a failure too. Its
    // result counts, because buffered bytes may be written only now.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        // EIO stands in when errno holds no reason. The partial copy is then removed; it can only
        // be the file created above, never one that was there before.
        error = to + ": " + std::strerror(errno != 0 ? errno : EIO);
        std::remove(to.c_str());
    }
    return ok;
}

int CmdAppend(const Options& o)
{
    if (o.words.size() < 3) return Usage();
    const std::vector<std::string> videos(o.words.begin() + 2, o.words.end());
    if (videos.size() > static_cast<size_t>(kMaxSources)) return Fail("at most nine videos make one session");
    // Without --sources there is one source per video. The comparison below also catches the -1 of
    // a bad option, since there is at least one video.
    const int sources = SourcesOption(o, static_cast<int>(videos.size()));
    if (sources < static_cast<int>(videos.size())) return Usage();
    ToolSources live(sources);
    std::string error;
    if (o.values.count("scene") != 0 && !live.SetScene(o.Get("scene"), error)) return Fail(error);
    // The whole command is one writer: the names it takes and the records it appends are read
    // and written with no other process in between.
    const DatabaseLock lock(o.words[0], DatabaseLock::Mode::kExclusive);
    KST_ExperimentList& list = ExperimentDb();
    KST_Experiment* e = Open(list, o.words[0], o.words[1]);
    if (e == nullptr) return Fail("no experiment \"" + o.words[1] + "\" in " + o.words[0]);
    // One file number serves all the videos of the command; it is read once here and moved on
    // after the loop.
    const int number = list.GetNextFileNumber();
    // Checked before the first copy, so an exhausted counter leaves no files behind.
    if (number > kMaxSessionNumber) {
        return Fail(std::string("C968 ") + kSessionNumberExhaustedText);
    }
    const std::string folder = list.ExperimentFolder(*e);
    const platform::SystemTime now = platform::GetLocalTime();
    const std::string date = FormatRecordingDate(now);
    const bool single = videos.size() == 1;
    int photometry = 0;
    // The option needs exactly two videos and the number 1 or 2. When it is absent photometry
    // stays 0.
    if (o.values.count("photometry") != 0 &&
        (videos.size() != 2 || !ParseInt(o.Get("photometry"), photometry) || photometry < 1 || photometry > 2)) {
        return Fail("--photometry names one of two videos");
    }
    const int pairSource = photometry - 1; // the photometry source's slot, -1 without a pair
    for (size_t i = 0; i < videos.size(); ++i) {
        // The photometry video gets no session of its own. With --photometry 2, slot 1 is skipped
        // here and its files are copied while video 1 is filed. Without a pair pairSource is -1
        // and nothing is skipped.
        if (static_cast<int>(i) == pairSource) continue;
        KST_Trial t;
        const int source = static_cast<int>(i);
        // Either call fills the session t and returns the target paths. The last argument of the
        // plain form is 0 for a single video and the source counted from 1 for several.
        const SessionNames names =
            pairSource >= 0 ? NamePhotometryPairSession(*e, folder, date, number, source, pairSource, t)
                            : NameExperimentSession(*e, folder, date, number, source, single ? 0 : source + 1, t);
        if (pairSource >= 0) {
            const std::string& video = videos[static_cast<size_t>(pairSource)];
            if (!CopyToNewFile(video, names.photometry.videoPath, error)) return Fail(error);
            const std::string data = StripExtension(video) + ".vqpt";
            // The data file is optional: a missing one is passed over, but one that exists and
            // cannot be copied ends the command.
            if (platform::PathExists(data) && !CopyToNewFile(data, names.photometry.dataPath, error)) return Fail(error);
        }
        // Values are matched to the session's variables by exact name. When a name is given twice
        // the later value stays, and a name that no variable has is ignored.
        for (const auto& v : t.variables) {
            for (auto [it, end] = o.values.equal_range("value"); it != end; ++it) {
                const size_t eq = it->second.find('=');
                if (eq != std::string::npos && it->second.substr(0, eq) == v->GetName())
                    SetDescriptorValueFromText(*v, it->second.substr(eq + 1));
            }
        }
        if (!CopyToNewFile(videos[i], names.main.videoPath, error)) return Fail(error);
        const std::string track = StripExtension(videos[i]) + ".vqtk";
        if (platform::PathExists(track) && !CopyToNewFile(track, names.main.dataPath, error)) return Fail(error);
        // The record is made after the files are in place, so a failed copy never leaves a session
        // that points to it.
        if (!list.RecordSession(static_cast<int>(i), t)) return 1;
        std::printf("session %d of source %zu: %s\n", e->sessions.back()->id, i + 1, names.main.videoName.c_str());
    }
    // Reached only when every video has been filed, so all sessions of the command share the one
    // number.
    list.AdvanceFileNumber();
    return 0;
}

int CmdExclude(const Options& o)
{
    if (o.words.size() < 3) return Usage();
    const int sources = SourcesOption(o, kMaxSources);
    if (sources < 0) return Usage();
    CountedSources live(sources);
    // The whole command is one writer: the names it takes and the records it appends are read
    // and written with no other process in between.
    const DatabaseLock lock(o.words[0], DatabaseLock::Mode::kExclusive);
    KST_ExperimentList& list = ExperimentDb();
    KST_Experiment* e = Open(list, o.words[0], o.words[1]);
    if (e == nullptr) return Fail("no experiment \"" + o.words[1] + "\" in " + o.words[0]);
    const std::string path = list.CurrentOverlayFolder() + e->name + ".vqes";
    // The exclusions already on disk are loaded first, so that the new ones are added to them
    // before the list is written.
    list.ReadExcludedSessions(path);
    for (size_t k = 2; k < o.words.size(); ++k) {
        int id = 0;
        // A bad number or an unknown id returns before the write below, so either all the named
        // sessions are excluded in the file or none is.
        if (!ParseInt(o.words[k], id)) return Usage();
        const int at = e->FindSession(id);
        if (at < 0) return Fail("no session " + o.words[k]);
        e->sessions[static_cast<size_t>(at)]->included = 0;
    }
    return list.WriteExcludedSessions(path, list.GetCurExperimentIndex(), list.GetCurOverlayIndex()) ? 0 : 1;
}

int CmdJob(const Options& o)
{
    // The values for options not given: -1 for the zone and the shape, and overlay index 0. All
    // are parsed before any source or lock is set up.
    int kind = 0, zone = -1, shape = -1, overlay = 0;
    if (o.words.size() != 3 || !ParseInt(o.words[2], kind) || !ParseInt(o.Get("zone", "-1"), zone) ||
        !ParseInt(o.Get("shape", "-1"), shape) || !ParseInt(o.Get("overlay", "0"), overlay))
        return Usage();
    const int sources = SourcesOption(o, 1);
    if (sources < 0) return Usage();
    ToolSources live(sources);
    std::string error;
    if (o.values.count("scene") != 0 && !live.SetScene(o.Get("scene"), error)) return Fail(error);
    // The whole command is one writer: the names it takes and the records it appends are read
    // and written with no other process in between.
    const DatabaseLock lock(o.words[0], DatabaseLock::Mode::kExclusive);
    KST_ExperimentList& list = ExperimentDb();
    KST_Experiment* e = Open(list, o.words[0], o.words[1]);
    if (e == nullptr) return Fail("no experiment \"" + o.words[1] + "\" in " + o.words[0]);
    // Comes after Open, which selects the master overlay; an earlier choice would be replaced. The
    // overlay and the job's parameters must both be set before the job starts.
    list.SetCurrentOverlay(overlay);
    list.SetPendingJob(kind, zone, shape);
    // Receives the job's progress messages. It is created before the job starts, since the job is
    // given its id.
    platform::MessageReceiver window;
    if (!list.StartOverlayJob(window.Id())) return Fail("no overlay job runs for this experiment");
    const int total = list.GetJobTotal();
    int done = 0;
    // Other messages are skipped. A progress message with wParam 1 ends the loop, and every other
    // one counts as one step. The loop also ends when Get gives up.
    for (platform::PostedMessage m; window.Get(m, 600000);) {
        if (m.msg != kMsgOverlayJobProgress) continue;
        if (m.wParam == 1) break;
        ++done;
        // The percentage is cut to a whole number, so one step of three prints 33. The test keeps
        // a job of no steps from dividing by zero.
        if (total != 0) std::printf("%d %%\n", done * 100 / total);
    }
    // The job must have ended before its results are read from the sessions below.
    list.JoinOverlayJob();
    // Sessions with a problem are listed, but the exit status stays 0. When both flags are set
    // only the scene is named.
    for (const auto& s : e->sessions)
        if (s->DataFlagA() || s->DataWriteFailed())
            std::printf("session %d: %s\n", s->id, s->DataFlagA() ? "scene does not fit" : "data file not written");
    return 0;
}

// ------------------------------------------------------------------ dump

class Dumper {
public:
    // Reads a file field by field and prints each one with its offset. The field methods neither
    // stop nor report on a failed read; callers test ok() in their loops and finish with End,
    // which turns the state into a message and an exit status.
    explicit Dumper(std::span<const uint8_t> bytes) : c_(bytes) {}
    ByteCursor& Cursor() { return c_; }
    bool ok() const { return c_.ok(); }

    int32_t I32(const char* name)
    {
        // Taken before the read, so that the offset printed is where the field starts. The other
        // field methods do the same.
        const size_t at = c_.Position();
        int32_t v = 0;
        if (c_.I32(v)) std::printf("%8zu  %-22s %d\n", at, name, v);
        return v;
    }
    uint16_t U16(const char* name)
    {
        const size_t at = c_.Position();
        uint16_t v = 0;
        if (c_.U16(v)) std::printf("%8zu  %-22s %u\n", at, name, v);
        return v;
    }
    uint8_t U8(const char* name)
    {
        const size_t at = c_.Position();
        uint8_t v = 0;
        if (c_.U8(v)) std::printf("%8zu  %-22s %u\n", at, name, v);
        return v;
    }
    void U64(const char* name)
    {
        const size_t at = c_.Position();
        uint64_t v = 0;
        if (c_.U64(v)) std::printf("%8zu  %-22s %llu\n", at, name, static_cast<unsigned long long>(v));
    }
    void F32(const char* name)
    {
        const size_t at = c_.Position();
        float v = 0;
        if (c_.F32(v)) std::printf("%8zu  %-22s %s\n", at, name, platform::FormatC("%g", static_cast<double>(v)).c_str());
    }
    void F64(const char* name)
    {
        const size_t at = c_.Position();
        double v = 0;
        if (c_.F64(v)) std::printf("%8zu  %-22s %s\n", at, name, platform::FormatC("%.10g", v).c_str());
    }
    // n is the fixed width of the field in the file, in bytes, not the length of the text in it.
    void Text(const char* name, size_t n)
    {
        const size_t at = c_.Position();
        std::string v;
        if (c_.Text(n, v)) std::printf("%8zu  %-22s \"%s\"\n", at, name, v.c_str());
    }
    int End()
    {
        if (!c_.ok()) {
            std::printf("damaged: the file ends early\n");
            return 1;
        }
        // Bytes left over are mentioned but are no error: the status is 0 as long as every field
        // could be read.
        if (!c_.AtEnd()) std::printf("%8zu  (%zu more bytes)\n", c_.Position(), c_.Remaining());
        return 0;
    }

private:
    ByteCursor c_;
};

void DumpShape(Dumper& d)
{
    const int32_t type = d.I32("type");
    d.I32("operation");
    // Types 0 to 2 share one form of five floats. Type 3 has an angle and a list of vertices. For
    // any other type only the type and the operation are read.
    if (type >= 0 && type <= 2) {
        for (const char* f : {"x", "y", "halfWidth", "halfHeight", "angle"}) d.F32(f);
    } else if (type == 3) {
        d.F32("angle");
        const int32_t n = d.I32("vertexCount");
        // Two 8-byte numbers make 16 bytes a vertex. The count is tested against the bytes left
        // before the loop, and the sign first, because a negative count would become huge in the
        // cast.
        if (n < 0 || !d.Cursor().CanHold(static_cast<uint64_t>(n), 16)) return d.Cursor().Fail();
        for (int32_t k = 0; k < n && d.ok(); ++k) {
            d.F64("vertex x");
            d.F64("vertex y");
        }
    }
}

void DumpShapes(Dumper& d)
{
    const int32_t n = d.I32("shapeCount");
    // The smallest shape is a type and an operation, 4 bytes each, so a count of 3 needs at least
    // 24 more bytes.
    if (n < 0 || !d.Cursor().CanHold(static_cast<uint64_t>(n), 8)) return d.Cursor().Fail();
    for (int32_t k = 0; k < n && d.ok(); ++k) DumpShape(d);
}

int DumpScene(Dumper& d)
{
    // Without an arena the file ends after this number; no shapes or zones are read.
    if (d.I32("hasArena") > 0) {
        d.I32("arenaNumber");
        DumpShapes(d);
        const int32_t zones = d.I32("zoneCount");
        // The smallest zone has a number, a kind and a shape count, 12 bytes. There is no return
        // here: Fail makes ok() false, the loop does not run, and End reports the damage.
        if (zones < 0 || !d.Cursor().CanHold(static_cast<uint64_t>(zones), 12)) d.Cursor().Fail();
        for (int32_t z = 0; z < zones && d.ok(); ++z) {
            d.I32("number");
            // Only a dynamic zone stores the two extra numbers. Reading them for another kind
            // would shift every field after them.
            if (d.I32("kind") == kZoneDynamic) {
                d.I32("ledNumber");
                d.I32("markerNumber");
            }
            DumpShapes(d);
        }
    }
    return d.End();
}

// A record holds the values of its fields but not their kinds. These come from the field list at
// the head of the experiment file and must be passed in that order, or the widths read go wrong.
void DumpSessionRecord(Dumper& d, const ExperimentVersion& v, const std::vector<int32_t>& fieldKinds)
{
    // The version decides which names a record has: the photometry fields are there or not, and
    // there are up to two data file names.
    const SessionRecordLayout layout = SessionLayoutFor(v);
    d.I32("id");
    d.U16("valid");
    d.U16("source");
    if (layout.photometry) d.I32("photometrySource");
    for (const char* f : {"month", "day", "year", "dayOfWeek", "hour", "minute", "second"}) d.U16(f);
    d.Text("videoFile", 40);
    d.Text("trackFile", 40);
    if (layout.photometry) {
        d.Text("photometryVideoFile", 40);
        d.Text("photometryTrackFile", 40);
    }
    if (layout.dataNames >= 1) d.Text("dataFile", 40);
    if (layout.dataNames >= 2) d.Text("dataFile2", 40);
    for (int32_t k : fieldKinds) {
        if (k == kDescrInt) d.I32("value");
        if (k == kDescrFloat) d.F32("value");
        if (k == kDescrText) d.Text("value", 30);
        if (k == kDescrComment) d.Text("comment", 200);
    }
}

int DumpExperimentFile(Dumper& d, const std::string& path)
{
    // The version is kept as well as printed, because the layout of the session records depends on
    // it.
    ExperimentVersion v;
    v.major = d.U8("versionMajor");
    v.minor = d.U8("versionMinor");
    v.build = d.U16("versionBuild");
    d.I32("id");
    for (const char* f : {"month", "day", "year", "dayOfWeek", "hour", "minute", "second"}) d.U16(f);
    d.I32("sessionCounter");
    const int32_t n = d.I32("descriptorCount");
    // Each entry has at least a name of 40 bytes and a kind of 4. The value that follows depends
    // on the kind.
    if (n < 0 || !d.Cursor().CanHold(static_cast<uint64_t>(n), 44)) d.Cursor().Fail();
    for (int32_t k = 0; k < n && d.ok(); ++k) {
        d.Text("name", 40);
        const int32_t kind = d.I32("kind");
        if (kind == kDescrInt) d.I32("value");
        if (kind == kDescrFloat) d.F32("value");
        if (kind == kDescrText) d.Text("value", 30);
        if (kind == kDescrComment) d.Text("comment", 200);
    }
    const int32_t m = d.I32("sessionFieldCount");
    std::vector<int32_t> kinds;
    if (m < 0 || !d.Cursor().CanHold(static_cast<uint64_t>(m), 44)) d.Cursor().Fail();
    for (int32_t k = 0; k < m && d.ok(); ++k) {
        d.Text("name", 40);
        // Kept for the session records, which are read with these kinds in the same order.
        kinds.push_back(d.I32("kind"));
    }
    // Damage in the head ends the dump, since the kinds collected so far may be incomplete and the
    // records could not be read with them.
    if (!d.ok()) return d.End();
    // Session records are reached through the index beside the file.
    std::vector<uint8_t> index;
    std::vector<SessionIndexEntry> entries;
    std::string error;
    // The index has the same name with the extension ".vqif". When it cannot be read or parsed the
    // dump ends with the head, and End prints how many bytes follow.
    if (ReadDatabaseFile(StripExtension(path) + ".vqif", kMaxExperimentFileBytes, index) &&
        ParseSessionIndex(index, entries, error)) {
        for (const SessionIndexEntry& entry : entries) {
            std::printf("session record of index entry %d\n", entry.id);
            // The records are visited in the order of the index, each at the position stored
            // there.
            d.Cursor().Seek(entry.position);
            DumpSessionRecord(d, v, kinds);
            if (!d.ok()) break;
        }
        // End is called only for damage. After the jumps the cursor's place says nothing about
        // bytes left unread, so its remark on them would mislead.
        return d.ok() ? 0 : d.End();
    }
    return d.End();
}

int CmdDump(const Options& o)
{
    if (o.words.size() != 1) return Usage();
    const std::string& path = o.words[0];
    const size_t dot = path.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::vector<uint8_t> bytes;
    // A ".vqpt" file is not loaded whole but opened below for its head only. Every other kind is
    // read completely, up to 4 GiB.
    platform::FileResult r = ext == "vqpt" ? platform::FileResult::Ok() : ReadDatabaseFile(path, UINT64_C(1) << 32, bytes);
    if (ext == "vqpt") {
        std::FILE* f = nullptr;
        uint64_t size = 0;
        r = platform::OpenRegularFile(path, UINT64_C(1) << 42, &f, &size);
        if (r) {
            bytes.resize(static_cast<size_t>(std::min<uint64_t>(size, kMaxPhotometryHeadBytes)));
            // The first resize makes room for the smaller of the file size and the head limit; the
            // second cuts the buffer to what was really read. The byte count printed below is
            // therefore that of the head for this kind.
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
            std::fclose(f);
        }
    }
    if (!r) return Fail(r.message());
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    Dumper d(bytes);
    if (ext == "vqxf") return DumpExperimentFile(d, path);
    if (ext == "vqif") {
        const int32_t n = d.I32("count");
        // An index entry is a 4-byte id and an 8-byte position, 12 bytes in all.
        if (n < 0 || !d.Cursor().CanHold(static_cast<uint64_t>(n), 12)) d.Cursor().Fail();
        for (int32_t k = 0; k < n && d.ok(); ++k) {
            d.I32("session id");
            d.U64("position");
        }
        return d.End();
    }
    if (ext == "vqov") {
        const int32_t n = d.I32("count");
        // An overlay entry is 4 + 40 + 200 = 244 bytes: the id, the name and the description.
        if (n < 0 || !d.Cursor().CanHold(static_cast<uint64_t>(n), 244)) d.Cursor().Fail();
        for (int32_t k = 0; k < n && d.ok(); ++k) {
            d.I32("id");
            d.Text("name", 40);
            d.Text("description", 200);
        }
        return d.End();
    }
    if (ext == "vqes") {
        // An exclusion file of no bytes is accepted as it is; reading a count from it would report
        // damage.
        if (bytes.empty()) return 0;
        const int32_t n = d.I32("count");
        if (n < 0 || !d.Cursor().CanHold(static_cast<uint64_t>(n), 4)) d.Cursor().Fail();
        for (int32_t k = 0; k < n && d.ok(); ++k) d.I32("session id");
        return d.End();
    }
    if (ext == "vqap") {
        const int32_t n = d.I32("elementCount");
        // The three common values are stored only when there is at least one element.
        if (n > 0) {
            d.I32("commonFlag");
            d.I32("commonValue1");
            d.I32("commonValue2");
        }
        for (int32_t k = 0; k < n && d.ok(); ++k) {
            d.I32("element");
            // Form 1 has three more numbers than the others: an index before the flags and two
            // element flags after them.
            const int32_t form = d.I32("form");
            if (form == 1) d.I32("index");
            for (const char* f : {"flag1", "flag2", "flag3"}) d.I32(f);
            if (form == 1) {
                d.I32("elementFlag1");
                d.I32("elementFlag2");
            }
        }
        return d.End();
    }
    if (ext == "vqbg") {
        const int32_t w = d.I32("width");
        const int32_t h = d.I32("height");
        // The pixels are not printed, only compared with the size the header promises: 640 x 480
        // needs 1228800 bytes. Negative sides count as 0 in the product. A mismatch is shown in
        // the text but does not change the exit status.
        std::printf("%8zu  %-22s %zu bytes (%s a %d x %d x 4 image)\n", d.Cursor().Position(), "pixels",
                    d.Cursor().Remaining(),
                    static_cast<uint64_t>(d.Cursor().Remaining()) == 4ull * static_cast<uint64_t>(w < 0 ? 0 : w) *
                                                                      static_cast<uint64_t>(h < 0 ? 0 : h)
                        ? "exactly"
                        : "not",
                    w, h);
        return d.ok() ? 0 : 1;
    }
    if (ext == "vqsc") return DumpScene(d);
    // A calibration has a fixed layout without counts, so the order and the types of these reads
    // are the whole description of it.
    if (ext == "vqcb") {
        d.U8("useCalibration");
        d.I32("units");
        d.I32("calibrationType");
        for (const char* f : {"colour 1", "colour 2", "colour 3", "colour 4"}) d.U8(f);
        for (const char* f : {"bar x1", "bar y1", "bar x2", "bar y2"}) d.I32(f);
        d.F64("numUnits");
        for (const char* f : {"horizontal x1", "horizontal y1", "horizontal x2", "horizontal y2"}) d.I32(f);
        d.F64("numHorizUnits");
        for (const char* f : {"vertical x1", "vertical y1", "vertical x2", "vertical y2"}) d.I32(f);
        d.F64("numVertUnits");
        return d.End();
    }
    if (ext == "vqpt") {
        PhotometryHead head;
        std::string error;
        // This kind is parsed as a whole instead of field by field, so no offsets are printed and
        // damage is reported with the parser's own reason.
        if (!ParsePhotometryHead(bytes, head, error)) return Fail(path + ": " + error);
        std::printf("layoutVersion %u\nheaderValue %d\nfibres %zu\n", head.layoutVersion, head.headerValue,
                    head.zones.size());
        for (const PhotometryZone& z : head.zones) {
            std::printf("fibre %d \"%s\" threshold %d windows %g %g %g, %zu shapes\n", z.number, z.name.c_str(),
                        z.threshold, z.windows[0], z.windows[1], z.windows[2], z.shapes.size());
            for (const PhotometryShape& s : z.shapes)
                std::printf("  shape %u operation %d x %g y %g half %g %g angle %g points %zu\n", s.id, s.operation,
                            static_cast<double>(s.x), static_cast<double>(s.y), static_cast<double>(s.halfWidth),
                            static_cast<double>(s.halfHeight), static_cast<double>(s.angle), s.points.size());
        }
        return 0;
    }
    // Reached only after the file has been read, so a missing file is reported as such and not as
    // an unknown kind.
    return Fail("no database file kind for \"" + path + "\"");
}

// Gives 0 or 1, so that the caller can combine the results of several files with an or.
int WriteOutput(const std::string& path, const std::string& text)
{
    const platform::FileResult r = platform::WriteFileReplacing(path, text);
    return r ? 0 : Fail(r.message());
}

int CmdAnalyze(const Options& o)
{
    if (o.words.size() != 2) return Usage();
    const int sources = SourcesOption(o, kMaxSources);
    if (sources < 0) return Usage();
    CountedSources live(sources);
    KST_ExperimentList& list = ExperimentDb();
    KST_Experiment* e = Open(list, o.words[0], o.words[1]);
    if (e == nullptr) return Fail("no experiment \"" + o.words[1] + "\" in " + o.words[0]);
    // -1 stands for no grouping variable. It is set explicitly so that nothing loaded with the
    // experiment decides the grouping.
    e->groupingVariable = -1;
    if (o.values.count("group") != 0) {
        const std::string name = o.Get("group");
        for (size_t v = 0; v < e->sessionVariableDefs.size(); ++v)
            if (e->sessionVariableDefs[v]->GetName() == name) e->groupingVariable = static_cast<int32_t>(v);
        if (e->groupingVariable < 0) return Fail("no session variable \"" + name + "\"");
    }
    // The default window is set first and --from and --to replace its ends one by one. An option
    // left out keeps the first session's value, cut to whole seconds.
    list.SetTimeWindowFromFirstSession();
    TimeWindow& w = list.GetTimeWindow();
    int from = static_cast<int>(w.startTime), to = static_cast<int>(w.endTime);
    // The defaults pass through the same test, so a first session shorter than one second is
    // refused unless --to is given.
    if ((o.values.count("from") != 0 && !ParseInt(o.Get("from"), from)) ||
        (o.values.count("to") != 0 && !ParseInt(o.Get("to"), to)) || from < 0 || to <= from)
        return Fail("the interval needs 0 <= --from < --to (whole seconds)");
    w.SetSeconds(from, to);
    // Needs the grouping variable settled above.
    list.BuildGroups(e->groupingVariable);

    // The elements of the sources the sessions were recorded with: the first session's scene.
    const std::string overlay = list.CurrentOverlayFolder();
    // Takes the first included session whose scene can be read and parsed; sessions that fail this
    // are passed over without a message.
    SceneFile scene;
    for (const auto& t : e->sessions) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (t->included != 0 && !overlay.empty() && ReadDatabaseFile(overlay + t->dataFile, kMaxSceneFileBytes, bytes) &&
            ParseSceneFile(bytes, scene, error))
            break;
    }
    // The elements are rebuilt from the scene before the parameters are read into them. The other
    // order would lose the parameters. A parameter file that cannot be read does not stop the
    // analysis.
    list.GetAnalysisElements().Rebuild(scene.hasArena > 0, static_cast<int>(scene.zones.size()), 0);
    if (!overlay.empty()) (void)list.ReadAnalysisParameters(overlay + e->name + ".vqap");

    AnalysisInput input = CurrentAnalysisInput(list);
    std::string speed, speedError;
    const bool wantSpeed = o.values.count("speed") != 0;
    // The speed table is made before the start because the input is moved into the runner there
    // and cannot be used afterwards.
    if (wantSpeed && !InstantSpeedCsv(input, speed, speedError)) return Fail(speedError);
    SessionAnalysisRunner& runner = AnalysisRunner();
    if (!runner.Start(std::move(input), 0)) return Fail("the analysis could not start");
    // The results are fetched only after the run has ended; a null pointer then means that it did
    // not complete.
    runner.Join();
    const std::shared_ptr<const AnalysisResults> results = runner.Results();
    if (!results) return Fail("the analysis did not finish");
    // Goes to standard error, so that standard output holds nothing but the table when --out is
    // not given.
    std::fprintf(stderr, "analysed %zu session(s) in %zu group(s), %d s to %d s\n", results->sessions.size(),
                 results->groups.size(), from, to);
    const std::string table = GroupStatisticsCsv(*results);
    // The outputs are written one after the other even when one fails; the status is 1 if any of
    // them did.
    int rc = 0;
    if (o.values.count("out") != 0) {
        rc |= WriteOutput(o.Get("out"), table);
    } else {
        std::fputs(table.c_str(), stdout);
    }
    if (o.values.count("per-session") != 0) rc |= WriteOutput(o.Get("per-session"), ResultsPerSessionCsv(*results));
    if (wantSpeed) rc |= WriteOutput(o.Get("speed"), speed);
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    const Options o = Parse(argc, argv, 2);
    if (o.bad) return Usage();
    // The log and the prompts are attached before any command runs, so that messages from the
    // database code reach the console from the start.
    StderrLog log;
    MorvLog::Instance().Subscribe(&log);
    ConsolePrompts prompts;
    SetPrompts(&prompts);
    int result = 2;
    if (command == "create") {
        result = CmdCreate(o);
    } else if (command == "list") {
        result = CmdList(o);
    } else if (command == "show") {
        result = CmdShow(o);
    } else if (command == "append") {
        result = CmdAppend(o);
    } else if (command == "exclude") {
        result = CmdExclude(o);
    } else if (command == "job") {
        result = CmdJob(o);
    } else if (command == "dump") {
        result = CmdDump(o);
    } else if (command == "analyze") {
        result = CmdAnalyze(o);
    } else {
        result = Usage();
    }
    // The experiments are released while the prompts and the log are still attached. Both are then
    // detached, because they are locals of main and the global objects would otherwise keep
    // pointers to them.
    ExperimentDb().ClearExperiments();
    SetPrompts(nullptr);
    MorvLog::Instance().Unsubscribe(&log);
    return result;
}
