/*
 * Answers the settings code's questions about the selected experiment, either from plain values or
 * by forwarding them to the program's experiment list, and builds the settings path from those
 * answers. The forwarding class looks the experiment up anew on each call and keeps no pointer to
 * it, so a changed selection shows in the next answer. OverlaySettingsPath uses the interface
 * alone and works with both.
 */
#include "shell/SettingsExperiments.h"

#include "experiments/ExperimentListAccess.h"

#include "settings/records/EngineRecordsHost.h"

namespace kst {

bool StandInExperimentList::HasCurrentExperiment() const { return selected; }

int StandInExperimentList::GetFormatValue() const { return format; }

int StandInExperimentList::GetCurrentOverlayId() const
{
    // SetCurrentOverlay stores an index unchecked, so the range is tested on reading.
    if (currentOverlay < 0 || currentOverlay >= static_cast<int>(overlays.size())) return -1;
    return overlays[static_cast<size_t>(currentOverlay)].id;
}

std::string StandInExperimentList::GetCurrentOverlayName() const
{
    if (currentOverlay < 0 || currentOverlay >= static_cast<int>(overlays.size())) return {};
    return overlays[static_cast<size_t>(currentOverlay)].name;
}

std::string StandInExperimentList::GetDataRoot() const { return dataRoot; }

// Replaces the overlay list with a single overlay of id 0 and makes it current. The session flag,
// the guard flags, the format value and the data root keep what they held.
void StandInExperimentList::Select(const std::string& experimentName, bool atLeast412, bool atLeast413)
{
    selected = true;
    name = experimentName;
    version412 = atLeast412;
    version413 = atLeast413;
    overlays = {Overlay{0, "Master"}};
    currentOverlay = 0;
}

bool IsPlainFolderName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        // Without the cast, a platform with signed char would see the bytes of non-ASCII UTF-8
        // letters as negative, hence below 0x20, and refuse such names.
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return true;
}

bool DatabaseExperimentList::HasCurrentExperiment() const { return list_.CurrentExperiment() != nullptr; }

std::string DatabaseExperimentList::GetExperimentName() const
{
    const KST_Experiment* e = list_.CurrentExperiment();
    // The empty name given without a selection is one that IsPlainFolderName refuses.
    return e != nullptr ? e->name : std::string();
}

bool DatabaseExperimentList::IsVersionAtLeast412() const
{
    const KST_Experiment* e = list_.CurrentExperiment();
    return e != nullptr && e->IsVersionAtLeast412();
}

bool DatabaseExperimentList::IsVersionAtLeast413() const
{
    const KST_Experiment* e = list_.CurrentExperiment();
    return e != nullptr && e->IsVersionAtLeast413();
}

int DatabaseExperimentList::GetFormatValue() const { return list_.BackgroundSizeMustMatch() ? 1 : 0; }

bool DatabaseExperimentList::HasSessions() const { return HasCurrentExperiment() && list_.HasSessions(); }

int DatabaseExperimentList::GetCurrentOverlay() const { return list_.GetCurOverlayIndex(); }

void DatabaseExperimentList::SetCurrentOverlay(int index) { list_.SetCurrentOverlay(index); }

int DatabaseExperimentList::GetOverlayCount() const
{
    const KST_Experiment* e = list_.CurrentExperiment();
    return e != nullptr ? static_cast<int>(e->overlays.size()) : 0;
}

int DatabaseExperimentList::GetCurrentOverlayId() const
{
    const KST_Experiment* e = list_.CurrentExperiment();
    const int i = list_.GetCurOverlayIndex();
    // The list gives a position, while the overlay's folder is named by its id: with ids 0 and 7,
    // position 1 gives 7.
    if (e == nullptr || i < 0 || i >= static_cast<int>(e->overlays.size())) return -1;
    return e->overlays[static_cast<size_t>(i)].id;
}

std::string DatabaseExperimentList::GetCurrentOverlayName() const { return list_.CurrentOverlayName(); }
bool DatabaseExperimentList::IsLoadingSettings() const { return list_.IsLoadingSettings(); }
void DatabaseExperimentList::SetLoadingSettings(bool loading) { list_.SetLoadingSettings(loading); }
bool DatabaseExperimentList::IsApplyingOverlay() const { return list_.IsApplyingOverlay(); }
bool DatabaseExperimentList::IsMakingOverlayCurrent() const { return list_.IsMakingOverlayCurrent(); }
bool DatabaseExperimentList::IsSavingHeld() const { return list_.IsSavingHeld(); }
std::string DatabaseExperimentList::GetDataRoot() const { return list_.GetRecordingFolder(); }

std::string OverlaySettingsPath(const SettingsExperimentList& experiments)
{
    if (!experiments.HasCurrentExperiment()) return {};
    const std::string name = experiments.GetExperimentName();
    if (!IsPlainFolderName(name)) return {};
    std::string root = experiments.GetDataRoot();
    // An empty root stays empty, which makes the path relative; adding the slash would move it to
    // the file system's root.
    if (!root.empty() && root.back() != '/') root += '/';
    if (!experiments.IsVersionAtLeast412()) return root + name + "/" + name + ".vqst";
    const int id = experiments.GetCurrentOverlayId();
    // Without this, the -1 for no current overlay would become a folder "Overlays/-1". With root
    // "/data", name "Exp" and id 3 the result is "/data/Exp/Overlays/3/Exp.vqst"; an experiment
    // before 4.1.2 has already returned "/data/Exp/Exp.vqst".
    if (id < 0) return {};
    return root + name + "/Overlays/" + std::to_string(id) + "/" + name + ".vqst";
}

} // namespace kst
