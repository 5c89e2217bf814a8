#pragma once
#include <string>
#include <vector>

#include "experiments/ExperimentModel.h"

namespace kst {

class KST_AnalElemList;

// What the rest of the program asks of the experiment database (the main-frame core, the settings
// loaders and records, the recording control and the DVR's session naming). The experiment list
// implements it; callers hold a reference to this interface only. User-interface thread.
class ExperimentListAccess {
public:
    virtual ~ExperimentListAccess() = default;

    // The database root (the recording folder, ending with '/').
    virtual std::string GetRecordingFolder() const = 0;

    // Selection. The current experiment is -1 when none is selected.
    virtual int GetCurExperimentIndex() const = 0;
    virtual const KST_Experiment* CurrentExperiment() const = 0;
    virtual int GetCurOverlayIndex() const = 0;
    virtual void SetCurrentOverlay(int overlay) = 0;
    // 0 "View Sessions As Recorded", 1 "Analyze Session Data", 2 "Add New Sessions".
    virtual int GetMode() const = 0;
    virtual bool HasSessions() const = 0;

    // Folders and files of the current experiment: its folder, the current overlay's folder (the
    // experiment folder for experiments older than 4.1.2) and that overlay's settings file, and
    // the name of the current overlay (empty: the experiment has no overlays). Empty without a
    // current experiment.
    virtual std::string CurrentExperimentFolder() const = 0;
    virtual std::string CurrentOverlayFolder() const = 0;
    virtual std::string CurrentOverlaySettingsPath() const = 0;
    virtual std::string CurrentOverlayName() const = 0;

    // Busy flags the settings loaders read and set.
    virtual bool IsLoadingSettings() const = 0;
    virtual void SetLoadingSettings(bool on) = 0;
    virtual bool IsApplyingOverlay() const = 0;
    virtual bool IsMakingOverlayCurrent() const = 0;
    // Automatic saves into the current overlay wait: the tracking mode is being switched, the views
    // are being refreshed, or saving is suppressed.
    virtual bool IsSavingHeld() const = 0;

    // After an overlay's settings were loaded: checks every session's scene file against the live
    // arena and zones; answers how many sessions were flagged as unreadable (light grey) and as
    // missing (dark grey).
    struct SceneCheck {
        int unreadable = 0;
        int missing = 0;
    };
    virtual SceneCheck CheckSessionScenes(bool withZones) = 0;
    // The warnings of a check, in the order they are shown (none when nothing was flagged);
    // firstSourceHasArena chooses the wording of the missing-files warning.
    static std::vector<std::string> SceneCheckWarnings(const SceneCheck& check, bool firstSourceHasArena);

    // The current experiment's session ids in session order, and exclusion from analysis by
    // position in that list.
    virtual std::vector<int> GetSessionIds() const = 0;
    virtual void ExcludeSessionFromAnalysis(int position) = 0;
    virtual KST_AnalElemList& GetAnalysisElements() = 0;
    // Whether a background image file beside an overlay is loaded only when its size matches the
    // source (always, since a background of another size would be misread).
    virtual bool BackgroundSizeMustMatch() const = 0;

    // Session naming of a recording into the current experiment: whether its sessions carry
    // variables, the number of the next recording file (1..99999), taken once per recording.
    virtual bool CurrentSessionsHaveVariables() const = 0;
    virtual int GetNextFileNumber() const = 0;
    virtual void AdvanceFileNumber() = 0;
    // Stores a session recorded from source into the current experiment: the experiment file, the
    // index and the session's data files. False (nothing stored, a coded log entry) on failure.
    virtual bool RecordSession(int source, const KST_Trial& session) = 0;
};

} // namespace kst
