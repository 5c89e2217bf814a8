#include "shell/SettingsLoader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/MrkConnect.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "events/GlobalEvents.h"
#include "events/KST_EventComb.h"
#include "events/SourceEventSet.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "platform/CLocale.h"
#include "platform/FileAttributes.h"
#include "platform/SafeFiles.h"
#include "recording/AviReader.h"
#include "settings/SettingsFileForm.h"
#include "settings/SettingsMemFile.h"
#include "settings/SettingsBytes.h"
#include "zones/Arena.h"
#include "zones/Zone.h"

namespace kst {

namespace {

constexpr const char* kUnsupportedHeader =
    "C904 Current Kestrio does not support this version of settings file. Try to read another file.";
constexpr const char* kUnsupportedVersion =
    "C962 Current Kestrio does not support this version of settings file. Try to read another file.";
constexpr const char* kOtherSource =
    "This file has been recorded from the camera having different number than this source and cannot be "
    "opened here. \n Please load this AVI file to source with mathcing number to restore 3D calibration.";
constexpr const char* kNoSource = "This file doesn't information on source number.";
constexpr const char* kNotPhotometry =
    "Cannot load this file to the photometry source, since it has not been recorded from this source.";
constexpr const char* kNotBehavioural =
    "Cannot load this file to the behavioral video source, since it has not been recorded from this source.";
// The largest frame side a settings file may ask for (sources: kMaxSources); a file beyond it is
// damaged, or no settings file, and is not applied at all.
constexpr int kMaxFileFrameSide = 16384;

constexpr const char* kResized = "Loaded settings were created for a different resolution. Arena, zones and "
                                 "calibration (if present) are properly resized";

} // namespace

SettingsLoader::SettingsLoader(EngineRecordsHost& host, KST_EventGlobal& eventOptions, SettingsLoaderUi& ui)
    : experiment(host.State()), host_(host), ui_(ui), visualization_(host), environment_(host), layout_(host),
      textReader_(environment_), binaryReader_(environment_, index_), binaryWriter_(index_),
      compatibility_(environment_, ui, textReader_, binaryReader_),
      families_(host, visualization_, host.Global(), eventOptions), experiments_(&experiment)
{
    families_.Register(textReader_, textWriter_);
    families_.Register(binaryReader_, binaryWriter_);
    families_.Register(recordWriter_);
}

SettingsLoader::FileHandle SettingsLoader::OpenTextFile(const std::string& path)
{
    std::FILE* f = nullptr;
    (void)OpenSettingsFile(path, &f);
    return FileHandle(f, &std::fclose);
}

SettingsLoader::FileHandle SettingsLoader::OpenBinaryFile(const std::string& path)
{
    std::FILE* f = nullptr;
    (void)OpenSettingsFile(path, &f);
    return FileHandle(f, &std::fclose);
}

bool SettingsLoader::IsBinarySettingsFile(const std::string& path)
{
    return SettingsFormOfFile(path) == SettingsFileForm::Binary;
}

bool SettingsLoader::RefuseUnreadable(const std::string& path)
{
    // Present but no regular file (a FIFO, a device, a folder) or not readable: said as it is, and
    // nothing changes. A missing file goes the way the loaders give it.
    if (path.empty() || !platform::PathExists(path)) return false;
    std::FILE* f = nullptr;
    const platform::FileResult opened = OpenSettingsFile(path, &f);
    if (f != nullptr) std::fclose(f);
    if (opened) return false;
    lastProblem_ = "Settings cannot be loaded from " + opened.message();
    KST_LOG(0, "C741", "%s", lastProblem_.c_str());
    ui_.ShowWarning("C741 " + lastProblem_);
    return true;
}

bool SettingsLoader::RefuseNamedSizes(std::FILE* file, const std::string& path, bool binary)
{
    // What the file asks the sources to become is checked before anything is cleared.
    int sources = 0, width = 640, height = 480;
    auto read = [&](auto& reader) {
        reader.Reset();
        reader.SetCheckOnly(true);
        int mode = 0;
        reader.ReadCommonBlock(file, mode);
        sources = reader.LastCommonBlock().sourceCount;
        reader.CheckDefaultFrameSize(file);
        width = reader.GetFrameWidth();
        height = reader.GetFrameHeight();
        reader.SetCheckOnly(false);
        reader.Reset();
    };
    std::rewind(file);
    if (binary) {
        read(binaryReader_);
    } else {
        read(textReader_);
    }
    std::string why;
    if (sources < 0 || sources > kMaxSources) {
        why = "it names " + std::to_string(sources) + " sources (0 to " + std::to_string(kMaxSources) + " are possible)";
    } else if (width < 0 || height < 0 || width > kMaxFileFrameSide || height > kMaxFileFrameSide) {
        // A side of 0 passes: a file written before any source existed holds 0 x 0, no size at all.
        why = "it is made for a frame of " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels, which no source delivers";
    }
    if (why.empty()) return false;
    lastProblem_ = "Settings file \"" + path + "\" is not applied: " + why;
    KST_LOG(0, "C742", "%s", lastProblem_.c_str());
    ui_.ShowWarning("C742 " + lastProblem_);
    return true;
}

void SettingsLoader::ReportPartialLoad(const std::string& path, const std::string& where)
{
    // The blocks before the damage are in the sources; the file is not made current, so that no
    // later save writes those partial settings over it unasked.
    currentPath.clear();
    lastProblem_ = "Settings file \"" + path + "\" is damaged (" + where +
                   "): only the settings before that point were applied";
    KST_LOG(0, "C743", "%s", lastProblem_.c_str());
    ui_.ShowWarning("C743 " + lastProblem_);
}

void SettingsLoader::SyncEnvironment()
{
    // The checks word their boxes for an overlay while the list applies one.
    environment_.applyingOverlay = experiments_->IsApplyingOverlay();
}

void SettingsLoader::LogLoaded(const std::string& path, bool startup)
{
    // Settings applied from memory (the tools' conversions) came from no file the log could name.
    if (path.empty()) return;
    if (startup) {
        KST_LOG(0, "C113", "Startup settings loaded from \"%s\"", path.c_str());
    } else {
        KST_LOG(0, "C114", "Settings loaded from \"%s\"", path.c_str());
    }
}

void SettingsLoader::ShowOverlayStatus()
{
    const SettingsExperimentList& list = *experiments_;
    if (!list.HasCurrentExperiment() || list.GetCurrentOverlay() < 0) return;
    ui_.SetOverlayStatusText(list.GetOverlayCount() == 0 ? std::string("No overlays in the currently selected experiment")
                                                         : "Current Overlay: " + list.GetCurrentOverlayName());
}

std::string SettingsLoader::MakeBackgroundName(const std::string& settingsPath, int source)
{
    if (settingsPath.empty()) return std::string();
    const std::string stem = settingsPath.size() > 5 ? settingsPath.substr(0, settingsPath.size() - 5) : std::string();
    return stem + std::to_string(source + 1) + ".vqbg";
}

// ------------------------------------------------------------------ emptying sources

void SettingsLoader::ClearSourceItems(int source)
{
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return;
    // Deleting the events reaches every source's lists (global combinations name them), so every
    // source's lock is taken here, in ascending order, before this source's own (held again,
    // recursively): taking the others while holding only this one would invert their order.
    const GlobalEvents::AllSourcesLock all(host_.Global());
    platform::ScopedLock guard(e->Lock());
    for (CMrkConnect* list : {e->GetLEDConnections(), e->GetMarkerConnections()}) {
        if (list != nullptr) list->RemoveAll();
    }
    if (SourceEventSet* set = e->EventSet()) {
        // Lines go back to the pool first: the items that held them are about to go.
        for (int i = 0; i < set->GetEventCount(); ++i) set->AssignEventOutputLine(i, -1, kKindTrackingEvent);
        set->ResetAllEventOutputs();
        set->DeleteAllEvents();
        for (int i = 0; i < static_cast<int>(set->Combinations().size()); ++i)
            set->AssignEventOutputLine(i, -1, kKindSourceComb);
        set->DeleteAllSourceEventCombs();
        set->DeleteAllZoneSequences();
        set->UpdateEventsZoneCount(0);
    }
    e->DeleteArena();
}

void SettingsLoader::ClearSource(int source)
{
    ClearSourceItems(source);
    if (SourceEngine* e = host_.GetEngine(source)) {
        platform::ScopedLock guard(e->Lock());
        if (host_.IsPhotometryCameraSource(source)) {
            e->CreateArena();
            host_.State().fibres.clear();
            // Its fibres were the old arena's zones: the measuring starts again from none.
            e->ReattachPhotometry();
            e->ApplyArenaToPhotometry();
        }
        e->ClearWorkingImage(false);
        e->ClearTrackLayer(false);
        e->ClearDrawingImage(false);
    }
    ui_.ClearSourcePanes(source);
}

void SettingsLoader::ClearGlobalItems()
{
    GlobalEvents& global = host_.Global();
    global.DeleteAllGlobalEventCombs();
    // A read that leaves the file's input events out keeps those the program has.
    if (binaryReader_.GetApplyInputEvents()) global.DeleteAllInputEvents();
    ui_.ClearGlobalPanes();
}

void SettingsLoader::ResetOneSourceSettings(int source)
{
    ClearSource(source);
    ClearGlobalItems();
    ui_.ResetThreeD(false);
}

void SettingsLoader::ResetSourceSettings(int sourceCount, bool reset3D)
{
    const int n = std::min(sourceCount, host_.GetActiveSourceCount());
    for (int i = 0; i < n; ++i) ClearSource(i);
    ClearGlobalItems();
    ui_.ResetThreeD(reset3D);
}

// ------------------------------------------------------------------ text settings files

bool SettingsLoader::LoadTextSettings(const std::string& path, bool startup)
{
    platform::ScopedCLocale cLocale;
    SyncEnvironment();
    lastProblem_.clear();
    sourcesChanged_ = false;
    if (RefuseUnreadable(path)) return false;
    FileHandle file = OpenTextFile(path);
    if (!file) {
        if (path.empty()) {
            // Nothing is changed either way; only at start-up do the sources still hold the factory
            // defaults they were made with, so only then may the entry say so.
            if (startup) {
                KST_LOG(0, "C965", "No settings file to load. Factory default settings have been applied.");
            } else {
                KST_LOG(0, "C311", "No settings file to load; the settings are unchanged.");
            }
            return false;
        }
        if (startup) {
            KST_LOG(0, "C963",
                    "Loading last saved settings file \"%s\" failed because the file is missing. Factory default "
                    "settings have been applied.",
                    path.c_str());
        } else {
            KST_LOG(0, "C964", "Settings loading failed because file \"%s\" is missing.", path.c_str());
        }
        if (experiments_->IsApplyingOverlay()) {
            ui_.ShowWarning("Cannot apply selected overlay, since its settings file \"" + path + "\" is missing");
        } else if (startup) {
            // Only the start-up load falls back to the factory settings; a missing file picked later
            // leaves the running configuration as it is.
            currentPath.clear();
            ui_.ApplyFactoryDefaults();
        }
        return false;
    }
    const TextHeaderCheck header = CheckTextSettingsHeader(file.get());
    if (header == TextHeaderCheck::Accepted && RefuseNamedSizes(file.get(), path, false)) return false;
    file.reset();
    if (header != TextHeaderCheck::Accepted) {
        lastProblem_ = "\"" + path + "\" is not a settings file of a version this program reads";
        ui_.ShowWarning(header == TextHeaderCheck::UnsupportedHeader ? kUnsupportedHeader : kUnsupportedVersion);
        if (startup) {
            KST_LOG(0, "C961",
                    "Loading startup settings from \"%s\" failed because this version of settings file is not "
                    "supported by Current version of Kestrio",
                    path.c_str());
        } else {
            KST_LOG(0, "C962",
                    "Loading settings from \"%s\" failed because this version of settings file is not supported by "
                    "Current version of Kestrio",
                    path.c_str());
        }
        return false;
    }
    // A check leaves the current path alone: a later save must not overwrite the checked file.
    if (checkOnly) return compatibility_.CheckTextCameraFrameSize(path);
    if (experiments_->HasSessions() && !experiments_->IsLoadingSettings() && experiments_->IsMakingOverlayCurrent()) {
        return compatibility_.CheckTextSettingsCompatibility(path);
    }
    return ApplyFile(path, startup, false);
}

bool SettingsLoader::ApplyFile(const std::string& path, bool startup, bool binary)
{
    FileHandle file = binary ? OpenBinaryFile(path) : OpenTextFile(path);
    if (!file) {
        lastProblem_ = "Settings file \"" + path + "\" could not be opened again to apply it; nothing was applied.";
        KST_LOG(0, "C410", "%s", lastProblem_.c_str());
        return false;
    }
    sourcesChanged_ = true;
    const bool whole = binary ? ApplyBinaryStream(file.get(), path, startup) : ApplyTextStream(file.get(), path, startup);
    if (!whole) {
        ReportPartialLoad(path, binary ? binaryReader_.LastStop() : textReader_.LastStop());
        return false;
    }
    currentPath = path;
    return true;
}

bool SettingsLoader::ApplyTextStream(std::FILE* file, const std::string& path, bool startup)
{
    platform::ScopedCLocale cLocale;
    host_.AttachEventSets();
    ui_.StopPlaybackTimer();
    textReader_.Reset();
    int mode = 0;
    const int n = std::max(textReader_.ReadCommonBlock(file, mode), 0);
    families_.BeginLoad();
    if (mode == kTrackMarkers) mode = kTrackMarkersExt;
    ui_.ApplyTrackingMode(mode);
    const bool whole = ApplyTextSettings(file, n, mode);
    families_.EndLoad();
    if (whole) LogLoaded(path, startup);
    ui_.SettingsApplied();
    ShowOverlayStatus();
    ApplyBackgroundImages(path, n, false);
    ui_.StartPlaybackTimer();
    return whole;
}

bool SettingsLoader::ApplyTextSettings(std::FILE* file, int sourceCount, int trackingMode)
{
    const int active = host_.GetActiveSourceCount();
    for (int i = 0; i < active; ++i) {
        if (SourceEngine* e = host_.GetEngine(i)) {
            platform::ScopedLock guard(e->Lock());
            e->SetTrackingMode(trackingMode);
        }
    }
    ResetSourceSettings(sourceCount, false);
    // The arena element alone: the readers add the elements of the zones and sequences they create.
    host_.Experiments().GetAnalysisElements().Rebuild(false, 0, 0);
    const bool whole = textReader_.ReadAll(file);
    for (int i = 0; i < active; ++i) EnableDynamicZoneObjects(i);
    const bool resized = ReconcileFrameSize(sourceCount, textReader_.GetFrameWidth(), textReader_.GetFrameHeight());
    for (int i = 0; i < sourceCount; ++i) FinishSource(i);
    if (resized && AnyVideoFileOpen()) {
        ui_.ShowWarning(std::string("C112 ") + kResized + ".");
        KST_LOG(0, "C112", "%s", kResized);
    }
    host_.Global().ResetGlobalCombOutputs(true);
    WarnOutputsIgnored();
    return whole;
}

bool SettingsLoader::ReconcileFrameSize(int sourceCount, int w, int h)
{
    bool resized = false;
    if (VideoConfig == kConfigFiles) {
        for (int i = 0; i < sourceCount; ++i) {
            SourceEngine* e = host_.GetEngine(i);
            if (e == nullptr) continue;
            const int cw = e->GetFrameWidth(), ch = e->GetFrameHeight();
            if (!experiments_->IsLoadingSettings()) {
                if (cw != w || ch != h) {
                    platform::ScopedLock guard(e->Lock());
                    e->RescaleArena(cw, ch, w, h);
                    resized = true;
                }
            } else if (cw == w && ch == h) {
                platform::ScopedLock guard(e->Lock());
                e->SetFrameGeometry(false);
            } else {
                ui_.ChangeFrameResolution(i, w, h, true);
                if (KST_Arena* a = host_.GetArena(i)) a->ComputeBounds(e->GetFrameWidth(), e->GetFrameHeight());
            }
        }
    } else if (VideoConfig == kConfigCameras) {
        ui_.ChangeFrameResolution(-1, w, h, false);
    }
    return resized;
}

void SettingsLoader::ApplyBackgroundImages(const std::string& path, int sourceCount, bool binary)
{
    for (int i = 0; i < sourceCount; ++i) {
        SourceEngine* e = host_.GetEngine(i);
        if (e == nullptr) continue;
        bool loaded = false;
        const std::string name = MakeBackgroundName(path, i);
        if (!name.empty()) {
            if (binary) {
                loaded = LoadOverlayBackground(i, name);
            } else {
                platform::ScopedLock guard(e->Lock());
                loaded = e->LoadBackgroundFromSettingsFile(name);
                e->PrepareBackgroundBuffers();
            }
        }
        // Overlays load their images without a log entry.
        if (loaded && !binary) KST_LOG(0, "C115", "Background image loaded from \"%s\"", name.c_str());
        platform::ScopedLock guard(e->Lock());
        if (loaded && ui_.IsVideoViewShown(i)) e->ResetTracking(true);
        e->SetBackgroundImagePresent(loaded);
        if (!loaded) e->SetUseBackground(false);
    }
}

// ------------------------------------------------------------------ binary settings files

bool SettingsLoader::LoadBinarySettings(const std::string& path, bool startup)
{
    platform::ScopedCLocale cLocale;
    SyncEnvironment();
    const bool overlay = experiments_->IsApplyingOverlay();
    lastProblem_.clear();
    sourcesChanged_ = false;
    if (RefuseUnreadable(path)) return false;
    FileHandle file = OpenBinaryFile(path);
    if (!file) {
        lastProblem_ = "\"" + path + "\" is missing";
        ui_.ShowWarning(overlay ? "Cannot apply selected overlay, since some of its files are missing"
                                : "Cannot apply Master overlay, since some of its files are missing");
        if (!overlay && !path.empty() && startup) {
            // As for text files: only the start-up load falls back to the factory settings.
            currentPath.clear();
            ui_.ApplyFactoryDefaults();
        }
        return false;
    }
    const BinaryHeaderCheck header = CheckBinarySettingsHeader(file.get());
    if (header == BinaryHeaderCheck::Accepted && RefuseNamedSizes(file.get(), path, true)) return false;
    file.reset();
    if (header != BinaryHeaderCheck::Accepted) {
        lastProblem_ = "\"" + path + "\" is not a binary settings file of a version this program reads";
        ui_.ShowWarning(overlay ? "Problem loading selected overlay. Some of its files may be damaged."
                                : "Problem loading Master overlay of the experiment. Some of its files may be damaged.");
        return false;
    }
    // A check leaves the current path alone: a later save must not overwrite the checked file.
    if (checkOnly) return compatibility_.CheckBinaryCameraFrameSize(path);
    if (!experiments_->IsLoadingSettings() && (overlay || experiments_->IsMakingOverlayCurrent())) {
        if (experiments_->HasSessions()) return compatibility_.CheckBinarySettingsCompatibility(path);
        // Without sessions the overlay is applied all the same; the box tells the user.
        (void)compatibility_.CheckBinarySourceCount(path);
    }
    return ApplyFile(path, startup, true);
}

bool SettingsLoader::ApplyBinaryStream(std::FILE* file, const std::string& path, bool startup)
{
    platform::ScopedCLocale cLocale;
    host_.AttachEventSets();
    ui_.StopPlaybackTimer();
    binaryReader_.Reset();
    int mode = 0;
    const int n = std::max(binaryReader_.ReadCommonBlock(file, mode), 0);
    families_.BeginLoad();
    if (mode == kTrackMarkers) mode = kTrackMarkersExt;
    ui_.ApplyTrackingMode(mode);
    const bool whole = ApplyBinarySettings(file, n, mode);
    families_.EndLoad();
    if (whole) LogLoaded(path, startup);
    ui_.SettingsApplied();
    ShowOverlayStatus();
    // Single-block updates of this file find their blocks through the index; an older experiment
    // saves whole files and keeps none.
    if (!path.empty() && (!experiments_->HasCurrentExperiment() || experiments_->IsVersionAtLeast413())) {
        index_.Sort();
        index_.BindFile(path);
    } else {
        index_.Clear();
    }
    ApplyBackgroundImages(path, n, true);
    ui_.StartPlaybackTimer();
    return whole;
}

bool SettingsLoader::ApplyBinaryTrackingSettings(std::FILE* file, int sourceCount, int trackingMode)
{
    for (int i = 0; i < host_.GetActiveSourceCount(); ++i) {
        if (SourceEngine* e = host_.GetEngine(i)) {
            platform::ScopedLock guard(e->Lock());
            e->SetTrackingMode(trackingMode);
        }
    }
    ResetSourceSettings(sourceCount, false);
    // The arena element alone: the readers add the elements of the zones and sequences they create.
    host_.Experiments().GetAnalysisElements().Rebuild(false, 0, 0);
    if (binaryReader_.ReadAll(file)) return true;
    KST_LOG(0, "C709", "Settings were applied up to a damaged or unknown block; the blocks after it were not read");
    return false;
}

bool SettingsLoader::ApplyBinarySettings(std::FILE* file, int sourceCount, int trackingMode)
{
    const bool whole = ApplyBinaryTrackingSettings(file, sourceCount, trackingMode);
    const int active = host_.GetActiveSourceCount();
    for (int i = 0; i < active; ++i) EnableDynamicZoneObjects(i);
    // Every tracking event gets per-zone state for the arena the file brought.
    for (int i = 0; i < active; ++i)
        if (SourceSlots[static_cast<size_t>(i)]) SourceSlots[static_cast<size_t>(i)]->ResetEventZoneStates();
    const bool resized = ReconcileFrameSize(sourceCount, binaryReader_.GetFrameWidth(), binaryReader_.GetFrameHeight());
    for (int i = 0; i < sourceCount; ++i) FinishSource(i);
    if (resized && AnyVideoFileOpen()) {
        ui_.ShowWarning(std::string("C112 ") + kResized + ".");
        KST_LOG(0, "C112", "%s", kResized);
    }
    host_.Global().ResetGlobalCombOutputs(true);
    WarnOutputsIgnored();
    return whole;
}

bool SettingsLoader::ReapplyOverlayTrackingSettings(const std::string& path)
{
    FileHandle file = OpenBinaryFile(path);
    if (!file) return false;
    platform::ScopedCLocale cLocale;
    host_.AttachEventSets();
    binaryReader_.Reset();
    int mode = 0;
    const int n = std::max(binaryReader_.ReadCommonBlock(file.get(), mode), 0);
    families_.BeginLoad();
    // The 3D set-up and the input events stay those of the experiment the overlay is added to.
    binaryReader_.SetApply3D(false);
    binaryReader_.SetApplyInputEvents(false);
    ui_.ApplyTrackingMode(mode);
    (void)ApplyBinaryTrackingSettings(file.get(), n, mode);
    families_.EndLoad();
    binaryReader_.Reset();
    currentPath = path;
    return true;
}

bool SettingsLoader::LoadCurrentOverlaySettings(bool startup)
{
    SettingsExperimentList& list = *experiments_;
    if (!list.HasCurrentExperiment()) return false;
    if (list.IsVersionAtLeast412()) list.SetCurrentOverlay(0); // the master overlay
    const std::string path = OverlaySettingsPath(list);
    if (path.empty()) {
        KST_LOG(0, "C710", "The settings of experiment \"%s\" are not loaded: its name cannot be a folder name",
                list.GetExperimentName().c_str());
        return false;
    }
    if (!platform::PathExists(path)) return false;
    list.SetLoadingSettings(true);
    const bool loaded = LoadSettingsFile(path, startup);
    list.SetLoadingSettings(false);
    for (int i = 0; i < host_.GetActiveSourceCount(); ++i) ui_.RefreshPanes(i);
    return loaded;
}

bool SettingsLoader::LoadSettingsFile(const std::string& path, bool startup)
{
    // The file's header says how it is read, whatever the experiment keeps: a text overlay of an
    // experiment that stores binary ones is read as text (its next save writes the binary form).
    // Only a file that announces neither form (missing, or damaged at its start) goes to the
    // loader of the form the experiment keeps, which words the refusal for it.
    switch (SettingsFormOfFile(path)) {
    case SettingsFileForm::Binary: return LoadBinarySettings(path, startup);
    case SettingsFileForm::Text: return LoadTextSettings(path, startup);
    case SettingsFileForm::Unknown: break;
    }
    const SettingsExperimentList& list = *experiments_;
    const bool binary = list.HasCurrentExperiment() && list.IsVersionAtLeast413();
    return binary ? LoadBinarySettings(path, startup) : LoadTextSettings(path, startup);
}

bool SettingsLoader::LoadOverlayBackground(int source, const std::string& name)
{
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return false;
    // A background of another size is never taken: read into this source it would be misread.
    const int format = host_.Experiments().BackgroundSizeMustMatch() ? 1 : 0;
    platform::ScopedLock guard(e->Lock());
    return e->LoadBackgroundImage(name, format);
}

// Dynamic zones follow an LED or marker: that object is switched on even when the file left it off.
void SettingsLoader::EnableDynamicZoneObjects(int source)
{
    SourceEngine* e = host_.GetEngine(source);
    KST_Arena* arena = host_.GetArena(source);
    if (e == nullptr || arena == nullptr) return;
    platform::ScopedLock guard(e->Lock());
    for (const auto& zone : arena->Zones()) {
        if (zone->Kind() != kZoneDynamic) continue;
        if (zone->ledIndex >= 0 && zone->ledIndex < 3) e->SetLEDActive(zone->ledIndex, true);
        if (zone->markerIndex >= 0 && zone->markerIndex < 12) e->SetMarkerActive(zone->markerIndex, true);
    }
}

void SettingsLoader::FinishSource(int source)
{
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return;
    ui_.RedrawSourceView(source);
    platform::ScopedLock guard(e->Lock());
    // The arena mask, the zone layer and the trackers' search regions follow the loaded arena.
    e->ArenaChanged();
    e->RedrawArenaLayer();
    // The zones just loaded are the photometry source's fibres.
    if (host_.IsPhotometryCameraSource(source)) e->ApplyArenaToPhotometry();
    e->ResetAllEventOutputs();
}

void SettingsLoader::WarnOutputsIgnored()
{
    if (host_.AreDigitalOutputsAvailable()) return;
    for (int i = 0; i < host_.GetActiveSourceCount(); ++i) {
        SourceEventSet* set = host_.GetEventSet(i);
        if (IsSourceSlotInUse(i) && set != nullptr && set->GetEventCount() > 0) {
            KST_LOG(0, "C178", "Output lines for the loaded tracking events ignored since no digital output device found");
            return;
        }
    }
}

// ------------------------------------------------------------------ recorded video files

int SettingsLoader::CheckRecordingSource(int source, const SettingsRecordSet& set) const
{
    if (set.GetCount(1004) < 1) return 2;
    if (host_.IgnoresRecordingSourceIndex()) return 0;
    const SettingsRecord* view = set.GetRecord(1004, 0);
    const ByteView v = view->PayloadView();
    if (v.size() < 4) return 2;
    return v.I32(0) == source ? 0 : 1;
}

void SettingsLoader::Refuse(const std::string& text)
{
    lastRefusal_ = text;
    ui_.ShowWarning(text);
}

bool SettingsLoader::CheckFileMatchesSource(int source, const SettingsRecordSet* set, bool ownFormat)
{
    // The source-role record first (1 photometry, 0 tracking), else the view-info record, which
    // carries no role: a recording with only that one counts as one of a tracking source.
    const auto photometryRole = [set]() -> int {
        if (set == nullptr) return -1;
        if (set->GetCount(1099) == 1) {
            const ByteView v = set->GetRecord(1099, 0)->PayloadView();
            return v.size() >= 8 && v.I32(4) == 1 ? 1 : 0;
        }
        return set->GetCount(1004) == 1 ? 0 : -1;
    };
    if (source == 1 && host_.IsPhotometryCameraSource(source)) {
        if (set == nullptr) return true;
        const int role = photometryRole();
        if (role < 0) return false;
        if (role == 1) return true;
        Refuse(kNotPhotometry);
        return false;
    }
    if (source != 0 || !host_.IsTrackingSource(0) || !ownFormat) return true;
    const int role = photometryRole();
    if (role < 0) return false; // nothing tells where it was recorded
    if (role == 0) return true;
    Refuse(kNotBehavioural);
    return false;
}

SettingsLoader::RecordingSettings SettingsLoader::ApplyRecordingSettings(int source, const std::string& videoPath,
                                                                         std::string& message)
{
    lastRefusal_.clear();
    std::FILE* probe = nullptr;
    const platform::FileResult regular = platform::OpenRegularFile(videoPath, ~0ull, &probe);
    if (!regular) {
        message = regular.message();
        return RecordingSettings::Unreadable;
    }
    std::fclose(probe);
    AviReader reader(videoPath);
    if (!reader.IsFileOpen()) {
        message = videoPath + ": not a video file this program reads";
        return RecordingSettings::Unreadable;
    }
    // Read when the file is opened: the recording's settings blob becomes the source's record set.
    SettingsRecordSet set;
    const bool hasBlob = reader.GetSettingsBlob() != nullptr && reader.GetSettingsBlobSize() > 0;
    if (hasBlob) {
        SettingsMemFile file(std::span<const uint8_t>(reader.GetSettingsBlob(),
                                                      static_cast<size_t>(reader.GetSettingsBlobSize())));
        set.ReadAll(file);
    }
    if (!CheckFileMatchesSource(source, hasBlob ? &set : nullptr, reader.HasFrameData())) {
        message = lastRefusal_.empty() ? videoPath + ": the recording does not tell from which source it was made"
                                       : lastRefusal_;
        return RecordingSettings::Refused;
    }
    if (!hasBlob || set.InFileOrder().empty()) {
        message = videoPath + ": no settings of this program in the file";
        return RecordingSettings::NotOurs;
    }
    int32_t raw[4] = {0, 0, 0, 0};
    reader.GetVersion(raw);
    if (!ApplyVideoFileSettings(source, set, {raw[0], raw[1], raw[2], raw[3]})) {
        message = lastRefusal_;
        return RecordingSettings::Refused;
    }
    message.clear();
    return RecordingSettings::Applied;
}

bool SettingsLoader::ApplyVideoFileSettings(int source, const SettingsRecordSet& set,
                                            const std::array<int, 4>& version)
{
    if (host_.GetEngine(source) == nullptr) return false;
    // A video written by another program carries none of our records: it keeps the source as it is.
    if (set.InFileOrder().empty()) return false;
    // Refuse before anything is cleared: the source keeps its set-up.
    if (const int check = CheckRecordingSource(source, set); check != 0) {
        Refuse(check == 1 ? kOtherSource : kNoSource);
        return false;
    }
    ui_.BeginVideoFileSettings();
    const bool applied = ApplyCheckedVideoFileSettings(source, set, version);
    ui_.EndVideoFileSettings();
    return applied;
}

bool SettingsLoader::ApplyCheckedVideoFileSettings(int source, const SettingsRecordSet& set,
                                                   const std::array<int, 4>& version)
{
    host_.AttachEventSets();
    recordReader_.Reset();
    recordReader_.recordingVersion = version;
    families_.BeginLoad();
    SourceEngine* e = host_.GetEngine(source);
    // A recording keeps its stored mode (colour markers stay 3); without one common record the
    // source keeps the mode it runs.
    int mode = e->GetTrackingMode();
    if (set.GetCount(1000) == 1) families_.Common().ApplyCommonRecord(recordReader_, set, mode);
    ui_.ApplyTrackingMode(mode);
    {
        platform::ScopedLock guard(e->Lock());
        e->SetTrackingMode(mode);
    }
    // Input events go too: every opened recording brings its own again.
    ResetOneSourceSettings(source);
    const int result = families_.ApplySourceRecords(recordReader_, source, set);
    if (result != 0) {
        families_.EndLoad();
        Refuse(result == 1 ? kOtherSource : kNoSource);
        return false;
    }
    // The number of LEDs or markers in use, as the tracker of the recording's mode counts them.
    if (mode == kTrackLEDs || mode == kTrackMarkers || mode == kTrackMarkersExt) {
        const bool leds = mode == kTrackLEDs;
        KST_LOG(1, "C713", "Source %d: %d %s in use after the recording's settings", source + 1,
                leds ? e->CountActiveLeds() : e->CountActiveMarkers(), leds ? "LED(s)" : "marker(s)");
    }
    EnableDynamicZoneObjects(source);
    FinishSource(source);
    host_.Global().ResetGlobalCombOutputs(true);
    WarnOutputsIgnored();
    families_.ApplyBackgroundRecord(source, set);
    families_.ApplyGlobalRecords(set);
    families_.Apply3DRecords(set);
    families_.EndLoad();
    ui_.RefreshPanes(source);
    return true;
}

} // namespace kst
