#include "shell/SettingsExperiments.h"

#include "settings/records/EngineRecordsHost.h"

namespace kst {

bool StandInExperimentList::HasCurrentExperiment() const { return selected; }

int StandInExperimentList::GetFormatValue() const { return format; }

int StandInExperimentList::GetCurrentOverlayId() const
{
    if (currentOverlay < 0 || currentOverlay >= static_cast<int>(overlays.size())) return -1;
    return overlays[static_cast<size_t>(currentOverlay)].id;
}

std::string StandInExperimentList::GetCurrentOverlayName() const
{
    if (currentOverlay < 0 || currentOverlay >= static_cast<int>(overlays.size())) return {};
    return overlays[static_cast<size_t>(currentOverlay)].name;
}

std::string StandInExperimentList::GetDataRoot() const { return dataRoot; }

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
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return true;
}

std::string OverlaySettingsPath(const SettingsExperimentList& experiments)
{
    if (!experiments.HasCurrentExperiment()) return {};
    const std::string name = experiments.GetExperimentName();
    if (!IsPlainFolderName(name)) return {};
    std::string root = experiments.GetDataRoot();
    if (!root.empty() && root.back() != '/') root += '/';
    if (!experiments.IsVersionAtLeast412()) return root + name + "/" + name + ".vqst";
    const int id = experiments.GetCurrentOverlayId();
    if (id < 0) return {};
    return root + name + "/Overlays/" + std::to_string(id) + "/" + name + ".vqst";
}

} // namespace kst
