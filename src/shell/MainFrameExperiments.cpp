// The main frame's experiment selection: the checks that an experiment fits the sources in use,
// the photometry camera's slot, and opening (or leaving) the current experiment of the database.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "equipment/SyncThread.h"
#include "events/KST_ZoneSeq.h"
#include "events/SourceEventSet.h"
#include "experiments/AnalysisBatch.h"
#include "experiments/AnalysisElements.h"
#include "experiments/SessionAnalysisRunner.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "platform/NumberText.h"
#include "platform/SafeFiles.h"
#include "recording/SourceControl.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsFileForm.h"
#include "settings/SettingsTextReader.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameWindow.h"
#include "shell/SettingsExperiments.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"
#include "zones/Arena.h"

namespace kst {

namespace {

// The settings file experiment e is opened with: its master overlay's from version 4.1.2 on, else
// the one in its folder. Empty when its name cannot stand as a folder name of the data root.
std::string OpeningSettingsPath(const KST_ExperimentList& list, const KST_Experiment& e)
{
    if (!IsPlainFolderName(e.name)) {
        return {};
    }
    const std::string folder = e.IsVersionAtLeast412() ? list.OverlayFolder(e, 0) : list.ExperimentFolder(e);
    return folder.empty() ? std::string() : folder + e.name + ".vqst";
}

// Restores a flag of the list on every way out.
class RefreshingViews {
public:
    explicit RefreshingViews(KST_ExperimentList& list) : list_(list), previous_(list.IsRefreshingViews())
    {
        list_.SetRefreshingViews(true);
    }
    ~RefreshingViews() { list_.SetRefreshingViews(previous_); }
    RefreshingViews(const RefreshingViews&) = delete;
    RefreshingViews& operator=(const RefreshingViews&) = delete;

private:
    KST_ExperimentList& list_;
    bool previous_;
};

// A settings file is read in the form its header announces; one that announces neither in the form
// the experiment keeps (whose reader then finds nothing in it).
bool ReadsAsBinary(std::FILE* f, const KST_Experiment& e)
{
    switch (SettingsFormOf(f)) {
    case SettingsFileForm::Binary: return true;
    case SettingsFileForm::Text: return false;
    case SettingsFileForm::Unknown: break;
    }
    return e.IsVersionAtLeast413();
}

// Results belong to the experiment they were computed for.
void ForgetAnalysisResults()
{
    AnalysisBatchState().results.store(false);
    AnalysisRunner().ClearResults();
}

} // namespace

bool MainFrameCore::CheckExperimentSourceCount(int experiment)
{
    KST_ExperimentList& list = ExperimentDb();
    const KST_Experiment* e = list.Experiment(experiment);
    if (e == nullptr) {
        return false;
    }
    const std::string path = OpeningSettingsPath(list, *e);
    std::FILE* f = nullptr;
    if (path.empty() || !OpenSettingsFile(path, &f)) {
        return false;
    }
    // The file's header tells how its count is stored, whatever form the experiment keeps.
    const int sources = ReadsAsBinary(f, *e) ? SettingsBinaryReader::ReadSourceCount(f)
                                             : SettingsTextReader::ReadSourceCount(f);
    std::fclose(f);
    if (sources == kst::SourceCount) {
        return true;
    }
    WarningBox(platform::FormatC(e->HasSessions() ? "Cannot select this experiment, since it has been created for %d video "
                                                    "sources, and current version allows only one source."
                                                  : "Cannot select this experiment, since it has been created for %d video "
                                                    "sources, current version allows only one source.",
                                 sources));
    return false;
}

bool MainFrameCore::CheckExperimentFrameSize(int experiment)
{
    if (VideoConfig != kConfigCameras) {
        return true;
    }
    KST_ExperimentList& list = ExperimentDb();
    const KST_Experiment* e = list.Experiment(experiment);
    if (e == nullptr || !loader_) {
        return false;
    }
    const std::string path = OpeningSettingsPath(list, *e);
    std::FILE* f = nullptr;
    int result = 1; // a file that does not open tells no frame size either
    int storedWidth = 0, storedHeight = 0;
    if (!path.empty() && OpenSettingsFile(path, &f)) {
        // Both forms of the file answer the same check-only questions.
        auto check = [&](auto& reader) {
            int mode = 0;
            reader.Reset();
            reader.SetCheckOnly(true);
            reader.ReadCommonBlock(f, mode);
            result = reader.CheckFrameSize(f);
            storedWidth = reader.GetFrameWidth();
            storedHeight = reader.GetFrameHeight();
            reader.SetCheckOnly(false);
            reader.Reset();
        };
        if (ReadsAsBinary(f, *e)) {
            check(loader_->BinaryReader());
        } else {
            check(loader_->TextReader());
        }
        std::fclose(f);
    }
    if (result == 0) {
        return true;
    }
    if (result == 1) {
        WarningBox("Cannot load this experiment, since it doesn't contain information about frame resolution.");
        return false;
    }
    int width = frameWidth_, height = frameHeight_;
    if (VideoSourceSlot* first = SourceSlots[0].get()) {
        width = first->width;
        height = first->height;
    }
    WarningBox(platform::FormatC("Cannot load this experiment, since it has been created with a different frame resolution "
                                 "(%dx%d) than current camera(s) (%dx%d).",
                                 storedWidth, storedHeight, width, height));
    return false;
}

bool MainFrameCore::SyncPhotometrySlot(int experiment, bool& changed)
{
    changed = false;
    const KST_Experiment* e = ExperimentDb().Experiment(experiment);
    if (e == nullptr || !IsAuxiliaryCameraSource(1)) {
        return true;
    }
    std::atomic<uint8_t>& inUse = CameraSlotInUse[1];
    if (!e->HasSessions() || e->HasPhotometrySessions()) {
        if (inUse == 0) {
            inUse = 1;
            changed = true;
        }
    } else if (inUse != 0) {
        inUse = 0;
        changed = true;
    }
    if (changed) {
        ActiveCameraCount += inUse != 0 ? 1 : -1;
        // The synchronised frames wait for the cameras in use only.
        if (cameras_) {
            cameras_->Sync().PrepareSyncDataEvents();
        }
    }
    return true;
}

void MainFrameCore::SelectExperiment(int experiment)
{
    KST_ExperimentList& list = ExperimentDb();
    const int count = static_cast<int>(list.Experiments().size());
    if (experiment < 0 || experiment >= count || list.IsExperimentMarked(experiment)) {
        LeaveNoExperiment();
        return;
    }
    bool fits = true;
    if (VideoConfig == kConfigCameras) {
        fits = CheckExperimentSourceCount(experiment) && CheckExperimentFrameSize(experiment);
        if (fits) {
            bool changed = false;
            (void)SyncPhotometrySlot(experiment, changed);
        }
    }
    if (!fits) {
        // Nothing has changed yet: the experiment open before stays open as it was opened, and its
        // checks are not run again (it may no longer pass them: the cameras' size changed since).
        return;
    }
    OpenExperiment(experiment);
}

void MainFrameCore::OpenExperiment(int experiment)
{
    KST_ExperimentList& list = ExperimentDb();
    KST_Experiment* e = list.Experiment(experiment);
    const bool files = VideoConfig == kConfigFiles;
    if (files) {
        OnCloseVideoFiles();
    }
    list.ClearAllMarked();
    list.SetExperimentMarked(experiment);
    list.SetCurExperimentIndex(experiment);
    ForgetAnalysisResults();
    // Experiments older than 4.1.2 keep one settings file beside their sessions, no overlays.
    list.SetCurrentOverlay(e->IsVersionAtLeast412() && !e->overlays.empty() ? 0 : -1);
    list.ClearGroups();
    list.GetAnalysisElements().Clear();
    list.SetCurSessionIndex(e->HasSessions() ? 0 : -1);
    if (files) {
        for (int i = 0; i < kMaxSources; ++i) {
            if (SourceEngine* engine = EngineOf(i)) {
                platform::ScopedLock g(engine->Lock());
                engine->fileListIndex = -1;
            }
        }
    }
    for (int i = 0; i < sourceCount_ && i < kMaxSources; ++i) {
        VideoSourceSlot* slot = SourceSlots[static_cast<size_t>(i)].get();
        if (slot != nullptr && slot->Engine() != nullptr) {
            platform::ScopedLock g(slot->Engine()->Lock());
            slot->LoadFactoryDefaults();
        }
    }
    // The sources hold defaults now, not this experiment's overlay: until the overlay is loaded
    // into them, no whole save may write those defaults over it.
    if (store_) {
        store_->NoteSourcesReset();
    }
    if (VideoConfig == kConfigCameras) {
        (void)LoadCurrentOverlaySettings(true);
    }
    {
        RefreshingViews refreshing(list);
        window_->RefreshPanes(-1);
    }
    {
        // The mode switch below loads the overlay once; "Add New Sessions" does not load it again.
        list.SetApplyingStartMode(true);
        RefreshAfterExperimentChange();
        list.SetApplyingStartMode(false);
    }
    const std::string sideFolder =
        e->IsVersionAtLeast413() && IsPlainFolderName(e->name) ? list.CurrentOverlayFolder() : std::string();
    if (!sideFolder.empty()) {
        (void)list.ReadExcludedSessions(sideFolder + e->name + ".vqes");
    }
    e->groupingVariable = -1;
    list.BuildGroups(-1);
    if (VideoConfig == kConfigCameras || (files && !list.IsViewMode())) {
        RefreshAnalysisElements();
    }
    // The overlay's analysis options apply to the elements just rebuilt (read before, they met an
    // empty list and were dropped); the sources' analysis events then follow the elements.
    if (!sideFolder.empty()) {
        (void)list.ReadAnalysisParameters(sideFolder + e->name + ".vqap");
    }
    if (VideoConfig == kConfigCameras || (files && !list.IsViewMode())) {
        ApplyAnalysisElements();
    }
    FollowSourcesWithVideoViews();
    ExperimentSelectionChanged();
}

void MainFrameCore::RefreshAfterExperimentChange()
{
    KST_ExperimentList& list = ExperimentDb();
    const KST_Experiment* e = list.CurrentExperiment();
    if (e == nullptr) {
        return;
    }
    const bool previous = list.IsSaveSuppressed();
    list.SetSaveSuppressed(true);
    if (VideoConfig == kConfigFiles) {
        // A new experiment can only be added to; one with sessions opens in the mode the
        // experiment options chose. Each mode loads what it shows into the sources.
        SetExperimentMode(e->HasSessions() ? list.GetStartModeWithSessions() : 2);
    }
    list.SetSaveSuppressed(previous);
}

void MainFrameCore::RefreshAnalysisElements()
{
    KST_ExperimentList& list = ExperimentDb();
    KST_AnalElemList& elements = list.GetAnalysisElements();
    // Recorded sessions viewed as recorded are not analysed, nor is anything without tracking.
    const bool analysed = (VideoConfig == kConfigCameras || !list.IsViewMode()) && control_->GetTrackingMode() != 0;
    if (!analysed) {
        elements.Clear();
    } else if (elements.Count() == 0) {
        list.RebuildAnalysisElements();
    }
    window_->ResetAnalysisSelections();
}

void MainFrameCore::ApplyAnalysisElements()
{
    const KST_AnalElemList& elements = ExperimentDb().GetAnalysisElements();
    for (int i = 0; i < sourceCount_ && i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        SourceEventSet* set = e != nullptr ? e->EventSet() : nullptr;
        if (set == nullptr) {
            continue;
        }
        platform::ScopedLock g(e->Lock());
        set->DeleteAllAnalysisEvents();
        for (int k = 0; k < elements.Count(); ++k) {
            const KST_AnalElemBasic& element = *elements.At(k);
            if (element.Kind() != kAnalZone && element.Kind() != kAnalSequence) {
                continue;
            }
            const int a = set->AddAnalysisEvent();
            if (a < 0) {
                continue;
            }
            e->SetAnalysisEventTarget(a, element.Kind() == kAnalZone ? 0 : 1);
            e->SetAnalysisEventZone(a, element.Index());
            e->SetAnalysisEventUseAvCG(a, element.commonFlag);
            e->SetAnalysisEventActiveLED(a, element.commonValue1);
            e->SetAnalysisEventActiveMarker(a, element.commonValue2);
        }
    }
}

void MainFrameCore::FollowSourcesWithVideoViews()
{
    // The experiment decides the sources in use (a photometry camera may have come or gone): the
    // layout shows a video view for each of them and none for the others.
    std::set<int> panes;
    window_->CollectPanes(panes);
    const FamilyIds& views = FamilyPaneIds(SourceFamily::Video);
    const int n = std::min(sourceCount_, static_cast<int>(views.size()));
    std::vector<int> present, close;
    for (int i = 0; i < n; ++i) {
        const int id = views[static_cast<size_t>(i)];
        const bool open = panes.count(id) != 0;
        if (IsSourceSlotInUse(i) && !open) {
            present.push_back(id);
        } else if (!IsSourceSlotInUse(i) && open) {
            close.push_back(id);
        }
    }
    for (const int id : close) {
        window_->ClosePane(id);
    }
    for (const int id : present) {
        window_->PresentPane(id);
    }
}

void MainFrameCore::LeaveNoExperiment()
{
    KST_ExperimentList& list = ExperimentDb();
    list.ClearAllMarked();
    list.SetCurExperimentIndex(-1);
    ForgetAnalysisResults();
    list.SetCurrentOverlay(-1);
    // No experiment: no session of one is current either.
    list.SetCurSessionIndex(-1);
    list.SetCameraCount(RecountActiveFileSources());
    for (int i = 0; i < kMaxSources; ++i) {
        if (SourceEngine* engine = EngineOf(i)) {
            platform::ScopedLock g(engine->Lock());
            engine->fileListIndex = -1;
        }
    }
    {
        RefreshingViews refreshing(list);
        window_->RefreshPanes(-1);
    }
    ExperimentSelectionChanged();
}

bool MainFrameCore::StartAnalysis()
{
    KST_ExperimentList& list = ExperimentDb();
    KST_Experiment* e = list.CurrentExperiment();
    if (e == nullptr || AnalysisBatchState().running.load() || list.IsJobRunning()) {
        return false;
    }
    list.BuildGroups(e->groupingVariable);
    AnalysisInput input = CurrentAnalysisInput(list);
    // Sessions without a scene file of their own are analysed with the first source's live zones.
    if (SourceEngine* engine = EngineOf(0)) {
        platform::ScopedLock g(engine->Lock());
        input.defaultScene = SceneOf(list.Sources().Arena(0));
        for (int q = 0; q < engine->GetZoneSeqCount(); ++q) {
            std::vector<int> steps;
            for (int j = 0; j < engine->GetZoneSeqStepCount(q); ++j) {
                steps.push_back(engine->GetZoneSeqStepZone(q, j));
            }
            input.sequences.push_back(std::move(steps));
        }
    }
    KST_LOG(0, "C663", "Analysis of %zu session(s) in %zu group(s) started, %g s to %g s", input.sessions.size(),
            input.groups.size(), input.from, input.to);
    if (!AnalysisRunner().Start(std::move(input), MainWindowId())) {
        return false;
    }
    window_->SourcesChanged();
    return true;
}

void MainFrameCore::OnAnalysisProgress(const platform::PostedMessage& m)
{
    if (m.wParam == kAnalysisStopped || m.wParam == kAnalysisFinished) {
        AnalysisRunner().Join();
        window_->RefreshPanes(-1);
    }
    window_->SourcesChanged();
}

void MainFrameCore::ExperimentSelectionChanged()
{
    for (const auto& listener : experimentListeners_) {
        listener();
    }
    window_->SourcesChanged();
}

} // namespace kst
