#pragma once
#include <memory>
#include <string>
#include <vector>

#include "experiments/Descriptors.h"

namespace kst {

class KST_ExperimentList;

// Creating, deleting, renaming and editing experiments on disk (the commands of the experiments
// view and the edits of its grids). Refusals are message boxes through the installed prompts;
// failures of the file system are coded log entries and a message, and leave memory and disk in
// step.

// What the new-experiment dialog hands over.
struct NewExperimentRequest {
    std::string name;
    int basis = 0; // 0 factory defaults, 1 an overlay of an existing experiment, 2 a settings file
    std::string basisSettingsFile;
    std::string basisAnalysisFile;
    std::string basisFolder;
    std::string basisExperiment;
    std::vector<std::unique_ptr<KST_BasicDescr>> descriptors;
    std::vector<std::unique_ptr<KST_CommentDescr>> comments;
    std::vector<std::unique_ptr<KST_BasicDescr>> sessionVariables;
    std::vector<std::unique_ptr<KST_CommentDescr>> sessionComments;

    // What the dialog adds on OK: "Experiment Comment 1" with the comment text and an empty
    // "Session Comment 1".
    void AddDefaultComments(const std::string& experimentComment);
};

// What creation asks of the main frame.
class ExperimentCreationHost {
public:
    virtual ~ExperimentCreationHost() = default;
    virtual void CloseVideoFiles() = 0;
    // Restores the factory settings and stores them into path; false when the file was not written.
    virtual bool StoreFactorySettings(const std::string& path) = 0;
    // The main frame's current settings file.
    virtual void SetCurrentSettingsFile(const std::string& path) = 0;
    // Stores the basis settings file as the new experiment's settings file at path. The experiment
    // keeps the binary form: a binary basis is copied as it is; a text one must be converted (read
    // into sources and written in the binary form), which this default cannot do, so it refuses
    // it, as it refuses a file of neither form. False with the reason in why.
    virtual bool StoreBasisSettings(const std::string& basis, const std::string& path, std::string& why);
};

// The refusal text for a typed experiment name, empty when it may be used; trimmed receives the
// name without leading and trailing spaces. The name becomes a folder of the recording folder: it
// must be one path component of at most 40 bytes without the characters the name edit filters,
// and no experiment or folder of that name (in any letter case) may exist.
std::string CheckExperimentName(const std::string& typed, const KST_ExperimentList& list, std::string& trimmed);

// Creates the folders and files of a new experiment and appends it to the list; its index, or -1
// (a message was shown, and nothing of it is left on disk) when it could not be created.
int CreateExperiment(KST_ExperimentList& list, const NewExperimentRequest& request, ExperimentCreationHost& host);

// Deletes everything inside folder, which must lie inside root, without ever following a symbolic
// link (a link is removed, never its target). False when something could not be deleted.
bool DeleteFolderTree(const std::string& folder, const std::string& root);
// Deletes the experiment's folder and rescans the list; false when it is not deleted completely.
bool DeleteExperiment(KST_ExperimentList& list, int index);

// Deletes the folder of overlay index overlay of the experiment ("Overlays/<id>/" inside it). The
// master overlay's folder (id 0) is never deleted; false when refused or not deleted completely.
bool DeleteOverlayFolder(KST_ExperimentList& list, int experiment, int overlay);

// The rename of the experiments grid: true accepts the edit, false keeps it open (a message was
// shown). Every move refuses to replace an existing file or folder; a failure moves back what
// was already moved.
bool RenameExperiment(KST_ExperimentList& list, int index, const std::string& newName);

// In-place edits of the current experiment's file; memory changes only after the write succeeded.
bool WriteExperimentComment(KST_ExperimentList& list, const std::string& text);
bool RenameDescriptor(KST_ExperimentList& list, int row, const std::string& name);
bool SetDescriptorValue(KST_ExperimentList& list, int row, const std::string& text);

} // namespace kst
