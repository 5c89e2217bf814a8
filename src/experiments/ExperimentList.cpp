/*
 * Loads experiments from the folders under a root, keeps one of them current and appends new
 * sessions to its files. ScanDatabase and OpenExperiment fill experiments_ through LoadFolder and
 * LoadExperiment; the current experiment is a position in that vector, -1 for none. RecordSession
 * adds a session in memory and lets AppendSession write it, undoing the addition if that fails.
 * Loading takes a shared database lock, appending an exclusive one. Live engine state comes
 * through sources_. Groups, camera counts and the time window are computed from the sessions on
 * request, and recording a session does not refresh them.
 */
#include "experiments/ExperimentList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "experiments/DatabaseFiles.h"
#include "experiments/DatabaseLock.h"
#include "experiments/ExperimentFiles.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "platform/Clock.h"
#include "platform/FileAttributes.h"
#include "platform/NumberText.h"
#include "recording/RecordingNames.h"
#include "zones/Arena.h"

namespace kst {

namespace {

// stat follows links, so a link to a regular file counts as one. A failing stat, as for a missing
// path, gives false.
bool IsFile(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Entries of a folder (not "." and ".."), sorted so that a scan does not depend on the order the
// file system lists them in.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    // A folder that cannot be opened looks the same as an empty one to the caller.
    if (d == nullptr) return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string Upper(std::string s)
{
    // The cast to unsigned char is required: toupper is undefined for negative values other than
    // EOF, and a plain char may be negative for non-ASCII bytes.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// One reading of a folder that answers the scan's questions about bare names inside it: a
// session's files are looked up in the listing instead of one path walk per file, and the file
// system is asked only where the listing cannot answer (a link, an unknown entry type, and
// whether an existing file can be read).
class FolderListing {
public:
    // On failure the listing stays empty, and lookups then answer that there is no such file.
    // Files created after construction are not seen.
    explicit FolderListing(const std::string& folder)
    {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        // fdopendir takes over the descriptor it is given and closedir closes it. Handing over a
        // duplicate keeps fd_ open for the later fstatat and faccessat calls.
        const int copy = ::dup(fd_);
        DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr;
        if (d == nullptr) {
            if (copy >= 0) ::close(copy);
            return;
        }
        while (const dirent* e = ::readdir(d)) {
            const std::string_view n = e->d_name;
            if (n != "." && n != "..") entries_.push_back({std::string(n), e->d_type});
        }
        ::closedir(d);
        // Find searches by halving, so the entries must be in name order.
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    }
    ~FolderListing()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time in its destructor.
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    struct Entry {
        std::string name;
        unsigned char type;
    };
    const std::vector<Entry>& Entries() const { return entries_; }

    // A regular file, following a link, as stat would say.
    bool IsFile(const std::string& name) const { return IsFile(Find(name)); }
    // Only links and entries of unknown type cost a system call, with flags 0 so that links are
    // followed. Null, the result of a failed Find, gives false.
    bool IsFile(const Entry* e) const
    {
        if (e == nullptr) return false;
        if (e->type == DT_REG) return true;
        if (e->type != DT_LNK && e->type != DT_UNKNOWN) return false;
        struct stat st{};
        return ::fstatat(fd_, e->name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    // A regular file that exists but cannot be opened for reading.
    bool IsUnreadableFile(const std::string& name) const
    {
        const Entry* e = Find(name);
        // IsFile must come first, as it rejects the null that Find returns for an absent name. A
        // missing file is therefore not unreadable, just absent.
        return IsFile(e) && ::faccessat(fd_, e->name.c_str(), R_OK, 0) != 0;
    }

private:
    // lower_bound stops at the first name not less than the one sought, which may be a different
    // one, hence the comparison. The pointer stays good because entries_ does not change after
    // construction.
    const Entry* Find(const std::string& name) const
    {
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                                         [](const Entry& a, const std::string& n) { return a.name < n; });
        return it != entries_.end() && it->name == name ? &*it : nullptr;
    }

    int fd_ = -1;
    std::vector<Entry> entries_;
};

// One above the highest 5-digit number after today's date in the names of the folder's .AVI and
// .VQTK files; 1 without any.
int NextRecordingNumber(const FolderListing& folder)
{
    const std::string date = FormatRecordingDate(platform::GetLocalTime());
    int highest = 0;
    for (const FolderListing::Entry& entry : folder.Entries()) {
        const std::string& n = entry.name;
        if (n.compare(0, date.size(), date) != 0) continue;
        const size_t dot = n.find_last_of('.');
        if (dot == std::string::npos) continue;
        const std::string ext = Upper(n.substr(dot + 1));
        // The extension is compared first, because the file test may need a system call.
        if ((ext != "AVI" && ext != "VQTK") || !folder.IsFile(&entry)) continue;
        const std::string base = n.substr(0, dot);
        // The number is taken from characters 9 to 13: if they read 00007 and no other file is
        // higher, the result is 8. Short names give an empty string, which strtol turns into 0,
        // and so does text that does not start with a number.
        const std::string digits = base.size() > 8 ? base.substr(8, 5) : std::string();
        highest = std::max(highest, static_cast<int>(std::strtol(digits.c_str(), nullptr, 10)));
    }
    return highest + 1;
}

} // namespace

// Null selects EngineSources(), here and in SetSources, so the other methods use sources_ without
// testing it.
KST_ExperimentList::KST_ExperimentList(ExperimentLiveSources* sources)
    : sources_(sources != nullptr ? sources : &EngineSources())
{
}

// The overlay job is joined first, so it has ended before the experiments and groups are released.
KST_ExperimentList::~KST_ExperimentList()
{
    JoinOverlayJob();
    ClearExperiments();
    ClearGroups();
}

void KST_ExperimentList::SetSources(ExperimentLiveSources* sources)
{
    sources_ = sources != nullptr ? sources : &EngineSources();
}

// Ensures the trailing slash that later path building depends on, since names are appended to
// root_ directly. An empty folder stays empty; a slash added to it would name the root of the file
// system.
void KST_ExperimentList::SetRecordingFolder(const std::string& folder)
{
    root_ = folder;
    if (!root_.empty() && root_.back() != '/') root_ += '/';
}

// An index outside the list means no current experiment. The current overlay is not touched here,
// so a caller that switches experiments has to set it too, as OpenExperiment does.
void KST_ExperimentList::SetCurExperimentIndex(int i)
{
    curExperiment_ = i >= 0 && i < static_cast<int>(experiments_.size()) ? i : -1;
}

// The range is tested again on reading, although the setter has done so, because curExperiment_ is
// a bare position and the vector can shrink after it was set.
const KST_Experiment* KST_ExperimentList::CurrentExperiment() const
{
    return curExperiment_ >= 0 && curExperiment_ < static_cast<int>(experiments_.size())
               ? experiments_[static_cast<size_t>(curExperiment_)].get()
               : nullptr;
}

KST_Experiment* KST_ExperimentList::CurrentExperiment()
{
    return const_cast<KST_Experiment*>(static_cast<const KST_ExperimentList*>(this)->CurrentExperiment());
}

KST_Experiment* KST_ExperimentList::Experiment(int i)
{
    return i >= 0 && i < static_cast<int>(experiments_.size()) ? experiments_[static_cast<size_t>(i)].get() : nullptr;
}

int KST_ExperimentList::FindExperiment(const std::string& name) const
{
    for (size_t i = 0; i < experiments_.size(); ++i)
        if (experiments_[i]->name == name) return static_cast<int>(i);
    return -1;
}

// Replaces whatever was loaded before, so earlier pointers to experiments are dead after this
// call. The returned pointer belongs to the list and lasts until the experiments are next cleared.
KST_Experiment* KST_ExperimentList::OpenExperiment(const std::string& root, const std::string& name)
{
    // One experiment's files are read, not the whole database's.
    ClearExperiments();
    SetRecordingFolder(root);
    // The name is joined to root_ in LoadFolder, so one with a folder part is turned away here.
    // The shared lock lives only in this block and covers just the reading of the files.
    if (IsBareFileName(name) && IsDirectory(root_)) {
        const DatabaseLock lock(root_, DatabaseLock::Mode::kShared);
        LoadFolder(name);
    }
    const int i = FindExperiment(name);
    SetCurExperimentIndex(i);
    if (i < 0) return nullptr;
    // The first overlay becomes current if there is one. This comes after the experiment is
    // chosen, because ClearExperiments has reset both positions.
    SetCurrentOverlay(experiments_[static_cast<size_t>(i)]->overlays.empty() ? -1 : 0);
    return experiments_[static_cast<size_t>(i)].get();
}

// Both positions are reset before the experiments are destroyed, so CurrentExperiment never refers
// to one that is going away.
void KST_ExperimentList::ClearExperiments()
{
    curExperiment_ = -1;
    curOverlay_ = -1;
    while (!experiments_.empty()) experiments_.pop_back();
}

bool KST_ExperimentList::HasSessions() const
{
    const KST_Experiment* e = CurrentExperiment();
    return e != nullptr && !e->sessions.empty();
}

// Not the negation of HasSessions: without a current experiment both return false.
bool KST_ExperimentList::HasNoSessions() const
{
    const KST_Experiment* e = CurrentExperiment();
    return e != nullptr && e->sessions.empty();
}

// Marks the first n slots with 1 and the rest with 0, so n = 2 leaves 1, 1, 0 and so on. The loop
// also stops at kMaxSources, the limit of the table. CountSessions replaces these marks with real
// counts.
void KST_ExperimentList::SetCameraCount(int n)
{
    cameraCount_ = n;
    cameraSessions_.fill(0);
    for (int i = 0; i < n && i < kMaxSources; ++i) cameraSessions_[static_cast<size_t>(i)] = 1;
}

// True only if there are sessions and they all come from source 0 without a second source for
// photometry. A photometrySource of 0 or -1 does not count as a second source.
bool KST_ExperimentList::IsSingleSourceExperiment(int i) const
{
    if (i < 0 || i >= static_cast<int>(experiments_.size())) return false;
    const KST_Experiment& e = *experiments_[static_cast<size_t>(i)];
    if (e.sessions.empty()) return false;
    for (const auto& s : e.sessions)
        if (s->source != 0 || s->photometrySource > 0) return false;
    return true;
}

void KST_ExperimentList::SetExperimentMarked(int i)
{
    if (KST_Experiment* e = Experiment(i)) e->marked = 1;
}

void KST_ExperimentList::ClearExperimentMarked(int i)
{
    if (KST_Experiment* e = Experiment(i)) e->marked = 0;
}

bool KST_ExperimentList::IsExperimentMarked(int i) const
{
    return i >= 0 && i < static_cast<int>(experiments_.size()) && experiments_[static_cast<size_t>(i)]->marked != 0;
}

void KST_ExperimentList::ClearAllMarked()
{
    for (auto& e : experiments_) e->marked = 0;
}

// The folder is named by the overlay's stored id, not by its position: an overlay at position 1
// with id 7 lives in "Overlays/7/". ParseOverlayList refuses repeated ids, so two overlays of a
// loaded list never share a folder.
std::string KST_ExperimentList::OverlayFolder(const KST_Experiment& e, int o) const
{
    if (o < 0 || o >= static_cast<int>(e.overlays.size())) return {};
    return ExperimentFolder(e) + "Overlays/" + std::to_string(e.overlays[static_cast<size_t>(o)].id) + "/";
}

std::string KST_ExperimentList::CurrentExperimentFolder() const
{
    const KST_Experiment* e = CurrentExperiment();
    return e != nullptr ? ExperimentFolder(*e) : std::string();
}

// Before 4.1.2 the settings lie in the experiment folder itself, so no overlay is needed. From
// 4.1.2 on, having no current overlay gives an empty string.
std::string KST_ExperimentList::CurrentOverlayFolder() const
{
    const KST_Experiment* e = CurrentExperiment();
    if (e == nullptr) return {};
    if (!e->IsVersionAtLeast412()) return ExperimentFolder(*e);
    return OverlayFolder(*e, curOverlay_);
}

std::string KST_ExperimentList::CurrentOverlaySettingsPath() const
{
    const KST_Experiment* e = CurrentExperiment();
    const std::string folder = CurrentOverlayFolder();
    // Without the test for an empty folder the result would be a bare file name, resolved against
    // the working directory.
    return e != nullptr && !folder.empty() ? folder + e->name + ".vqst" : std::string();
}

std::string KST_ExperimentList::CurrentOverlayName() const
{
    const KST_Experiment* e = CurrentExperiment();
    if (e == nullptr || curOverlay_ < 0 || curOverlay_ >= static_cast<int>(e->overlays.size())) return {};
    return e->overlays[static_cast<size_t>(curOverlay_)].name;
}

// ------------------------------------------------------------------ scanning and loading

void KST_ExperimentList::ScanDatabase(const std::string& folder, bool checkSessionFiles)
{
    ClearExperiments();
    SetRecordingFolder(folder);
    if (!IsDirectory(root_)) return;
    // Writers of other processes finish their records before the files are read.
    const DatabaseLock lock(root_, DatabaseLock::Mode::kShared);
    // LoadExperiment reads this member to decide whether to test the readability of data files. It
    // applies to this scan only and is set back to true afterwards.
    checkSessionFiles_ = checkSessionFiles;
    for (const std::string& name : FolderEntries(root_)) LoadFolder(name);
    checkSessionFiles_ = true;
    // Folders were read in name order. Sorting moves experiments to other positions, which does no
    // harm here because no experiment is current yet.
    SortById();
}

// The files must carry the folder's name: for "Maze" they are "Maze/Maze.vqxf" and
// "Maze/Maze.vqif". Beside these two, an overlay list or a settings file has to exist, otherwise
// the folder is passed over without a message. A name already listed is not loaded again.
void KST_ExperimentList::LoadFolder(const std::string& name)
{
    const std::string p = root_ + name;
    if (!IsDirectory(p) || ExperimentExists(name)) return;
    const std::string base = p + "/" + name;
    if (!IsFile(base + ".vqxf") || !IsFile(base + ".vqif")) return;
    // A folder that holds both a settings file and an overlay list is loaded once, with its
    // overlays.
    if (IsFile(base + ".vqov")) {
        LoadExperiment(p + "/", name, base + ".vqxf", base + ".vqif", base + ".vqov");
    } else if (IsFile(base + ".vqst")) {
        LoadExperiment(p + "/", name, base + ".vqxf", base + ".vqif", "");
    }
}

// Builds the experiment in a local object and adds it to the list only once head and index have
// parsed, so a failure leaves the list unchanged. Damage to a single session or to the overlay
// list costs only that part.
bool KST_ExperimentList::LoadExperiment(const std::string& folderIn, const std::string& name,
                                        const std::string& experimentFile, const std::string& indexFile,
                                        const std::string& overlayFile)
{
    std::string folder = folderIn;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::vector<uint8_t> xf, xi;
    platform::FileResult r = ReadDatabaseFile(experimentFile, kMaxExperimentFileBytes, xf);
    // The index is read only if the experiment file could be, so r holds the first error for the
    // log.
    if (r) r = ReadDatabaseFile(indexFile, kMaxExperimentFileBytes, xi);
    if (!r) {
        KST_LOG(0, "C640", "Experiment \"%s\" is not listed: %s", name.c_str(), r.message().c_str());
        return false;
    }
    auto e = std::make_unique<KST_Experiment>();
    e->name = name;
    std::string error;
    ByteCursor head(xf);
    std::vector<SessionIndexEntry> index;
    if (!ParseExperimentHead(head, *e, error) || !ParseSessionIndex(xi, index, error)) {
        KST_LOG(0, "C640", "Experiment \"%s\" is not listed: %s", name.c_str(), error.c_str());
        return false;
    }
    const int active = sources_->ActiveSourceCount();
    const SessionRecordLayout layout = SessionLayoutFor(e->version);
    const FolderListing experimentFiles(folder);
    // Layouts with two or four names keep their data files in overlay folders, and folder 0 stands
    // for them all in this test. The layout with one name keeps the data file in the experiment
    // folder. The optional leaves the extra folder unread when the test is not wanted.
    std::optional<FolderListing> masterFiles;
    if (checkSessionFiles_ && (layout.dataNames == 4 || layout.dataNames == 2))
        masterFiles.emplace(folder + "Overlays/0/");
    for (const SessionIndexEntry& entry : index) {
        auto s = std::make_unique<KST_Trial>();
        // The position and id come from the index, the bytes from the experiment file. A record
        // that does not load is left out, and the loop goes on with the next entry.
        const SessionRecordRead read = ParseSessionRecord(xf, entry.position, *e, entry.id, *s);
        if (read == SessionRecordRead::kSkipped) continue;
        if (read == SessionRecordRead::kOtherId) {
            // The index is not repaired, but a session it no longer reaches is never lost unseen.
            KST_LOG(0, "C652",
                    "Experiment \"%s\": the index names session %d at a record of session %d; that session is not "
                    "listed",
                    name.c_str(), entry.id, s->id);
            continue;
        }
        if (read == SessionRecordRead::kDamaged) {
            KST_LOG(0, "C641", "Experiment \"%s\": the record of session %d is damaged and was skipped", name.c_str(),
                    entry.id);
            continue;
        }
        // Out-of-range sources never index a per-source table.
        if (s->source >= active) s->included = 0;
        // An unusable photometry source is only dropped, while an unusable main source, above,
        // excludes the session from analysis.
        if (layout.photometry && (s->photometrySource < 0 || s->photometrySource >= active)) s->photometrySource = -1;
        // Names are tested before the lookups below, which then see an empty string for a refused
        // name. The call to FlagUnusableName precedes clear() because it logs the name through a
        // reference.
        for (std::string* n : {&s->videoFile, &s->trackFile, &s->photometryVideoFile, &s->photometryTrackFile,
                               &s->dataFile, &s->dataFile2}) {
            if (!IsBareFileName(*n)) FlagUnusableName(*e, *s, *n), n->clear();
        }
        // Only a data file that exists but cannot be read excludes the session; a missing one does
        // not.
        if (masterFiles) {
            for (const std::string* n : {&s->dataFile, &s->dataFile2})
                if (!n->empty() && masterFiles->IsUnreadableFile(*n)) s->included = 0;
        } else if (checkSessionFiles_ && layout.dataNames == 1) {
            if (!s->dataFile.empty() && experimentFiles.IsUnreadableFile(s->dataFile)) s->included = 0;
        }
        // The track file is required whatever checkSessionFiles_ says, and its absence excludes
        // the session but keeps it in the list.
        if (s->trackFile.empty() || !experimentFiles.IsFile(s->trackFile)) s->included = 0;
        e->sessions.push_back(std::move(s));
    }
    if (!overlayFile.empty() && e->IsVersionAtLeast412()) {
        std::vector<uint8_t> ov;
        platform::FileResult o = ReadDatabaseFile(overlayFile, kMaxExperimentFileBytes, ov);
        // The parser leaves overlays alone when it refuses a list, so the experiment is still
        // added, just without overlays.
        if (o && !ParseOverlayList(ov, e->overlays, error)) {
            KST_LOG(0, "C643", "Experiment \"%s\": the overlay list is refused (%s)", name.c_str(), error.c_str());
        } else if (!o) {
            KST_LOG(0, "C643", "Experiment \"%s\": the overlay list is refused (%s)", name.c_str(),
                    o.message().c_str());
        }
    }
    // The reference stays good after the move, since only the owning pointer goes into the vector
    // and the object itself stays put.
    KST_Experiment& added = *e;
    experiments_.push_back(std::move(e));
    // If the folder loaded from is the experiment's own, the listing at hand answers the question
    // without reading the folder again.
    if (ExperimentFolder(added) == folder) {
        added.nextFileNumber = NextRecordingNumber(experimentFiles);
    } else {
        ScanRecordingNumbers(added);
    }
    return true;
}

// Excludes the session and marks its data as failed. The caller clears the name itself, after this
// has logged it.
void KST_ExperimentList::FlagUnusableName(const KST_Experiment& e, KST_Trial& s, const std::string& name)
{
    KST_LOG(0, "C642", "Experiment \"%s\": session %d names the file \"%s\" outside the experiment folder; the session is excluded",
            e.name.c_str(), s.id, name.c_str());
    s.included = 0;
    s.SetDataWriteFailed(true);
}

void KST_ExperimentList::SortById()
{
    // Neighbour exchanges: equal ids keep their order.
    std::stable_sort(experiments_.begin(), experiments_.end(),
                     [](const auto& a, const auto& b) { return a->id < b->id; });
}

void KST_ExperimentList::ScanRecordingNumbers(KST_Experiment& e)
{
    e.nextFileNumber = NextRecordingNumber(FolderListing(ExperimentFolder(e)));
}

// ------------------------------------------------------------------ appending

bool KST_ExperimentList::RecordSession(int source, const KST_Trial& session)
{
    KST_Experiment* e = CurrentExperiment();
    if (e == nullptr || source < 0 || source >= kMaxSources) return false;
    auto s = std::make_unique<KST_Trial>();
    s->CopyFrom(session);
    // A negative id asks for the next free one. AppendSession may still raise it when the files
    // turn out to be ahead of memory.
    if (s->id < 0) s->id = e->sessionCounter + 1;
    s->source = static_cast<uint16_t>(source);
    e->sessions.push_back(std::move(s));
    const int previous = e->lastSessionOfSource[static_cast<size_t>(source)];
    // AppendSession finds the session to write through this position, so it has to be set before
    // the call.
    e->lastSessionOfSource[static_cast<size_t>(source)] = static_cast<int32_t>(e->sessions.size() - 1);
    const bool first = e->sessions.size() == 1 && curSession_ < 0;
    if (first) curSession_ = 0;
    if (AppendSession(source)) return true;
    e->sessions.pop_back();
    e->lastSessionOfSource[static_cast<size_t>(source)] = previous;
    if (first) curSession_ = -1;
    return false;
}

// Writes the session at lastSessionOfSource to the end of both files and then its data files.
// Success depends on the database files alone. RecordSession has already added the session to the
// vector, and this method does not remove it on failure.
bool KST_ExperimentList::AppendSession(int source)
{
    KST_Experiment* e = CurrentExperiment();
    if (e == nullptr || source < 0 || source >= kMaxSources) return false;
    const int at = e->lastSessionOfSource[static_cast<size_t>(source)];
    if (at < 0 || at >= static_cast<int>(e->sessions.size())) return false;
    KST_Trial& s = *e->sessions[static_cast<size_t>(at)];
    const std::string folder = ExperimentFolder(*e);
    // From the counters read here to the last byte written, no other process reads or writes the
    // database.
    DatabaseLock lock(root_, DatabaseLock::Mode::kExclusive);
    InPlaceFile xf, xi;
    platform::FileResult r = xf.Open(folder + e->name + ".vqxf");
    if (r) r = xi.Open(folder + e->name + ".vqif");
    bool ok = r.ok();
    // The sizes before writing serve twice: xfEnd is the position stored in the index entry, and
    // both are the lengths to cut back to if a write fails.
    const uint64_t xfEnd = xf.Size(), xiEnd = xi.Size();
    // Another process may have appended since the experiment was read: the files' own counter
    // decides the new session's id and count, and the record goes after everything on disk.
    int32_t stored = e->sessionCounter;
    uint8_t field[4];
    if (ok && xf.ReadAt(kExperCounterOffset, field)) {
        const int32_t onDisk = ByteView(field).I32(0);
        // INT32_MAX is refused because adding one to it below would overflow.
        if (onDisk > stored && onDisk < INT32_MAX) stored = onDisk;
    }
    // Suppose memory counts 7 sessions and the file 9: the session was given id 8, which is taken,
    // so it becomes 10 and the counter 10 as well. If both count 7, the id 8 stays.
    if (s.id <= stored && e->sessionCounter < stored) s.id = stored + 1;
    const int32_t counter = stored + 1;
    if (ok) {
        // Record and index entry first, counters last: until the counters are written the file
        // still describes the sessions it had.
        ByteWriter rec;
        EncodeSessionRecord(rec, *e, s);
        ByteWriter entry;
        entry.I32(s.id);
        entry.U64(xfEnd);
        ByteWriter count;
        count.I32(counter);
        // The order matters, and a failed write stops the chain. The same number goes to the start
        // of the index as its entry count and to the experiment's head as its session counter, so
        // the two stay equal.
        ok = xf.WriteAt(xfEnd, rec.bytes()) && xi.WriteAt(xiEnd, entry.bytes()) &&
             xi.WriteAt(0, count.bytes()) && xf.WriteAt(kExperCounterOffset, count.bytes());
        if (!ok) {
            // Cutting both files back and writing the old counters again undoes whatever part of
            // the chain succeeded. The results are ignored, since the append is reported as failed
            // anyway.
            ByteWriter old;
            old.I32(stored);
            xf.Truncate(xfEnd);
            xi.Truncate(xiEnd);
            (void)xi.WriteAt(0, old.bytes());
            (void)xf.WriteAt(kExperCounterOffset, old.bytes());
        }
        // Closing can report an error that the writes did not, so a failed close also makes the
        // append fail.
        const platform::FileResult c1 = xf.Close();
        const platform::FileResult c2 = xi.Close();
        if (ok && !c1) r = c1;
        if (ok && !c2) r = c2;
        if (ok && (!c1 || !c2)) ok = false;
        // If a write failed, r still holds the success of opening the files, and the message needs
        // a reason of its own.
        if (!ok && r) r = platform::FileResult::Fail(folder + e->name + ".vqxf: the session could not be written");
    }
    if (!ok) {
        // Other processes need not wait for the user to read the box.
        lock.Release();
        KST_LOG(0, "C645", "The session of source %d could not be stored in experiment \"%s\": %s", source + 1,
                e->name.c_str(), r.message().c_str());
        Prompts().ShowMessage("C645 The session could not be stored in the experiment: " + r.message(),
                              PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    // Set only after the files are closed without error, so a failed attempt leaves the counter as
    // it was.
    e->sessionCounter = counter;
    // Data files: their failures only flag the session.
    if (e->IsVersion411()) {
        WriteSessionScene(folder + s.dataFile, s);
    } else if (e->IsVersionAtLeast412()) {
        // From 4.1.2 on, every overlay whose folder exists gets its own scene and calibration
        // file, so that overlays can differ later. Absent folders are skipped, not created.
        for (size_t o = 0; o < e->overlays.size(); ++o) {
            const std::string f = OverlayFolder(*e, static_cast<int>(o));
            if (!IsDirectory(f)) continue;
            WriteSessionScene(f + s.dataFile, s);
            WriteSessionCalibration(f + s.dataFile2, s);
            // The length test guards the subtraction below, which would wrap around for shorter
            // names. It replaces the last four characters and keeps the dot: "name.abcd" becomes
            // "name.vqbg".
            if (s.dataFile2.size() >= 4 && sources_->TrackingMode() == 1) {
                // This pointer hides the database lock of the same name. The engine lock is held
                // over both the question whether an image exists and its saving, so the answer
                // still holds when the image is written.
                platform::RecursiveLock* lock = sources_->EngineLock(s.source);
                if (lock != nullptr) {
                    platform::ScopedLock g(*lock);
                    if (sources_->HasBackgroundImage(s.source)) {
                        const std::string bg = f + s.dataFile2.substr(0, s.dataFile2.size() - 4) + "vqbg";
                        sources_->SaveBackgroundImage(s.source, bg);
                    }
                }
            }
        }
    }
    return true;
}

// ------------------------------------------------------------------ counts, durations, groups

void KST_ExperimentList::CountSessionsPerCamera() { CountSessions(false); }

void KST_ExperimentList::CountSessionsPerCameraAndPhotometry() { CountSessions(true); }

// Sessions from sources 0, 0 and 2 give the counts 2, 0, 1 and a highest source of 2, so three
// cameras; with only two active sources the result is capped at 2. With no session counted,
// cameraCount_ stays 1.
void KST_ExperimentList::CountSessions(bool photometry)
{
    cameraCount_ = 1;
    cameraSessions_.fill(0);
    const KST_Experiment* e = CurrentExperiment();
    if (e == nullptr || e->sessions.empty()) return;
    int highest = -1;
    for (const auto& s : e->sessions) {
        // A stored source beyond the slot table is not counted.
        if (s->source < kMaxSources) {
            ++cameraSessions_[s->source];
            highest = std::max(highest, static_cast<int>(s->source));
        }
        const int p = s->photometrySource;
        // Source 0 and negative values mean no separate photometry source. A session with one
        // counts in two slots, and this also sets the role of that source in the engine.
        if (photometry && p > 0 && p < kMaxSources) {
            ++cameraSessions_[static_cast<size_t>(p)];
            sources_->SetPhotometryRole(p);
            highest = std::max(highest, p);
        }
    }
    if (highest >= 0) cameraCount_ = std::min(highest + 1, std::max(sources_->ActiveSourceCount(), 1));
}

// Sets the window from zero to the length of the first included session, or of session 0 if none
// is included. Without sessions or a usable duration it runs to one minute.
void KST_ExperimentList::SetTimeWindowFromFirstSession()
{
    const KST_Experiment* e = CurrentExperiment();
    if (e == nullptr) return;
    TimeWindow& w = timeWindow_;
    w.startHours = w.startMinutes = w.startSeconds = 0;
    w.endHours = 0;
    w.endMinutes = 1;
    w.endSeconds = 0;
    if (!e->sessions.empty()) {
        int first = 0;
        for (size_t i = 0; i < e->sessions.size(); ++i) {
            if (e->sessions[i]->included == 1) {
                first = static_cast<int>(i);
                break;
            }
        }
        const double d = e->GetSessionDuration(first, ExperimentFolder(*e));
        // An unreadable duration keeps the default window rather than a negative one.
        if (d >= 0.0 && std::isfinite(d) && d < 1e9) {
            // A duration of 3725.8 seconds gives 1 hour, 2 minutes and 5 seconds; the fraction is
            // dropped.
            const double h = std::floor(d / 3600.0);
            const double m = std::floor((d - h * 3600.0) / 60.0);
            w.endHours = static_cast<int32_t>(h);
            w.endMinutes = static_cast<int32_t>(m);
            w.endSeconds = static_cast<int32_t>(std::floor(d - h * 3600.0 - m * 60.0));
        }
    }
    // Runs after the six fields are final, since it works from them.
    w.Recompute();
    w.valid = 1;
}

// With a negative index each usable session forms its own group; otherwise sessions whose variable
// has the same text share one. Groups store positions in the session vector, not ids, so they have
// to be rebuilt when that vector changes.
void KST_ExperimentList::BuildGroups(int variableIndex)
{
    ClearGroups();
    const KST_Experiment* e = CurrentExperiment();
    if (e == nullptr) return;
    const std::string folder = ExperimentFolder(*e);
    for (size_t k = 0; k < e->sessions.size(); ++k) {
        const KST_Trial& s = *e->sessions[k];
        const double d = e->GetSessionDuration(static_cast<int>(k), folder);
        // Written as a negated comparison so that NaN is skipped along with zero and negative
        // durations.
        if (s.included == 0 || !(d > 0.0)) continue;
        std::string name;
        if (variableIndex < 0) {
            // The number is the position plus one and counts skipped sessions: if the second of
            // three is excluded, the groups are "Session 1" and "Session 3".
            name = platform::FormatC("Session %d", static_cast<int>(k) + 1);
            groups_.push_back({name, {}, {}});
            groups_.back().AddSession(static_cast<int32_t>(k));
            continue;
        }
        if (variableIndex < static_cast<int>(s.variables.size())) {
            const KST_BasicDescr& v = *s.variables[static_cast<size_t>(variableIndex)];
            if (v.GetType() >= kDescrInt && v.GetType() <= kDescrText) name = DescriptorValueText(v);
        }
        // Groups appear in the order their values first occur: the texts A, B, A give A with
        // positions 0 and 2, then B with 1. Sessions without a usable variable share the group
        // with the empty name.
        auto g = std::find_if(groups_.begin(), groups_.end(), [&](const KST_Group& x) { return x.name == name; });
        if (g == groups_.end()) {
            groups_.push_back({name, {}, {}});
            // push_back may move the vector's storage, so the iterator is taken anew.
            g = groups_.end() - 1;
        }
        g->AddSession(static_cast<int32_t>(k));
    }
}

// ------------------------------------------------------------------ analysis parameters, exclusions

void KST_ExperimentList::RebuildAnalysisElements()
{
    platform::RecursiveLock* lock = sources_->EngineLock(0);
    if (lock == nullptr) {
        elements_.Rebuild(false, 0, 0);
        return;
    }
    platform::ScopedLock g(*lock);
    KST_Arena* arena = sources_->Arena(0);
    elements_.Rebuild(arena != nullptr, arena != nullptr ? arena->ZoneCount() : 0,
                               sources_->ZoneSequenceCount(0));
}

bool KST_ExperimentList::WriteAnalysisParameters(const std::string& path)
{
    // Without an experiment or an overlay the file is still written, with the list encoded as
    // empty.
    const bool empty = CurrentExperiment() == nullptr || curOverlay_ < 0;
    const platform::FileResult r = WriteDatabaseFile(path, elements_.Encode(empty));
    if (!r) KST_LOG(0, "C644", "Cannot write %s", r.message().c_str());
    return r.ok();
}

bool KST_ExperimentList::ReadAnalysisParameters(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // A failed read returns before Apply, so the elements keep their present settings.
    if (!ReadDatabaseFile(path, kMaxExperimentFileBytes, bytes)) return false;
    return elements_.Apply(bytes);
}

// Without a valid experiment and overlay the file is written with zero bytes. With them but
// nothing excluded it holds a zero count, and ParseExcludedSessions accepts both. The overlay's
// number only takes part in this choice.
bool KST_ExperimentList::WriteExcludedSessions(const std::string& path, int experiment, int overlay)
{
    std::vector<uint8_t> bytes;
    const KST_Experiment* e = experiment >= 0 && experiment < static_cast<int>(experiments_.size())
                                  ? experiments_[static_cast<size_t>(experiment)].get()
                                  : nullptr;
    if (e != nullptr && overlay >= 0) {
        std::vector<int32_t> ids;
        for (const auto& s : e->sessions)
            if (s->included == 0) ids.push_back(s->id);
        bytes = EncodeExcludedSessions(ids);
    }
    const platform::FileResult r = WriteDatabaseFile(path, bytes);
    if (!r) KST_LOG(0, "C644", "Cannot write %s", r.message().c_str());
    return r.ok();
}

// Only excludes: a session missing from the file keeps its present state and is not included
// again. Sessions change only after the whole file has parsed.
bool KST_ExperimentList::ReadExcludedSessions(const std::string& path)
{
    KST_Experiment* e = CurrentExperiment();
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids;
    std::string error;
    if (e == nullptr || !ReadDatabaseFile(path, kMaxExperimentFileBytes, bytes) ||
        !ParseExcludedSessions(bytes, ids, error))
        return false;
    // Both lists ascend: the walk resumes where the last match stopped.
    size_t at = 0;
    for (int32_t id : ids) {
        while (at < e->sessions.size() && e->sessions[at]->id < id) ++at;
        // With sessions 1, 2, 4, 6 and file ids 2, 5, 6, the walk marks 2, passes 4, finds no 5
        // and marks 6. Ids unknown to the experiment are ignored, and the bounds test covers ids
        // beyond the last session.
        if (at < e->sessions.size() && e->sessions[at]->id == id) e->sessions[at++]->included = 0;
    }
    return true;
}

std::vector<int> KST_ExperimentList::GetSessionIds() const
{
    std::vector<int> ids;
    if (const KST_Experiment* e = CurrentExperiment())
        for (const auto& s : e->sessions) ids.push_back(s->id);
    return ids;
}

// Takes a position in the session vector, not an id, and ignores one out of range. The change
// stays in memory until WriteExcludedSessions stores it.
void KST_ExperimentList::ExcludeSessionFromAnalysis(int position)
{
    KST_Experiment* e = CurrentExperiment();
    if (e != nullptr && position >= 0 && position < static_cast<int>(e->sessions.size()))
        e->sessions[static_cast<size_t>(position)]->included = 0;
}

// ------------------------------------------------------------------ session naming

bool KST_ExperimentList::CurrentSessionsHaveVariables() const
{
    const KST_Experiment* e = CurrentExperiment();
    return e != nullptr && !e->sessionVariableDefs.empty();
}

// Reading the number does not use it up, so AdvanceFileNumber has to follow once it is taken.
// Loading sets the first value from the names found in the folder.
int KST_ExperimentList::GetNextFileNumber() const
{
    const KST_Experiment* e = CurrentExperiment();
    return e != nullptr ? e->nextFileNumber : 1;
}

void KST_ExperimentList::AdvanceFileNumber()
{
    if (KST_Experiment* e = CurrentExperiment()) ++e->nextFileNumber;
}

// Both limits are needed: kMaxSources bounds the per-source tables, and the active count can be
// lower.
bool KST_ExperimentList::ValidSource(int source) const
{
    return source >= 0 && source < kMaxSources && source < sources_->ActiveSourceCount();
}

// Gives none, one or two texts, with the one for unreadable scenes first. The arena flag changes
// only the wording for missing scenes, where the variant without an arena leaves out the remarks
// about adjusting shapes.
std::vector<std::string> ExperimentListAccess::SceneCheckWarnings(const SceneCheck& check, bool firstSourceHasArena)
{
    std::vector<std::string> v;
    if (check.unreadable > 0)
        v.push_back("Problem reading arena and zones information for some sessions.\nThere will be no possibility to "
                    "adjust zones and arenas for this sessions individually.\nThese sessions will be marked by light "
                    "gray in the Sessions View. Moving arena or zones shapes may fix the problem.");
    if (check.missing > 0)
        v.push_back(firstSourceHasArena
                        ? "Problem finding arena and zones information for some sessions.\nThere will be no "
                          "possibility to adjust zones and arenas for this sessions individually.\nThese sessions "
                          "will be marked by dark gray in the Sessions View. Moving arena or zones shapes may fix the "
                          "problem."
                        : "Problem finding arena and zones information for some individual sessions.\nThese sessions "
                          "will be marked by dark gray in the Sessions View.");
    return v;
}

// The list is built on the first call and lives until the program ends, when its destructor joins
// the overlay job.
KST_ExperimentList& ExperimentDb()
{
    static KST_ExperimentList list;
    return list;
}

// These elements belong to the ExperimentDb list, so work on BrowseDb does not change them.
KST_AnalElemList& AnalysisElements() { return ExperimentDb().GetAnalysisElements(); }

// A second list with its own experiments and current position, so browsing another database leaves
// the experiment open in ExperimentDb untouched.
KST_ExperimentList& BrowseDb()
{
    static KST_ExperimentList list;
    return list;
}

} // namespace kst
