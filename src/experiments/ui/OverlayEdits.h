#pragma once
#include <string>

namespace kst {

class KST_ExperimentList;
struct KST_Overlay;

// What the overlays dialog changes on disk for the current experiment. Every change is written
// first: memory changes only after the overlay list file was written, and a failure shows a coded
// message and leaves both as they were.

// Whether the folder of overlay index i of the current experiment exists.
bool OverlayFolderExists(const KST_ExperimentList& list, int i);

// Creates a new overlay in the current experiment from overlay src, whose files lie in
// sourceFolder ("<folder>/<experiment>/Overlays/<id>/") under the names of sourceExperiment:
// the next id, "Overlay <id>", its folder with copies of the settings, analysis, background and
// session data files, its excluded-sessions file. Its index, or -1.
int AddOverlayFrom(KST_ExperimentList& list, const std::string& sourceFolder, const std::string& sourceExperiment,
                   const KST_Overlay& src);

// Deletes overlay index i (never the master overlay) with its folder.
bool DeleteOverlayAt(KST_ExperimentList& list, int i);

bool SetOverlayName(KST_ExperimentList& list, int i, const std::string& name);
bool SetOverlayDescriptionText(KST_ExperimentList& list, int i, const std::string& text);

} // namespace kst
