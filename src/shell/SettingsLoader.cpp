#include "shell/SettingsLoader.h"

#include <algorithm>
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
constexpr const char* kResized = "Loaded settings were created for a different resolution. Arena, zones and "
                                 "calibration (if present) are properly resized";

} // namespace

SettingsLoader::SettingsLoader(EngineRecordsHost& host, KST_EventGlobal& eventOptions, SettingsLoaderUi& ui)
    : host_(host), ui_(ui), visualization_(host), environment_(host), layout_(host), textReader_(environment_),
      binaryReader_(environment_, index_), binaryWriter_(index_),
      compatibility_(environment_, ui, textReader_, binaryReader_),
      families_(host, visualization_, host.Global(), eventOptions)
{
    families_.Register(textReader_, textWriter_);
    families_.Register(binaryReader_, binaryWriter_);
    families_.Register(recordWriter_);
}

SettingsLoader::FileHandle SettingsLoader::OpenTextFile(const std::string& path)
{
    return FileHandle(path.empty() ? nullptr : std::fopen(path.c_str(), "r"), &std::fclose);
}

std::string SettingsLoader::MakeBackgroundName(const std::string& settingsPath, int source)
{
    if (settingsPath.empty()) return std::string();
    const std::string stem = settingsPath.size() > 5 ? settingsPath.substr(0, settingsPath.size() - 5) : std::string();
    return stem + std::to_string(source + 1) + ".vqbg";
}

// ------------------------------------------------------------------ emptying sources

void SettingsLoader::ClearSource(int source)
{
    SourceEngine* e = host_.GetEngine(source);
    if (e != nullptr) {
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
        if (host_.IsPhotometryCameraSource(source)) {
            e->CreateArena();
            host_.State().fibres.clear();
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
    global.DeleteAllInputEvents();
    ui_.ClearGlobalPanes();
}

void SettingsLoader::ResetOneSourceSettings(int source)
{
    ClearSource(source);
    ClearGlobalItems();
}

void SettingsLoader::ResetSourceSettings(int sourceCount, bool /*reset3D*/)
{
    // The program has no 3D calibration manager yet: reset3D has nothing to re-initialise.
    const int n = std::min(sourceCount, host_.GetActiveSourceCount());
    for (int i = 0; i < n; ++i) ClearSource(i);
    ClearGlobalItems();
}

// ------------------------------------------------------------------ text settings files

bool SettingsLoader::LoadTextSettings(const std::string& path, bool startup)
{
    platform::ScopedCLocale cLocale;
    FileHandle file = OpenTextFile(path);
    if (!file) {
        if (path.empty()) {
            KST_LOG(0, "C965", "No settings file to load. Factory default settings have been applied.");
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
        if (host_.Experiments().IsApplyingOverlay()) {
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
    file.reset();
    if (header != TextHeaderCheck::Accepted) {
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
    const ExperimentListAccess& experiments = host_.Experiments();
    if (experiments.HasSessions() && !experiments.IsLoadingSettings() && experiments.IsMakingOverlayCurrent()) {
        return compatibility_.CheckTextSettingsCompatibility(path);
    }
    if (!ApplyTextFile(path, startup)) return false;
    currentPath = path;
    return true;
}

bool SettingsLoader::ApplyTextFile(const std::string& path, bool startup)
{
    FileHandle file = OpenTextFile(path);
    if (!file) {
        KST_LOG(0, "C966", "Settings file \"%s\" could not be opened again to apply it; nothing was applied.",
                path.c_str());
        return false;
    }
    host_.AttachEventSets();
    ui_.StopPlaybackTimer();
    textReader_.Reset();
    int mode = 0;
    const int n = textReader_.ReadCommonBlock(file.get(), mode);
    families_.BeginLoad();
    if (mode == kTrackMarkers) mode = kTrackMarkersExt;
    ui_.ApplyTrackingMode(mode);
    ApplyTextSettings(file.get(), n, mode);
    families_.EndLoad();
    if (startup) {
        KST_LOG(0, "C113", "Startup settings loaded from \"%s\"", path.c_str());
    } else {
        KST_LOG(0, "C114", "Settings loaded from \"%s\"", path.c_str());
    }
    if (host_.HasSelectedExperiment() && host_.Experiments().GetCurOverlayIndex() >= 0) {
        const std::string overlay = host_.Experiments().CurrentOverlayName();
        ui_.SetOverlayStatusText(overlay.empty() ? std::string("No overlays in the currently selected experiment")
                                                 : "Current Overlay: " + overlay);
    }
    file.reset();
    ApplyBackgroundImages(path, n);
    ui_.StartPlaybackTimer();
    return true;
}

void SettingsLoader::ApplyTextSettings(std::FILE* file, int sourceCount, int trackingMode)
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
    textReader_.ReadAll(file);
    for (int i = 0; i < active; ++i) EnableDynamicZoneObjects(i);

    const int w = textReader_.GetFrameWidth(), h = textReader_.GetFrameHeight();
    bool resized = false;
    if (VideoConfig == kConfigFiles) {
        for (int i = 0; i < sourceCount; ++i) {
            SourceEngine* e = host_.GetEngine(i);
            if (e == nullptr) continue;
            const int cw = e->GetFrameWidth(), ch = e->GetFrameHeight();
            if (!host_.Experiments().IsLoadingSettings()) {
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
    for (int i = 0; i < sourceCount; ++i) FinishSource(i);
    if (resized && AnyVideoFileOpen()) {
        ui_.ShowWarning(std::string("C112 ") + kResized + ".");
        KST_LOG(0, "C112", "%s", kResized);
    }
    host_.Global().ResetGlobalCombOutputs(true);
    WarnOutputsIgnored();
}

void SettingsLoader::ApplyBackgroundImages(const std::string& path, int sourceCount)
{
    for (int i = 0; i < sourceCount; ++i) {
        SourceEngine* e = host_.GetEngine(i);
        if (e == nullptr) continue;
        bool loaded = false;
        const std::string name = MakeBackgroundName(path, i);
        if (!name.empty()) {
            platform::ScopedLock guard(e->Lock());
            loaded = e->LoadBackgroundFromSettingsFile(name);
        }
        if (loaded) KST_LOG(0, "C115", "Background image loaded from \"%s\"", name.c_str());
        platform::ScopedLock guard(e->Lock());
        if (loaded && ui_.IsVideoViewShown(i)) e->ResetTracking(true);
        e->SetBackgroundImagePresent(loaded);
        if (!loaded) e->SetUseBackground(false);
    }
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
    if (KST_Arena* a = host_.GetArena(source)) a->ComputeBounds(e->GetFrameWidth(), e->GetFrameHeight());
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

bool SettingsLoader::ApplyVideoFileSettings(int source, const SettingsRecordSet& set,
                                            const std::array<int, 4>& version)
{
    if (host_.GetEngine(source) == nullptr) return false;
    // A video written by another program carries none of our records: it keeps the source as it is.
    if (set.InFileOrder().empty()) return false;
    // Refuse before anything is cleared: the source keeps its set-up.
    if (const int check = CheckRecordingSource(source, set); check != 0) {
        ui_.ShowWarning(check == 1 ? kOtherSource : kNoSource);
        return false;
    }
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
        ui_.ShowWarning(result == 1 ? kOtherSource : kNoSource);
        return false;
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
