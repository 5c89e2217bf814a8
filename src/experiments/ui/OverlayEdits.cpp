/*
 * Adds, deletes, renames and describes overlays of the current experiment while keeping its list
 * file and the list in memory in step. Each edit is tried on a copy of the list, which is written
 * to disk, and is repeated on the real list only if that succeeds. Folder work is ordered around
 * the write: a new folder is made before it and a deleted one removed after it, so a failed write
 * never leaves a listed overlay without its folder.
 */
#include "experiments/ui/OverlayEdits.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "experiments/DatabaseFiles.h"
#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "platform/NumberText.h"

namespace kst {

namespace {

// 1 GiB, the size limit handed to the read of each copied file.
constexpr uint64_t kMaxCopiedBytes = 1ull << 30;

// lstat does not follow symbolic links, so a link to a folder counts as no folder. IsFile treats
// links the same way, and CopyIfPresent therefore skips them.
bool IsFolder(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Writes the overlay list of the current experiment as overlays; false with the coded message.
bool WriteOverlayList(KST_ExperimentList& list, const std::vector<KST_Overlay>& overlays)
{
    // The current experiment is used without a null check; callers must have made sure there is
    // one.
    const KST_Experiment* e = list.CurrentExperiment();
    const std::string path = list.ExperimentFolder(*e) + e->name + ".vqov";
    const platform::FileResult r = WriteDatabaseFile(path, EncodeOverlayList(overlays));
    if (!r) {
        KST_LOG(0, "C656", "The overlay list of experiment \"%s\" cannot be written: %s", e->name.c_str(), r.message().c_str());
        Prompts().ShowMessage("C656 The overlay list of the experiment cannot be written: " + r.message(), PromptButtons::Ok,
                              PromptIcon::Warning);
    }
    return r.ok();
}

// Copies a file of an overlay when it exists; a missing source is no error.
void CopyIfPresent(const std::string& from, const std::string& to)
{
    if (!IsFile(from)) {
        return;
    }
    std::vector<uint8_t> bytes;
    platform::FileResult r = ReadDatabaseFile(from, kMaxCopiedBytes, bytes);
    if (r) {
        r = WriteDatabaseFile(to, bytes);
    }
    // r holds the failure of the read or, after a good read, of the write. It is only logged, so
    // an overlay is still created when one of its files cannot be copied.
    if (!r) {
        KST_LOG(0, "C657", "Overlay file %s cannot be copied: %s", from.c_str(), r.message().c_str());
    }
}

// A file name from the database is used only as a bare name inside the overlay folder.
bool IsBareName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

} // namespace

bool OverlayFolderExists(const KST_ExperimentList& list, int i)
{
    const KST_Experiment* e = list.CurrentExperiment();
    return e != nullptr && i >= 0 && i < static_cast<int>(e->overlays.size()) && IsFolder(list.OverlayFolder(*e, i));
}

int AddOverlayFrom(KST_ExperimentList& list, const std::string& sourceFolder, const std::string& sourceExperiment,
                   const KST_Overlay& src)
{
    KST_Experiment* e = list.CurrentExperiment();
    if (e == nullptr) {
        return -1;
    }
    KST_Overlay n;
    // One more than the last id, which relies on the list being in ascending id order: ids 0, 1, 4
    // give 5. Gaps are not filled, so an overlay's id and its index can differ.
    n.SetId(e->overlays.empty() ? 0 : e->overlays.back().id + 1);
    n.SetName(platform::FormatC("Overlay %d", n.id));
    n.SetDescription("Created from overlay \"" + src.name + "\" of Experiment \"" + sourceExperiment + "\"");
    const std::string folder = list.ExperimentFolder(*e) + "Overlays/" + std::to_string(n.id) + "/";
    // An existing folder also makes mkdir fail, so leftovers under the same id are never taken
    // over. The "Overlays" folder itself must already exist.
    if (::mkdir(folder.c_str(), 0777) != 0) {
        KST_LOG(0, "C656", "The overlay folder %s cannot be created: %s", folder.c_str(), std::strerror(errno));
        Prompts().ShowMessage("C656 The overlay folder cannot be created: " + std::string(std::strerror(errno)),
                              PromptButtons::Ok, PromptIcon::Warning);
        return -1;
    }
    std::vector<KST_Overlay> next = e->overlays;
    next.push_back(n);
    // The new folder is still empty here, so rmdir can take it back.
    if (!WriteOverlayList(list, next)) {
        ::rmdir(folder.c_str());
        return -1;
    }
    // src may be an element of this same vector, and push_back can move the elements; do not read
    // src after this line.
    e->overlays.push_back(n);
    const int index = static_cast<int>(e->overlays.size()) - 1;
    // Files named after the experiment change name on the way: from "Maze" to "Pool", Maze.vqst
    // becomes Pool.vqst and Maze1.vqbg becomes Pool1.vqbg.
    const std::string from = sourceFolder + sourceExperiment;
    const std::string to = folder + e->name;
    CopyIfPresent(from + ".vqst", to + ".vqst");
    CopyIfPresent(from + ".vqap", to + ".vqap");
    list.WriteExcludedSessions(to + ".vqes", list.GetCurExperimentIndex(), index);
    for (int s = 1; s <= 9; ++s) {
        CopyIfPresent(from + std::to_string(s) + ".vqbg", to + std::to_string(s) + ".vqbg");
    }
    // Session data files keep their names. The names come from the current experiment's sessions,
    // so from another experiment's overlay only files with matching names are copied.
    for (const auto& s : e->sessions) {
        for (const std::string* name : {&s->dataFile, &s->dataFile2}) {
            if (IsBareName(*name)) {
                CopyIfPresent(sourceFolder + *name, folder + *name);
            }
        }
    }
    return index;
}

bool DeleteOverlayAt(KST_ExperimentList& list, int i)
{
    KST_Experiment* e = list.CurrentExperiment();
    // Index 0 is the master overlay and is refused along with indexes out of range.
    if (e == nullptr || i <= 0 || i >= static_cast<int>(e->overlays.size())) {
        return false;
    }
    std::vector<KST_Overlay> next = e->overlays;
    next.erase(next.begin() + i);
    if (!WriteOverlayList(list, next)) {
        return false;
    }
    // Must come before the erase: afterwards index i would name the next overlay, or none. The
    // overlays behind it then move down by one, so indexes held elsewhere go stale while ids stay
    // valid.
    DeleteOverlayFolder(list, list.GetCurExperimentIndex(), i);
    e->overlays.erase(e->overlays.begin() + i);
    return true;
}

bool SetOverlayName(KST_ExperimentList& list, int i, const std::string& name)
{
    KST_Experiment* e = list.CurrentExperiment();
    if (e == nullptr || i < 0 || i >= static_cast<int>(e->overlays.size())) {
        return false;
    }
    std::vector<KST_Overlay> next = e->overlays;
    next[static_cast<size_t>(i)].SetName(name);
    if (!WriteOverlayList(list, next)) {
        return false;
    }
    // Repeats on the real entry the call made on the copy, so that memory matches the file.
    e->overlays[static_cast<size_t>(i)].SetName(name);
    return true;
}

bool SetOverlayDescriptionText(KST_ExperimentList& list, int i, const std::string& text)
{
    KST_Experiment* e = list.CurrentExperiment();
    if (e == nullptr || i < 0 || i >= static_cast<int>(e->overlays.size())) {
        return false;
    }
    std::vector<KST_Overlay> next = e->overlays;
    next[static_cast<size_t>(i)].SetDescription(text);
    if (!WriteOverlayList(list, next)) {
        return false;
    }
    e->overlays[static_cast<size_t>(i)].SetDescription(text);
    return true;
}

} // namespace kst
