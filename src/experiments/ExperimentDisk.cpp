/*
 * Carries out the commands that create, delete, rename and edit experiments, working on the disk
 * first and on the loaded list afterwards. An experiment is a folder inside the recording folder,
 * and its files repeat its name, so a rename is a chain of moves which MoveLog can take back.
 * Creation checks the name, makes the folders, writes the three core files and has the list read
 * them back. A failure up to that point removes the folder, while later ones, in the settings and
 * overlay files, are only reported. Grid edits find their record with RecordOffset, overwrite it
 * through WriteInExperimentFile and change memory once that succeeds.
 */
#include "experiments/ExperimentDisk.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "experiments/DatabaseFiles.h"
#include "experiments/DatabaseLock.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/ExperimentList.h"
#include "foundation/ItemIds.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "platform/FileAttributes.h"
#include "settings/SettingsFileForm.h"

namespace kst {

namespace {

constexpr const char* kRenameFailed = "Cannot rename experiment. Please press ESC to cancel.";
constexpr const char* kRenameFailedOld = "Cannot rename experiment.Please press ESC to cancel.";
constexpr const char* kNameTaken =
    "Folder with such name already exists in the current recording folder. Please pick up a different experiment "
    "name.";
// The characters the new-experiment name edit swallows; a pasted name is checked for them at OK.
constexpr const char* kForbiddenNameCharacters = "\"#%&*/:<>?\\{|}~";
// The limit CopyDatabaseFile hands to the reader, 2^32 = 4,294,967,296 bytes. The 64-bit literal
// is needed because shifting a 32-bit int by 32 is undefined.
constexpr uint64_t kMaxCopiedFileBytes = UINT64_C(1) << 32;

void Tell(const std::string& text) { Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning); }

// Uses lstat, so a symbolic link counts as present even when its target is gone. A failure of
// lstat for another reason also reads as absent.
bool Exists(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// Folds case byte by byte. The cast to unsigned char matters because tolower is undefined for
// negative values other than EOF, which bytes from 0x80 up would be where char is signed.
std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads through the whole folder because a plain lookup on a case-sensitive file system would miss
// "test" when asked for "Test". A folder that cannot be opened gives false, which leaves the
// decision to the later mkdir or move.
bool FolderEntryExistsIgnoringCase(const std::string& root, const std::string& name)
{
    DIR* d = ::opendir(root.c_str());
    if (d == nullptr) return false;
    const std::string wanted = Lower(name);
    bool found = false;
    while (const dirent* e = ::readdir(d)) {
        if (Lower(e->d_name) == wanted) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// A rename that never replaces: an existing file or folder at the target makes it fail.
bool MoveNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Just these two errors mean that the flag or the call is not supported. Others, such as
    // EEXIST for an occupied target, are final and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace flag: a file is linked then unlinked (link never
    // replaces); a folder is renamed only while nothing is at the target.
    struct stat st{};
    if (::lstat(from.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::link(from.c_str(), to.c_str()) == 0 && ::unlink(from.c_str()) == 0;
    if (Exists(to)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// The moves of one rename, undone in reverse order when a later one fails.
class MoveLog {
public:
    // Records a move after it has succeeded, so RollBack handles completed moves only.
    bool Move(const std::string& from, const std::string& to)
    {
        if (!MoveNoReplace(from, to)) {
            KST_LOG(0, "C648", "Cannot move %s to %s: %s", from.c_str(), to.c_str(), std::strerror(errno));
            return false;
        }
        done_.push_back({from, to});
        return true;
    }
    // Moves from when it exists; true when it does not.
    bool MoveIfPresent(const std::string& from, const std::string& to) { return !Exists(from) || Move(from, to); }
    // Works backwards because later paths can depend on earlier moves. After /r/A became /r/B, a
    // file was moved inside /r/B, and it must go back before the folder does or its recorded path
    // no longer exists. A move that cannot be undone is logged and the rest are still tried.
    void RollBack()
    {
        for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
            if (!MoveNoReplace(it->second, it->first))
                KST_LOG(0, "C648", "Cannot move %s back to %s: %s", it->second.c_str(), it->first.c_str(),
                        std::strerror(errno));
        }
        done_.clear();
    }

private:
    std::vector<std::pair<std::string, std::string>> done_;
};

// Holds the whole file in memory between reading and writing. The error text is set on failure
// only, so a caller can use one string for several copies.
bool CopyDatabaseFile(const std::string& from, const std::string& to, std::string& error)
{
    std::vector<uint8_t> bytes;
    platform::FileResult r = ReadDatabaseFile(from, kMaxCopiedFileBytes, bytes);
    if (r) r = WriteDatabaseFile(to, bytes);
    if (!r) error = r.message();
    return r.ok();
}

// Removes one entry, and a folder with all its contents, by a name relative to an open parent
// folder. An entry that has already vanished counts as removed. A symbolic link is not a folder to
// the no-follow stat, so the link itself is unlinked, and O_NOFOLLOW makes the open fail if a link
// takes the folder's place in between.
bool RemoveAt(int parent, const char* name)
{
    struct stat st{};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    // The names are collected before anything is deleted, since removing entries during a readdir
    // walk leaves it unspecified which ones are still returned.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    for (const std::string& n : names)
        if (!RemoveAt(::dirfd(d), n.c_str())) {
            KST_LOG(0, "C649", "Deleting \"%s\" failed: %s", n.c_str(), std::strerror(errno));
            ok = false;
        }
    ::closedir(d);
    // The folder's own removal is tried even after a child failed, and ok keeps that earlier
    // failure in the result.
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && ok;
}

// Strips spaces only; a tab stays and is refused later as a control character. For "  a b " the
// first kept index is 2 and the last is 4, so 3 characters remain, "a b".
std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// Start of the record of descriptor row (the row-th record that is not a comment), or of the first
// comment when row is -1; walked through the stored record kinds.
bool RecordOffset(const KST_Experiment& e, int row, uint64_t& offset)
{
    uint64_t at = kExperRecordsOffset;
    int seen = 0;
    // Records differ in size by kind, so the offset is the sum of the sizes before the wanted
    // record. With kinds 0, 3, 1 and row 1, the first record raises seen to 1, the comment is
    // passed without counting, and the third matches: its offset is the start plus the sizes of
    // kinds 0 and 3.
    for (int32_t kind : e.descriptorKinds) {
        if (row < 0 ? kind == kDescrComment : (kind != kDescrComment && seen++ == row)) {
            offset = at;
            return true;
        }
        at += DescriptorRecordSize(kind);
    }
    return false;
}

// Overwrites bytes of the experiment's .vqxf file under the exclusive database lock. Callers
// change their in-memory copy only when this returns true; on false the user has already been
// told.
bool WriteInExperimentFile(KST_ExperimentList& list, const KST_Experiment& e, uint64_t offset,
                           const std::vector<uint8_t>& bytes, const char* what)
{
    DatabaseLock lock(list.GetRecordingFolder(), DatabaseLock::Mode::kExclusive);
    InPlaceFile f;
    platform::FileResult r = f.Open(list.ExperimentFolder(e) + e.name + ".vqxf");
    // The range check keeps an edit from growing the file: the bytes must lie wholly within its
    // present size.
    if (r && (offset + bytes.size() > f.Size() || !f.WriteAt(offset, bytes)))
        r = platform::FileResult::Fail(f.Path() + ": the " + what + " could not be written");
    // A failure to close counts as a failed write. The lock is then released before the message
    // box, so other processes do not wait for the user.
    if (r) r = f.Close();
    lock.Release();
    if (!r) {
        KST_LOG(0, "C651", "Cannot write the %s of experiment \"%s\": %s", what, e.name.c_str(), r.message().c_str());
        Tell("C651 Cannot write the " + std::string(what) + " of the experiment: " + r.message());
    }
    return r.ok();
}

} // namespace

// Appends without looking at what is there, so a second call adds a second pair. The session
// comment gets a name but no text.
void NewExperimentRequest::AddDefaultComments(const std::string& experimentComment)
{
    auto c = std::make_unique<KST_CommentDescr>();
    c->SetName("Experiment Comment 1");
    c->SetText(experimentComment);
    comments.push_back(std::move(c));
    auto s = std::make_unique<KST_CommentDescr>();
    s->SetName("Session Comment 1");
    sessionComments.push_back(std::move(s));
}

// Checks run from the typed text to the disk, and the first refusal wins. The "already taken" test
// comes last, so getting that text means the name passed the others, and RenameExperiment relies
// on this.
std::string CheckExperimentName(const std::string& typed, const KST_ExperimentList& list, std::string& trimmed)
{
    trimmed = Trim(typed);
    if (trimmed.empty()) return "Experiment name cannot be blank";
    // This also refuses "." and "..", which would otherwise name the recording folder and its
    // parent.
    if (trimmed.back() == '.') return "Experiment name cannot end with dot symbol";
    // The size is in bytes, so a name with multi-byte characters reaches the limit before 40
    // characters.
    if (trimmed.size() > KST_BasicDescr::kNameLength) return "Experiment name cannot be longer than 40 characters";
    // Taken as unsigned char so that bytes from 0x80 up are not negative and mistaken for control
    // characters. The first test also stops a zero byte, which strchr would find as the string's
    // terminator.
    for (unsigned char c : trimmed) {
        if (c < 0x20 || c == 0x7f || std::strchr(kForbiddenNameCharacters, c) != nullptr)
            return "Experiment name cannot contain any of the characters \" # % & * / : < > ? \\ { | } ~";
    }
    if (list.ExperimentExists(trimmed) || FolderEntryExistsIgnoringCase(list.GetRecordingFolder(), trimmed))
        return kNameTaken;
    return {};
}

// Only a binary basis touches path. For the other forms nothing is written and why holds the
// reason, which CreateExperiment puts in its list of failures.
bool ExperimentCreationHost::StoreBasisSettings(const std::string& basis, const std::string& path, std::string& why)
{
    switch (SettingsFormOfFile(basis)) {
    case SettingsFileForm::Binary: return CopyDatabaseFile(basis, path, why);
    case SettingsFileForm::Text:
        why = basis + ": a text settings file, and the experiment keeps its settings in the binary form";
        return false;
    case SettingsFileForm::Unknown: break;
    }
    why = basis + ": not a settings file";
    return false;
}

// Runs in two stages. Until the list has loaded the new files, a failure goes through fail, which
// removes the folder and returns -1. After that the experiment exists, so problems are gathered in
// failures and the index is still returned.
int CreateExperiment(KST_ExperimentList& list, const NewExperimentRequest& request, ExperimentCreationHost& host)
{
    std::string name;
    const std::string refusal = CheckExperimentName(request.name, list, name);
    if (!refusal.empty()) {
        Tell(refusal);
        return -1;
    }
    const std::string root = list.GetRecordingFolder();
    const std::string folder = root + name + "/";
    const std::string master = folder + "Overlays/0/";
    // No other process reads the experiment before its files are whole, nor creates one beside it.
    DatabaseLock lock(root, DatabaseLock::Mode::kExclusive);
    // Message boxes are shown with the lock let go: other processes need not wait for the user.
    auto fail = [&](const std::string& why) {
        KST_LOG(0, "C650", "Experiment \"%s\" could not be created: %s", name.c_str(), why.c_str());
        DeleteFolderTree(folder, root);
        ::rmdir(folder.c_str());
        lock.Release();
        Tell("C650 Experiment \"" + name + "\" could not be created: " + why);
        return -1;
    };
    // This mkdir is the deciding test for the name, as the earlier check ran before the lock was
    // taken. It returns without calling fail, because fail empties the folder, and one that
    // already existed belongs to someone else.
    if (::mkdir(folder.c_str(), 0777) != 0) {
        // Saved at once, since logging and releasing the lock may change errno before the message
        // is built.
        const int error = errno;
        KST_LOG(0, "C650", "Experiment \"%s\" could not be created: %s: %s", name.c_str(), folder.c_str(),
                std::strerror(error));
        lock.Release();
        Tell("C650 Experiment \"" + name + "\" could not be created: " + std::strerror(error));
        return -1;
    }
    for (const std::string& f : {folder + "Overlays/", master, folder + "Results/"})
        if (::mkdir(f.c_str(), 0777) != 0) return fail(f + ": " + std::strerror(errno));

    KST_Experiment e;
    e.name = name;
    const auto& all = list.Experiments();
    // The first experiment gets id 0. Otherwise the search starts from the last experiment's id,
    // and the lambda reports which ids are in use.
    e.id = all.empty() ? 0 : NextIdAfter(all.back()->id, [&](int32_t id) {
        for (const auto& x : all)
            if (x->id == id) return true;
        return false;
    });
    e.created = RecordTimeNow();
    // Only kinds 0 to 2 pass; comments travel in their own lists, and an unknown kind reports -1.
    // The request keeps its objects, as clones are stored.
    for (const auto& d : request.descriptors)
        if (d->GetType() >= kDescrInt && d->GetType() <= kDescrText) e.descriptors.push_back(d->Clone());
    for (const auto& c : request.comments) e.comments.push_back(c->CloneComment());
    for (const auto& v : request.sessionVariables)
        if (v->GetType() >= kDescrInt && v->GetType() <= kDescrText) e.sessionVariableDefs.push_back(v->Clone());
    for (const auto& c : request.sessionComments) e.sessionCommentDefs.push_back(c->CloneComment());
    KST_Overlay m;
    m.SetId(0);
    m.SetName("Master");
    m.SetDescription("Overlay for recording");
    const std::string base = folder + name;
    // Each write runs only if the one before succeeded, so r holds the first error for fail to
    // show.
    platform::FileResult r = WriteDatabaseFile(base + ".vqxf", EncodeExperimentHead(e));
    if (r) r = WriteDatabaseFile(base + ".vqif", EncodeSessionIndex({}));
    if (r) r = WriteDatabaseFile(base + ".vqov", EncodeOverlayList({m}));
    if (!r) return fail(r.message());
    // The list is filled from the written files rather than from e, which proves them readable.
    // The index below relies on the new experiment being appended at the end.
    if (!list.LoadExperiment(folder, name, base + ".vqxf", base + ".vqif", base + ".vqov"))
        return fail("its files cannot be read back");
    const int index = static_cast<int>(list.Experiments().size()) - 1;

    host.CloseVideoFiles();
    const std::string settings = master + name + ".vqst";
    std::vector<std::string> failures;
    // Used for basis 0 and also when the chosen basis cannot be read. The stored factory file is
    // made read-only, unlike a copied basis. The main frame is pointed at the path even if storing
    // failed.
    auto factory = [&] {
        if (host.StoreFactorySettings(settings)) {
            platform::SetReadOnly(settings, true);
        } else {
            failures.push_back(settings + ": the factory settings could not be stored");
        }
        host.SetCurrentSettingsFile(settings);
    };
    // A basis whose settings file is unnamed or unreadable is treated as missing and leads to
    // factory settings instead of a failed creation.
    const bool basisPresent = request.basis != 0 && !request.basisSettingsFile.empty() &&
                              ::access(request.basisSettingsFile.c_str(), R_OK) == 0;
    if (request.basis == 0) {
        factory();
        if (!list.WriteExcludedSessions(master + name + ".vqes", index, 0))
            failures.push_back(master + name + ".vqes");
        if (!list.WriteAnalysisParameters(master + name + ".vqap")) failures.push_back(master + name + ".vqap");
    } else if (basisPresent) {
        std::string why;
        if (!host.StoreBasisSettings(request.basisSettingsFile, settings, why)) failures.push_back(why);
        host.SetCurrentSettingsFile(settings);
        if (!request.basisAnalysisFile.empty() &&
            !CopyDatabaseFile(request.basisAnalysisFile, master + name + ".vqap", why))
            failures.push_back(why);
        if (!list.WriteExcludedSessions(master + name + ".vqes", index, 0))
            failures.push_back(master + name + ".vqes");
        // Background images are copied only from an existing experiment, and from its overlay 0
        // whichever overlay supplied the settings. For basis A and new experiment B, A1.vqbg
        // becomes B1.vqbg, up to number 9; missing ones are skipped without a report.
        if (request.basis == 1) {
            std::string basisFolder = request.basisFolder;
            if (!basisFolder.empty() && basisFolder.back() != '/') basisFolder += '/';
            const std::string from = basisFolder + request.basisExperiment + "/Overlays/0/" + request.basisExperiment;
            for (int n = 1; n <= 9; ++n) {
                const std::string bg = from + std::to_string(n) + ".vqbg";
                if (Exists(bg) && !CopyDatabaseFile(bg, master + name + std::to_string(n) + ".vqbg", why))
                    failures.push_back(why);
            }
        }
    } else {
        lock.Release();
        Prompts().ShowMessage("Cannot find all required files in the selected overlay to create a new experiment - "
                              "the new experiment will be based on factory defaults.",
                              PromptButtons::Ok, PromptIcon::Warning);
        factory();
    }
    // The log receives every failure, while the message box after the release shows just the
    // first.
    for (const std::string& f : failures)
        KST_LOG(0, "C650", "Experiment \"%s\": %s could not be written", name.c_str(), f.c_str());
    lock.Release();
    if (!failures.empty())
        Tell("C650 Some files of the new experiment \"" + name + "\" could not be written: " + failures.front());
    return index;
}

// Empties the folder but leaves it standing; callers remove it with rmdir. The path is checked as
// text first, then the contents go through RemoveAt one by one, and a failure does not stop the
// others.
bool DeleteFolderTree(const std::string& folderIn, const std::string& rootIn)
{
    std::string folder = folderIn, root = rootIn;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // Only a folder strictly inside the root, reached by plain names, is ever emptied.
    if (root.empty() || folder.size() <= root.size() + 1 || folder.compare(0, root.size(), root) != 0 ||
        folder[root.size()] != '/') {
        KST_LOG(0, "C649", "Deleting \"%s\" refused: it is not inside %s", folderIn.c_str(), rootIn.c_str());
        return false;
    }
    const std::string rest = folder.substr(root.size() + 1);
    // Walks the parts between slashes. For "A/B" the parts are "A" (a=0, b=1) and "B" (a=2, b=3),
    // then a=4 ends the loop. An empty part, as in "A//B", is refused like "." and "..", which
    // could lead back out of the root.
    for (size_t a = 0; a <= rest.size();) {
        const size_t b = std::min(rest.find('/', a), rest.size());
        const std::string part = rest.substr(a, b - a);
        if (part.empty() || part == "." || part == "..") {
            KST_LOG(0, "C649", "Deleting \"%s\" refused: it is not inside %s", folderIn.c_str(), rootIn.c_str());
            return false;
        }
        a = b + 1;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        KST_LOG(0, "C649", "Deleting \"%s\" refused: %s", folderIn.c_str(), std::strerror(errno));
        return false;
    }
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    bool ok = true;
    for (const std::string& n : names)
        if (!RemoveAt(::dirfd(d), n.c_str())) {
            KST_LOG(0, "C649", "Deleting \"%s\" failed: %s", (folder + "/" + n).c_str(), std::strerror(errno));
            ok = false;
        }
    ::closedir(d);
    return ok;
}

// Refuses while a job is running. Everything needed from e is copied out before the rescan, after
// which the pointer must not be used.
bool DeleteExperiment(KST_ExperimentList& list, int index)
{
    KST_Experiment* e = list.Experiment(index);
    if (e == nullptr || list.IsJobRunning()) return false;
    const std::string root = list.GetRecordingFolder();
    const std::string folder = list.ExperimentFolder(*e);
    // No reader of another process meets a half-deleted experiment.
    const DatabaseLock lock(root, DatabaseLock::Mode::kExclusive);
    struct stat st{};
    // The experiment's folder itself must be a real folder: a link named like it is removed, never
    // followed.
    bool ok = ::lstat(folder.substr(0, folder.size() - 1).c_str(), &st) == 0;
    // The lstat above drops the trailing slash because with it a link would be resolved to its
    // target. A real folder is emptied and removed, and anything else is unlinked by that same
    // slashless path.
    if (ok && S_ISDIR(st.st_mode)) {
        ok = DeleteFolderTree(folder, root) && ::rmdir(folder.c_str()) == 0;
    } else if (ok) {
        ok = ::unlink(folder.substr(0, folder.size() - 1).c_str()) == 0;
    }
    // This happens after a failed deletion too, so the list shows what is really left on disk.
    list.GetAnalysisElements().Clear();
    list.ScanDatabase(root);
    return ok;
}

// Takes a position in the overlay list, while the folder is named by the overlay's id. Only the
// disk changes here: the entry in e->overlays stays for the caller to handle.
bool DeleteOverlayFolder(KST_ExperimentList& list, int experiment, int overlay)
{
    KST_Experiment* e = list.Experiment(experiment);
    if (e == nullptr || overlay < 0 || overlay >= static_cast<int>(e->overlays.size())) return false;
    const int32_t id = e->overlays[static_cast<size_t>(overlay)].id;
    if (id <= 0) {
        KST_LOG(0, "C649", "Deleting overlay %d of experiment \"%s\" refused: it is the master overlay", id,
                e->name.c_str());
        return false;
    }
    const std::string folder = list.OverlayFolder(*e, overlay);
    return DeleteFolderTree(folder, list.GetRecordingFolder()) && ::rmdir(folder.c_str()) == 0;
}

// Moves the folder and the files carrying the old name, in an order that depends on the
// experiment's version. The name in memory changes last, after every move has succeeded.
bool RenameExperiment(KST_ExperimentList& list, int index, const std::string& newName)
{
    KST_Experiment* e = list.Experiment(index);
    const std::string n = Trim(newName);
    if (n.empty()) {
        Tell("Experiment name cannot be blank");
        return false;
    }
    if (n.back() == '.') {
        Tell("Experiment name cannot end with dot symbol");
        return false;
    }
    if (e == nullptr) return true;
    // An unchanged name is accepted before CheckExperimentName runs, since that would find the
    // experiment's own folder and call the name taken.
    if (n == e->name) return true;
    std::string trimmed;
    const std::string refusal = CheckExperimentName(n, list, trimmed);
    // Only the letter case changes: the folder of that name is the experiment's own.
    if (!refusal.empty() && !(refusal == kNameTaken && Lower(n) == Lower(e->name) && !list.ExperimentExists(n))) {
        Tell(refusal);
        return false;
    }
    const std::string root = list.GetRecordingFolder();
    const std::string o = e->name, oldFolder = root + o + "/", newFolder = root + n + "/";
    MoveLog moves;
    bool ok = true;
    const char* failure = kRenameFailed;
    if (e->IsVersionAtLeast412()) {
        // The folder moves first here, so later paths start from the new folder. Renaming A to B,
        // /r/A becomes /r/B, and then /r/B/Overlays/0/A.vqst becomes /r/B/Overlays/0/B.vqst.
        ok = moves.Move(root + o, root + n);
        const std::string f = newFolder;
        for (size_t k = 0; ok && k < e->overlays.size(); ++k) {
            const std::string of = f + "Overlays/" + std::to_string(e->overlays[k].id) + "/";
            std::vector<std::string> exts = {".vqst"};
            if (e->IsVersionAtLeast413()) exts = {".vqst", ".vqes", ".vqap"};
            for (const std::string& x : exts) ok = ok && moves.MoveIfPresent(of + o + x, of + n + x);
        }
        // Every source's background image, not only those of the sources active now.
        for (int s = 1; ok && s <= 9; ++s)
            ok = moves.MoveIfPresent(f + "Overlays/0/" + o + std::to_string(s) + ".vqbg",
                                     f + "Overlays/0/" + n + std::to_string(s) + ".vqbg");
        // These three files are required: Move fails when one is missing, while the overlay files
        // and images above may be absent.
        for (const char* x : {".vqxf", ".vqif", ".vqov"}) ok = ok && moves.Move(f + o + x, f + n + x);
    } else if (e->version.major == 4 && (e->IsVersion400() || e->IsVersion410() || e->IsVersion411())) {
        // In these versions the images and settings lie directly in the experiment folder. Files
        // are renamed first and the folder last, so the paths use the old folder throughout.
        for (int s = 1; ok && s <= 9; ++s)
            ok = moves.MoveIfPresent(oldFolder + o + std::to_string(s) + ".vqbg",
                                     oldFolder + n + std::to_string(s) + ".vqbg");
        if (ok) {
            failure = kRenameFailedOld;
            for (const char* x : {".vqxf", ".vqif", ".vqst"}) ok = ok && moves.Move(oldFolder + o + x, oldFolder + n + x);
            ok = ok && moves.Move(root + o, root + n);
        }
    } else {
        // A version this program never writes: its file names are not known, nothing is moved.
        ok = false;
    }
    if (!ok) {
        // Whatever was moved before the failure goes back, and e->name still matches the disk.
        moves.RollBack();
        Tell(failure);
        return false;
    }
    e->name = n;
    return true;
}

// Edits the first comment only, the one RecordOffset finds for row -1. Returns false when there is
// no current experiment, no comment or no matching record.
bool WriteExperimentComment(KST_ExperimentList& list, const std::string& text)
{
    KST_Experiment* e = list.CurrentExperiment();
    uint64_t at = 0;
    if (e == nullptr || e->comments.empty() || !RecordOffset(*e, -1, at)) return false;
    ByteWriter w;
    WriteFixedText(w, text, kExperCommentField);
    // The record begins with the name, and its value or text starts 44 bytes in. The name and kind
    // before it stay untouched.
    if (!WriteInExperimentFile(list, *e, at + 44, w.bytes(), "comment")) return false;
    e->comments.front()->SetText(text);
    return true;
}

// Returns true also when there is nothing to do, such as a row out of range or an unchanged name.
// False means that a message was shown: blank name, duplicate or failed write.
bool RenameDescriptor(KST_ExperimentList& list, int row, const std::string& name)
{
    if (name.empty()) {
        Tell("Descriptor name cannot be blank");
        return false;
    }
    KST_Experiment* e = list.CurrentExperiment();
    if (e == nullptr || row < 0 || row >= static_cast<int>(e->descriptors.size())) return true;
    KST_BasicDescr& d = *e->descriptors[static_cast<size_t>(row)];
    if (d.GetName() == name) return true;
    // The comparison is exact, so names differing in letter case are allowed. The row itself is
    // left out.
    for (size_t j = 0; j < e->descriptors.size(); ++j) {
        if (static_cast<int>(j) != row && e->descriptors[j]->GetName() == name) {
            Tell("Descriptor with such name already exists for this experiment. Please pick up a different descriptor "
                 "name");
            return false;
        }
    }
    uint64_t at = 0;
    if (!RecordOffset(*e, row, at)) return true;
    ByteWriter w;
    WriteFixedText(w, name, kExperNameField);
    if (!WriteInExperimentFile(list, *e, at, w.bytes(), "descriptor name")) return false;
    d.SetName(name);
    return true;
}

// Returns true on every path, so the result does not tell whether the value was stored. A failed
// write has shown its own message and leaves the old value in memory.
bool SetDescriptorValue(KST_ExperimentList& list, int row, const std::string& text)
{
    KST_Experiment* e = list.CurrentExperiment();
    if (e == nullptr || row < 0 || row >= static_cast<int>(e->descriptors.size())) return true;
    KST_BasicDescr& d = *e->descriptors[static_cast<size_t>(row)];
    // The text is parsed into a clone, so the current value survives a failed write. For an
    // integer, "12abc" becomes 12 by the atoi rule, and that number is written, not the typed
    // text.
    std::unique_ptr<KST_BasicDescr> value = d.Clone();
    SetDescriptorValueFromText(*value, text);
    uint64_t at = 0;
    if (!RecordOffset(*e, row, at)) return true;
    ByteWriter w;
    switch (value->GetType()) {
    case kDescrInt: w.I32(static_cast<KST_IntDescr&>(*value).GetValue()); break;
    case kDescrFloat: w.F32(static_cast<KST_FloatDescr&>(*value).GetValue()); break;
    case kDescrText: WriteFixedText(w, static_cast<KST_StringDescr&>(*value).GetValue(), kExperTextField); break;
    default: return true;
    }
    // The assignment destroys the object that d refers to, so d must not be used after it.
    if (WriteInExperimentFile(list, *e, at + 44, w.bytes(), "descriptor value"))
        e->descriptors[static_cast<size_t>(row)] = std::move(value);
    return true;
}

} // namespace kst
