#pragma once
#include <string>
#include <vector>

namespace kst {

class ExperimentListAccess;
struct RecordsHostState;

// What the settings loaders and stores ask of the experiment database: the selected experiment,
// its overlays and the list's guard flags. The experiment database implements it; until it is
// installed the loader uses StandInExperimentList. Every question but HasCurrentExperiment is about
// the selected experiment and has a harmless answer when none is selected.
class SettingsExperimentList {
public:
    virtual ~SettingsExperimentList() = default;

    virtual bool HasCurrentExperiment() const = 0;
    // The experiment's folder name under the data root.
    virtual std::string GetExperimentName() const = 0;
    // Stored program version of the experiment: 4.1.2 keeps its settings per overlay, 4.1.3 in
    // binary files that are updated block by block.
    virtual bool IsVersionAtLeast412() const = 0;
    virtual bool IsVersionAtLeast413() const = 0;
    // Below 1: an older experiment whose background images are read whatever their size.
    virtual int GetFormatValue() const = 0;
    virtual bool HasSessions() const = 0;
    // The current overlay (-1 none), how many the experiment has, and the current one's id and name.
    virtual int GetCurrentOverlay() const = 0;
    virtual void SetCurrentOverlay(int index) = 0;
    virtual int GetOverlayCount() const = 0;
    virtual int GetCurrentOverlayId() const = 0;
    virtual std::string GetCurrentOverlayName() const = 0;
    // The list's flags: loading the current experiment's settings, applying a selected overlay,
    // making a selected overlay current (set together with applying).
    virtual bool IsLoadingSettings() const = 0;
    virtual void SetLoadingSettings(bool loading) = 0;
    virtual bool IsApplyingOverlay() const = 0;
    virtual bool IsMakingOverlayCurrent() const = 0;
    // Automatic saves into the overlay are held (the tracking mode is being switched, views are
    // refreshed, saving is suppressed, the layout is being reset).
    virtual bool IsSavingHeld() const = 0;
    // The database's root folder, ending in '/'.
    virtual std::string GetDataRoot() const = 0;
};

// The experiment list until the experiment database provides its own: plain values that the
// program (and tests) set. The selection, the format value and the data root are those of the
// records host state, which the settings records read too.
class StandInExperimentList final : public SettingsExperimentList {
public:
    explicit StandInExperimentList(RecordsHostState& state) : state_(state) {}

    bool HasCurrentExperiment() const override;
    std::string GetExperimentName() const override { return name; }
    bool IsVersionAtLeast412() const override { return version412; }
    bool IsVersionAtLeast413() const override { return version413; }
    int GetFormatValue() const override;
    bool HasSessions() const override { return HasCurrentExperiment() && hasSessions; }
    int GetCurrentOverlay() const override { return currentOverlay; }
    void SetCurrentOverlay(int index) override { currentOverlay = index; }
    int GetOverlayCount() const override { return static_cast<int>(overlays.size()); }
    int GetCurrentOverlayId() const override;
    std::string GetCurrentOverlayName() const override;
    bool IsLoadingSettings() const override { return loadingSettings; }
    void SetLoadingSettings(bool loading) override { loadingSettings = loading; }
    bool IsApplyingOverlay() const override { return applyingOverlay; }
    bool IsMakingOverlayCurrent() const override { return makingOverlayCurrent; }
    bool IsSavingHeld() const override { return savingHeld; }
    std::string GetDataRoot() const override;

    // Selects an experiment of that name (version 4.1.3 unless told) with one master overlay.
    void Select(const std::string& experimentName, bool atLeast412 = true, bool atLeast413 = true);

    struct Overlay {
        int id = 0;
        std::string name;
    };
    std::string name;
    bool version412 = true;
    bool version413 = true;
    bool hasSessions = false;
    bool loadingSettings = false;
    bool applyingOverlay = false;
    bool makingOverlayCurrent = false;
    bool savingHeld = false;
    int currentOverlay = -1;
    std::vector<Overlay> overlays;
    bool selected = false;
    int format = 1; // format value of the selected experiment (below 1: older files)
    std::string dataRoot;

private:
    RecordsHostState& state_;
};

// The running program's experiment list as the settings loaders and stores see it.
class DatabaseExperimentList final : public SettingsExperimentList {
public:
    explicit DatabaseExperimentList(ExperimentListAccess& list) : list_(list) {}

    bool HasCurrentExperiment() const override;
    std::string GetExperimentName() const override;
    bool IsVersionAtLeast412() const override;
    bool IsVersionAtLeast413() const override;
    int GetFormatValue() const override;
    bool HasSessions() const override;
    int GetCurrentOverlay() const override;
    void SetCurrentOverlay(int index) override;
    int GetOverlayCount() const override;
    int GetCurrentOverlayId() const override;
    std::string GetCurrentOverlayName() const override;
    bool IsLoadingSettings() const override;
    void SetLoadingSettings(bool loading) override;
    bool IsApplyingOverlay() const override;
    bool IsMakingOverlayCurrent() const override;
    bool IsSavingHeld() const override;
    std::string GetDataRoot() const override;

private:
    ExperimentListAccess& list_;
};

// The settings file of the selected experiment's current overlay: "<root><name>/Overlays/<id>/
// <name>.vqst" from version 4.1.2 on, else "<root><name>/<name>.vqst". Empty when no experiment is
// selected, or when the name is not a single plain folder name (a name from a damaged or foreign
// database must not lead a write outside the data root).
std::string OverlaySettingsPath(const SettingsExperimentList& experiments);
// A name that can stand as one folder name: not empty, not "." or "..", no '/', no control
// characters.
bool IsPlainFolderName(const std::string& name);

} // namespace kst
