/*
 * Builds the file names of new recordings and settles what happens to an old file that already
 * bears a typed name. A naming run lists the slots in use, picks camera numbering or file-mode
 * numbering, has the free names searched for and then puts each result to the user where a
 * question applies. Results gather in one shared output: a name pair per slot, the overall verdict
 * and the first confirmed video path. Checking a typed name is a separate entry point, which can
 * delete the old file, so by the time it accepts a name the path is free.
 */
#include "shell/DvrFileNames.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "platform/FileAttributes.h"

namespace kst {

namespace {

std::string Upper(std::string s)
{
    for (char& c : s) {
        // The step through unsigned char is needed because toupper is undefined for negative
        // values, which bytes above 127 are where char is signed.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// Clears the read-only mark of an old recording and removes it; false (with the reason) when the
// path is a folder or the file cannot go.
bool RemoveForReplacing(const std::string& path, std::string& why)
{
    std::error_code ec;
    // The status of the path itself is read, not that of a link's target, so a link to a folder is
    // not refused here and only the link would be removed.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
        why = "it is a folder";
        return false;
    }
    // The mark goes first because some platforms refuse to delete a read-only file. When clearing
    // it fails, the reason is already in why.
    if (platform::IsReadOnly(path) && !platform::SetReadOnly(path, false, &why)) {
        return false;
    }
    // remove returns false without an error when nothing was there. That counts as success, since
    // the name is free either way; only a real error refuses the replacement.
    if (!std::filesystem::remove(path, ec) || ec) {
        why = ec ? ec.message() : "it is gone";
        return !ec;
    }
    return true;
}

// The names an accepted answer gives: the typed file and its companion, whose last three characters
// name the other kind.
RecordingNames FromAnswer(const std::string& folder, const std::string& name, bool videoKind)
{
    RecordingNames n;
    if (videoKind) {
        n.videoName = name;
        n.videoPath = folder + name;
        // Name and path go through the same conversion separately, so the two stay in step: an
        // accepted "run1.AVI" gives "run1.DVT" both alone and behind the folder.
        n.dataName = CompanionName(n.videoName, true);
        n.dataPath = CompanionName(n.videoPath, true);
    } else {
        n.dataName = name;
        n.dataPath = folder + name;
        n.videoName = CompanionName(n.dataName, false);
        n.videoPath = CompanionName(n.dataPath, false);
    }
    return n;
}

bool FitsRecorder(const RecordingNames& n)
{
    // Only the bare names are measured; the folder does not count towards the limit. Both names
    // must fit, even if the slot writes just one of the files.
    return n.videoName.size() <= kMaxRecordingNameLength && n.dataName.size() <= kMaxRecordingNameLength;
}

// One naming run over one request. It keeps references to the request and both callbacks, so it
// must not outlive them, and out_ is filled as the run goes, so an object serves for a single Run.
class Naming {
public:
    Naming(const NumberedNamingRequest& r, const PathExists& exists, const RecordingFileNamePrompt& prompt)
        : r_(r), exists_(exists), prompt_(prompt)
    {
        // Every slot gets an entry from the start, so names can be indexed by slot number and a
        // slot that is skipped or refused simply stays empty.
        out_.names.resize(r.sourceSlots.size());
    }

    NumberedNaming Run()
    {
        std::vector<int> inUse;
        for (size_t i = 0; i < r_.sourceSlots.size(); ++i) {
            if (r_.sourceSlots[i].inUse) {
                inUse.push_back(static_cast<int>(i));
            }
        }
        // With nothing in use the verdict stays false and no question is asked.
        if (inUse.empty()) {
            return out_;
        }
        if (!r_.cameras) {
            // An explicit source wins over the one found in use. With several files in use the
            // request's source plays no part: all of them are named together on one number.
            out_.named = inUse.size() == 1 ? FileModeSingle(r_.source >= 0 ? r_.source : inUse[0]) : FileModeAll(inUse);
        } else if (inUse.size() == 1) {
            // A lone camera gets k 0 and so no suffix, whatever its slot; slot 2 on its own is not
            // named "_3".
            out_.named = NumberedOne(r_.source >= 0 ? r_.source : inUse[0], 0);
        } else if (r_.source < 0) {
            out_.named = NumberedAll(inUse);
        } else {
            // One source of several under remote control records only with the others.
            out_.named = !r_.remoteControl && NumberedOne(r_.source, r_.source + 1);
        }
        return out_;
    }

private:
    bool Valid(int s) const { return s >= 0 && static_cast<size_t>(s) < r_.sourceSlots.size(); }

    // Runs the question for a source unless it writes neither file; nothing on Cancel or No.
    std::optional<RecordingNames> Confirm(int s, const RecordingNames& generated)
    {
        const NamingSlot& slot = r_.sourceSlots[static_cast<size_t>(s)];
        // Without a question the generated names stand as they are, and headerVideoPath is left
        // untouched.
        if ((!slot.writesVideo && !slot.writesData) || !prompt_) {
            return generated;
        }
        // The question is about the video name whenever a video is written; the data name is asked
        // for only when the slot writes data alone.
        const bool videoKind = slot.writesVideo;
        const std::optional<std::string> name =
            prompt_(r_.folder, videoKind ? generated.videoName : generated.dataName, videoKind);
        if (!name) {
            return std::nullopt;
        }
        RecordingNames n = FromAnswer(r_.folder, *name, videoKind);
        // The generated names were checked by the search, but the user may have typed something
        // longer, so the length is tested again.
        if (!FitsRecorder(n)) {
            TooLong(n);
            return std::nullopt;
        }
        // Only the first confirmed source sets this; later ones leave it alone. For a slot that
        // writes data alone it is the derived video path, though no such video is written.
        if (out_.headerVideoPath.empty()) {
            out_.headerVideoPath = n.videoPath;
        }
        return n;
    }

    void TooLong(const RecordingNames& n)
    {
        KST_LOG(0, "C581", "The recording file name \"%s\" is longer than a recording name may be; it is not used",
                n.videoPath.c_str());
        WarningBox("C581 The recording file name \"" + n.videoPath + "\" is longer than a recording name may be.");
    }

    // Turns a search result into yes or no and shows the box that belongs to the failure. Any
    // result other than kNamed stops the naming of that source.
    bool Found(NamingResult result, const RecordingNames& n)
    {
        if (result == NamingResult::kNumberOverflow) {
            WarningBox("C968 Can not start recording. File number cannot exceed 999. Delete or rename video (*.AVI and "
                       "*.DVT) files in the recording folder and try again.");
        } else if (result == NamingResult::kNameTooLong) {
            TooLong(n);
        }
        return result == NamingResult::kNamed;
    }

    // Numbered names of one source: k 0 the single-camera form, else "_k".
    bool NumberedOne(int s, int k)
    {
        if (!Valid(s)) {
            return false;
        }
        RecordingNames n;
        if (!Found(FindNumberedNames(r_.folder, r_.date, k, exists_, n), n)) {
            return false;
        }
        // Under remote control the found names are taken without a question. A refused question
        // stores an empty entry, and the method then reports false.
        std::optional<RecordingNames> named = r_.remoteControl ? std::optional<RecordingNames>(n) : Confirm(s, n);
        out_.names[static_cast<size_t>(s)] = named;
        return named.has_value();
    }

    // Every camera in use searches its own number; an unnamed source does not end the loop, so every
    // question is asked once.
    bool NumberedAll(const std::vector<int>& inUse)
    {
        bool all = true;
        for (const int s : inUse) {
            RecordingNames n;
            // The suffix is the slot number plus one, not the position among the cameras in use:
            // slots 0 and 2 become "_1" and "_3".
            if (!Found(FindNumberedNames(r_.folder, r_.date, s + 1, exists_, n), n)) {
                all = false;
                continue;
            }
            std::optional<RecordingNames> named = r_.remoteControl ? std::optional<RecordingNames>(n) : Confirm(s, n);
            out_.names[static_cast<size_t>(s)] = named;
            all = all && named.has_value();
        }
        return all;
    }

    bool FileModeSingle(int s)
    {
        // The base name comes from the played video, so a slot without an open file cannot be
        // named.
        if (!Valid(s) || r_.sourceSlots[static_cast<size_t>(s)].playedFile.empty()) {
            return false;
        }
        RecordingNames n;
        if (!Found(FindFileModeNames(r_.folder, FileModeBase(r_.sourceSlots[static_cast<size_t>(s)].playedFile), exists_, n),
                   n)) {
            return false;
        }
        out_.names[static_cast<size_t>(s)] = Confirm(s, n);
        return out_.names[static_cast<size_t>(s)].has_value();
    }

    // Names all file sources or none up to the questions: the bases are collected first, and a
    // single slot without a played file ends the run before any search.
    bool FileModeAll(const std::vector<int>& inUse)
    {
        std::vector<std::string> bases;
        for (const int s : inUse) {
            const std::string& file = r_.sourceSlots[static_cast<size_t>(s)].playedFile;
            if (file.empty()) {
                return false;
            }
            bases.push_back(FileModeBase(file));
        }
        std::vector<RecordingNames> found;
        if (!Found(FindFileModeNamesAll(r_.folder, bases, exists_, found), found.empty() ? RecordingNames{} : found[0]) ||
            found.size() != inUse.size()) {
            return false;
        }
        bool all = true;
        // found runs parallel to inUse, not to the slots: with slots 1 and 3 in use, found[1]
        // belongs to slot 3. A refusal lowers the verdict, yet the remaining questions are still
        // asked.
        for (size_t k = 0; k < inUse.size(); ++k) {
            const size_t s = static_cast<size_t>(inUse[k]);
            out_.names[s] = Confirm(inUse[k], found[k]);
            all = all && out_.names[s].has_value();
        }
        return all;
    }

    const NumberedNamingRequest& r_;
    const PathExists& exists_;
    const RecordingFileNamePrompt& prompt_;
    NumberedNaming out_;
};

} // namespace

FileNameAnswer ConfirmRecordingFileName(const std::string& folder, const std::string& typed, bool videoKind)
{
    const char* ext = videoKind ? ".AVI" : ".DVT";
    FileNameAnswer answer;
    // The comparison ignores case but the typed spelling is kept: for a video, "trial" becomes
    // "trial.AVI" while "trial.avi" stays as it is.
    answer.name = Upper(typed).find(ext) != std::string::npos ? typed : typed + ext;
    const std::string path = folder + answer.name;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        answer.accepted = true;
        return answer;
    }
    const std::string question = std::string(videoKind ? "AVI" : "DVT") + " file " + path +
                                 " already exists.\nDo you want to overwrite this file?";
    // Any answer but Yes leaves accepted false and the old file untouched.
    if (Prompts().ShowMessage(question, PromptButtons::YesNo, PromptIcon::Question) != PromptAnswer::Yes) {
        return answer;
    }
    // Finished recordings are read-only and the recorder never opens over a file: the consent to
    // replace it is carried out here, or the name is refused with the reason.
    std::string why;
    if (!RemoveForReplacing(path, why)) {
        KST_LOG(0, "C580", "The file \"%s\" cannot be replaced: %s", path.c_str(), why.c_str());
        WarningBox("C580 The file " + path + " cannot be replaced: " + why);
        return answer;
    }
    answer.accepted = true;
    return answer;
}

NumberedNaming BuildNumberedRecordingNames(const NumberedNamingRequest& request, const PathExists& exists,
                                           const RecordingFileNamePrompt& prompt)
{
    return Naming(request, exists, prompt).Run();
}

} // namespace kst
