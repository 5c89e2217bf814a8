/*
 * Holds the rules that say whether a frame command is visible, enabled and checked, and under
 * which caption, for given FrameConditions. BuildRules fills one CommandRules table with rows of
 * command ids and optional predicates; Evaluate finds the row by id and runs them against the
 * conditions passed in. The predicates also get the id's position in its row, which for per-source
 * commands is the source slot. The table is built at the first FrameCommandRules call and shared
 * after that, so its predicates have to own what they capture.
 */
#include "shell/CommandStates.h"

#include "shell/FrameCommands.h"

namespace kst {

// A slot counts only if its camera is in use; a waiting mark on an unused slot is ignored. The
// bound of 9 keeps a larger source count from running past the arrays.
bool FrameConditions::Waiting() const
{
    for (int i = 0; i < sources && i < 9; ++i) {
        if (cameraInUse[static_cast<size_t>(i)] && waiting[static_cast<size_t>(i)]) {
            return true;
        }
    }
    return false;
}

// A slot outside 0 to 8 is not free. In a file configuration with mode 0 only slot 0 can be free:
// slot 1 is refused even when it has an engine.
bool FrameConditions::SourceFree(int i) const
{
    if (i < 0 || i >= 9) {
        return false;
    }
    const size_t s = static_cast<size_t>(i);
    return engine[s] && !recRunning[s] && !allRecording && !wizard && !(Files() && i > 0 && mode == 0);
}

// Each id is mapped to its row number and its place in the row, so the third id of a row gets k =
// 2. The row number is taken before push_back, when the size equals the number the new row will
// have. Adding an id again points it at the new row.
void CommandRules::Add(Row row)
{
    const size_t r = rows_.size();
    for (size_t k = 0; k < row.ids.size(); ++k) {
        index_[row.ids[k]] = {r, static_cast<int>(k)};
    }
    rows_.push_back(std::move(row));
}

// An id with no rule gets the default CommandState, and a missing predicate means visible or
// enabled. A hidden command returns early: it is disabled, its other predicates do not run, and it
// gets no check mark or caption.
CommandState CommandRules::Evaluate(int id, const FrameConditions& c) const
{
    CommandState s;
    const auto it = index_.find(id);
    if (it == index_.end()) {
        return s;
    }
    const Row& row = rows_[it->second.first];
    const int k = it->second.second;
    s.visible = !row.visible || row.visible(c, k);
    if (!s.visible) {
        s.enabled = false;
        return s;
    }
    if (row.checked) {
        s.hasCheck = true;
        s.checked = row.checked(c, k);
    }
    s.enabled = !row.enabled || row.enabled(c, k);
    // Runs last, so it can override the flags set above as well as the texts.
    if (row.decorate) {
        row.decorate(c, k, s);
    }
    return s;
}

std::vector<int> CommandRules::Ids() const
{
    std::vector<int> ids;
    for (const auto& [id, where] : index_) {
        ids.push_back(id);
    }
    return ids;
}

namespace {

using C = const FrameConditions&;

std::vector<int> Ids(const FamilyIds& ids) { return std::vector<int>(ids.begin(), ids.end()); }
std::vector<int> Range(int first, int count)
{
    std::vector<int> v;
    for (int i = 0; i < count; ++i) {
        v.push_back(first + i);
    }
    return v;
}
// Answers false for a slot out of range, so predicates can pass a row position without a check of
// their own.
bool At(const std::array<bool, 9>& a, int i) { return i >= 0 && i < 9 && a[static_cast<size_t>(i)]; }
bool Menu128(C c) { return c.menu == 128; }
bool Menu128Or201(C c) { return c.menu == 128 || c.menu == 201; }
bool ConfigAndSource(C c, int i) { return (c.Cameras() || c.Files()) && i < c.sources; }
// Compares the whole text exactly, so a name that differs from these four by one character is
// allowed.
bool RecordEquipmentAllowed(const std::string& e)
{
    return e != "Morvane Recorder 2.3 or later + KBRX" && e != "Morvane Recorder 2.2 or earlier" &&
           e != "Other equipment controlled by Dornith" && e != "External equipment controlled by Atelion";
}
// The tracker modes and the settings commands share most of their refusals.
bool TrackerModeEnabled(C c)
{
    // Needs an engine in slot 0 and no sessions, whatever the other slots hold.
    return !c.armed && !c.anyCamStarted && !c.anyRecording && !c.wizard && !c.camInit && !c.calibrating &&
           !c.delayArmed && !c.Waiting() && !c.sessions && c.engine[0];
}
// Leaves out arming and the wizard, since the commands differ there: loading refuses the wizard,
// restoring refuses arming, saving refuses neither.
bool SettingsBusy(C c)
{
    return c.anyCamStarted || c.anyRecording || c.camInit || c.calibrating || c.delayArmed || c.Waiting();
}

// The helpers that capture by reference are used only while the table is being filled. What goes
// into a row outlives this call and so captures by value, as the pane check does with its id.
CommandRules BuildRules()
{
    CommandRules r;
    auto pane = [](int id) { return [id](C c, int) { return c.HasPane(id); }; };
    auto single = [&](int id, CommandRules::Predicate visible, CommandRules::Predicate enabled) {
        r.Add({{id}, std::move(visible), pane(id), std::move(enabled), nullptr});
    };
    const auto always = CommandRules::Predicate();
    const auto idleAny = [](C c, int) { return c.IdleAny(); };
    const auto idleAll = [](C c, int) { return c.IdleAll(); };
    const auto notArmedIdleAny = [](C c, int) { return !c.armed && c.IdleAny(); };
    const auto m128 = [](C c, int) { return Menu128(c); };
    const auto m128or201 = [](C c, int) { return Menu128Or201(c); };

    // View menu, single panes.
    single(cmd::kPaneGlobal, always, notArmedIdleAny);
    single(cmd::kPaneMessages, always, notArmedIdleAny);
    single(cmd::kPaneEventCombinations, m128, idleAny);
    single(cmd::kPaneEventStatistics, m128, idleAny);
    single(cmd::kPaneInputEvents, m128, notArmedIdleAny);
    single(cmd::kPane3DProperties, m128or201, idleAny);
    single(cmd::kPane3DView, m128or201, idleAny);
    single(cmd::kPaneVideoEdit, always, idleAll);
    single(cmd::kPaneBehaviorDefinitions, m128, idleAll);
    single(cmd::kPaneBehaviorOccurrences, m128, idleAll);
    single(cmd::kPaneExperiments, [](C c, int) { return c.Cameras() || c.Files(); }, idleAll);
    single(cmd::kPaneSessions, [](C c, int) { return c.Cameras() || c.Files(); }, idleAll);
    single(cmd::kPanePhotometryGraph, always, idleAll);

    // Per-source View entries: checked while the pane exists.
    auto family = [&](SourceFamily f, CommandRules::Predicate visible, CommandRules::Predicate enabled,
                      std::function<void(C, int, CommandState&)> decorate = nullptr) {
        const FamilyIds& ids = FamilyPaneIds(f);
        // The row order is the slot order, so position i picks both the command id and its pane.
        // The ids are copied into the check because the row keeps it.
        r.Add({Ids(ids), std::move(visible), [ids](C c, int i) { return c.HasPane(ids[static_cast<size_t>(i)]); },
               std::move(enabled), std::move(decorate)});
    };
    const auto freeNotArmed = [](C c, int i) { return c.SourceFree(i) && !c.armed; };
    family(SourceFamily::Source, ConfigAndSource, freeNotArmed, [](C c, int i, CommandState& s) {
        if (At(c.photometry, i)) {
            s.caption = "Pho&tometry Source";
            s.tip = "Photometry Source";
        }
    });
    // Requires a slot that is not photometry, while the Photometry family below requires one that
    // is, so a slot shows at most one of the two.
    family(SourceFamily::Tracking,
           [](C c, int i) { return ConfigAndSource(c, i) && Menu128Or201(c) && !At(c.photometry, i); }, freeNotArmed);
    family(SourceFamily::Scene, [](C c, int i) { return ConfigAndSource(c, i) && Menu128Or201(c); }, freeNotArmed,
           [](C c, int i, CommandState& s) {
               if (At(c.photometry, i)) {
                   s.caption = "&Fibers";
                   s.tip = "Photometry Fibers";
               }
           });
    family(SourceFamily::TrackingEvents, [](C c, int i) { return ConfigAndSource(c, i) && Menu128(c); },
           freeNotArmed);
    family(SourceFamily::ZoneSequences,
           [](C c, int i) { return ConfigAndSource(c, i) && Menu128(c) && !At(c.photometry, i); },
           [](C c, int i) { return c.SourceFree(i); });
    family(SourceFamily::CombinationEvents, [](C c, int i) { return ConfigAndSource(c, i) && Menu128(c); },
           freeNotArmed);
    family(SourceFamily::Photometry,
           [](C c, int i) { return ConfigAndSource(c, i) && (c.menu == 128 || c.menu == 200 || c.menu == 201) &&
                                   At(c.photometry, i); },
           [](C c, int i) {
               // Same tests as SourceFree plus arming, but without the refusal of later slots in
               // file mode 0: slot 1 can stay enabled there.
               return At(c.engine, i) && !c.armed && !At(c.recRunning, i) && !c.allRecording && !c.wizard;
           });

    // DVR menu, camera configuration.
    const auto cameras = [](C c, int) { return c.Cameras(); };
    // Arm and Record are not visible together: startMode 2 shows this one, other values show
    // Record.
    r.Add({{cmd::kArm}, [](C c, int) { return c.Cameras() && c.startMode == 2; }, [](C c, int) { return c.armed; },
           [](C c, int) {
               return (c.clockPresent || c.remoteOn) && !c.allRecording && !c.anyRecording && !c.clockLost &&
                      !c.videoLost && !c.camInit && !c.analysis && c.experiment && !c.calibrating &&
                      RecordEquipmentAllowed(c.equipment);
           },
           nullptr});
    r.Add({{cmd::kRecord}, [](C c, int) { return c.Cameras() && c.startMode != 2; },
           [](C c, int) { return c.anyRecording; },
           [](C c, int) {
               return !c.anyCamStarted && !c.armed && c.allTracking && !c.clockLost && !c.videoLost && !c.camInit &&
                      !c.Waiting() && !c.calibrating && !c.analysis && !c.overlayJob && !c.delayArmed && c.experiment;
           },
           nullptr});
    r.Add({{cmd::kPause}, [](C c, int) { return c.Cameras() && (c.allRecording || c.allCamStarted); },
           [](C c, int) { return c.allPaused; }, [](C c, int) { return c.allRecording && !c.remoteOn; }, nullptr});
    r.Add({{cmd::kStop}, cameras, nullptr,
           [](C c, int) {
               // Once recStarted is set, remoteOn no longer blocks stopping, and a delayed arming
               // can be stopped too; before that, remoteOn keeps the command disabled.
               return c.recStarted ? (c.anyRecording || c.delayArmed) : (c.anyRecording && !c.remoteOn);
           },
           nullptr});
    r.Add({{cmd::kStartStopConditions}, cameras, nullptr,
           [](C c, int) {
               return !c.anyCamStarted && !c.armed && c.allTracking && !c.clockLost && !c.videoLost && !c.camInit &&
                      !c.calibrating && !c.delayArmed && !c.Waiting() && !c.analysis && !c.overlayJob && c.experiment;
           },
           nullptr});

    // DVR menu, file configuration: nothing is enabled unless slot 0 plays and every file source plays a file.
    const auto filesReady = [](C c) { return c.engine[0] && c.allFileSourcesOpen; };
    // Of the play values, 1 and 2 enable playback, 0 enables pause, and 0 and 3 enable stop. Pause
    // stays visible at 3 but disabled.
    r.Add({{cmd::kPlaybackFile}, [](C c, int) { return c.Files(); }, nullptr,
           [filesReady](C c, int) { return filesReady(c) && (c.play == 1 || c.play == 2); }, nullptr});
    r.Add({{cmd::kPauseFile}, [](C c, int) { return c.Files() && (c.play == 0 || c.play == 3); }, nullptr,
           [filesReady](C c, int) { return filesReady(c) && c.play == 0; }, nullptr});
    r.Add({{cmd::kStopFile}, [](C c, int) { return c.Files(); }, nullptr,
           [filesReady](C c, int) { return filesReady(c) && (c.play == 0 || c.play == 3); }, nullptr});

    // Tracker menu: checked is the current mode.
    const int modes[] = {cmd::kObjectContour, cmd::kLed, cmd::kColorMarkers, cmd::kExtendedColorMarkers};
    for (int m = 0; m < 4; ++m) {
        // Modes count from 1 in list order. kColorMarkers is hidden but keeps its place, since
        // removing it would turn kExtendedColorMarkers from mode 4 into mode 3.
        const int mode = m + 1;
        CommandRules::Predicate visible;
        if (modes[m] == cmd::kColorMarkers) {
            visible = [](C, int) { return false; };
        }
        r.Add({{modes[m]}, visible, [mode](C c, int) { return c.trackingMode == mode; },
               [](C c, int) { return TrackerModeEnabled(c); }, nullptr});
    }

    // File menu.
    r.Add({{cmd::kLoadSettings}, always, nullptr, [](C c, int) { return !SettingsBusy(c) && !c.wizard; }, nullptr});
    r.Add({{cmd::kSaveSettings, cmd::kSaveSettingsAs}, always, nullptr, [](C c, int) { return !SettingsBusy(c); },
           nullptr});
    // In a file configuration mode has to be 2; elsewhere mode does not matter.
    r.Add({{cmd::kRestoreFactory}, always, nullptr,
           [](C c, int) { return !c.armed && !SettingsBusy(c) && (!c.Files() || c.mode == 2); }, nullptr});
    r.Add({{cmd::kExternalEquipment}, cameras, nullptr, idleAll, nullptr});
    r.Add({{cmd::kOpenVideoFile}, [](C c, int) { return c.Files(); }, nullptr,
           [](C c, int) { return !SettingsBusy(c) && !c.wizard && !c.armed; }, nullptr});

    // Tools menu.
    r.Add({{cmd::kResetCameras}, cameras, nullptr, [](C c, int) { return !c.anyCamStarted && !c.anyRecording; },
           nullptr});
    r.Add({{cmd::kCloseVideoFiles}, [](C c, int) { return c.Files(); }, nullptr,
           [](C c, int) { return !c.allCamStarted && !c.allRecording && c.mode == 2; }, nullptr});
    // True when slot i is the single one in use. With only slot 0 in use its duplicate command is
    // refused; with slots 0 and 1 in use both are offered.
    auto onlyOne = [](const std::array<bool, 9>& inUse, int i) {
        int n = 0;
        for (const bool b : inUse) {
            n += b ? 1 : 0;
        }
        return n == 1 && At(inUse, i);
    };
    const auto duplicateBase = [](C c) {
        return !c.armed && !c.anyCamStarted && !c.anyRecording && !c.wizard && c.experiment;
    };
    // Eight ids, so positions 0 to 7. The [=] copies duplicateBase and onlyOne into the stored
    // predicate, as the originals end with this function.
    r.Add({Range(cmd::kDuplicateFromCameraFirst, 8),
           [](C c, int i) { return c.Cameras() && i < c.sources && At(c.cameraInUse, i); }, nullptr,
           [=](C c, int i) { return duplicateBase(c) && !onlyOne(c.cameraInUse, i); }, nullptr});
    r.Add({Range(cmd::kDuplicateFromFileFirst, 8),
           [](C c, int i) { return c.Files() && i < c.sources && At(c.fileInUse, i); }, nullptr,
           [=](C c, int i) {
               return duplicateBase(c) && !onlyOne(c.fileInUse, i) && !(i > 0 && c.Files() && c.mode == 0);
           },
           nullptr});

    // File toolbar source buttons.
    r.Add({{cmd::kCameraButtonFirst + 1}, [](C, int) { return false; }, nullptr, nullptr, nullptr});
    // In file mode 0 the first button is hidden outright, the second only when there is an
    // experiment.
    r.Add({{cmd::kFileButtonFirst}, [](C c, int) { return !(c.Files() && c.mode == 0); }, nullptr, nullptr, nullptr});
    r.Add({{cmd::kFileButtonFirst + 1}, [](C c, int) { return !(c.Files() && c.mode == 0 && c.experiment); },
           nullptr, nullptr, nullptr});

    // Window and Help menus.
    r.Add({{cmd::kCustomize, cmd::kTextBelowIcons, cmd::kThemeIcyGray, cmd::kThemeBlue, cmd::kThemeBlueVista,
            cmd::kResetLayout, cmd::kSaveLayoutToFile, cmd::kLoadLayoutFromFile, cmd::kApplyLayout1,
            cmd::kApplyLayout2, cmd::kSaveAsLayout1, cmd::kSaveAsLayout2, cmd::kHideTitleBars},
           always, nullptr, idleAny, nullptr});
    r.Add({{cmd::kUserManual}, always, nullptr, [](C c, int) { return !c.allCamStarted && !c.allRecording; },
           nullptr});
    // The About caption names the display name; the window fills it in.
    r.Add({{cmd::kAbout}, always, nullptr, idleAny,
           [](C, int, CommandState& s) { s.caption = "About %s ..."; }});

    // Hidden by the shared rules.
    const auto hidden = [](C, int) { return false; };
    std::vector<int> shared = Ids(FamilyPaneIds(SourceFamily::Video));
    for (const int id : {cmd::kPaneAnalysisParameters, cmd::kWizard, cmd::kShrink, cmd::kRecordFile, cmd::kExtractor,
                         cmd::kVideoSourceBox, cmd::kFileDataOrRetrack, cmd::kExistingOrNewData,
                         cmd::kSaveSettings2}) {
        shared.push_back(id);
    }
    r.Add({shared, hidden, nullptr, nullptr, nullptr});
    // The arm ids sit in a hidden row, so with the rules built here VideoPaneDvrButtonState gets a
    // hidden state for kViewArm.
    std::vector<int> second = Ids(kAllWindowsIds);
    second.insert(second.end(), kSourceArmIds.begin(), kSourceArmIds.end());
    r.Add({second, hidden, nullptr, nullptr, nullptr});

    // Per-source DVR entries.
    r.Add({Ids(kSourceRecordIds), [](C c, int i) { return c.Cameras() && At(c.engine, i); },
           [](C c, int i) { return At(c.recordingActive, i); },
           [](C c, int i) {
               return !At(c.recRunning, i) && c.experiment && !At(c.recordingActive, i) && !c.recordHeldBack &&
                      At(c.cameraInUse, i) && At(c.cameraRuns, i) && !c.clockLost && !c.videoLost && !c.armed &&
                      !c.calibrating && !c.overlayJob && !At(c.waiting, i) &&
                      !(c.startMode == 2 && c.startInputHasLine);
           },
           nullptr});
    r.Add({Ids(kSourcePauseIds), hidden, nullptr, nullptr, nullptr});
    r.Add({Ids(kSourceStopIds), [](C c, int i) { return c.Cameras() && At(c.engine, i); }, nullptr,
           [](C c, int i) { return At(c.recordingActive, i) || At(c.waiting, i); }, nullptr});
    return r;
}

} // namespace

// The table is built once, on the first call. The reference is not const, so rows a caller adds
// are seen by later callers.
CommandRules& FrameCommandRules()
{
    static CommandRules rules = BuildRules();
    return rules;
}

// Translates a pane button and a source into the per-source command id and evaluates that. A
// source outside 0 to 7, or an unknown button id, gives a hidden, disabled state.
CommandState VideoPaneDvrButtonState(const FrameConditions& c, int id, int source)
{
    if (source < 0 || source >= 8) {
        return CommandState{false, false, false, false, {}, {}};
    }
    const size_t s = static_cast<size_t>(source);
    const CommandRules& rules = FrameCommandRules();
    switch (id) {
    case cmd::kViewArm: return rules.Evaluate(kSourceArmIds[s], c);
    case cmd::kViewRecord: return rules.Evaluate(kSourceRecordIds[s], c);
    case cmd::kViewStop: return rules.Evaluate(kSourceStopIds[s], c);
    case cmd::kViewPause: {
        // The pause ids are hidden by their own rule, so Pause borrows the visibility of Stop. It
        // is enabled only while recording: a slot that merely waits can be stopped but not paused.
        CommandState state = rules.Evaluate(kSourceStopIds[s], c);
        state.enabled = state.visible && c.recordingActive[s];
        return state;
    }
    default: return CommandState{false, false, false, false, {}, {}};
    }
}

// A current session, an experiment and no running job are needed in all configurations. The
// remaining tests count only for cameras, so a file configuration ignores arming and recording.
bool IsTrajectoryEnabled(const FrameConditions& c, const TrajectoryConditions& t)
{
    if (!t.sessionCurrent || !c.experiment || t.jobRunning) {
        return false;
    }
    return !c.Cameras() || !(c.allCamStarted || c.armed || c.allRecording || c.wizard);
}

} // namespace kst
